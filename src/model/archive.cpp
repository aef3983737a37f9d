#include "model/archive.h"

#include "model/lzss.h"
#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace model {

namespace {

// Members are copied in blocks this large: fewer calls into the system for
// the tens of megabytes of a large project.
constexpr qint64 kCopyBlock = 256 * 1024;
constexpr int kEntryFixedBytes = 21;
constexpr int kMaxNameLength = 255;
constexpr qint64 kInfoBytes = 4 + kArchiveInfoSize + 1;
// Offsets and sizes are 32-bit; readers may take them as signed.
constexpr qint64 kMaxPosition = std::numeric_limits<std::int32_t>::max();
const char kInfoMark[4] = {'o', 'f', 'n', 'i'};

QByteArray BlockBytes(const QString& text)
{
    QByteArray bytes = platform::ToCp1252(text);
    bytes.truncate(kArchiveBlockSize - 1);
    return bytes;
}

[[noreturn]] void RaiseWrite(const QString& path) { throw platform::EInOutError(platform::FileWriteErrorText(path)); }

[[noreturn]] void RaiseRead(const QString& path) { throw platform::EInOutError(platform::FileReadErrorText(path)); }

[[noreturn]] void RaiseErase(const QString& path) { throw platform::EInOutError(platform::FileEraseErrorText(path)); }

void WriteChecked(QIODevice& out, const char* data, qint64 count, const QString& path)
{
    if (count > 0 && out.write(data, count) != count)
        RaiseWrite(path);
}

void SeekChecked(QIODevice& device, qint64 pos, const QString& path)
{
    if (!device.seek(pos))
        RaiseWrite(path);
}

// A file (a member or an archive) being written beside its target and moved
// into place by Commit; dropped unmoved, it leaves nothing behind. With sync
// the bytes reach the disk before the move (QSaveFile); without, the move is
// a plain rename.
class MemberOut {
public:
    MemberOut(const QString& path, bool sync) : m_path(path)
    {
        if (sync)
            m_save = std::make_unique<QSaveFile>(path);
        else
            m_temp = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX"));
    }
    MemberOut(const MemberOut&) = delete;
    MemberOut& operator=(const MemberOut&) = delete;

    bool Open() { return m_save ? m_save->open(QIODevice::WriteOnly) : m_temp->open(); }
    QIODevice& Device() { return m_save ? static_cast<QIODevice&>(*m_save) : *m_temp; }

