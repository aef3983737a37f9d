#pragma once
// The user interface's factory of the report windows (see
// calc/run/reportwindows.h): table windows for the reports 0 and 2 to 16 and
// for the node and free tables (17, 18), the cube windows of reports 1 and 8.
// The windows go into the MDI area the factory is made with (PlaceWindow in
// calc/ui/kumuform.h), and the windows made from them go there as well.
//
//     TReportWindowFactory factory(mdiArea, &containers);
//     registry.SetWindowFactory(&factory);   // unset before the factory goes
//
// The table windows put their tables into the program's container store
// given (nullptr: none). RegisterReportWindows registers these windows, in
// the given MDI area and with the given store, on the user interface's
// services (kind kReportWindowKind), where every registry finds them; the
// main window calls it when it has made its area.

#include "calc/run/reportwindows.h"

#include <QMdiArea>
#include <QPointer>

namespace platform {
class UiServices;
}

namespace shell {
class TContainerList;
}

namespace calc {

class TReportWindowFactory : public IReportWindowFactory {
public:
    // Without an area (or once it is gone) the windows open top-level.
    explicit TReportWindowFactory(QMdiArea* area, shell::TContainerList* containers = nullptr)
        : m_area(area), m_containers(containers)
    {
    }
    ~TReportWindowFactory() override = default;

    IReportWindow* NewWindow(TCalcTable& registry, int number) override;
    IReportWindow* ReadWindow(TCalcTable& registry, int number, platform::BinaryReader& reader) override;

private:
    QPointer<QMdiArea> m_area;
    shell::TContainerList* m_containers;
};

void RegisterReportWindows(platform::UiServices& ui, QMdiArea* area, shell::TContainerList* containers);

} // namespace calc
