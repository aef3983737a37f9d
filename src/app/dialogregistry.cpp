/*
 * Passes one UiServices object through the registration functions of the model, structure,
 * calculation, finance, output and shell dialogs. Where a dialog needs something from the main
 * window, it gets a callback that looks the window up when called, not at registration. The
 * registration can therefore run before the main window exists, and each callback has an answer
 * for when there is none.
 */
#include "app/dialogregistry.h"

#include "app/mainform.h"
#include "calc/ui/baboptionsdlg.h"
#include "calc/ui/calcwindow.h"
#include "calc/ui/copyvari.h"
#include "calc/ui/drilldowndlg.h"
#include "calc/ui/drilldownoptdlg.h"
#include "calc/ui/kzdlg.h"
#include "calc/ui/variform.h"
#include "finance/ui/vorgabendlg.h"
#include "model/ui/currencyform.h"
#include "model/ui/kalkkostdlg.h"
#include "model/ui/preisratedlg.h"
#include "model/ui/timeform.h"
#include "output/ui/htmlexportdlg.h"
#include "shell/ui/checklistwin.h"
#include "shell/ui/passworddlg.h"
#include "shell/ui/projectfiledlg.h"
#include "shell/ui/propertydlg.h"
#include "structure/ui/globalparamsdlg.h"
#include "structure/ui/kaform.h"
#include "structure/ui/ktgroupdlg.h"
#include "structure/ui/picklists.h"
#include "structure/ui/rhbdlg.h"
#include "platform/uiservices.h"
#include "structure/ui/notesform.h"

#include <QLabel>

namespace shell {

void RegisterDialogs(platform::UiServices& ui)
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
    // The settings dialog's requests go to the main window when there is one.
    const auto programSettings = []() -> shell::TProgramSettings* {
        // Looked up afresh on each call, since a pointer taken at registration could be null or
        // outdated later. Null tells the caller that there are no program settings.
        shell::TMainForm* main = MainForm();
        return main ? &main->ProgramSettings() : nullptr;
    };
    shell::RegisterPropertyDlg(ui, programSettings, [](shell::TPropertyDlg& dialog) {
        shell::TMainForm* main = MainForm();
        // Without a main window the dialog's two signals stay unconnected here.
        if (!main)
            return;
        // main is also the context object of both connections, so Qt drops them when the window is
        // destroyed and the captured pointer is not used afterwards.
        QObject::connect(&dialog, &shell::TPropertyDlg::saveRequested, main, [main] { main->Files().FileSave(); });
        QObject::connect(&dialog, &shell::TPropertyDlg::currencyStatus, main,
                         [main](const QString& text) { main->StatusPanel(10)->setText(text); });
    });
    output::RegisterHtmlExportDlg(ui, []() -> calc::TTableColors {
        shell::TMainForm* main = MainForm();
        // Default-constructed colours stand in when no main window can supply the user's.
        return main ? main->ProgramSettings().TableColors() : calc::TTableColors{};
    });
    shell::RegisterCheckListWindow(ui);
    shell::RegisterProjectFileDialogs(ui);
    shell::RegisterPasswordDialogs(ui);
}

} // namespace shell
