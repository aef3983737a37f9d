#pragma once
// The user interface's factory of the report windows (see
// calc/run/reportwindows.h): table windows for the reports 0 and 2 to 16 and
// for the node and free tables (17, 18), the cube windows of reports 1 and 8.
// The windows go where every result window goes (PlaceWindow in
// calc/ui/kumuform.h).
//
// RegisterReportWindows registers these windows on the user interface's
// services (kind kReportWindowKind), where every registry finds them; the
// start-up of the user interface calls it once.

#include "calc/run/reportwindows.h"

namespace platform {
class UiServices;
}

namespace calc {

class TReportWindowFactory : public IReportWindowFactory {
public:
    TReportWindowFactory() = default;
    ~TReportWindowFactory() override = default;

    IReportWindow* NewWindow(TCalcTable& registry, int number) override;
    IReportWindow* ReadWindow(TCalcTable& registry, int number, platform::BinaryReader& reader) override;
};

void RegisterReportWindows(platform::UiServices& ui);

} // namespace calc
