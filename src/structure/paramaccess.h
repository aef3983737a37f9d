#pragma once
// The types mode of the parameter tables and its access code.
//
// The table dialogs show either the parameters alone or every column
// ("type") of the table; the types mode chooses. It is state of the program
// session, no project data: off at program start, kept across project loads,
// and switched only by the table dialog after the access code was typed. The
// program keeps one TParamAccess and hands it to the dialogs that show or
// switch the mode (RegisterParamDialogs, RegisterParamTableDialogs,
// RegisterInhaltDialogs) and to the main window.
//
// The access code is a user setting (QSettings, organisation "Kelvarion",
// application "Tivaro Control", key "Software/Kelvarion/Tivaro/Control/
// Parameters", value "TypesModeCode"). Only its hash is stored
// (model/passwordhash.h); while no valid hash is stored, the code is "firnu".
// A stored value that is no hash (emptied or typed in by hand) counts as
// missing: otherwise an empty value would let an empty code in.

#include <QString>

namespace structure {

// The word the code has while none is stored.
inline const QString kDefaultTypesModeCode = QStringLiteral("firnu");

class TParamAccess {
public:
    bool TypesMode() const { return m_typesMode; }
    void SetTypesMode(bool on) { m_typesMode = on; }

private:
    bool m_typesMode = false;
};

// The hash the typed code must match: the stored one, else a hash of the
// default word.
QString TypesModeCodeHash();
// Whether a typed code is the access code.
bool TypesModeCodeMatches(const QString& typed);
// Stores the hash of a new code; an empty code removes the stored value, so
// the default holds again. False when the setting could not be written.
bool SetTypesModeCode(const QString& code);

} // namespace structure
