#pragma once
// The types mode of the parameter tables and its access code.
//
// The table dialogs show either the parameters alone or every column
// ("type") of the table; ParamTypesMode chooses. It is off at program start
// and is switched only by the table dialog after the access code was typed.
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

bool ParamTypesMode();
void SetParamTypesMode(bool on);

// The hash the typed code must match: the stored one, else a hash of the
// default word.
QString TypesModeCodeHash();
// Whether a typed code is the access code.
bool TypesModeCodeMatches(const QString& typed);
// Stores the hash of a new code; an empty code removes the stored value, so
// the default holds again. False when the setting could not be written.
bool SetTypesModeCode(const QString& code);

} // namespace structure
