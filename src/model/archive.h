#pragma once
// The packed archive: the project file and many of its members are files that
// hold other files. Layout (little-endian):
//   0      256  block 1, the signature (length byte and up to 255 characters)
//   256    256  block 2, free for the caller (the project keeps its stored
//               password value there); length 0 means empty
//   512    4    only with an information record: "ofni"
//   516    10000 only then: the information record
//   10516  1    only then: its presence flag, 1
//   next   1    reserved, 0
//   next   4    number of entries (at most 50)
//   next        per entry: entry length (21 + name length), compressed flag,
//               offset, uncompressed size, stored size, name length, name
//   next        the member data: the first right after the directory, each
//               next where the one before ends, the last ending with the
//               file; a member takes its stored size when compressed, else
//               its size
// Compressed members are LZSS streams (see lzss.h).

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace model {

inline constexpr int kArchiveBlockSize = 256;
inline constexpr int kArchiveInfoSize = 10000;
inline constexpr int kArchiveMaxEntries = 50;
inline constexpr int kArchiveMinSize = 513;

// The caller's information record. The project file keeps its model version
// in the first 32-bit integer; other callers pass none.
struct ArchiveInfo {
    std::array<std::uint8_t, kArchiveInfoSize> record{};
    std::uint8_t present = 0;

    std::int32_t GetVersion() const;
    void SetVersion(std::int32_t version);
};

// One directory entry.
struct TFileHeader {
    std::int32_t entryLength = 0; // 21 + name length
    std::int32_t nameLength = 0;
    QString name;                 // the file name without folder
    bool compressed = false;
    std::uint32_t offset = 0;     // from the start of the archive
    std::uint32_t size = 0;       // uncompressed
    std::uint32_t storedSize = 0; // the bytes stored for a compressed member
};

// The directory of an archive.
class THeaderObject {
public:
    // Adds an entry; refused (false) once the directory holds 50.
    bool Add(const TFileHeader& entry);
    int Count() const { return int(m_entries.size()); }
    TFileHeader& Entry(int index) { return m_entries[std::size_t(index)]; }
    const TFileHeader& Entry(int index) const { return m_entries[std::size_t(index)]; }
    // The bytes of the directory from the reserved byte on.
    QByteArray ToBytes() const;
    // Bytes of the reserved byte, the count and the entries.
    qint64 ByteSize() const;

    std::uint8_t reserved = 0;
    int current = 0; // 1-based, 0 for none

private:
    std::vector<TFileHeader> m_entries;
};

// Decides whether a non-empty block 2 lets the archive be opened; the project
// passes its password prompt here.
using PasswordCheck = std::function<bool(const QString& block2)>;

// How PackArchive writes an archive. The defaults make the plain archives of
// the members (cubes, trees, variants): empty blocks, no record, no
// compression, sources kept. Every member has an initializer, so that a
// caller names only what it sets ({.eraseSources = true}).
struct TPackOptions {
    // Written (with its mark and flag) only when given and present.
    const ArchiveInfo* info = nullptr;
    QString signature{};     // block 1
    QString passwordBlock{}; // block 2
    bool compress = false;
    // With compress: the fast encoder (LzssCompressFast), for archives whose
    // bytes matter to no one but their reader.
    bool fastCompress = false;
    // Files of the list packed as they are even with compress: their bytes
    // are packed already, and too many to be packed whole in memory.
    QStringList storedAsIs{};
    // Members may start anywhere below 4 GiB, not only below 2 GiB: for an
    // archive that only this program reads, which takes the offsets
    // unsigned. A member's size stays below 2 GiB.
    bool wideOffsets = false;
    // The sources are erased once the archive is in place.
    bool eraseSources = false;
    // The archive is on the disk before it is moved into place. One packed
    // into the working folder as a member of a larger archive need not wait
    // for the disk, nor one whose writer syncs the finished file itself.
    bool syncToDisk = true;
};

// How UnpackArchive reads an archive.
struct TUnpackOptions {
    // Receives the archive's record and flag on UnpackResult::Ok (zeros and
    // 0 when it has none).
    ArchiveInfo* info = nullptr;
    // Block 1 must hold exactly this text.
    QString signature{};
    // Asked only for a non-empty block 2; none opens every archive.
    PasswordCheck passwordCheck{};
    // The archive is erased once every member is in place.
    bool eraseArchive = false;
    // Each member is on the disk before it is moved into place. Members
    // unpacked into a private folder only to be read there (a staged load)
    // need not wait for the disk.
    bool syncToDisk = true;
    // When not negative, the archive is the first length bytes of the file
    // (a file that carries more behind its archive, such as a comment);
    // the rest is never read.
    qint64 length = -1;
    // Members stored as they are that the caller reads where they lie
    // (OpenArchiveRange) instead of from a copy: not written; their entries
    // go to leftInPlace, on UnpackResult::Ok.
    std::function<bool(const QString& name)> leaveInPlace{};
    std::vector<TFileHeader>* leftInPlace = nullptr;
};

// The answer of UnpackArchive; the numbers are the ones the program's
// callers have always been given.
enum class UnpackResult : int {
    Ok = 0,
    NoArchive = 1,    // no name given, or the file does not exist
    NotAnArchive = 2, // too short, another signature, or a damaged layout
    Refused = 3,      // the password check refused block 2
};

// The first bytes of every archive whose block 1 holds signature: the length
// byte and the signature's bytes.
QByteArray ArchiveHead(const QString& signature);

// Packs the files of the list that exist (in list order, names without folder)
// into archiveName. Answers false, and writes nothing, for an empty name, an
// empty list or more than 50 existing files. The archive is written beside
// the target and replaces it only when complete; sources are erased (when
// asked) only after that. File errors raise platform::EInOutError and leave a
// previous archive as it was.
bool PackArchive(const QStringList& files, const QString& archiveName, const TPackOptions& options = {});

// Extracts every member into targetFolder. Nothing is written unless the
// result is UnpackResult::Ok: the layout is checked in full first (accepted
// member names, entry count, name lengths, members that follow each other
// without gap or overlap from the end of the directory to the end of the
// file), and each member is expanded beside its target and moved into place
// only once every compressed member has expanded to exactly its recorded
// size. Memory stays bounded by a few blocks whatever the members' sizes.
// File errors while extracting raise platform::EInOutError; files moved into
// place before the error stay.
UnpackResult UnpackArchive(const QString& archiveName, const QString& targetFolder,
                           const TUnpackOptions& options = {});

// The bytes [offset, offset + size) of a file as a device of their own, open
// for reading: a member left in place by UnpackArchive. Raises
// platform::EInOutError when the file cannot be opened or is shorter.
std::unique_ptr<QIODevice> OpenArchiveRange(const QString& archiveName, qint64 offset, qint64 size);

// An archive's member held in memory.
struct TArchiveMember {
    QString name; // the file name without folder
    QByteArray bytes;
};

// Packs members held in memory into archiveName as PackArchive packs files
// of these names and bytes (eraseSources has nothing to erase). Answers
// false, and writes nothing, for an empty name, no members or more than 50.
bool PackArchiveMembers(const std::vector<TArchiveMember>& members, const QString& archiveName,
                        const TPackOptions& options = {});

// Reads the members of an archive held in memory, in directory order, with
// every check of UnpackArchive (options as there; eraseArchive and syncToDisk
// do not apply); nothing touches the disk. Members stays as it was unless the
// answer is UnpackResult::Ok. The expanded members are held at once: meant
// for an archive that is itself in memory, such as one inside a stream.
UnpackResult ReadArchiveMembers(const QByteArray& archive, std::vector<TArchiveMember>& members,
                                const TUnpackOptions& options = {});

// A member name the archive accepts: a plain file name, not empty, not "."
// or "..", without separators ("/", "\\") or control characters, and not
// named like a companion file of an SQLite table (ending in "-journal",
// "-wal" or "-shm" in any case): SQLite replays such a file when the table
// beside it opens, and a crafted journal can write or delete anywhere.
bool IsAcceptedMemberName(const QString& name);

} // namespace model
