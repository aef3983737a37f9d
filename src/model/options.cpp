#include "model/options.h"

#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QFile>

#include <algorithm>
#include <exception>
#include <limits>

namespace model {

int ChangeFlagsOf(shell::ChangeKind kind)
{
    switch (kind) {
    case shell::ChangeKind::DataOnly:
        return kDataChanged;
    case shell::ChangeKind::RecalcOnly:
        return kRecalcRequired;
    case shell::ChangeKind::Uncommitted:
        return 0;
    case shell::ChangeKind::DataAndRecalc:
        break;
    }
    return kRecalcRequired | kDataChanged;
}

namespace {

// flags holds at least one of the two bits.
shell::ChangeKind KindOf(int flags)
{
    if (flags == kDataChanged)
        return shell::ChangeKind::DataOnly;
    if (flags == kRecalcRequired)
        return shell::ChangeKind::RecalcOnly;
    return shell::ChangeKind::DataAndRecalc;
}

// The significant start of a tag block: the length byte and the characters.
QByteArray TagPrefix(const TOptionObject& object)
{
    QByteArray chars = platform::ToCp1252(object.GetTag());
    if (chars.size() > 255)
        chars.truncate(255);
    QByteArray prefix;
    prefix.append(static_cast<char>(chars.size()));
    prefix.append(chars);
    return prefix;
}

// Lets the object read one section that spans exactly the given bytes. Any
// error inside counts as a failed section.
bool LoadSection(TOptionObject& object, const QByteArray& section, std::uint8_t version)
{
    try {
        platform::BinaryReader reader(section);
        reader.SetVersion(version);
        return object.LoadFromFile(reader);
    } catch (const std::exception&) {
        return false;
    }
}

void LoadSectionOrDefaults(TOptionObject& object, const QByteArray& section, std::uint8_t version)
{
    if (!LoadSection(object, section, version))
        object.SetDefaults();
}

// Where a tag block with the given prefix starts at or after from, with room for
// the whole block; -1 when there is none.
qint64 FindTagBlock(const QByteArray& bytes, const QByteArray& prefix, qint64 from)
{
    const qint64 at = bytes.indexOf(prefix, from);
    if (at < 0 || at + kOptionTagBlockSize > bytes.size())
        return -1;
    return at;
}

} // namespace

// ------------------------------------------------------------ TOptionObject

TOptionObject::TOptionObject(shell::TWatchIt& watcher) : m_watcher(watcher) {}
TOptionObject::~TOptionObject() = default;

bool TOptionObject::LoadFromFile(platform::BinaryReader& reader)
{
    const QByteArray block = reader.ReadBytes(kOptionTagBlockSize);
    const QByteArray prefix = TagPrefix(*this);
    if (!block.startsWith(prefix))
        return false;
    ReadPayload(reader);
    return true;
}

void TOptionObject::SaveToFile(platform::BinaryWriter& writer) const
{
    writer.WriteShortString(GetTag(), kOptionTagBlockSize);
    WritePayload(writer);
}

void TOptionObject::SetDefaults() {}

bool TOptionObject::Edit()
{
    return platform::Ui().Edit(GetTag(), *this);
}

void TOptionObject::Changed(int flags)
{
    flags &= kRecalcRequired | kDataChanged;
    if (flags == 0)
        return;
    m_watcher.MarkChanged(KindOf(flags));
    emit changed(flags);
}

bool TOptionObject::ApplyChange(const std::function<void()>& apply, shell::ChangeKind kind)
{
    if (!m_watcher.Change(apply, kind))
        return false;
    if (const int flags = ChangeFlagsOf(kind))
        emit changed(flags);
    return true;
}

void TOptionObject::MarkEdit(shell::ChangeKind kind)
{
    m_watcher.MarkChanged(kind);
    m_editFlags |= ChangeFlagsOf(kind);
}

void TOptionObject::WritePayload(platform::BinaryWriter&) const {}
void TOptionObject::ReadPayload(platform::BinaryReader&) {}

// ------------------------------------------------------------ TMoreInfo

QString TMoreInfo::GetTag() const
{
    return QStringLiteral("TMoreInfo");
}

void TMoreInfo::WritePayload(platform::BinaryWriter& writer) const
{
    writer.WriteZeros(kPayloadSize);
}

void TMoreInfo::ReadPayload(platform::BinaryReader& reader)
{
    reader.Skip(kPayloadSize);
}

// ------------------------------------------------------------ TOptionList

TOptionList::TOptionList(shell::TWatchIt& watcher) : m_watcher(watcher) {}
TOptionList::~TOptionList() = default;

int TOptionList::IndexOf(const TOptionObject& object) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_objects[static_cast<std::size_t>(i)].get() == &object)
            return i;
    return -1;
}

void TOptionList::SetFolder(const QString& folder)
{
    m_folder = platform::WithTrailingSeparator(folder);
}

