// The program block of Tivaro4: the application, the Qt user interface
// services with every dialog and window registered on them, and the main
// window, shown maximised. The first argument may name a project file to
// open.

#include "platform/errors.h"
#include "platform/ui/qtui.h"
#include "shell/project.h"
#include "shell/ui/currencydlgs.h"
#include "app/dialogregistry.h"
#include "app/mainform.h"
#include "structure/ui/inhaltdlg.h"
#include "structure/ui/paramdlg.h"
#include "structure/ui/paramtabdlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QStringList>

#include <memory>

int main(int argc, char** argv)
{
    platform::TApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvarion"));
    QCoreApplication::setApplicationName(QStringLiteral("Tivaro Control"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.8.1.0"));

    platform::SetUi(std::make_unique<platform::TQtUi>());
    shell::RegisterDialogs(platform::Ui());

    shell::TMainFormOptions options;
    options.arguments = app.arguments().mid(1);
    std::unique_ptr<shell::TMainForm> mainForm;
    try {
        mainForm = std::make_unique<shell::TMainForm>(options);
    } catch (const platform::Exception& e) {
        // No working folder, no program: the reason is all the user gets.
        platform::ShowError(e.Message());
        return 1;
    }
    auto& qtUi = static_cast<platform::TQtUi&>(platform::Ui());
    shell::TMainForm* form = mainForm.get();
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
        if (!panel->isVisible())
            return false;
        if (auto* bar = panel->findChild<QProgressBar*>(QStringLiteral("ProgressBar"))) {
            if (maximum > 0) {
                bar->setMaximum(maximum);
                bar->setValue(position);
            }
        }
        return true;
    });
    mainForm->showMaximized();
    const int result = app.exec();
    qtUi.SetProgressSink({});
    mainForm.reset();
    return result;
}
