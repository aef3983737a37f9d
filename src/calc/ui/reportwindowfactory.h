#pragma once
// The user interface's factory of the report windows (see
// calc/run/reportwindows.h): table windows for the reports 0 and 2 to 16 and
// for the node and free tables (17, 18), the cube windows of reports 1 and 8.
// The windows go where every result window goes (PlaceWindow in
// calc/ui/kumuform.h).
//
//     TReportWindowFactory factory(&containers);
//     registry.SetWindowFactory(&factory);   // unset before the factory goes
//
// The table windows put their tables into the program's container store
// given (nullptr: none).

#include "calc/run/reportwindows.h"

namespace shell {
class TContainerList;
}

namespace calc {

class TReportWindowFactory : public IReportWindowFactory {
public:
    explicit TReportWindowFactory(shell::TContainerList* containers = nullptr) : m_containers(containers) {}
    ~TReportWindowFactory() override = default;

    IReportWindow* NewWindow(TCalcTable& registry, int number) override;
    IReportWindow* ReadWindow(TCalcTable& registry, int number, platform::BinaryReader& reader) override;

private:
    shell::TContainerList* m_containers;
};

} // namespace calc
