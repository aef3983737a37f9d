#pragma once
// The program's own pictures: its window icon and the tool-bar symbols, drawn
// as SVG for this program and kept in the resources under ":/icons/".

#include <QIcon>
#include <QString>

namespace platform::ui {

// The icon every window of the four programs shows.
QIcon ProgramIcon();

// A tool-bar symbol by its file name without ".svg" ("save", "cut", ...).
// An unknown name gives a null icon.
QIcon ToolIcon(const QString& name);

} // namespace platform::ui
