#pragma once
// Texts from outside (a file name, a variant name, a window title) shown
// where Qt reads "&" as the mark of a shortcut letter: menu items, buttons,
// labels with a buddy.

#include <QString>

namespace platform {

// Every "&" doubled, so that the text shows as itself and underlines no
// letter.
QString EscapeMnemonics(const QString& text);

} // namespace platform
