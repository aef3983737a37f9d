#include "model/stagedload.h"

#include "model/archive.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace model {

namespace {

// Writes a staged member in one go. The folder is private and the file new,
// so none of a general file object's checks are needed.
bool WriteMember(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.constData() + done, std::size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += written;
    }
    return ::close(fd) == 0 && done == bytes.size();
}

// Removes the files in the folder and then the folder, reading its entries
// once; false when anything stays (a subfolder, a file that would not go).
bool RemoveFlatFolder(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    QByteArray entryPath = path + '/';
    const qsizetype stem = entryPath.size();
    platform::FolderEntries entries(folder);
    bool all = entries.IsOpen();
    while (const char* name = entries.Next()) {
        entryPath.truncate(stem);
        entryPath.append(name);
        // A folder is refused here and left to the general removal.
        if (::unlink(entryPath.constData()) != 0)
            all = false;
    }
    return all && ::rmdir(path.constData()) == 0;
}

// Archives up to this size are read whole, with every check of
// UnpackArchive, before any member is written. The folder is private, so
// each member goes straight under its own name instead of through a
// temporary file that is then renamed. The expanded members are held at
// once, some tens of megabytes at this size at worst; larger archives are
// unpacked block by block.
constexpr qint64 kReadWholeLimit = 4 * 1024 * 1024;

// The members a stage holds in memory, by their paths in the staging
// folder; a later one of a name takes the place of an earlier, as a file
// written over would.
using THeldMembers = std::map<QString, QByteArray>;

// Where a stage's members go: its folder (with a trailing separator), the
// part of it below the staging folder, and which members stay in memory.
struct TTarget {
    QString folder;
    QString below;
    const QStringList& held;
};

// Writes the members of a checked archive into the folder, but for those
// held in memory.
void WriteMembers(std::vector<TArchiveMember>& members, const TTarget& target, THeldMembers& held)
{
    for (TArchiveMember& member : members) {
        if (target.held.contains(member.name)) {
            held[target.below + member.name] = std::move(member.bytes);
            continue;
        }
        const QString path = target.folder + member.name;
        if (!WriteMember(path, member.bytes))
            throw platform::EInOutError(platform::FileWriteErrorText(path));
    }
}

// Raises the error of an archive that did not unpack.
void ThrowUnpacked(UnpackResult result, const QString& shown)
{
    switch (result) {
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

// The nested member is unpacked from memory, without a trip to the disk;
// the outer archive's members are written first, as two unpacks one after
// the other would leave them.
UnpackResult UnpackWhole(const QString& archiveName, const TTarget& target, const QString& nested,
                         THeldMembers& held)
{
    QFile file(archiveName);
    // Read in one go, without a buffer of the file's own.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw platform::EInOutError(platform::FileReadErrorText(archiveName));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw platform::EInOutError(platform::FileReadErrorText(archiveName));
    file.close();
    std::vector<TArchiveMember> members;
    const UnpackResult result = ReadArchiveMembers(bytes, members);
    if (result != UnpackResult::Ok)
        return result;
    const QString& folder = target.folder;
    const auto inner = nested.isEmpty() ? members.end()
                                        : std::find_if(members.begin(), members.end(), [&](const TArchiveMember& m) {
                                              return m.name == nested;
                                          });
    const bool found = inner != members.end();
    QByteArray innerBytes;
    if (found) {
        innerBytes = std::move(inner->bytes);
        members.erase(inner);
    }
    WriteMembers(members, target, held);
    if (nested.isEmpty())
        return UnpackResult::Ok;
    std::vector<TArchiveMember> innerMembers;
    ThrowUnpacked(!found ? UnpackResult::NoArchive : ReadArchiveMembers(innerBytes, innerMembers),
                  folder + nested);
    WriteMembers(innerMembers, target, held);
    return UnpackResult::Ok;
}

} // namespace

TStagedLoad::TStagedLoad(const QString& parentFolder, const QString& prefix)
{
    m_dir = std::make_unique<QTemporaryDir>(platform::WithTrailingSeparator(parentFolder) + prefix
                                            + QStringLiteral("_XXXXXX"));
    if (!m_dir->isValid())
        throw platform::EInOutError(platform::WriteErrorText());
    // Removed by the destructor: most stages hold a few plain files, which
    // go without a look at each.
    m_dir->setAutoRemove(false);
    m_folder = platform::WithTrailingSeparator(m_dir->path());
}

TStagedLoad::~TStagedLoad()
{
    if (!RemoveFlatFolder(m_dir->path()))
        m_dir->remove();
}

bool TStagedLoad::Has(const QString& member) const
{
    return m_held.count(member) != 0 || m_inPlace.count(member) != 0 || QFileInfo(Path(member)).isFile();
}

std::unique_ptr<QIODevice> TStagedLoad::Open(const QString& member) const
{
    if (const auto left = m_inPlace.find(member); left != m_inPlace.end())
        return OpenArchiveRange(left->second.archive, left->second.offset, left->second.size);
    if (const auto held = m_held.find(member); held != m_held.end()) {
        auto buffer = std::make_unique<QBuffer>();
        buffer->setData(held->second);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    }
    auto file = std::make_unique<QFile>(Path(member));
    if (!file->open(QIODevice::ReadOnly))
        return nullptr;
    return file;
}

QByteArray TStagedLoad::Bytes(const QString& member) const
{
    const auto it = m_held.find(member);
    return it != m_held.end() ? it->second : platform::ReadFileBytes(Path(member));
}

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
    const QString folder = platform::WithTrailingSeparator(target);
    if (whole) {
        const TTarget into{folder, folder.mid(m_folder.size()), options.held};
        ThrowUnpacked(UnpackWhole(archiveName, into, options.nested, m_held), shown);
        return;
    }
    std::vector<TFileHeader> left;
    ThrowUnpacked(UnpackArchive(archiveName, target,
                                {.syncToDisk = false, .leaveInPlace = options.inPlace, .leftInPlace = &left}),
                  shown);
    for (const TFileHeader& e : left)
        m_inPlace[folder.mid(m_folder.size()) + e.name] = {archiveName, qint64(e.offset), qint64(e.size)};
    if (!options.nested.isEmpty()) {
        const QString nested = folder + options.nested;
        Unpack(nested, {.subfolder = options.subfolder});
        QFile::remove(nested);
    }
    // Too large to be read whole, the archive wrote them all: those held
    // are taken back into memory.
    for (const QString& name : options.held) {
        const QString path = folder + name;
        if (!QFileInfo(path).isFile())
            continue;
        m_held[folder.mid(m_folder.size()) + name] = platform::ReadFileBytes(path);
        QFile::remove(path);
    }
}

bool TStagedLoad::MoveOver(const QString& member, const QString& target) const
{
    if (!QFileInfo(Path(member)).isFile())
        return false;
    platform::MoveFileOver(Path(member), target);
    return true;
}

} // namespace model
