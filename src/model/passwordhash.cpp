#include "model/passwordhash.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

namespace model {

namespace {

const QLatin1String kPrefix("$pbkdf2-sha256$");
constexpr int kIterations = 100000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// Bounds for values read from files, so that a crafted block cannot make a
// check run for hours.
constexpr int kMinIterations = 1000;
constexpr int kMaxIterations = 10000000;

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

bool Parse(const QString& stored, ParsedHash& out)
{
    if (!stored.startsWith(kPrefix))
        return false;
    const QStringList parts = stored.mid(kPrefix.size()).split(u'$');
    if (parts.size() != 3)
        return false;
    for (const QChar c : parts[0]) {
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    }
    bool ok = false;
    out.iterations = parts[0].toInt(&ok);
    if (!ok || parts[0].size() > 8 || out.iterations < kMinIterations || out.iterations > kMaxIterations)
        return false;
    const auto salt = QByteArray::fromBase64Encoding(parts[1].toLatin1(),
                                                     QByteArray::AbortOnBase64DecodingErrors);
    const auto key = QByteArray::fromBase64Encoding(parts[2].toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
    if (!salt || !key || salt.decoded.size() < 8 || salt.decoded.size() > 64
        || key.decoded.size() != kKeyBytes)
        return false;
    out.salt = salt.decoded;
    out.key = key.decoded;
    return true;
}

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
    return Parse(stored, parsed);
}

bool PasswordMatches(const QString& typed, const QString& stored)
{
    ParsedHash parsed;
    if (!Parse(stored, parsed))
        return typed == stored;
    return ConstantTimeEqual(DeriveKey(typed, parsed.salt, parsed.iterations), parsed.key);
}

} // namespace model
