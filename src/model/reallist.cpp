/*
 * Keeps a series of numbers as one packed block of Real48 bytes, decoding a value when it is read
 * and encoding it when it is written. The buffer and the count describe the same series, so a
 * change of length must set both. GetItem answers 0 outside the series and SetItem does nothing
 * there, which lets series of different lengths be combined. An integer list and routines for
 * clamping, palette colours and files follow.
 */
#include "model/reallist.h"

#include "platform/binarystream.h"
#include "platform/errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>

namespace model {

namespace {

constexpr int kV = TRealList::kValueSize;

// A negative length counts as 0. The upper limit is checked here, before the callers narrow the
// length to 16 bits.
int CheckedLength(int length)
{
    if (length < 0)
        return 0;
    if (length > TRealList::kMaxCount)
        throw platform::Exception(QStringLiteral("Eine Wertereihe kann höchstens %1 Werte halten.")
                                      .arg(TRealList::kMaxCount));
    return length;
}

} // namespace

TRealList::TRealList(int length)
{
    const int n = CheckedLength(length);
    // All-zero bytes are the Real48 form of 0, so a new series starts with zeros.
    m_data.assign(static_cast<size_t>(n) * kV, 0);
    m_count = static_cast<std::int16_t>(n);
}

Extended TRealList::GetItem(int index) const
{
    return Inside(index) ? platform::FromReal48(At(index)) : 0.0L;
}

// GetItem supplies the zeros past the end: a series of 3 asked for 5 values gives its own 3 and
// two zeros. A negative count gives an empty vector.
std::vector<Extended> TRealList::Values(int count) const
{
    std::vector<Extended> values(std::size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        values[std::size_t(i)] = GetItem(i);
    return values;
}

void TRealList::SetItem(int index, Extended value)
{
    if (!Inside(index))
        return;
    const auto bytes = platform::ToReal48(value);
    std::memcpy(At(index), bytes.data(), kV);
}

void TRealList::SetCount(int n)
{
    n = CheckedLength(n);
    if (n == m_count)
        return;
    m_data.resize(static_cast<size_t>(n) * kV, 0);
    m_count = static_cast<std::int16_t>(n);
}

void TRealList::Append(Extended value)
{
    const auto bytes = platform::ToReal48(value); // before growing: an overflow changes nothing
    SetCount(m_count + 1);
    std::memcpy(At(m_count - 1), bytes.data(), kV);
}

void TRealList::Delete(int index)
{
    if (!Inside(index))
        return;
    m_data.erase(m_data.begin() + index * kV, m_data.begin() + (index + 1) * kV);
    --m_count;
}

// The length stays that of this list: adding {1, 2, 3} to {10, 20} gives {11, 22}. A shorter other
// counts as 0 past its end.
void TRealList::Add(const TRealList* other)
{
    if (!other)
        return;
    for (int i = 0; i < m_count; ++i)
        SetItem(i, GetItem(i) + other->GetItem(i));
}

void TRealList::Assign(const TRealList* other)
{
    if (!other || other == this)
        return;
    m_data = other->m_data;
    m_count = other->m_count;
}

void TRealList::Clear()
{
    m_data.clear();
    m_data.shrink_to_fit();
    m_count = 0;
}

void TRealList::Fill(Extended value)
{
    const auto bytes = platform::ToReal48(value);
    for (int i = 0; i < m_count; ++i)
        std::memcpy(At(i), bytes.data(), kV);
}

// Compares the decoded numbers, not the bytes, so different encodings of the same number are
// equal.
bool TRealList::Equals(const TRealList* other) const
{
    if (!other || other->m_count != m_count)
        return false;
    for (int i = 0; i < m_count; ++i)
        if (GetItem(i) != other->GetItem(i))
            return false;
    return true;
}

bool TRealList::IsZero() const
{
    // The first byte of a Real48 is its exponent; exponent 0 means the number 0 whatever the other
    // bytes hold.
    for (int i = 0; i < m_count; ++i)
        if (At(i)[0] != 0)
            return false;
    return true;
}

void TRealList::Scale(Extended factor)
{
    if (factor == 1.0L)
        return;
    for (int i = 0; i < m_count; ++i)
        SetItem(i, GetItem(i) * factor);
}

// Negative n moves the values towards the front, positive n towards the back, and the length
// stays. {1, 2, 3, 4} with fill 0 becomes {2, 3, 4, 0} for n = -1 and {0, 1, 2, 3} for n = 1.
void TRealList::Shift(int n, Extended fill)
{
    if (n == 0)
        return;
    const auto fillBytes = platform::ToReal48(fill);
    const int steps = n < 0 ? -n : n;
    if (steps >= m_count) {
        for (int i = 0; i < m_count; ++i)
            std::memcpy(At(i), fillBytes.data(), kV);
        return;
    }
    // The ranges can overlap, hence memmove. Filling comes after the move, as it would otherwise
    // overwrite values still to be moved.
    const size_t moved = static_cast<size_t>(m_count - steps) * kV;
    if (n < 0) {
        std::memmove(At(0), At(steps), moved);
        for (int i = m_count - steps; i < m_count; ++i)
            std::memcpy(At(i), fillBytes.data(), kV);
    } else {
        std::memmove(At(steps), At(0), moved);
        for (int i = 0; i < steps; ++i)
            std::memcpy(At(i), fillBytes.data(), kV);
    }
}

QByteArray TRealList::RawBlock() const
{
    return QByteArray(reinterpret_cast<const char*>(m_data.data()), static_cast<qsizetype>(m_data.size()));
}

void TRealList::SetRaw(const void* bytes, qint64 available, std::int32_t count)
{
    // Every check comes before the first change, so a refused block leaves the list as it was.
    if (count < 0 || count > kMaxCount || available < 0 || static_cast<qint64>(count) * kV > available
        || (count > 0 && !bytes))
        throw platform::EInOutError(platform::ReadErrorText());
    // A cell read again and again into the same list keeps its buffer; the
    // bytes may even be the list's own.
    const auto size = static_cast<std::size_t>(count) * kV;
    // The new buffer is filled before the old one is released. In the other branch resize stays
    // within the capacity, so the buffer does not move and a pointer into it remains valid.
    if (size > m_data.capacity()) {
        const auto* from = static_cast<const std::uint8_t*>(bytes);
        m_data = std::vector<std::uint8_t>(from, from + size);
    } else {
        m_data.resize(size);
        if (size > 0)
            std::memmove(m_data.data(), bytes, size);
    }
    m_count = static_cast<std::int16_t>(count);
}

// ---------------------------------------------------------------- TIntList

std::int32_t TIntList::GetItem(int index) const
{
    return index >= 0 && index < Count() ? m_items[static_cast<size_t>(index)] : 0;
}

void TIntList::SetItem(int index, std::int32_t value)
{
    if (index >= 0 && index < Count())
        m_items[static_cast<size_t>(index)] = value;
}

void TIntList::Fill(std::int32_t value)
{
    std::fill(m_items.begin(), m_items.end(), value);
}

// ---------------------------------------------------------------- routines

Extended ClampReal(Extended value, Extended minimum, Extended maximum)
{
    // The maximum is applied last and wins when the bounds cross: value 5 with minimum 10 and
    // maximum 8 gives 8.
    const Extended low = value > minimum ? value : minimum;
    return low < maximum ? low : maximum;
}

std::int32_t DefaultPaletteColor(int index)
{
    // The 20 static entries of the default palette, as RGB with red in the low byte.
    static constexpr std::int32_t kPalette[20] = {
        0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000,
        0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0, 0x808080, 0x0000FF,
        0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF,
    };
    // An index outside 0 to 19 answers 0, the same value as black at index 0.
    return index >= 0 && index < 20 ? kPalette[index] : 0;
}

// A missing source is no error and leaves the target alone. Otherwise the blocks go to QSaveFile's
// temporary file and only commit replaces the target, so a failed copy keeps the earlier one.
void CopyFileBlocks(const QString& source, const QString& target)
{
    QFile in(source);
    if (!in.exists())
        return;
    if (!in.open(QIODevice::ReadOnly))
        throw platform::EInOutError(platform::ReadErrorText());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw platform::EInOutError(platform::WriteErrorText());
    std::vector<char> block(10000);
    for (;;) {
        const qint64 got = in.read(block.data(), static_cast<qint64>(block.size()));
        if (got < 0) {
            out.cancelWriting();
            throw platform::EInOutError(platform::ReadErrorText());
        }
        if (got == 0)
            break;
        if (out.write(block.data(), got) != got) {
            out.cancelWriting();
            throw platform::EInOutError(platform::WriteErrorText());
        }
    }
    if (!out.commit())
        throw platform::EInOutError(platform::WriteErrorText());
}

// Answers the name without its folder, spelled as the directory holds it, or an empty string when
// the folder or entry does not exist. Subfolders and hidden entries count too.
QString GetStoredFileName(const QString& path)
{
    const QFileInfo info(path);
    const QString wanted = info.fileName();
    const QDir dir = info.absoluteDir();
    if (wanted.isEmpty() || !dir.exists())
        return {};
    const QStringList entries = dir.entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System
                                                  | QDir::NoDotAndDotDot,
                                              QDir::Name);
    // The exact spelling first, then a name that differs only in letter case.
    if (entries.contains(wanted))
        return wanted;
    for (const QString& e : entries)
        if (e.compare(wanted, Qt::CaseInsensitive) == 0)
            return e;
    return {};
}

} // namespace model
