#pragma once
// What the program block wires up around its main window: every dialog and
// window registered on the user-interface services, and the main window's
// share of them (the types mode of the parameter dialogs, the currency
// status, the progress of loads and saves). Tivaro4 and the tests that drive
// the real program use the same wiring.

namespace platform {
class UiServices;
namespace ui {
class TQtUi;
}
} // namespace platform

namespace app {
class TMainForm;

// Registers the program's dialogs and windows that need no main window.
void RegisterProgramDialogs(platform::UiServices& ui);
// Registers what goes through the main window; undone by UnwireMainForm
// before the window goes.
void WireMainForm(platform::ui::TQtUi& ui, TMainForm& form);
void UnwireMainForm(platform::ui::TQtUi& ui);

} // namespace app
