// The program block of Tivaro4: the application, the Qt user interface
// services with every dialog and window registered on them, and the main
// window, shown maximised. The first argument may name a project file to
// open.

#include "app/mainform.h"
#include "app/programsetup.h"
#include "platform/errors.h"
#include "platform/ui/qtui.h"

#include <memory>

int main(int argc, char** argv)
{
    platform::ui::TApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Kelvarion"));
    QCoreApplication::setApplicationName(QStringLiteral("Tivaro Control"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.8.1.0"));

    platform::SetUi(std::make_unique<app::TProgramUi>());
    app::RegisterProgramDialogs(platform::Ui());

    app::TMainFormOptions options;
    options.arguments = app.arguments().mid(1);
    std::unique_ptr<app::TMainForm> mainForm;
    try {
        mainForm = std::make_unique<app::TMainForm>(options);
    } catch (const platform::Exception& e) {
        // No working folder, no program: the reason is all the user gets.
        platform::ShowError(e.Message());
        return 1;
    }
    auto& qtUi = static_cast<platform::ui::TQtUi&>(platform::Ui());
    app::WireMainForm(qtUi, *mainForm);
    mainForm->showMaximized();
    const int result = app.exec();
    app::UnwireMainForm(qtUi);
    mainForm.reset();
    return result;
}
