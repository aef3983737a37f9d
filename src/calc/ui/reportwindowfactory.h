#pragma once
// The user interface's factory of the report windows (see
// calc/run/reportwindows.h): table windows for the reports 0 and 2 to 16 and
// for the node and free tables (17, 18), the cube windows of reports 1 and 8.
// The windows go where the main window puts them: the function given here
// receives each new window once, before it is first shown.
//
//     TReportWindowFactory factory([area](QWidget* w) { area->addSubWindow(w); });
//     registry.SetWindowFactory(&factory);   // unset before the factory goes

#include "calc/run/reportwindows.h"

#include <QWidget>

#include <functional>

namespace calc {

class TReportWindowFactory : public IReportWindowFactory {
public:
    using TShowAsChild = std::function<void(QWidget*)>;

    // Also makes showAsChild the place of the windows that table windows open
    // themselves (drill-downs, dropped rows, restored containers).
    explicit TReportWindowFactory(TShowAsChild showAsChild);
    ~TReportWindowFactory() override;

    IReportWindow* NewWindow(TCalcTable& registry, int number) override;
    IReportWindow* ReadWindow(TCalcTable& registry, int number, platform::BinaryReader& reader) override;

private:
    TShowAsChild m_showAsChild;
};

} // namespace calc
