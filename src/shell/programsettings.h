#pragma once
// The program's own settings: what the user chose for the program as a whole,
// the same for every project. The main window owns the one object, reads it
// from the registry at start and writes it back when it goes; a dialog that
// edits a part of it gets the object from the main window.
//
// Registry (QSettings in user scope, organisation "Kelvarion", application
// "Tivaro Control"), below "Software/Kelvarion/Tivaro/Control/Colors":
//   "Fixed", "Result", "Neg"   the table colours as Windows colour values
// One value missing or unreadable gives all three colours their defaults.

#include "calc/kumufeld.h"

class QSettings;

namespace shell {

inline constexpr const char* kColorsRegistryKey = "Software/Kelvarion/Tivaro/Control/Colors";

class TProgramSettings {
public:
    // The colours of printed tables and of HTML pages that take them over.
    const calc::TTableColors& TableColors() const { return m_tableColors; }
    void SetTableColors(const calc::TTableColors& colors) { m_tableColors = colors; }

    void ReadFrom(const QSettings& registry);
    void WriteTo(QSettings& registry) const;

private:
    calc::TTableColors m_tableColors;
};

} // namespace shell
