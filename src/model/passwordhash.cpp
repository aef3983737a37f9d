/*
 * Turns a password into a text that carries its own iteration count, salt and key, and checks
 * typed text against such a value. Checking goes through Parse, which sorts a stored value into
 * one of three forms. Only the hash form leads to a derivation, and that uses the count and salt
 * found in the value itself.
 */
#include "model/passwordhash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

namespace model {

namespace {

const QLatin1String kPrefix("$pbkdf2-sha256$");
// Stored values carry their own count, so raising this keeps older hashes checkable. Lowering it
// also lowers kMaxIterations: at 20000 the bound would be 80000, and values written with 100000
// would be refused.
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// Bounds for values read from files. A wrong try costs the derivation of
// the declared count: four times our own keeps it near a second on a busy
// machine, and leaves room for files made stronger than ours.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 4 * kIterations;

// Making and checking both come through here: a change of text encoding, digest or key length
// would stop existing hashes from matching.
QByteArray DeriveKey(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt,
                                              iterations, kKeyBytes);
}

struct ParsedHash {
    int iterations = 0;
    QByteArray salt;
    QByteArray key;
};

enum class Form { Plain, Hash, Refused };

// Salt and key in out are set only for Form::Hash; the count is already set when the answer is
// Refused.
Form Parse(const QString& stored, ParsedHash& out)
{
    if (!stored.startsWith(kPrefix))
        return Form::Plain;
    const QStringList parts = stored.mid(kPrefix.size()).split(u'$');
    if (parts.size() != 3 || parts[0].isEmpty())
        return Form::Plain;
    for (const QChar c : parts[0]) {
        if (!c.isDigit() || c.unicode() > '9')
            return Form::Plain;
    }
    // A hash that declares a count outside the bounds is no value we wrote
    // and is never derived.
    bool ok = false;
    out.iterations = parts[0].toInt(&ok);
    // Leading zeros count towards the 8 digits: 00100000 passes as 100000, 000100000 is refused.
    if (!ok || parts[0].size() > 8 || out.iterations < kMinIterations || out.iterations > kMaxIterations)
        return Form::Refused;
    const auto salt = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.size() < 8 || salt.decoded.size() > 64
        || key.decoded.size() != kKeyBytes)
        return Form::Plain;
    out.salt = salt.decoded;
    out.key = key.decoded;
    return Form::Hash;
}

// Collects the differences of all bytes and looks at them only at the end, so the time taken does
// not show where the first one lies.
bool ConstantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString HashPassword(const QString& password)
{
    if (password.isEmpty())
        return {};
    // Four random 32-bit words make up the 16 salt bytes.
    std::array<quint32, kSaltBytes / 4> words;
    QRandomGenerator::system()->generate(words.begin(), words.end());
    const QByteArray salt(reinterpret_cast<const char*>(words.data()), kSaltBytes);
    const QByteArray key = DeriveKey(password, salt, kIterations);
    return kPrefix + QString::number(kIterations) + u'$' + QString::fromLatin1(salt.toBase64())
        + u'$' + QString::fromLatin1(key.toBase64());
}

bool IsPasswordHash(const QString& stored)
{
    ParsedHash parsed;
    return Parse(stored, parsed) == Form::Hash;
}

bool IsRefusedPasswordHash(const QString& stored)
{
    ParsedHash parsed;
    return Parse(stored, parsed) == Form::Refused;
}

bool PasswordMatches(const QString& typed, const QString& stored)
{
    ParsedHash parsed;
    switch (Parse(stored, parsed)) {
    case Form::Plain:
        return typed == stored;
    case Form::Refused:
        return false;
    case Form::Hash:
        break;
    }
    return ConstantTimeEqual(DeriveKey(typed, parsed.salt, parsed.iterations), parsed.key);
}

} // namespace model
