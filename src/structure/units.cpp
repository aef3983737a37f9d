/*
 * Keeps the units as a plain list of texts and converts it to and from a byte form of a count
 * followed by the entries. The file methods only add the reading, writing and removing around
 * SaveToBytes and LoadFromBytes.
 */
#include "structure/units.h"

#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QFile>

namespace structure {

int TUnitList::IndexOf(const QString& text) const
{
    for (int i = 0; i < m_units.size(); ++i)
        if (m_units.at(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

void TUnitList::AddUnit(const QString& text)
{
    if (IndexOf(text) < 0)
        m_units << text;
}

QString TUnitList::GetFileName() const
{
    return platform::WithTrailingSeparator(m_folder) + kFileName;
}

void TUnitList::LoadFromFile()
{
    const QString path = GetFileName();
    // Parsing comes before the removal, so an exception from it leaves the file in place.
    LoadFromBytes(platform::ReadFileBytes(path));
    // Read once per project open; the next save writes it again.
    QFile::remove(path);
}

void TUnitList::SaveToFile() const
{
    platform::WriteFileBytes(GetFileName(), SaveToBytes(), platform::FileSync::None);
}

QByteArray TUnitList::SaveToBytes() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteI32(Count());
    for (const QString& unit : m_units)
        writer.WriteLongString(unit);
    return bytes;
}

void TUnitList::LoadFromBytes(const QByteArray& bytes)
{
    platform::BinaryReader reader(bytes);
    // With 4 bytes as the least per entry, a count of 3 needs 12 bytes left and is refused at 11.
    // The product is taken in 64 bits, as a large count times 4 would overflow an int32.
    const std::int32_t count = reader.ReadI32();
    // Every entry takes at least its length.
    if (count < 0 || static_cast<qint64>(count) * 4 > reader.Remaining())
        throw platform::EInOutError(platform::ReadErrorText());
    QStringList units;
    units.reserve(count);
    for (std::int32_t i = 0; i < count; ++i)
        units << reader.ReadLongString();
    // Replaced only after the last entry was read, so an exception in the loop leaves the old
    // list.
    m_units = std::move(units);
}

} // namespace structure
