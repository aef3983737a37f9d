#include "platform/filedigest.h"

#include "platform/errors.h"

#include <QFile>

#include <openssl/evp.h>

#include <memory>

namespace platform {

QByteArray Sha256OfFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(FileOpenErrorText(path));
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw EInOutError(FileReadErrorText(path));
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            throw EInOutError(FileReadErrorText(path));
        if (n == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.constData(), std::size_t(n)) != 1)
            throw EInOutError(FileReadErrorText(path));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw EInOutError(FileReadErrorText(path));
    return QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length));
}

} // namespace platform
