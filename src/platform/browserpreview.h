#pragma once
// The preview of a page the program wrote ("Vorschau im Internet Browser"
// of the HTML exports): the desktop's "open" action through
// platform::Ui().OpenDocument. A desktop that opens nothing (no browser set
// up) is said so, naming the file written, so that the user can open it by
// hand.

#include <QString>

namespace platform {

// True when the desktop took the file.
bool ShowInBrowser(const QString& file);

} // namespace platform
