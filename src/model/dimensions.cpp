/*
 * Keeps named dimensions, each a list of elements with an id and a name, and tells whether a
 * coordinate with one id per dimension points at existing elements. TDimensionList owns the
 * dimensions and merely points to the cubes that use them; a deletion in a shared list goes
 * through those cubes first. Each dimension tracks its ids beside the element list, in a bit set
 * for low ids and a count map for the rest and for repeats. IsValidCoordinate remembers the last
 * valid ids, so whatever removes elements or dimensions must call NoteRemoval. Loading parses the
 * whole file before the list is replaced.
 */
#include "model/dimensions.h"

#include "model/alea.h"
#include "platform/errors.h"
#include "platform/files.h"


#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>

namespace model {

namespace {

// Raised whenever an element or a dimension may have gone, in any list: a
// coordinate found valid before is then checked afresh.
std::atomic<std::uint64_t> g_removals{0};

// Relaxed order is enough, since the number is only compared for equality and guards no other
// data.
void NoteRemoval() { g_removals.fetch_add(1, std::memory_order_relaxed); }

// The smallest records: a name length and a count, or an id and a name length.
constexpr qint64 kMinDimensionRecord = 8;
// Two 4-byte numbers make 8 bytes, the size of a record whose name is empty.
constexpr qint64 kMinElementRecord = 8;

// The name is cut at its first dot, not its last: "PLAN.A.TAB" with ".DIM" becomes "PLAN.DIM".
QString WithExtension(const QString& name, const QString& extension)
{
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.left(dot)) + extension;
}

std::int32_t CountWithin(platform::BinaryReader& reader, qint64 recordSize)
{
    // The count is limited by what the remaining bytes could hold: 100 bytes of 8-byte records
    // allow at most 12. This also bounds the memory that callers reserve from it.
    const qint64 fit = reader.Remaining() / recordSize;
    return reader.ReadCount(std::int32_t(std::min<qint64>(fit, INT32_MAX)));
}

} // namespace

// ------------------------------------------------------------------ TElement

std::unique_ptr<TElement> TElement::CreateFromFile(platform::BinaryReader& reader)
{
    auto element = std::make_unique<TElement>();
    element->m_id = reader.ReadI32();
    element->m_name = reader.ReadLongString();
    return element;
}

void TElement::SaveToFile(platform::BinaryWriter& writer) const
{
    writer.WriteI32(m_id);
    writer.WriteLongString(m_name);
}

// ---------------------------------------------------------------- TDimension

std::unique_ptr<TDimension> TDimension::CreateFromFile(platform::BinaryReader& reader)
{
    auto dimension = std::make_unique<TDimension>(reader.ReadLongString());
    const std::int32_t count = CountWithin(reader, kMinElementRecord);
    dimension->m_elements.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        // Read in a statement of its own, because the order in which function arguments are
        // evaluated is not fixed and the id comes before the name in the file.
        const std::int32_t id = reader.ReadI32();
        // Append takes repeated ids as they come, where AddElement would drop them, so the list
        // keeps the file's elements and their order.
        dimension->Append(id, reader.ReadLongString());
    }
    return dimension;
}

void TDimension::SaveToFile(platform::BinaryWriter& writer) const
{
    writer.WriteLongString(m_name);
    writer.WriteI32(std::int32_t(m_elements.size()));
    for (const TElement& element : m_elements)
        element.SaveToFile(writer);
}

std::int32_t TDimension::GetElementId(int index) const
{
    if (index < 0 || index >= GetElementCount())
        return -1;
    return m_elements[std::size_t(index)].Id();
}

QString TDimension::GetElementName(int index) const
{
    if (index < 0 || index >= GetElementCount())
        return {};
    return m_elements[std::size_t(index)].Name();
}

QString TDimension::GetElementNameById(std::int32_t id) const
{
    // A linear search; where several elements carry the id, the first one gives the name.
    for (const TElement& element : m_elements) {
        if (element.Id() == id)
            return element.Name();
    }
    return {};
}

void TDimension::Append(std::int32_t id, QString name)
{
    // As unsigned, a negative id turns into a very large number (-1 into 4294967295) and is
    // counted in the map instead of getting a bit.
    const auto at = std::uint32_t(id);
    // The map counts every element of an id outside the dense range, but only the repeats of a
    // dense one. Appending dense id 5 three times sets its bit and leaves a count of 2.
    if (at >= kDenseIds)
        ++m_idCount[id];
    else if (IsPresent(at))
        ++m_idCount[id];
    else
        SetPresent(id, true);
    m_elements.emplace_back(this, id, std::move(name));
}

