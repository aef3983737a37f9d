// Unpacks arbitrary bytes as an archive into a fresh folder inside a fresh
// parent and checks that nothing appears beside it (where "../" would lead),
// nothing inside unless the answer is "extracted", and then no more than the
// members can hold: each byte of the file expands to at most nine.
#include "model/archive.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList Listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QTemporaryDir parent;
    if (!parent.isValid())
        std::abort();
    QDir(parent.path()).mkdir("target");
    const QString target = parent.filePath("target");
    const QString archive = parent.filePath("input.arc");
    {
        QFile f(archive);
        if (!f.open(QIODevice::WriteOnly)
            || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    // Bytes that do not start with an empty signature block are rejected at
    // once; let most inputs through to the directory by clearing that byte.
    if (size > 0 && data[0] & 1) {
        QFile f(archive);
        f.open(QIODevice::ReadWrite);
        f.write("\0", 1);
    }
    model::ArchiveInfo info;
    bool extracted = false;
    try {
        extracted = model::UnpackArchive(archive, target,
                                         {.info = &info, .passwordCheck = [](const QString&) { return true; }})
            == model::UnpackResult::Ok;
    } catch (const platform::EInOutError&) {
    }
    if (Listing(parent.path()) != QStringList({"input.arc", "target"}))
        std::abort();
    if (!extracted && !Listing(target).isEmpty())
        std::abort();
    qint64 written = 0;
    for (const QFileInfo& fi : QDir(target).entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
        written += fi.size();
    if (written > 9 * qint64(size))
        std::abort();
    return 0;
}
