#pragma once
// What the program block wires up around its main window: every dialog and
// window registered on the user-interface services, and the main window's
// share of them (the types mode of the parameter dialogs, the currency
// status, the progress of loads and saves). Tivaro4 and the tests that drive
// the real program use the same wiring.

#include "platform/ui/qtui.h"

namespace app {
class TMainForm;

// The program's user-interface services: its file dialogs start beside the
// open project's file.
class TProgramUi final : public platform::ui::TQtUi {
protected:
    QString ProjectFolder() const override;
};

// Registers the program's dialogs and windows that need no main window.
void RegisterProgramDialogs(platform::UiServices& ui);
// Registers what goes through the main window; undone by UnwireMainForm
// before the window goes.
void WireMainForm(platform::ui::TQtUi& ui, TMainForm& form);
void UnwireMainForm(platform::ui::TQtUi& ui);

} // namespace app