QString TOptionList::GetFileName() const
{
    return m_folder + kFileName;
}

QByteArray TOptionList::SaveToBytes() const
{
    // Each offset is the end of the file at the moment its section begins.
    QByteArray bytes;
    {
        platform::BinaryWriter writer(bytes);
        writer.WriteI32(Count());
        writer.WriteZeros(4 * static_cast<qint64>(Count()));
    }
    for (int i = 0; i < Count(); ++i) {
        const auto offset = static_cast<std::uint32_t>(bytes.size());
        for (int b = 0; b < 4; ++b)
            bytes[4 + 4 * i + b] = static_cast<char>((offset >> (8 * b)) & 0xFF);
        platform::BinaryWriter writer(bytes);
        m_objects[static_cast<std::size_t>(i)]->SaveToFile(writer);
    }
    return bytes;
}

void TOptionList::SaveToFile() const
{
    platform::WriteFileBytes(GetFileName(), SaveToBytes(), platform::FileSync::None);
}

void TOptionList::LoadFromFile(std::uint8_t version)
{
    LoadFromBytes(platform::ReadFileBytes(GetFileName()), version);
}

void TOptionList::LoadFromBytes(const QByteArray& bytes, std::uint8_t version)
{
    // The count and the offset table are read completely before any object is
    // touched, so a file that fails there changes nothing.
    platform::BinaryReader reader(bytes);
    const qint64 size = bytes.size();
    const qint64 maxCount = std::min<qint64>((size - 4) / 4, std::numeric_limits<std::int32_t>::max());
    const std::int32_t count = reader.ReadCount(static_cast<std::int32_t>(std::max<qint64>(maxCount, 0)));
    std::vector<qint64> offsets(static_cast<std::size_t>(count));
    for (auto& offset : offsets)
        offset = reader.ReadI32();
    const qint64 dataStart = reader.Pos();

    // A section ends where the next section in the file begins, or at the end of
    // the file.
    std::vector<qint64> starts;
    for (qint64 offset : offsets)
        if (offset >= dataStart && offset <= size)
            starts.push_back(offset);
    std::sort(starts.begin(), starts.end());

    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        TOptionObject& object = *m_objects[i];
        if (i >= offsets.size()) {
            object.SetDefaults();
            continue;
        }
        const qint64 start = offsets[i];
        if (start < dataStart || start > size) {
            object.SetDefaults();
            continue;
        }
        const auto next = std::upper_bound(starts.begin(), starts.end(), start);
        const qint64 end = next == starts.end() ? size : *next;
        LoadSectionOrDefaults(object, bytes.mid(start, end - start), version);
    }
}

// ------------------------------------------------------------ per variant

QString VariantOptionsFileName(const QString& folder)
{
    return platform::WithTrailingSeparator(folder) + kVariantOptionsFileName;
}

QByteArray WriteOptionSections(const std::vector<TOptionObject*>& objects)
{
    QByteArray bytes;
    {
        platform::BinaryWriter writer(bytes);
        for (const TOptionObject* object : objects)
            object->SaveToFile(writer);
    }
    return bytes;
}

void ReadOptionSections(const QByteArray& bytes, const std::vector<TOptionObject*>& objects, std::uint8_t version)
{
    // Without offsets, the tags are what marks the sections: a section ends where
    // the tag block of a later object of the list begins. A section that does not
    // carry its object's tag at its place gives that object its defaults.
    std::vector<QByteArray> prefixes;
    prefixes.reserve(objects.size());
    for (const TOptionObject* object : objects)
        prefixes.push_back(TagPrefix(*object));

    const qint64 size = bytes.size();
    qint64 pos = 0;
    for (std::size_t k = 0; k < objects.size(); ++k) {
        const bool here = pos + kOptionTagBlockSize <= size
            && bytes.mid(pos, prefixes[k].size()) == prefixes[k];
        const qint64 searchFrom = here ? pos + kOptionTagBlockSize : pos;
        qint64 end = size;
        for (std::size_t j = k + 1; j < objects.size(); ++j) {
            const qint64 at = FindTagBlock(bytes, prefixes[j], searchFrom);
            if (at >= 0)
                end = std::min(end, at);
        }
        if (here)
            LoadSectionOrDefaults(*objects[k], bytes.mid(pos, end - pos), version);
        else
            objects[k]->SetDefaults();
        pos = end;
    }
}

void SaveVariantOptions(const QString& folder, const std::vector<TOptionObject*>& objects)
{
    platform::WriteFileBytes(VariantOptionsFileName(folder), WriteOptionSections(objects), platform::FileSync::None);
}

bool LoadVariantOptions(const QString& folder, const std::vector<TOptionObject*>& objects, std::uint8_t version)
{
    const QString path = VariantOptionsFileName(folder);
    if (!QFile::exists(path))
        return false;
    ReadOptionSections(platform::ReadFileBytes(path), objects, version);
    return true;
}

} // namespace model
