#pragma once
// The dialogs and windows of the program, registered on the user-interface
// services: the program block registers them once, and tests that open
// every editor register the same set.

namespace platform {
class UiServices;
}

namespace shell {

// Every editor and window that needs no main window to be made; requests of
// the settings dialog go to the main window when there is one.
void RegisterDialogs(platform::UiServices& ui);

} // namespace shell