void TDimension::SetPresent(std::int32_t id, bool present)
{
    const auto at = std::uint32_t(id);
    if (at >= kDenseIds)
        return;
    const std::size_t word = at >> 6;
    // A word past the end has no bit to clear, so the set grows only when a bit is to be set.
    if (word >= m_present.size()) {
        if (!present)
            return;
        m_present.resize(word + 1, 0);
    }
    // Id 70 is bit 6 of word 1.
    const std::uint64_t bit = std::uint64_t(1) << (at & 63);
    m_present[word] = present ? m_present[word] | bit : m_present[word] & ~bit;
}

void TDimension::AddElement(const QString& name, std::int32_t id)
{
    if (!HasElement(id))
        Append(id, name);
}

void TDimension::RemoveElement(std::int32_t id)
{
    const auto it = std::find_if(m_elements.begin(), m_elements.end(),
                                 [id](const TElement& element) { return element.Id() == id; });
    if (it == m_elements.end())
        return;
    // A dense id keeps its bit while further elements carry it.
    const auto extra = m_idCount.find(id);
    // With dense id 5 held three times, the first two removals bring the count from 2 to 0 and
    // erase the entry, and the third clears the bit.
    if (std::uint32_t(id) < kDenseIds && extra == m_idCount.end())
        SetPresent(id, false);
    else if (--extra->second == 0)
        m_idCount.erase(extra);
    m_elements.erase(it);
    // Without this, IsValidCoordinate would go on accepting the removed id from its remembered
    // coordinate.
    NoteRemoval();
}

void TDimension::ClearElements()
{
    NoteRemoval();
    // The elements, the counts and the bits describe the same ids and have to be emptied together.
    m_elements.clear();
    m_idCount.clear();
    m_present.clear();
}

// ------------------------------------------------------------ TDimensionList

TDimensionList::TDimensionList() = default;
// The dimensions are freed with the list, while the registered cubes are plain pointers and are
// not.
TDimensionList::~TDimensionList() = default;

TDimension* TDimensionList::GetDimension(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_dimensions[std::size_t(index)].get();
}

TDimension* TDimensionList::FindDimension(const QString& name) const
{
    for (const auto& dimension : m_dimensions) {
        if (dimension->Name() == name)
            return dimension.get();
    }
    return nullptr;
}

TDimension* TDimensionList::DimensionOf(const TElement* element) const
{
    // The element's dimension pointer is only compared with those in the list and not followed, so
    // an element of another list, or one without a dimension, gives null.
    if (!element || IndexOf(element->Dimension()) < 0)
        return nullptr;
    return element->Dimension();
}

int TDimensionList::IndexOf(const TDimension* dimension) const
{
    for (std::size_t i = 0; i < m_dimensions.size(); ++i) {
        if (dimension && m_dimensions[i].get() == dimension)
            return int(i);
    }
    return -1;
}

int TDimensionList::IndexOf(const TAlea* cube) const
{
    const auto it = std::find(m_cubes.begin(), m_cubes.end(), cube);
    return !cube || it == m_cubes.end() ? -1 : int(it - m_cubes.begin());
}

void TDimensionList::SetFileName(const QString& name)
{
    m_fileName = WithExtension(name, QStringLiteral(".DIM"));
}

void TDimensionList::SetPath(const QString& folder)
{
    m_folder = platform::WithTrailingSeparator(folder);
}

QString TDimensionList::GetFileName() const
{
    // A shared list has a file of its own. Otherwise the file is named after the first registered
    // cube's table and lies in that cube's folder; with no cube, the bare file name remains.
    if (IsShared())
        return m_folder + m_fileName;
    if (!m_cubes.empty())
        return m_cubes.front()->GetFolder() + m_cubes.front()->GetTableBaseName() + QStringLiteral(".DIM");
    return m_fileName;
}

void TDimensionList::RegisterCube(TAlea* cube)
{
    if (cube && IndexOf(cube) < 0)
        m_cubes.push_back(cube);
}

void TDimensionList::UnregisterCube(TAlea* cube)
{
    // A cube that was not registered changes nothing.
    m_cubes.erase(std::remove(m_cubes.begin(), m_cubes.end(), cube), m_cubes.end());
}

void TDimensionList::AddDimension(const QString& name)
{
    // Adding needs no NoteRemoval: the number of dimensions changes, and IsValidCoordinate starts
    // afresh when the remembered coordinate has another length.
    if (!FindDimension(name))
        m_dimensions.push_back(std::make_unique<TDimension>(name));
}

void TDimensionList::AddElement(const TElement* element)
{
    // The element names its target through its own dimension pointer, and that dimension stores a
    // new element with the same id and name. The one passed in stays with the caller.
    if (TDimension* dimension = DimensionOf(element))
        dimension->AddElement(element->Name(), element->Id());
}

