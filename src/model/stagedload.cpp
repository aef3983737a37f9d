#include "model/stagedload.h"

#include "model/archive.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <vector>

namespace model {

namespace {

// Archives up to this size are read whole, with every check of
// UnpackArchive, before any member is written. The folder is private, so
// each member goes straight under its own name instead of through a
// temporary file that is then renamed. The expanded members are held at
// once, some tens of megabytes at this size at worst; larger archives are
// unpacked block by block.
constexpr qint64 kReadWholeLimit = 4 * 1024 * 1024;

UnpackResult UnpackWhole(const QString& archiveName, const QString& target)
{
    QFile file(archiveName);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::EInOutError(platform::FileReadErrorText(archiveName));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw platform::EInOutError(platform::FileReadErrorText(archiveName));
    file.close();
    std::vector<TArchiveMember> members;
    const UnpackResult result = ReadArchiveMembers(bytes, members);
    if (result != UnpackResult::Ok)
        return result;
    const QString folder = platform::WithTrailingSeparator(target);
    for (const TArchiveMember& member : members) {
        QFile out(folder + member.name);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(member.bytes) != member.bytes.size()
            || !out.flush())
            throw platform::EInOutError(platform::FileWriteErrorText(out.fileName()));
    }
    return UnpackResult::Ok;
}

} // namespace

TStagedLoad::TStagedLoad(const QString& parentFolder, const QString& prefix)
{
    m_dir = std::make_unique<QTemporaryDir>(platform::WithTrailingSeparator(parentFolder) + prefix
                                            + QStringLiteral("_XXXXXX"));
    if (!m_dir->isValid())
        throw platform::EInOutError(platform::WriteErrorText());
    m_folder = platform::WithTrailingSeparator(m_dir->path());
}

TStagedLoad::~TStagedLoad() = default;

bool TStagedLoad::Has(const QString& member) const { return QFileInfo(Path(member)).isFile(); }

void TStagedLoad::Unpack(const QString& archiveName, const TStageOptions& options)
{
    QString target = m_folder;
    if (!options.subfolder.isEmpty()) {
        target = Path(options.subfolder);
        if (!QDir().mkpath(target))
            throw platform::EInOutError(platform::WriteErrorText());
    }
    const QString shown = options.shownName.isEmpty() ? archiveName : options.shownName;
    // The staged members live only while they are read and checked; those
    // kept are moved over their targets, so they need not wait for the disk.
    const QFileInfo archive(archiveName);
    const bool whole = !archiveName.isEmpty() && archive.isFile() && archive.size() <= kReadWholeLimit;
    switch (whole ? UnpackWhole(archiveName, target) : UnpackArchive(archiveName, target, {.syncToDisk = false})) {
    case UnpackResult::Ok:
        return;
    case UnpackResult::NoArchive:
        throw platform::EInOutError(platform::FileMissingText(shown));
    case UnpackResult::NotAnArchive:
    case UnpackResult::Refused:
        break;
    }
    throw platform::EInOutError(platform::FileDamagedText(shown));
}

bool TStagedLoad::MoveOver(const QString& member, const QString& target) const
{
    if (!Has(member))
        return false;
    platform::MoveFileOver(Path(member), target);
    return true;
}

} // namespace model