    bool Commit()
    {
        return m_save ? m_save->commit() : platform::PlaceTemporaryFile(*m_temp, m_path);
    }

private:
    QString m_path;
    std::unique_ptr<QSaveFile> m_save;
    std::unique_ptr<QTemporaryFile> m_temp;
};

// Reads exactly count bytes at pos.
QByteArray ReadAt(QFile& file, qint64 pos, qint64 count)
{
    if (!file.seek(pos))
        RaiseRead(file.fileName());
    QByteArray bytes(count, Qt::Uninitialized);
    qint64 done = 0;
    while (done < count) {
        const qint64 n = file.read(bytes.data() + done, count - done);
        if (n <= 0)
            RaiseRead(file.fileName());
        done += n;
    }
    return bytes;
}

// Hands count bytes at pos to take, block by block, until take answers false.
void ReadBlocks(QFile& file, qint64 pos, qint64 count, QByteArray& buffer,
                const std::function<bool(QByteArrayView)>& take)
{
    if (!file.seek(pos))
        RaiseRead(file.fileName());
    while (count > 0) {
        const qint64 n = file.read(buffer.data(), qMin(qint64(buffer.size()), count));
        if (n <= 0)
            RaiseRead(file.fileName());
        count -= n;
        if (!take(QByteArrayView(buffer.constData(), n)))
            return;
    }
}

// Everything read from the fixed part of an archive.
struct ParsedArchive {
    QByteArray block2;
    ArchiveInfo info;
    THeaderObject header;
};

// Parses the blocks, the information record and the directory from the first
// bytes of the file, and checks every entry against the file's size. Answers
// false for any layout an archive cannot have.
bool ParseLayout(const QByteArray& head, qint64 fileSize, ParsedArchive& out)
{
    try {
        platform::BinaryReader r(head);
        r.Skip(kArchiveBlockSize);
        const QByteArray block2 = r.ReadBytes(kArchiveBlockSize);
        out.block2 = block2.mid(1, static_cast<std::uint8_t>(block2[0]));

        const QByteArray mark = r.ReadBytes(4);
        if (std::memcmp(mark.constData(), kInfoMark, 4) == 0) {
            r.ReadInto(out.info.record.data(), kArchiveInfoSize);
            out.info.present = r.ReadU8();
        } else {
            r.Seek(r.Pos() - 4);
        }
        out.header.reserved = r.ReadU8();
        const std::int32_t count = r.ReadI32();
        if (count < 0 || count > kArchiveMaxEntries)
            return false;
        for (std::int32_t i = 0; i < count; ++i) {
            TFileHeader e;
            e.entryLength = r.ReadI32(); // not otherwise used
            e.compressed = r.ReadU8() != 0;
            e.offset = r.ReadU32();
            e.size = r.ReadU32();
            e.storedSize = r.ReadU32();
            e.nameLength = r.ReadI32();
            if (e.nameLength < 1 || e.nameLength > kMaxNameLength)
                return false;
            e.name = platform::FromCp1252(r.ReadBytes(e.nameLength));
            if (!IsAcceptedMemberName(e.name))
                return false;
            out.header.Add(e);
        }
        // The members tile the rest of the file exactly: overlapping entries
        // would let a small file expand into many large ones, and bytes that
        // belong to no member have no business there.
        qint64 next = r.Pos();
        for (int i = 0; i < out.header.Count(); ++i) {
            const TFileHeader& e = out.header.Entry(i);
            if (qint64(e.offset) != next)
                return false;
            next += e.compressed ? e.storedSize : e.size;
        }
        return next == fileSize;
    } catch (const platform::EInOutError&) {
        return false; // the fixed part ends early
    }
}

// The fixed part is at most the blocks, the record and a full directory.
constexpr qint64 kMaxHead =
    2 * kArchiveBlockSize + kInfoBytes + 1 + 4 + qint64(kArchiveMaxEntries) * (kEntryFixedBytes + kMaxNameLength);

// Checks the signature, the layout and the password of an archive of
// fileSize bytes from its first bytes (at most kMaxHead).
UnpackResult CheckHead(const QByteArray& head, qint64 fileSize, const TUnpackOptions& options, ParsedArchive& parsed)
{
    const QByteArray expected = BlockBytes(options.signature);
    if (static_cast<std::uint8_t>(head[0]) != expected.size()
        || std::memcmp(head.constData() + 1, expected.constData(), std::size_t(expected.size())) != 0)
        return UnpackResult::NotAnArchive;
    if (!ParseLayout(head, fileSize, parsed))
        return UnpackResult::NotAnArchive;
    if (!parsed.block2.isEmpty() && options.passwordCheck
        && !options.passwordCheck(platform::FromCp1252(parsed.block2)))
        return UnpackResult::Refused;
    return UnpackResult::Ok;
}

} // namespace

// ---------------------------------------------------------------- ArchiveInfo

std::int32_t ArchiveInfo::GetVersion() const
{
    return std::int32_t(std::uint32_t(record[0]) | (std::uint32_t(record[1]) << 8)
                        | (std::uint32_t(record[2]) << 16) | (std::uint32_t(record[3]) << 24));
}

