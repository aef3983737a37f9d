#pragma once
// The value a project keeps for a password in the password block of its
// archive (a short string of at most 255 characters). A password is never
// stored itself: the value is a salted PBKDF2-HMAC-SHA256 hash,
//   "$pbkdf2-sha256$" iterations "$" base64(salt, 16 bytes) "$" base64(key, 32 bytes)
// (91 characters with the default iterations). Files of the older form hold
// the password itself; such a value is compared with the typed text directly.
// The archive treats the block as opaque: these two functions are the only
// place that makes or checks the value.

#include <QString>

namespace model {

// The stored value for a password; empty for an empty password (no password).
QString HashPassword(const QString& password);

// Whether a stored value is a hash made by HashPassword (else: older form).
bool IsPasswordHash(const QString& stored);

// Whether a stored value has the hash's form but declares an iteration count
// outside what a check may cost (at most four times the default, at least
// 1000). No file we wrote holds one: its file counts as damaged, refused
// before anything is derived.
bool IsRefusedPasswordHash(const QString& stored);

// A typed password against a stored value: a hash through the hash of the
// text, a refused hash never, any other value (older files, an empty value)
// by exact equality.
bool PasswordMatches(const QString& typed, const QString& stored);

} // namespace model
