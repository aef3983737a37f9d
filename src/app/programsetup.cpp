/*
 * Connects the dialogs of the program's modules to the user interface service and ties some of
 * them to the main window. RegisterProgramDialogs needs no window, because its callbacks look the
 * window up when they run. WireMainForm does the part that needs an existing window, and
 * UnwireMainForm takes back the progress sink, which holds a plain pointer to that window.
 */
#include "app/programsetup.h"

#include "balance/ui/bilanzdlg.h"
#include "calc/ui/baboptionsdlg.h"
#include "calc/ui/drilldowndlg.h"
#include "calc/ui/drilldownoptdlg.h"
#include "calc/ui/kzdlg.h"
#include "calc/ui/calcwindow.h"
#include "calc/ui/copyvari.h"
#include "calc/ui/variform.h"
#include "finance/ui/vorgabendlg.h"
#include "model/ui/currencyform.h"
#include "model/ui/kalkkostdlg.h"
#include "model/ui/preisratedlg.h"
#include "model/ui/timeform.h"
#include "output/ui/htmlexportdlg.h"
#include "platform/errors.h"
#include "platform/ui/qtui.h"
#include "shell/project.h"
#include "shell/ui/checklistwin.h"
#include "shell/ui/currencydlgs.h"
#include "app/mainform.h"
#include "shell/ui/passworddlg.h"
#include "shell/ui/projectfiledlg.h"
#include "shell/ui/propertydlg.h"
#include "structure/planmodel.h"
#include "structure/ui/globalparamsdlg.h"
#include "structure/ui/inhaltdlg.h"
#include "structure/ui/kaform.h"
#include "structure/ui/ktgroupdlg.h"
#include "structure/ui/notesform.h"
#include "structure/ui/paramdlg.h"
#include "structure/ui/paramtabdlg.h"
#include "structure/ui/picklists.h"
#include "structure/ui/rhbdlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QStringList>

#include <memory>

namespace app {

QString TProgramUi::ProjectFolder() const
{
    return structure::CurrentFileFolder();
}

void RegisterProgramDialogs(platform::UiServices& ui)
{
    model::RegisterTimeForm(ui);
    model::RegisterCurrencyForm(ui);
    model::RegisterKalkKostDlg(ui);
    model::RegisterPreisRateDlg(ui);
    structure::RegisterKTGroupesDlg(ui);
    structure::RegisterGlobalParamsDlg(ui);
    structure::RegisterKAForm(ui);
    structure::RegisterStruktInfoWindow(ui);
    structure::RegisterPickLists(ui);
    structure::RegisterRHBDlg(ui);
    calc::RegisterVariForm(ui);
    calc::RegisterCopyVariForm(ui);
    calc::RegisterBABOptionsDlg(ui);
    calc::RegisterDrillDownOptionsDlg(ui);
    calc::RegisterDrillDownDlg(ui);
    calc::RegisterKZDialogs(ui);
    calc::RegisterCalcWindows(ui);
    finance::RegisterFinanceDialogs(ui);
    balance::RegisterBalanceDialogs(ui);
    // The settings dialog's requests go to the main window when there is one.
    const auto programSettings = []() -> shell::TProgramSettings* {
        // Looked up on each call rather than once at registration, so a window made later is still
        // found; without one the caller gets nullptr.
        app::TMainForm* main = app::MainForm();
        return main ? &main->ProgramSettings() : nullptr;
    };
    shell::RegisterPropertyDlg(ui, programSettings, [](shell::TPropertyDlg& dialog) {
        app::TMainForm* main = app::MainForm();
        if (!main)
            return;
        // main is the context object of both connections, so Qt drops them when the window or the
        // dialog goes and the captured pointer is not used afterwards.
        QObject::connect(&dialog, &shell::TPropertyDlg::saveRequested, main, [main] { main->Files().FileSave(); });
        QObject::connect(&dialog, &shell::TPropertyDlg::currencyStatus, main,
                         [main](const QString& text) { main->StatusPanel(10)->setText(text); });
    });
    output::RegisterHtmlExportDlg(ui, []() -> calc::TTableColors {
        app::TMainForm* main = app::MainForm();
        // Without a main window the export falls back to default-constructed colours.
        return main ? main->ProgramSettings().TableColors() : calc::TTableColors{};
    });
    shell::RegisterCheckListWindow(ui);
    shell::RegisterProjectFileDialogs(ui);
    shell::RegisterPasswordDialogs(ui);
}

void WireMainForm(platform::ui::TQtUi& qtUi, TMainForm& mainForm)
{
    // The lambdas below outlive this call, so they capture this pointer by value.
    TMainForm* form = &mainForm;
    // The parameter and contents dialogs show and switch the window's types
    // mode.
    structure::RegisterInhaltDialogs(qtUi, form->ParamAccess());
    structure::RegisterParamDialogs(qtUi, form->ParamAccess());
    structure::RegisterParamTableDialogs(qtUi, form->ParamAccess());
    // The currency change's dialogs live as long as the window, which shows
    // the currency a conversion leaves.
    QObject::connect(shell::CurrencyDialogs(form).list, &shell::TCurrencyChangeListDlg::currencyStatus, form,
                     [form](const QString& text) { form->StatusPanel(10)->setText(text); });
    // A load or a save shows its progress in the window's own bar; other
    // long work (a variant switch) gets the progress window.
    qtUi.SetProgressSink([form](int position, int maximum) {
        QWidget* panel = form->BarPanel();
        // False declines the report. isVisible() is also false while a parent of the panel is
        // hidden, not just the panel itself.
        if (!panel->isVisible())
            return false;
        if (auto* bar = panel->findChild<QProgressBar*>(QStringLiteral("ProgressBar"))) {
            // A maximum of 0 would turn the bar into Qt's busy indicator, so such a report leaves
            // it as it was.
            if (maximum > 0) {
                // The maximum goes first because QProgressBar ignores a value outside its range:
                // with an old maximum of 100, a report of 150 of 200 would otherwise be lost.
                bar->setMaximum(maximum);
                bar->setValue(position);
            }
        }
        // A visible panel takes the report even if the bar was not found or not moved.
        return true;
    });
}

// Call this before the window is destroyed; a later progress report would otherwise reach the
// sink's dangling pointer.
void UnwireMainForm(platform::ui::TQtUi& qtUi)
{
    qtUi.SetProgressSink({});
}

} // namespace app
