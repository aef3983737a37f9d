/*
 * Identifies file contents in two ways: Sha256OfFile hashes every byte, while FileStampOf combines
 * the file's metadata with a hash of its beginning. The first reports failure by raising
 * EInOutError, the second by returning nothing. The path version of FileStampOf opens the file and
 * leaves the work to the descriptor version.
 */
#include "platform/filedigest.h"

#include "platform/errors.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QByteArray Sha256OfFile(const QString& path)
{
    const TFileHandle file = OpenPlainFile(path);
    if (!file)
        throw EInOutError(FileOpenErrorText(path));
    // Owned by a unique_ptr, so the context is freed on each throw below too.
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw EInOutError(FileReadErrorText(path));
    // One buffer of 1 MiB serves all rounds, so memory use does not grow with the file. It starts
    // uninitialized; only the n bytes just read are hashed.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const ssize_t n = ::read(file.Get(), buffer.data(), std::size_t(buffer.size()));
        // A signal broke off the read before any data came, so it is simply tried again.
        if (n < 0 && errno == EINTR)
            continue;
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

std::optional<TFileStamp> FileStampOf(int fd)
{
    constexpr qint64 kHeadSize = 64 * 1024;
    struct stat info {};
    // Pipes, devices and folders get no stamp.
    if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    // A file shorter than 64 KiB is hashed whole; an empty one skips the loop and gets the digest
    // of no bytes.
    QByteArray head(std::min<qint64>(info.st_size, kHeadSize), Qt::Uninitialized);
    for (qint64 done = 0; done < head.size();) {
        const ssize_t n = ::pread(fd, head.data() + done, std::size_t(head.size() - done), off_t(done));
        // pread may deliver less than asked, hence the loop. Zero means the file has shrunk since
        // fstat; giving up keeps uninitialized bytes out of the digest.
        if (n <= 0)
            return std::nullopt;
        done += n;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(head.constData(), std::size_t(head.size()), digest, &length, EVP_sha256(), nullptr) != 1)
        return std::nullopt;
    TFileStamp stamp;
    stamp.size = info.st_size;
    // Widened to 64 bits before multiplying: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.changedNs = qint64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    // An inode number is unique only within its file system, so the device belongs to the
    // identity.
    stamp.id = TFileId{quint64(info.st_dev), quint64(info.st_ino)};
    stamp.headDigest = QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length));
    return stamp;
}

std::optional<TFileStamp> FileStampOf(const QString& path)
{
    const TFileHandle file = OpenPlainFile(path);
    if (!file)
        return std::nullopt;
    return FileStampOf(file.Get());
}

} // namespace platform