std::unique_ptr<TElement> TDimensionList::NewElement(const QString& dimensionName, std::int32_t id,
                                                     const QString& name) const
{
    TDimension* dimension = FindDimension(dimensionName);
    if (!dimension)
        return nullptr;
    // The element knows its dimension but is not in it yet; AddElement puts it there.
    return std::make_unique<TElement>(dimension, id, name);
}

bool TDimensionList::HasElement(const QString& dimensionName, std::int32_t id) const
{
    const TDimension* dimension = FindDimension(dimensionName);
    return dimension && dimension->HasElement(id);
}

void TDimensionList::DeleteElement(const QString& dimensionName, std::int32_t id)
{
    if (!HasElement(dimensionName, id))
        return;
    if (IsShared()) {
        // A cube deleting its cells may raise (table errors); the element is
        // then kept so that the deletion can be repeated.
        for (TAlea* cube : std::vector<TAlea*>(m_cubes))
            cube->DeleteElement(dimensionName, id);
    }
    // Looked up again after the cubes have run, in case the list changed meanwhile.
    if (TDimension* dimension = FindDimension(dimensionName))
        dimension->RemoveElement(id);
}

// Cube accesses come in runs of coordinates that differ in one or two ids
// (a series over the periods): only the ids that differ from those last
// found valid are looked up, while nothing was removed since. Each id kept
// is valid in its dimension on its own, so a coordinate refused half-way
// leaves the kept ids valid.
bool TDimensionList::IsValidCoordinate(TCoordinateView coordinate) const
{
    if (coordinate.size() != m_dimensions.size())
        return false;
    // Read before the ids are checked, so a removal counted during the check makes the next call
    // start afresh.
    const std::uint64_t removals = g_removals.load(std::memory_order_relaxed);
    const std::size_t count = coordinate.size();
    // A full check is due after a removal or when the length differs. The coordinate is remembered
    // only once every id has passed.
    if (m_lastValidAt != removals || m_lastValid.size() != count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!m_dimensions[i]->HasElement(coordinate[i]))
                return false;
        }
        m_lastValid.assign(coordinate.begin(), coordinate.end());
        m_lastValidAt = removals;
        return true;
    }
    // Compared two ids at a time: most pairs are the same.
    const std::int32_t* ids = coordinate.data();
    std::int32_t* last = m_lastValid.data();
    for (std::size_t i = 0; i < count; i += 2) {
        // An odd count leaves one id for the last step. After (3, 7, 12) was found valid, (3, 7,
        // 13) passes the first pair unchanged and looks up 13 alone.
        const std::size_t n = std::min<std::size_t>(2, count - i);
        if (std::memcmp(ids + i, last + i, n * sizeof(std::int32_t)) == 0)
            continue;
        for (std::size_t j = i; j < i + n; ++j) {
            if (ids[j] == last[j])
                continue;
            if (!m_dimensions[j]->HasElement(ids[j]))
                return false;
            last[j] = ids[j];
        }
    }
    return true;
}

void TDimensionList::Clear(bool freeDimensions)
{
    NoteRemoval();
    // Freeing the dimensions leaves pointers from GetDimension or FindDimension dangling;
    // otherwise the dimensions stay, with their names but without elements.
    if (freeDimensions) {
        m_dimensions.clear();
        return;
    }
    for (const auto& dimension : m_dimensions)
        dimension->ClearElements();
}

TDimensionList::Contents TDimensionList::Parse(const QByteArray& bytes)
{
    platform::BinaryReader reader(bytes);
    Contents contents;
    // The layout is one byte for the shared flag, a 4-byte count and then the dimensions, as
    // ToBytes writes it.
    contents.shared = reader.ReadU8();
    const std::int32_t count = CountWithin(reader, kMinDimensionRecord);
    contents.dimensions.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i)
        contents.dimensions.push_back(TDimension::CreateFromFile(reader));
    return contents;
}

QByteArray TDimensionList::ToBytes() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteU8(m_shared);
    writer.WriteI32(Count());
    for (const auto& dimension : m_dimensions)
        dimension->SaveToFile(writer);
    return bytes;
}

void TDimensionList::Take(Contents contents)
{
    // The old dimensions are freed below, so coordinates remembered from them no longer count, and
    // pointers to them must not be used afterwards.
    NoteRemoval();
    m_shared = contents.shared;
    m_dimensions = std::move(contents.dimensions);
}

void TDimensionList::LoadFromFile()
{
    // The file name follows the shared flag held before loading. Parse runs to its end first, so a
    // read that raises leaves the list as it was.
    Take(Parse(platform::ReadFileBytes(GetFileName())));
}

void TDimensionList::SaveToFile() const
{
    // The bytes are complete before the write begins, so a failure while building them does not
    // touch the file.
    platform::WriteFileBytes(GetFileName(), ToBytes(), platform::FileSync::None);
}

} // namespace model
