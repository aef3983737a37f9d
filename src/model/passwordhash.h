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

// A typed password against a stored value: a hash through the hash of the
// text, any other value (older files, an empty value) by exact equality.
bool PasswordMatches(const QString& typed, const QString& stored);

} // namespace model
