#include "model/stagedload.h"

#include "model/archive.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace model {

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
    switch (UnpackArchive(archiveName, target, {.syncToDisk = false})) {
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