void ArchiveInfo::SetVersion(std::int32_t version)
{
    const auto v = static_cast<std::uint32_t>(version);
    for (int i = 0; i < 4; ++i)
        record[std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// ---------------------------------------------------------------- THeaderObject

bool THeaderObject::Add(const TFileHeader& entry)
{
    if (Count() >= kArchiveMaxEntries)
        return false;
    m_entries.push_back(entry);
    return true;
}

qint64 THeaderObject::ByteSize() const
{
    qint64 size = 1 + 4;
    for (const auto& e : m_entries)
        size += kEntryFixedBytes + e.nameLength;
    return size;
}

QByteArray THeaderObject::ToBytes() const
{
    QByteArray bytes;
    platform::BinaryWriter w(bytes);
    w.WriteU8(reserved);
    w.WriteI32(Count());
    for (const auto& e : m_entries) {
        w.WriteI32(e.entryLength);
        w.WriteU8(e.compressed ? 1 : 0);
        w.WriteU32(e.offset);
        w.WriteU32(e.size);
        w.WriteU32(e.storedSize);
        w.WriteI32(e.nameLength);
        w.WriteBytes(platform::ToCp1252(e.name));
    }
    return bytes;
}

// ---------------------------------------------------------------- names

bool IsAcceptedMemberName(const QString& name)
{
    // Without separators, "." and ".." are the only names that leave the folder.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c == u'\\' || c.unicode() < 0x20)
            return false;
    }
    for (const QLatin1String suffix : {QLatin1String("-journal"), QLatin1String("-wal"), QLatin1String("-shm")}) {
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- PackArchive

namespace {

// The entry of a member of this name, or an error naming shownPath when the
// reader would refuse the name (that would make the whole archive
// unreadable).
TFileHeader EntryFor(const QString& name, const QString& shownPath, bool compress)
{
    TFileHeader e;
    e.name = name;
    if (!IsAcceptedMemberName(e.name) || e.name.size() > kMaxNameLength)
        throw platform::EInOutError(QStringLiteral("Die Datei \"%1\" kann wegen ihres Namens nicht archiviert werden.")
                                        .arg(QDir::toNativeSeparators(shownPath)));
    e.nameLength = int(platform::ToCp1252(e.name).size());
    e.entryLength = kEntryFixedBytes + e.nameLength;
    e.compressed = compress;
    return e;
}

// Writes the archive of the entries; copy(i, out) writes member i (packed
// when compressing) and answers its size and stored size. shownPath(i)
// names member i in errors.
void WritePacked(THeaderObject& header, const QString& archiveName, const TPackOptions& options,
                 const std::function<std::pair<qint64, qint64>(int, QIODevice&)>& copy,
                 const std::function<QString(int)>& shownPath)
{
    const ArchiveInfo* info = options.info;
    const bool withInfo = info && info->present != 0;
    const qint64 directoryAt = 2 * kArchiveBlockSize + (withInfo ? kInfoBytes : 0);

    // The layout up to the end of the directory, both blocks zero, so that
    // an interrupted write can never pass for an archive.
    MemberOut written(archiveName, options.syncToDisk);
    if (!written.Open())
        RaiseWrite(archiveName);
    QIODevice& out = written.Device();
    const QByteArray zeros(2 * kArchiveBlockSize, '\0');
    WriteChecked(out, zeros.constData(), zeros.size(), archiveName);
    if (withInfo) {
        WriteChecked(out, kInfoMark, 4, archiveName);
        WriteChecked(out, reinterpret_cast<const char*>(info->record.data()), kArchiveInfoSize,
                     archiveName);
        const char flag = 1;
        WriteChecked(out, &flag, 1, archiveName);
    }
    QByteArray directory = header.ToBytes();
    WriteChecked(out, directory.constData(), directory.size(), archiveName);

    // The members, in entry order.
    qint64 offset = directoryAt + directory.size();
    for (int i = 0; i < header.Count(); ++i) {
        TFileHeader& e = header.Entry(i);
        const auto [size, stored] = copy(i, out);
        const qint64 maxOffset = options.wideOffsets ? qint64(std::numeric_limits<std::uint32_t>::max()) : kMaxPosition;
        if (offset > maxOffset || size > kMaxPosition)
            throw platform::EInOutError(QStringLiteral("Die Datei \"%1\" ist zu groß für das Archiv.")
                                            .arg(QDir::toNativeSeparators(shownPath(i))));
        e.offset = std::uint32_t(offset);
        e.size = std::uint32_t(size);
        e.storedSize = std::uint32_t(stored);
        offset += e.compressed ? stored : size;
    }

    // The complete directory, then the two blocks, then the rename.
    directory = header.ToBytes();
    SeekChecked(out, directoryAt, archiveName);
    WriteChecked(out, directory.constData(), directory.size(), archiveName);
    SeekChecked(out, 0, archiveName);
    for (const QString& text : {options.signature, options.passwordBlock}) {
        QByteArray block = ArchiveHead(text);
        block.resize(kArchiveBlockSize, '\0');
        WriteChecked(out, block.constData(), block.size(), archiveName);
    }
    if (!written.Commit())
        RaiseWrite(archiveName);
}

// Writes bytes packed when asked; answers the stored size.
qint64 WriteMember(QIODevice& out, const QByteArray& plain, const TPackOptions& options, const QString& archiveName)
{
    if (!options.compress) {
        for (qint64 at = 0; at < plain.size(); at += kCopyBlock)
            WriteChecked(out, plain.constData() + at, qMin(kCopyBlock, plain.size() - at), archiveName);
        return 0;
    }
    const QByteArray packed = options.fastCompress ? LzssCompressFast(plain) : LzssCompress(plain);
    for (qint64 at = 0; at < packed.size(); at += kCopyBlock)
        WriteChecked(out, packed.constData() + at, qMin(kCopyBlock, packed.size() - at), archiveName);
    return packed.size();
}

} // namespace

QByteArray ArchiveHead(const QString& signature)
{
    const QByteArray bytes = BlockBytes(signature);
    return char(bytes.size()) + bytes;
}

bool PackArchive(const QStringList& files, const QString& archiveName, const TPackOptions& options)
{
    if (archiveName.isEmpty() || files.isEmpty())
        return false;

    // One entry per existing file, in list order.
    THeaderObject header;
    QStringList sources;
    qint64 largest = 1;
    for (const QString& path : files) {
        const QFileInfo fi(path);
        if (!fi.isFile())
            continue;
        largest = qMax(largest, fi.size());
        if (!header.Add(EntryFor(fi.fileName(), path, options.compress && !options.storedAsIs.contains(path))))
            return false; // more than the directory can hold: no archive at all
        sources << path;
    }

    // Files are copied block by block; the buffer is no larger than the
    // largest of them, most being a few kilobytes.
    QByteArray buffer(qMin(kCopyBlock, largest), Qt::Uninitialized);
    const auto copy = [&](int i, QIODevice& out) -> std::pair<qint64, qint64> {
        const QString& path = sources[i];
        QFile source(path);
        // Read into the buffer above, not through one of the file's own.
        if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            RaiseRead(path);
        if (header.Entry(i).compressed) {
            const QByteArray plain = source.readAll();
            if (source.error() != QFileDevice::NoError)
                RaiseRead(path);
            return {plain.size(), WriteMember(out, plain, options, archiveName)};
        }
        qint64 size = 0;
        for (;;) {
            const qint64 n = source.read(buffer.data(), buffer.size());
            if (n < 0)
                RaiseRead(path);
            if (n == 0)
                break;
            WriteChecked(out, buffer.constData(), n, archiveName);
            size += n;
        }
        return {size, 0};
    };
    WritePacked(header, archiveName, options, copy, [&](int i) { return sources[i]; });

    if (options.eraseSources) {
        for (const QString& path : sources) {
            if (QFile::exists(path) && !QFile::remove(path))
                RaiseErase(path);
        }
    }
    return true;
}

bool PackArchiveMembers(const std::vector<TArchiveMember>& members, const QString& archiveName,
                        const TPackOptions& options)
{
    if (archiveName.isEmpty() || members.empty())
        return false;
    THeaderObject header;
    for (const TArchiveMember& member : members) {
        if (!header.Add(EntryFor(member.name, member.name, options.compress)))
            return false;
    }
    const auto copy = [&](int i, QIODevice& out) -> std::pair<qint64, qint64> {
        const QByteArray& plain = members[std::size_t(i)].bytes;
        return {plain.size(), WriteMember(out, plain, options, archiveName)};
    };
    WritePacked(header, archiveName, options, copy, [&](int i) { return members[std::size_t(i)].name; });
    return true;
}

// ---------------------------------------------------------------- OpenArchiveRange

namespace {

// A range of a file, read through a file of its own.
class TRangeDevice final : public QIODevice {
public:
    TRangeDevice(const QString& path, qint64 offset, qint64 size) : m_file(path), m_offset(offset), m_size(size) {}
    bool Start()
    {
        // Read in pieces of megabytes, which no buffer of the device's own
        // need pass through.
        return m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && m_file.size() >= m_offset + m_size
               && m_file.seek(m_offset) && open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    qint64 size() const override { return m_size; }
    bool seek(qint64 pos) override
    {
        return pos >= 0 && pos <= m_size && m_file.seek(m_offset + pos) && QIODevice::seek(pos);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 left = m_size - (m_file.pos() - m_offset);
        return left <= 0 ? 0 : m_file.read(data, qMin(maxSize, left));
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile m_file;
    qint64 m_offset;
    qint64 m_size;
};

} // namespace

std::unique_ptr<QIODevice> OpenArchiveRange(const QString& archiveName, qint64 offset, qint64 size)
{
    auto device = std::make_unique<TRangeDevice>(archiveName, offset, size);
    if (offset < 0 || size < 0 || !device->Start())
        RaiseRead(archiveName);
    return device;
}

// ---------------------------------------------------------------- UnpackArchive

UnpackResult UnpackArchive(const QString& archiveName, const QString& targetFolder,
                           const TUnpackOptions& options)
{
    if (archiveName.isEmpty() || !QFileInfo(archiveName).isFile())
        return UnpackResult::NoArchive;
    QFile file(archiveName);
    if (!file.open(QIODevice::ReadOnly))
        RaiseRead(archiveName);
    const qint64 fileSize = options.length >= 0 ? qMin(options.length, file.size()) : file.size();
    if (fileSize < kArchiveMinSize)
        return UnpackResult::NotAnArchive;

    auto parsed = std::make_unique<ParsedArchive>();
    const UnpackResult checked = CheckHead(ReadAt(file, 0, qMin(fileSize, kMaxHead)), fileSize, options, *parsed);
    if (checked != UnpackResult::Ok)
        return checked;

    const QDir target(targetFolder);
    if (!target.exists())
        throw platform::EInOutError(platform::FolderMissingText(targetFolder));

    // Each member goes into a save file beside its target, read and expanded
    // block by block. A compressed member shows only at its end whether it
    // expands to its recorded size, so nothing is moved into place before
    // every member has; the save files still open are discarded on the way
    // out, with whatever they hold.
    const THeaderObject& header = parsed->header;
    std::vector<std::unique_ptr<MemberOut>> staged;
    staged.reserve(std::size_t(header.Count()));
    qint64 largest = 1;
    for (int i = 0; i < header.Count(); ++i) {
        const TFileHeader& e = header.Entry(i);
        largest = qMax(largest, qint64(e.compressed ? e.storedSize : e.size));
    }
    QByteArray buffer(qMin(kCopyBlock, largest), Qt::Uninitialized);
    std::vector<TFileHeader> left;
    for (int i = 0; i < header.Count(); ++i) {
        const TFileHeader& e = header.Entry(i);
        if (!e.compressed && options.leaveInPlace && options.leaveInPlace(e.name)) {
            left.push_back(e);
            staged.push_back(nullptr);
            continue;
        }
        const QString path = target.filePath(e.name);
        auto out = std::make_unique<MemberOut>(path, options.syncToDisk);
        if (!out->Open())
            RaiseWrite(path);
        const auto write = [&](QByteArrayView block) {
            WriteChecked(out->Device(), block.data(), block.size(), path);
            return true;
        };
        if (e.compressed) {
            // One byte past the recorded size tells "too long" without
            // expanding the rest.
            LzssExpander expander(write, qint64(e.size) + 1);
            ReadBlocks(file, e.offset, e.storedSize, buffer, [&](QByteArrayView block) {
                expander.Feed(block);
                return !expander.Full();
            });
            expander.Finish();
            if (expander.Produced() != qint64(e.size))
                return UnpackResult::NotAnArchive;
        } else {
            ReadBlocks(file, e.offset, e.size, buffer, write);
        }
        staged.push_back(std::move(out));
    }
    for (int i = 0; i < header.Count(); ++i) {
        if (staged[std::size_t(i)] && !staged[std::size_t(i)]->Commit())
            RaiseWrite(target.filePath(header.Entry(i).name));
    }
    file.close();

    if (options.info)
        *options.info = parsed->info;
    if (options.leftInPlace)
        *options.leftInPlace = std::move(left);
    if (options.eraseArchive && !QFile::remove(archiveName))
        RaiseErase(archiveName);
    return UnpackResult::Ok;
}

UnpackResult ReadArchiveMembers(const QByteArray& archive, std::vector<TArchiveMember>& members,
                                const TUnpackOptions& options)
{
    const qint64 size = options.length >= 0 ? qMin(options.length, archive.size()) : archive.size();
    if (size < kArchiveMinSize)
        return UnpackResult::NotAnArchive;
    auto parsed = std::make_unique<ParsedArchive>();
    const UnpackResult checked = CheckHead(archive.left(qMin(size, kMaxHead)), size, options, *parsed);
    if (checked != UnpackResult::Ok)
        return checked;

    // The layout checks hold every member inside the bytes; a compressed
    // one must expand to exactly its recorded size.
    std::vector<TArchiveMember> read;
    const THeaderObject& header = parsed->header;
    for (int i = 0; i < header.Count(); ++i) {
        const TFileHeader& e = header.Entry(i);
        TArchiveMember member{e.name, {}};
        if (e.compressed) {
            LzssExpander expander([&](QByteArrayView block) { member.bytes.append(block); }, qint64(e.size) + 1);
            expander.Feed(QByteArrayView(archive.constData() + e.offset, qsizetype(e.storedSize)));
            expander.Finish();
            if (expander.Produced() != qint64(e.size))
                return UnpackResult::NotAnArchive;
        } else {
            member.bytes = archive.mid(qsizetype(e.offset), qsizetype(e.size));
        }
        read.push_back(std::move(member));
    }
    if (options.info)
        *options.info = parsed->info;
    members = std::move(read);
    return UnpackResult::Ok;
}

} // namespace model
