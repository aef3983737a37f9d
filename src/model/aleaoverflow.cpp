/*
 * Keeps cells by coordinate in memory and saves them as one checksummed block or as compressed
 * pieces spread over files. A coordinate is split into a column, the id at the split position, and
 * a row, the other ids. A hash table finds the row, the row's directory finds the group for the
 * column's high bits, and the group finds the record, which points at a packed value in a chunk of
 * words. Erased and replaced data stays behind as dead until Rebuild copies the live records,
 * which renumbers them. Blocks hold their rows sorted, so reading appends them without lookups.
 */
#include "model/alea.h"
#include "model/aleacells.h"

#include "model/archive.h"
#include "model/lzss.h"
#include "model/stagedload.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/rowappender.h"
#include "platform/db/sqlnames.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/largepages.h"

#include <QBuffer>
#include <QIODevice>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <new>
#include <future>
#include <optional>
#include <thread>
#include <utility>


namespace model {

using namespace cells;

// ------------------------------------------------------ TAlea::MemoryOverflow

namespace {

// A stream form's header word: the size in the low 15 bits and the mask of
// its words that are not 0 in the high 16 bits (forms of at most 16 words);
// or the long-form flag, with the size in the next word and the mask in the
// words after it.
constexpr std::uint32_t kLongForm = 0x8000u;
// A short form's mask must fit the 16 high bits of its header word. Such a form has at most 64
// bytes, so its size stays well below the kLongForm bit.
constexpr std::size_t kShortWords = 16;

// A stream form as words, the last one padded with zeros: on the stack for
// a short one, where the words up to kShortWords are zeros.
class TStreamWords {
public:
    // The size is rounded up to words: 10 bytes make 3. The last word is zeroed before the copy,
    // so the bytes beyond size read as 0 and equal forms give equal words. m_words may point at
    // m_local inside the object, so an instance is used where it was made.
    TStreamWords(const char* bytes, std::size_t size) : m_count((size + 3) / 4)
    {
        std::uint32_t* words = m_local;
        if (m_count > kShortWords) {
            m_large.resize(m_count);
            words = m_large.data();
        } else {
            std::fill(std::begin(m_local), std::end(m_local), 0u);
        }
        if (m_count > 0) {
            words[m_count - 1] = 0;
            std::memcpy(words, bytes, size);
        }
        m_words = words;
    }
    std::size_t Count() const { return m_count; }
    std::uint32_t operator[](std::size_t i) const { return m_words[i]; }

private:
    std::uint32_t m_local[kShortWords];
    std::vector<std::uint32_t> m_large;
    const std::uint32_t* m_words;
    std::size_t m_count;
};

} // namespace

// A row's key in m_rowIds is its coordinate without the id at split. With split 1, {7, 30, 2} is
// compared as 7 against key[0] and 2 against key[1]; 30 is the column and plays no part. The count
// is compared first, which keeps both memcmp calls inside the row's ids.
bool TAlea::MemoryOverflow::RowMatches(std::uint32_t row, TCoordinateView coordinate, std::size_t split) const
{
    const Row& r = m_rows[row];
    if (r.count != coordinate.size())
        return false;
    // Two empty coordinates match; going on would wrap the unsigned size() - split - 1 below.
    if (coordinate.empty())
        return true;
    const std::int32_t* key = m_rowIds.data() + r.start;
    return std::memcmp(key, coordinate.data(), split * sizeof(std::int32_t)) == 0
           && std::memcmp(key + split, coordinate.data() + split + 1,
                          (coordinate.size() - split - 1) * sizeof(std::int32_t))
                  == 0;
}

// memo is the caller's guess: RefreshRow passes m_lastRow, the prefetches pass m_prefetchRow.
// rowHash is set on both ways out, also for a miss, because AddToRow stores it with the row it
// then adds.
std::uint32_t TAlea::MemoryOverflow::LookUpRow(TCoordinateView coordinate, std::size_t split, std::uint32_t& rowHash,
                                               std::uint32_t& memo) const
{
    // Cells of one row come one after the other, as a rule: the row is
    // known without its hash.
    if (memo != kNone && RowMatches(memo, coordinate, split)) {
        rowHash = m_rows[memo].hash;
        return memo;
    }
    rowHash = RowHashOf(coordinate, split);
    const std::uint32_t row = FindRow(coordinate, split, rowHash);
    if (row != kNone)
        memo = row;
    return row;
}

// Linear probing over a table whose size is a power of two, as MakeRoomForRow starts at 64 and
// doubles. The loop is bounded by nothing but the row or a free slot; it ends because at least
// half the slots are kept free. Comparing the stored hash first spares reading the ids of rows
// that merely share a slot.
std::uint32_t TAlea::MemoryOverflow::FindRow(TCoordinateView coordinate, std::size_t split, std::uint32_t hash) const
{
    if (m_rowSlots.empty())
        return kNone;
    const std::size_t mask = m_rowSlots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint32_t row = m_rowSlots[i];
        if (row == kNone)
            return kNone;
        if (m_rows[row].hash == hash && RowMatches(row, coordinate, split))
            return row;
    }
}

// Expects a free slot, which MakeRoomForRow provides, and does not check for an equal row. A
// second row with the same key would stay hidden, since FindRow stops at the first match.
void TAlea::MemoryOverflow::InsertRowSlot(std::uint32_t row)
{
    const std::size_t mask = m_rowSlots.size() - 1;
    std::size_t i = m_rows[row].hash & mask;
    while (m_rowSlots[i] != kNone)
        i = (i + 1) & mask;
    m_rowSlots[i] = row;
}

// Runs before the row is added, so a throw leaves rows and ids as they were. Row numbers and id
// offsets have to stay below kNone, which means "no row".
void TAlea::MemoryOverflow::MakeRoomForRow(std::size_t idCount)
{
    if (m_rows.size() >= kNone - 1 || m_rowIds.size() + idCount >= kNone)
        throw std::bad_alloc();
    // The table doubles before it is more than half full: with 64 slots the 33rd row makes it 128,
    // as 33 * 2 exceeds 64. A row's slot depends on the table size, so the rows are entered anew
    // from their stored hashes.
    if ((m_rows.size() + 1) * 2 > m_rowSlots.size()) {
        m_rowSlots.assign(std::max<std::size_t>(64, m_rowSlots.size() * 2), kNone);
        for (std::uint32_t row = 0; row < m_rows.size(); ++row)
            InsertRowSlot(row);
    }
}

// The row starts without a directory; AddGroup gives it one. Raising m_rowGeneration makes a
// TRowRef that recorded a miss look again, since the row it missed may be this one.
std::uint32_t TAlea::MemoryOverflow::AddRow(TCoordinateView coordinate, std::size_t split, std::uint32_t hash)
{
    MakeRoomForRow(coordinate.size());
    const auto row = std::uint32_t(m_rows.size());
    m_rows.push_back(Row{std::uint32_t(m_rowIds.size()), hash, std::uint32_t(coordinate.size()), 0, 0, 0});
    if (!coordinate.empty()) {
        m_rowIds.Append(coordinate.data(), split);
        m_rowIds.Append(coordinate.data() + split + 1, coordinate.size() - split - 1);
    }
    InsertRowSlot(row);
    m_lastRow = row;
    ++m_rowGeneration;
    return row;
}

// An equal generation means that no row was added or cleared since the last lookup, so the
// remembered number is taken and the coordinate is not looked at. The caller must therefore use
// one TRowRef for coordinates of a single row.
void TAlea::MemoryOverflow::RefreshRow(TRowRef& row, TCoordinateView coordinate) const
{
    if (row.generation == m_rowGeneration)
        return;
    row.row = LookUpRow(coordinate, SplitAt(coordinate.size()), row.hash, m_lastRow);
    row.generation = m_rowGeneration;
}

// The entries are sorted by high, without duplicates. If the first high is 4 and 6 is sought,
// entry 2 is tried first; should it hold another high, the binary search decides. The difference
// is taken in 64 bits, as two int32 values can lie further apart than an int32 holds.
std::uint32_t TAlea::MemoryOverflow::FindGroup(std::uint32_t row, std::int32_t high) const
{
    const Row& r = m_rows[row];
    if (r.groups == 0)
        return kNone;
    const DirEntry* first = &m_directory[r.dir];
    // A series' periods fill a row's groups without gaps: the high says
    // where its group is, as a rule.
    const std::int64_t at = std::int64_t(high) - first->high;
    if (at >= 0 && at < std::int64_t(r.groups) && first[at].high == high)
        return first[at].group;
    const DirEntry* last = first + r.groups;
    const DirEntry* found =
        std::lower_bound(first, last, high, [](const DirEntry& entry, std::int32_t h) { return entry.high < h; });
    return found != last && found->high == high ? found->group : kNone;
}

// Expects that the row has no group for high yet, which the callers learn from FindGroup or from
// having just made the row. The records start as kNone, which is what LocateInRow answers for a
// column without a cell.
std::uint32_t TAlea::MemoryOverflow::AddGroup(std::uint32_t row, std::int32_t high)
{
    // The limit leaves room for the doubled directory, or for its first 4 entries, so that the
    // offsets below still fit 32 bits and stay clear of kNone.
    if (m_groupCount >= kNone - 1 || m_directoryUsed >= kNone - 2 * std::size_t(m_rows[row].room) - 8)
        throw std::bad_alloc();
    const auto group = std::uint32_t(m_groupCount);
    GrowTo(m_groups, m_groupCount + 1);
    std::fill(std::begin(m_groups[group].records), std::end(m_groups[group].records), kNone);
    ++m_groupCount;

    Row& r = m_rows[row];
    // A full directory doubles: 4, 8, 16 entries. When another row's directory lies behind it, its
    // entries move to the end and the old place stays unused until the index is rebuilt. FindGroup
    // needs a row's entries side by side, so they cannot be continued elsewhere.
    if (r.groups == r.room) {
        const std::uint32_t room = std::max<std::uint32_t>(4, 2 * r.room);
        if (r.room > 0 && r.dir + r.room == m_directoryUsed) {
            // The last directory grows where it is, as a row being filled is.
            GrowTo(m_directory, r.dir + room);
        } else {
            GrowTo(m_directory, m_directoryUsed + room);
            if (r.groups > 0)
                std::memmove(&m_directory[m_directoryUsed], &m_directory[r.dir], r.groups * sizeof(DirEntry));
            r.dir = std::uint32_t(m_directoryUsed);
        }
        r.room = room;
        m_directoryUsed = r.dir + room;
    }
    // Taken after the growth above, so that they point into the array as it is now and at the
    // directory's new place.
    DirEntry* first = &m_directory[r.dir];
    DirEntry* last = first + r.groups;
    // A row's periods come in order, as a rule: its new group goes last.
    DirEntry* at = last;
    if (r.groups > 0 && last[-1].high > high) {
        // For the highs 1, 2, 5 a new 3 goes before the 5, and the later entries shift by one.
        // There is room, since a full directory was enlarged above.
        at = std::lower_bound(first, last, high,
                              [](const DirEntry& entry, std::int32_t h) { return entry.high < h; });
        std::memmove(at + 1, at, std::size_t(last - at) * sizeof(DirEntry));
    }
    *at = DirEntry{high, group};
    ++r.groups;
    return group;
}

void TAlea::MemoryOverflow::InsertRecord(std::uint32_t record)
{
    const Record& r = RecordAt(record);
    // A column is high * kGroupSize plus its low bits. The shift keeps the sign, so column -1 has
    // high -1 and low bits kGroupSize - 1, and negative columns come before 0 in the directory.
    const std::int32_t high = r.column >> kGroupBits;
    std::uint32_t group = FindGroup(r.row, high);
    if (group == kNone)
        group = AddGroup(r.row, high);
    m_groups[group].records[std::uint32_t(r.column) & (kGroupSize - 1)] = record;
}

void TAlea::MemoryOverflow::RemoveRecord(std::uint32_t record)
{
    // The group stays, empty or not, until the index is rebuilt: records
    // that go make the overflow rebuild it once they are many.
    const Record& r = RecordAt(record);
    // The record must still be indexed: FindGroup's answer is used without a test for kNone.
    // Callers do this before Kill, which may renumber the records.
    m_groups[FindGroup(r.row, r.column >> kGroupBits)].records[std::uint32_t(r.column) & (kGroupSize - 1)] = kNone;
}

// Drops directories and groups and enters the live records again in record order. Rows left
// without records keep their entry and ids, so row numbers held elsewhere stay good.
void TAlea::MemoryOverflow::Reindex()
{
    for (Row& row : m_rows)
        row.dir = row.groups = row.room = 0;
    m_directoryUsed = 0;
    m_groupCount = 0;
    for (std::size_t i = m_head; i < m_recordCount; ++i) {
        if (RecordAt(std::uint32_t(i)).value != kNone)
            InsertRecord(std::uint32_t(i));
    }
}

std::uint32_t TAlea::MemoryOverflow::NextRecord()
{
    // A record number is also an address: its high bits choose the chunk, the low kRecordBits the
    // place in it. m_recordCount goes up last, so a throw while growing uses up no number.
    if (m_recordCount >= kNone - 1)
        throw std::bad_alloc();
    const std::size_t chunk = m_recordCount >> kRecordBits;
    if (chunk == m_records.size()) {
        // A chunk after the first is taken whole: the overflow is large.
        m_records.emplace_back();
        if (chunk > 0)
            m_records.back().Resize(kRecordChunk);
    }
    GrowTo(m_records[chunk], (m_recordCount & (kRecordChunk - 1)) + 1);
    return std::uint32_t(m_recordCount++);
}

std::uint32_t TAlea::MemoryOverflow::AddRecord(const Record& record)
{
    const std::uint32_t at = NextRecord();
    RecordAt(at) = record;
    return at;
}

// The number of words that EncodeValue may touch. 10 bytes are 3 words, so 1 + 3 = 4; 70 bytes are
// 18 words, beyond the short form, so 2 + 1 mask word + 18 = 21.
std::size_t TAlea::MemoryOverflow::MostWords(std::size_t size)
{
    if (size > 0xFFFFFFF0u)
        throw std::bad_alloc();
    const std::size_t count = (size + 3) / 4;
    const bool isShort = count <= kShortWords;
    const std::size_t maskWords = isShort ? 0 : (count + 31) / 32;
    // Room for every word: the zero words, left out in the one pass over
    // them, give theirs back.
    return (isShort ? 1 : 2 + maskWords) + count;
}

// Answers where the next value goes and opens a chunk when the current one lacks room, but
// reserves nothing: the caller adds the words it really used to m_chunkUsed. What is left of the
// old chunk stays unused.
std::uint32_t TAlea::MemoryOverflow::ValueRoom(std::size_t most)
{
    // A value starts where its offset fits beside the chunk number, also
    // after a value larger than a chunk.
    if (m_chunkSize - m_chunkUsed < most || m_chunkUsed >= kChunkWords) {
        // The last chunk number and offset make kNone.
        if (m_chunks.size() + 1 >= (std::size_t(1) << (32 - kChunkBits)))
            throw std::bad_alloc();
        // Chunks grow with the overflow, so that a small one stays small.
        m_chunkSize = std::max(most, std::clamp<std::size_t>(m_words / 2, 1024, kChunkWords));
        m_chunks.emplace_back(TWordAllocator().allocate(m_chunkSize), TChunkDelete{m_chunkSize});
        m_chunkUsed = 0;
    }
    return std::uint32_t((m_chunks.size() - 1) << kChunkBits | m_chunkUsed);
}

// Zero words are left out and marked by a clear mask bit. Ten bytes with the words 5, 0, 7 give
// the header 0x0005000A (mask bits 0 and 2, size 10), then 5 and 7: three words in all. Needs
// MostWords(size) words at value, because a zero word is written too before the next one
// overwrites it.
std::size_t TAlea::MemoryOverflow::EncodeValue(const char* bytes, std::size_t size, std::uint32_t* value)
{
    const std::size_t count = (size + 3) / 4;
    std::uint32_t* out = value + 1;
    if (count <= kShortWords) {
        // Word by word from the bytes themselves: wide loads from a copy of
        // them on the stack would wait for the copy's narrower stores, once
        // for every cell stored beyond the cache.
        std::uint32_t present = 0;
        const auto put = [&](std::size_t i, std::uint32_t word) {
            *out = word;
            out += word != 0;
            present |= std::uint32_t(word != 0) << i;
        };
        const std::size_t whole = size / 4;
        for (std::size_t i = 0; i < whole; ++i) {
            std::uint32_t word;
            std::memcpy(&word, bytes + 4 * i, sizeof(word));
            put(i, word);
        }
        // The last 1 to 3 bytes go into a word as they would lie in memory, with the rest 0, so
        // that Read can copy the words back as bytes on either byte order.
        if (const std::size_t tail = size % 4; tail > 0) {
            std::uint32_t word = 0;
            if constexpr (std::endian::native == std::endian::little) {
                for (std::size_t k = 0; k < tail; ++k)
                    word |= std::uint32_t(static_cast<unsigned char>(bytes[4 * whole + k])) << (8 * k);
            } else {
                std::memcpy(&word, bytes + 4 * whole, tail);
            }
            put(whole, word);
        }
        value[0] = std::uint32_t(size) | present << 16;
    } else {
        const std::size_t maskWords = (count + 31) / 32;
        // The long form keeps size and mask in words of their own: for 70 bytes the mask takes one
        // word and the values start at value + 3.
        const TStreamWords in(bytes, size);
        value[0] = kLongForm;
        value[1] = std::uint32_t(size);
        std::uint32_t* mask = value + 2;
        std::fill(mask, mask + maskWords, 0u);
        out = mask + maskWords;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint32_t word = in[i];
            *out = word;
            out += word != 0;
            mask[i / 32] |= std::uint32_t(word != 0) << (i % 32);
        }
    }
    return std::size_t(out - value);
}

// Room is asked for the worst case and booked for the words used, so the next value starts right
// behind this one. The answer stays valid until Rebuild or Clear.
std::uint32_t TAlea::MemoryOverflow::AddValue(const char* bytes, std::size_t size)
{
    const std::uint32_t at = ValueRoom(MostWords(size));
    const std::size_t words = EncodeValue(bytes, size, At(at));
    m_chunkUsed += words;
    m_words += words;
    return at;
}

// Reads the space a value takes from its own header: 0x0005000A has two mask bits, so 1 + 2 = 3
// words. Write and Kill add this to m_deadWords.
std::size_t TAlea::MemoryOverflow::ValueWords(std::uint32_t value) const
{
    const std::uint32_t* words = At(value);
    if (!(words[0] & kLongForm))
        return 1 + std::size_t(std::popcount(words[0] >> 16));
    const std::size_t maskWords = ((std::size_t(words[1]) + 3) / 4 + 31) / 32;
    std::size_t filled = 0;
    for (std::size_t i = 0; i < maskWords; ++i)
        filled += std::size_t(std::popcount(words[2 + i]));
    return 2 + maskWords + filled;
}

// The exact size in bytes, not rounded to words. The record must be live, as its value is followed
// without a test.
std::size_t TAlea::MemoryOverflow::SizeOf(std::uint32_t record) const
{
    const std::uint32_t* words = At(RecordAt(record).value);
    return (words[0] & kLongForm) ? words[1] : (words[0] & 0x7FFFu);
}

// bytes must have room for SizeOf(record). The words start as zeros and those in the mask are
// filled in; mask &= mask - 1 clears the lowest set bit, so 0b101 visits words 0 and 2, the order
// they were stored in. Copying size bytes leaves the padding of the last word behind.
void TAlea::MemoryOverflow::Read(std::uint32_t record, char* bytes) const
{
    const std::uint32_t* words = At(RecordAt(record).value);
    const std::size_t size = SizeOf(record);
    if (!(words[0] & kLongForm)) {
        std::uint32_t out[kShortWords] = {};
        const std::uint32_t* in = words + 1;
        for (std::uint32_t mask = words[0] >> 16; mask != 0; mask &= mask - 1)
            out[std::countr_zero(mask)] = *in++;
        if (size > 0)
            std::memcpy(bytes, out, size);
        return;
    }
    const std::size_t count = (size + 3) / 4;
    std::vector<std::uint32_t> out(count, 0u);
    const std::size_t maskWords = (count + 31) / 32;
    const std::uint32_t* in = words + 2 + maskWords;
    for (std::size_t m = 0; m < maskWords; ++m) {
        for (std::uint32_t mask = words[2 + m]; mask != 0; mask &= mask - 1)
            out[m * 32 + std::size_t(std::countr_zero(mask))] = *in++;
    }
    std::memcpy(bytes, out.data(), size);
}

// An equal size is not enough to write in place: the non-zero words must be at the same positions,
// or they would no longer fit the header's mask. The words 5, 0, 7 can become 6, 0, 9 where they
// are, but 6, 1, 9 is stored anew, and so is a long form.
void TAlea::MemoryOverflow::Write(std::uint32_t record, const char* bytes, std::size_t size)
{
    Record& r = RecordAt(record);
    const std::size_t oldWords = ValueWords(r.value);
    const std::size_t count = (size + 3) / 4;
    if (count <= kShortWords && SizeOf(record) == size) {
        // The same words filled: in place.
        const TStreamWords in(bytes, size);
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < count; ++i)
            mask |= std::uint32_t(in[i] != 0) << (16 + i);
        std::uint32_t* value = At(r.value);
        if ((value[0] & 0xFFFF0000u) == mask) {
            std::uint32_t* out = value + 1;
            for (std::uint32_t rest = mask >> 16; rest != 0; rest &= rest - 1)
                *out++ = in[std::size_t(std::countr_zero(rest))];
            return;
        }
    }
    r.value = AddValue(bytes, size);
    m_deadWords += oldWords;
    // The dead words are swept once they are more than 4096 and more than half of what the chunks
    // hold. Rebuild renumbers the records, so neither record nor r may be used after it.
    if (m_deadWords > 4096 && m_deadWords > m_words / 2)
        Rebuild();
}

std::uint32_t TAlea::MemoryOverflow::Locate(TCoordinateView coordinate) const
{
    TRowRef row;
    return LocateInRow(row, coordinate);
}

// A hint for a lookup to come: it changes no cell and answers nothing. It has a memo of its own,
// so that looking ahead leaves m_lastRow at the row in use.
void TAlea::MemoryOverflow::Prefetch(TCoordinateView coordinate) const
{
    if (m_groupCount == 0)
        return;
    const std::size_t split = SplitAt(coordinate.size());
    // A row that is not there is not looked for again for the next cells
    // of it, until a row is added: nothing of it is there to load.
    const auto sameRow = [&](const TCoordinate& other) {
        return !coordinate.empty() && other.size() == coordinate.size()
               && std::memcmp(other.data(), coordinate.data(), split * sizeof(std::int32_t)) == 0
               && std::memcmp(other.data() + split + 1, coordinate.data() + split + 1,
                              (coordinate.size() - split - 1) * sizeof(std::int32_t))
                      == 0;
    };
    if (m_prefetchMissRows == m_rows.size() && sameRow(m_prefetchMiss))
        return;
    std::uint32_t rowHash;
    const std::uint32_t row = LookUpRow(coordinate, split, rowHash, m_prefetchRow);
    if (row == kNone) {
        m_prefetchMiss.assign(coordinate.begin(), coordinate.end());
        m_prefetchMissRows = m_rows.size();
    } else {
        PrefetchDirectory(row);
    }
}

// Copies the live records and their values, in their order, into a fresh overflow that then takes
// this one's place; dead records, dead words and abandoned directories go with the old one. Record
// numbers change, row numbers do not.
void TAlea::MemoryOverflow::Rebuild()
{
    MemoryOverflow fresh;
    fresh.m_rowPosition = m_rowPosition;
    // The rows stay as they are, and so do references to them.
    fresh.m_rowGeneration = m_rowGeneration;
    fresh.m_rowIds = std::move(m_rowIds);
    fresh.m_rows = std::move(m_rows);
    fresh.m_rowSlots = std::move(m_rowSlots);
    std::vector<char> bytes;
    for (std::size_t i = m_head; i < m_recordCount; ++i) {
        const Record& r = RecordAt(std::uint32_t(i));
        if (r.value == kNone)
            continue;
        bytes.resize(SizeOf(std::uint32_t(i)));
        Read(std::uint32_t(i), bytes.data());
        fresh.AddRecord(Record{r.row, r.column, fresh.AddValue(bytes.data(), bytes.size())});
    }
    fresh.m_live = fresh.m_recordCount;
    fresh.Reindex();
    *this = std::move(fresh);
}

// The index must have dropped the record already. m_head moves past dead records, so that
// TakeFirst and the walks begin at a live one. Afterwards record numbers may be void, as Clear or
// Rebuild may have run.
void TAlea::MemoryOverflow::Kill(std::uint32_t record)
{
    Record& r = RecordAt(record);
    m_deadWords += ValueWords(r.value);
    r.value = kNone;
    --m_live;
    while (m_head < m_recordCount && RecordAt(std::uint32_t(m_head)).value == kNone)
        ++m_head;
    // The dead records go once they outnumber the live ones.
    const std::size_t dead = m_recordCount - m_live;
    // Besides outnumbering the live records, the dead must be more than 4096: 5000 dead stay
    // beside 6000 live ones and go beside 4900.
    if (m_live == 0)
        Clear();
    else if (dead > 4096 && dead > m_live)
        Rebuild();
}

// The TRowRef carries the lookup from LocateInRow to AddToRow, so a new cell hashes its row's ids
// at most once.
void TAlea::MemoryOverflow::Put(TCoordinateView coordinate, const char* bytes, std::size_t size)
{
    TRowRef row;
    if (const std::uint32_t record = LocateInRow(row, coordinate); record != kNone)
        Write(record, bytes, size);
    else
        AddToRow(row, coordinate, bytes, size);
}

// Without live records it answers before looking up the row, so row may still be stale; AddToRow
// refreshes it itself. Otherwise a miss leaves row filled in: with the number if just the column
// is absent, with kNone and the hash if the row is.
std::uint32_t TAlea::MemoryOverflow::LocateInRow(TRowRef& row, TCoordinateView coordinate) const
{
    if (m_live == 0)
        return kNone;
    RefreshRow(row, coordinate);
    if (row.row == kNone)
        return kNone;
    // An empty coordinate has no column id; 0 is used here and in AddToRow, so that this one cell
    // has a fixed place.
    const std::int32_t column = coordinate.empty() ? 0 : coordinate[SplitAt(coordinate.size())];
    const std::uint32_t group = FindGroup(row.row, column >> kGroupBits);
    return group == kNone ? kNone : m_groups[group].records[std::uint32_t(column) & (kGroupSize - 1)];
}

// Adds without looking for an existing cell. If the coordinate already had one, the group would
// point at the new record and the old one would stay live outside the index, so callers first need
// kNone from LocateInRow.
void TAlea::MemoryOverflow::AddToRow(TRowRef& row, TCoordinateView coordinate, const char* bytes, std::size_t size)
{
    RefreshRow(row, coordinate);
    const std::size_t split = SplitAt(coordinate.size());
    const std::int32_t column = coordinate.empty() ? 0 : coordinate[split];
    const std::int32_t high = column >> kGroupBits;
    std::uint32_t group = kNone;
    if (row.row == kNone) {
        row.row = AddRow(coordinate, split, row.hash);
        // AddRow raised the generation; taking it over lets the next cell of the row be added
        // without a lookup.
        row.generation = m_rowGeneration;
    } else {
        group = FindGroup(row.row, high);
    }
    if (group == kNone)
        group = AddGroup(row.row, high);
    // The record gets its value in a second step: if AddValue throws, what is left has the value
    // kNone and the walks pass over it. m_live goes up once the cell is complete.
    const std::uint32_t record = AddRecord(Record{row.row, column, kNone});
    RecordAt(record).value = AddValue(bytes, size);
    m_groups[group].records[std::uint32_t(column) & (kGroupSize - 1)] = record;
    ++m_live;
}

void TAlea::MemoryOverflow::PrefetchDirectory(std::uint32_t row) const
{
    const Row& r = m_rows[row];
    if (r.groups == 0)
        return;
    const auto* first = reinterpret_cast<const char*>(&m_directory[r.dir]);
    const char* last = reinterpret_cast<const char*>(&m_directory[r.dir + r.groups - 1] + 1) - 1;
    for (const char* line = first; line < last; line += 64)
        __builtin_prefetch(line);
    __builtin_prefetch(last);
}

// The columns count just by being there: what is loaded is the row's directory, not its groups.
void TAlea::MemoryOverflow::PrefetchRow(TCoordinateView coordinate, std::span<const std::int32_t> columns) const
{
    if (m_groupCount == 0 || columns.empty())
        return;
    std::uint32_t rowHash;
    const std::uint32_t row = LookUpRow(coordinate, SplitAt(coordinate.size()), rowHash, m_prefetchRow);
    if (row != kNone)
        PrefetchDirectory(row);
}

void TAlea::MemoryOverflow::Erase(TCoordinateView coordinate)
{
    const std::uint32_t record = Locate(coordinate);
    if (record == kNone)
        return;
    // Out of the index first, while the record number still holds; Kill may renumber.
    RemoveRecord(record);
    Kill(record);
}

// Puts the column back between the row's ids: with split 1, the key {7, 2} and column 30 give {7,
// 30, 2}. A row of count n holds n - 1 ids, hence the end at key + row.count - 1.
TCoordinate TAlea::MemoryOverflow::CoordinateOf(const Record& record) const
{
    const Row& row = m_rows[record.row];
    TCoordinate coordinate;
    if (row.count == 0)
        return coordinate;
    const std::size_t split = SplitAt(row.count);
    const std::int32_t* key = m_rowIds.data() + row.start;
    coordinate.reserve(row.count);
    coordinate.assign(key, key + split);
    coordinate.push_back(record.column);
    coordinate.insert(coordinate.end(), key + split, key + row.count - 1);
    return coordinate;
}

// Takes the cell with the lowest record number, so calling it until it answers false empties the
// overflow. Coordinate and bytes are copied out before RemoveRecord and Kill, which may clear or
// renumber what they came from.
bool TAlea::MemoryOverflow::TakeFirst(TCoordinate& coordinate, QByteArray& bytes)
{
    if (m_live == 0)
        return false;
    const auto first = std::uint32_t(m_head);
    const Record& r = RecordAt(first);
    coordinate = CoordinateOf(r);
    bytes.resize(qsizetype(SizeOf(first)));
    Read(first, bytes.data());
    RemoveRecord(first);
    Kill(first);
    return true;
}

// Visits the live cells in record order, not by coordinate. f must not change this overflow, since
// a rebuild would renumber the records under the loop, and must copy the coordinate to keep it, as
// the vector behind the view is filled again.
void TAlea::MemoryOverflow::ForEach(const std::function<void(TCoordinateView, const QByteArray&)>& f) const
{
    QByteArray bytes;
    TCoordinate coordinate;
    for (std::size_t i = m_head; i < m_recordCount; ++i) {
        const Record& r = RecordAt(std::uint32_t(i));
        if (r.value == kNone)
            continue;
        // One array for all records: a callee that keeps it holds a shared
        // copy, which data() leaves alone by detaching.
        bytes.resize(qsizetype(SizeOf(std::uint32_t(i))));
        Read(std::uint32_t(i), bytes.data());
        // The coordinate in one vector for all records: the row's ids with
        // the column at the row position.
        const Row& row = m_rows[r.row];
        coordinate.clear();
        if (row.count > 0) {
            const std::size_t split = SplitAt(row.count);
            const std::int32_t* key = m_rowIds.data() + row.start;
            coordinate.insert(coordinate.end(), key, key + split);
            coordinate.push_back(r.column);
            coordinate.insert(coordinate.end(), key + split, key + row.count - 1);
        }
        f(coordinate, bytes);
    }
}

// A copy for walking and for making blocks. m_rowSlots is left out, so FindRow finds nothing in
// it: the copy is not meant for looking up or adding cells by coordinate.
TAlea::MemoryOverflow TAlea::MemoryOverflow::CopyRecords() const
{
    MemoryOverflow copy;
    copy.m_rowPosition = m_rowPosition;
    copy.m_rowIds = m_rowIds;
    copy.m_rows = m_rows;
    // The chunks as they are, so that every record's value stays where it
    // points; of the last one only what is used.
    copy.m_chunks.reserve(m_chunks.size());
    for (std::size_t c = 0; c < m_chunks.size(); ++c) {
        // The last chunk is cut to its used words, but to no less than one. m_chunkSize below
        // follows the cut size, so that ValueRoom does not offer words that the copy lacks.
        const std::size_t words =
            c + 1 == m_chunks.size() ? std::max<std::size_t>(m_chunkUsed, 1) : m_chunks[c].get_deleter().words;
        copy.m_chunks.emplace_back(TWordAllocator().allocate(words), TChunkDelete{words});
        std::memcpy(copy.m_chunks.back().get(), m_chunks[c].get(),
                    std::min(words, c + 1 == m_chunks.size() ? m_chunkUsed : words) * sizeof(std::uint32_t));
    }
    copy.m_chunkSize = m_chunks.empty() ? 0 : copy.m_chunks.back().get_deleter().words;
    copy.m_chunkUsed = m_chunkUsed;
    copy.m_words = m_words;
    copy.m_deadWords = m_deadWords;
    copy.m_records.reserve(m_records.size());
    for (std::size_t c = 0; c < m_records.size(); ++c) {
        // NextRecord takes later chunks whole, so the last may be larger than its use. With two
        // full chunks and 10 more records, chunk 2 gives 10.
        const std::size_t count = std::min(kRecordChunk, m_recordCount - c * kRecordChunk);
        copy.m_records.emplace_back();
        copy.m_records.back().Resize(count);
        std::copy_n(m_records[c].begin(), count, copy.m_records.back().begin());
    }
    copy.m_recordCount = m_recordCount;
    // The rows' groups as they are: the block takes each row's records in
    // their order from them.
    if (m_directoryUsed > 0) {
        // Copied with its unused gaps, since the rows' dir offsets point into the directory as it
        // lies.
        GrowTo(copy.m_directory, m_directoryUsed);
        std::memcpy(static_cast<void*>(&copy.m_directory[0]), &m_directory[0], m_directoryUsed * sizeof(DirEntry));
    }
    copy.m_directoryUsed = m_directoryUsed;
    if (m_groupCount > 0) {
        GrowTo(copy.m_groups, m_groupCount);
        std::memcpy(static_cast<void*>(&copy.m_groups[0]), &m_groups[0], m_groupCount * sizeof(Group));
    }
    copy.m_groupCount = m_groupCount;
    copy.m_head = m_head;
    copy.m_live = m_live;
    return copy;
}

// Counts rows, ids, records and value chunks by the room they take, dead entries included. The row
// slots, the directory and the groups are not in the sum.
std::size_t TAlea::MemoryOverflow::RecordBytes() const
{
    std::size_t bytes = m_rows.capacity() * sizeof(Row) + m_rowIds.capacity() * sizeof(std::int32_t);
    for (const auto& chunk : m_records)
        bytes += chunk.size() * sizeof(Record);
    for (const auto& chunk : m_chunks)
        bytes += chunk.get_deleter().words * sizeof(std::uint32_t);
    return bytes;
}

// Swapping with empty containers gives their memory back, which a plain clear() of a vector would
// not. m_rowPosition stays, as ReadBlock and ReadParts need it right after. The generation goes up
// so that a TRowRef does not take its old number for a row added later.
void TAlea::MemoryOverflow::Clear()
{
    decltype(m_chunks)().swap(m_chunks);
    m_chunkSize = 0;
    m_chunkUsed = 0;
    m_words = 0;
    m_deadWords = 0;
    m_rowIds = decltype(m_rowIds)();
    m_rows = decltype(m_rows)();
    decltype(m_rowSlots)().swap(m_rowSlots);
    m_lastRow = kNone;
    m_prefetchRow = kNone;
    ++m_rowGeneration;
    decltype(m_records)().swap(m_records);
    m_recordCount = 0;
    decltype(m_directory)().swap(m_directory);
    m_directoryUsed = 0;
    decltype(m_groups)().swap(m_groups);
    m_groupCount = 0;
    m_head = 0;
    m_live = 0;
}

// ------------------------------------------------------------ overflow block

namespace {

constexpr char kBlockMagic[4] = {'O', 'V', 'F', 'B'};
constexpr std::uint16_t kBlockVersion = 1;
// Four bytes of magic, four 16-bit numbers (version, ids, split, fields) and four 32-bit ones
// (rows, records, body size, checksum): 4 + 8 + 16 = 28. The field widths follow, two bytes each.
constexpr std::size_t kBlockHeader = 28;
// A record's mask in the block is one byte with a bit for each field, which sets the limit.
constexpr std::size_t kMaxBlockFields = 8;
// The list of an overflow kept in parts (".OVP"), and the largest block a
// piece may expand to: a piece's records are few.
constexpr char kPartListMagic[4] = {'O', 'V', 'F', 'P'};
constexpr std::uint16_t kPartListVersion = 1;
// Magic 4, version 2, file count 2 and record count 8 make 16; the files' entries follow.
constexpr std::size_t kPartListHeader = 16;
constexpr std::uint32_t kMaxPieceBytes = std::uint32_t(1) << 30;

// CRC-32 as zip computes it, eight bytes a step: the block is checked in
// full on every open, at the speed it is read.
class TCrc32 {
public:
    // The state runs on between calls, so data added in parts gives the same sum as in one go. In
    // a step, each byte goes through the table for the number of bytes that follow it: t[7] for
    // the first, t[0] for the last. The first four are mixed with the state before that.
    void Add(const char* data, std::size_t size)
    {
        const auto& t = Tables();
        std::uint32_t crc = m_crc;
        const auto* p = reinterpret_cast<const unsigned char*>(data);
        for (; size >= 8; size -= 8, p += 8) {
            const std::uint32_t lo = crc ^ (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8
                                            | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24);
            crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24]
                  ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
        }
        for (; size > 0; --size, ++p)
            crc = t[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
        m_crc = crc;
    }
    std::uint32_t Value() const { return ~m_crc; }

private:
    using TTables = std::array<std::array<std::uint32_t, 256>, 8>;
    // t[0] is the table for one byte, and t[n] extends it by n zero bytes, which lets eight
    // lookups be joined by xor. A static local is built once even when several threads ask for it
    // at the same time, as the piece threads may.
    static const TTables& Tables()
    {
        static const TTables tables = [] {
            TTables t{};
            for (std::uint32_t i = 0; i < 256; ++i) {
                std::uint32_t c = i;
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
                t[0][i] = c;
            }
            for (std::size_t n = 1; n < 8; ++n)
                for (std::size_t i = 0; i < 256; ++i)
                    t[n][i] = (t[n - 1][i] >> 8) ^ t[0][t[n - 1][i] & 0xFF];
            return t;
        }();
        return tables;
    }
    std::uint32_t m_crc = 0xFFFFFFFFu;
};

// Low byte first on any machine: 0x1234 in 16 bits becomes 34 12.
template <class T>
void AppendLittle(std::vector<char>& out, T value)
{
    static_assert(std::is_integral_v<T>);
    for (std::size_t i = 0; i < sizeof(T); ++i)
        out.push_back(char(std::uint8_t(std::make_unsigned_t<T>(value) >> (8 * i))));
}

// The step through unsigned char keeps a byte such as 0xF0 from being sign-extended into the
// higher bits.
template <class T>
T ReadLittle(const char* at)
{
    std::make_unsigned_t<T> value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        value |= std::make_unsigned_t<T>(static_cast<unsigned char>(at[i])) << (8 * i);
    return T(value);
}

void WriteAll(QIODevice& device, const char* data, std::size_t size)
{
    // In pieces that a qint64 and the device take.
    constexpr std::size_t kPiece = std::size_t(1) << 26;
    for (std::size_t done = 0; done < size;) {
        const std::size_t piece = std::min(kPiece, size - done);
        // A short write counts as a failure; the rest is not tried again.
        if (device.write(data + done, qint64(piece)) != qint64(piece))
            throw EInOutError(platform::WriteErrorText());
        done += piece;
    }
}

} // namespace

// A block has one value size and one id count for its records; a live record that differs makes
// the answer false, and out is then of no use. Without given fields the whole value is one field.
// The widths must add up to the value size: 2, 6 and 6 fit values of 14 bytes.
bool TAlea::MemoryOverflow::BlockRows(std::span<const std::uint16_t> fields, TBlockRows& out) const
{
    // The live records' rows, and whether they make a block at all.
    out.counts.assign(m_rows.size(), 0);
    std::size_t valueSize = 0;
    std::size_t idCount = 0;
    bool first = true;
    for (std::size_t i = m_head; i < m_recordCount; ++i) {
        const Record& r = RecordAt(std::uint32_t(i));
        if (r.value == kNone)
            continue;
        const std::size_t size = SizeOf(std::uint32_t(i));
        const std::size_t count = m_rows[r.row].count;
        if (first) {
            valueSize = size;
            idCount = count;
            first = false;
        } else if (size != valueSize || count != idCount) {
            return false;
        }
        ++out.counts[r.row];
    }
    out.widths.assign(fields.begin(), fields.end());
    if (out.widths.empty() && valueSize > 0)
        out.widths.push_back(std::uint16_t(valueSize));
    std::size_t widthSum = 0;
    for (std::uint16_t w : out.widths)
        widthSum += w;
    // This also covers the cast to 16 bits above: a value of more than 0xFFFF bytes is refused
    // before its cut width is used.
    if (m_live > 0 && (idCount == 0 || idCount > 0xFFFF || valueSize > 0xFFFF || out.widths.empty()
                       || out.widths.size() > kMaxBlockFields || widthSum != valueSize))
        return false;
    out.valueSize = valueSize;
    out.idCount = idCount;

    // Rows in the order of their ids.
    const std::size_t keyIds = idCount == 0 ? 0 : idCount - 1;
    out.rows.clear();
    for (std::uint32_t row = 0; row < out.counts.size(); ++row) {
        if (out.counts[row] > 0)
            out.rows.push_back(row);
    }
    // ParseBlock demands strictly ascending rows, which rules out a row written twice. The ids
    // without the column are enough to order by, as they identify a row.
    std::sort(out.rows.begin(), out.rows.end(), [&](std::uint32_t a, std::uint32_t b) {
        const std::int32_t* ka = m_rowIds.data() + m_rows[a].start;
        const std::int32_t* kb = m_rowIds.data() + m_rows[b].start;
        return std::lexicographical_compare(ka, ka + keyIds, kb, kb + keyIds);
    });
    return true;
}

// Appends one block for rows first to last - 1 behind what out already holds. The body goes by
// columns: row ids, record counts, the records' columns, their masks, then the non-zero values
// field by field. The overflow is just read, which WriteParts relies on when several threads make
// pieces at once.
void TAlea::MemoryOverflow::AppendBlock(const TBlockRows& in, std::size_t first, std::size_t last,
                                        std::vector<char>& out) const
{
    const std::size_t idCount = in.idCount;
    const std::size_t valueSize = in.valueSize;
    const std::vector<std::uint16_t>& widths = in.widths;
    const std::size_t split = idCount == 0 ? 0 : SplitAt(idCount);
    const std::size_t keyIds = idCount == 0 ? 0 : idCount - 1;
    const std::span<const std::uint32_t> rows(in.rows.data() + first, last - first);

    // Each row's records by their column, as the row's index holds them: its
    // groups by their high, a group's records by the column's low bits. No
    // order of all records is made, which would take as much memory as a
    // large overflow can spare.
    std::size_t recordCount = 0;
    for (std::uint32_t row : rows)
        recordCount += in.counts[row];
    std::vector<std::uint32_t> ordered;
    ordered.reserve(recordCount);
    for (std::uint32_t row : rows) {
        const Row& r = m_rows[row];
        const std::size_t before = ordered.size();
        for (std::uint32_t g = 0; g < r.groups; ++g) {
            const Group& group = m_groups[m_directory[r.dir + g].group];
            for (std::uint32_t record : group.records) {
                if (record != kNone && RecordAt(record).value != kNone)
                    ordered.push_back(record);
            }
        }
        // The index lost a record or holds one twice: no block of it.
        if (ordered.size() - before != in.counts[row])
            throw EInOutError(platform::WriteErrorText());
    }

    // The block is laid out in out at once: the fixed columns first, then
    // the fields that are not zero, each field's column after the one
    // before. The records are read twice, for their masks and for their
    // fields, rather than held unpacked.
    const std::size_t fieldCount = widths.size();
    if (fieldCount > kMaxBlockFields)
        throw EInOutError(platform::WriteErrorText());
    std::array<std::size_t, kMaxBlockFields> filled{};
    std::array<std::size_t, kMaxBlockFields> fieldOffset{};
    std::vector<char> bytes(valueSize);
    // Each row has keyIds ids and a count of 4 bytes each, each record a 4-byte column and a mask
    // byte. Two rows with two key ids and ten records take 2 * 3 * 4 + 10 * 5 = 74 bytes; with two
    // fields the body starts 32 bytes into the block and the masks at 32 + 74 - 10 = 96.
    const std::size_t fixed = rows.size() * (keyIds + 1) * 4 + ordered.size() * 5;
    const std::size_t headerAt = out.size();
    const std::size_t bodyAt = headerAt + kBlockHeader + 2 * fieldCount;
    const std::size_t masksAt = bodyAt + fixed - ordered.size();
    out.resize(bodyAt + fixed);
    for (std::size_t n = 0; n < ordered.size(); ++n) {
        Read(ordered[n], bytes.data());
        std::uint8_t mask = 0;
        for (std::size_t j = 0, offset = 0; j < fieldCount; offset += widths[j], ++j) {
            const char* field = bytes.data() + offset;
            // The bytes are tested, not a number they may stand for, so a field left out comes
            // back exactly as it was.
            if (std::any_of(field, field + widths[j], [](char c) { return c != 0; })) {
                mask = std::uint8_t(mask | (1u << j));
                ++filled[j];
            }
        }
        out[masksAt + n] = char(mask);
    }
    std::size_t bodySize = fixed;
    for (std::size_t j = 0; j < fieldCount; ++j) {
        // If field 0 has 3 values of 2 bytes, field 1 starts 6 bytes after it. The offsets then
        // serve as write positions and move on with each value copied.
        fieldOffset[j] = bodyAt + bodySize;
        bodySize += filled[j] * widths[j];
    }
    if (bodySize > 0xFFFFFFFFu || ordered.size() > 0xFFFFFFFFu)
        throw EInOutError(platform::WriteErrorText());
    out.resize(bodyAt + bodySize);
    // Taken after the last resize, which may move the vector's memory.
    char* const base = out.data();
    const auto put32 = [](char* at, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i)
            at[i] = char(std::uint8_t(value >> (8 * i)));
    };
    char* at = base + bodyAt;
    // Rows with the ids {1, 5} and {1, 6} are written 1 1 5 6. ParseBlock finds id i of a row at i
    // * rowCount + row.
    for (std::size_t position = 0; position < keyIds; ++position) {
        for (std::uint32_t row : rows) {
            put32(at, std::uint32_t(m_rowIds[m_rows[row].start + position]));
            at += 4;
        }
    }
    for (std::uint32_t row : rows) {
        put32(at, in.counts[row]);
        at += 4;
    }
    for (std::uint32_t record : ordered) {
        put32(at, std::uint32_t(RecordAt(record).column));
        at += 4;
    }
    for (std::size_t n = 0; n < ordered.size(); ++n) {
        // The mask from the first pass decides: a record of zeros has nothing to write and is not
        // unpacked a second time.
        const auto mask = static_cast<unsigned char>(base[masksAt + n]);
        if (mask == 0)
            continue;
        Read(ordered[n], bytes.data());
        for (std::size_t j = 0, offset = 0; j < fieldCount; offset += widths[j], ++j) {
            if ((mask >> j) & 1u) {
                std::copy_n(bytes.data() + offset, widths[j], base + fieldOffset[j]);
                fieldOffset[j] += widths[j];
            }
        }
    }
    TCrc32 crc;
    crc.Add(base + bodyAt, bodySize);

    char* head = base + headerAt;
    std::memcpy(head, kBlockMagic, 4);
    const auto put16 = [](char* at, std::uint16_t value) {
        at[0] = char(std::uint8_t(value));
        at[1] = char(std::uint8_t(value >> 8));
    };
    put16(head + 4, kBlockVersion);
    put16(head + 6, std::uint16_t(idCount));
    put16(head + 8, std::uint16_t(split));
    put16(head + 10, std::uint16_t(fieldCount));
    put32(head + 12, std::uint32_t(rows.size()));
    put32(head + 16, std::uint32_t(ordered.size()));
    put32(head + 20, std::uint32_t(bodySize));
    put32(head + 24, crc.Value());
    for (std::size_t j = 0; j < fieldCount; ++j)
        put16(head + kBlockHeader + 2 * j, widths[j]);
}

// False means that the cells do not fit the format and that nothing was written, since the block
// is made in memory first. A failing device raises from WriteAll instead and may have taken part
// of the block.
bool TAlea::MemoryOverflow::WriteBlock(QIODevice& device, std::span<const std::uint16_t> fields) const
{
    TBlockRows rows;
    if (!BlockRows(fields, rows) || m_live > 0xFFFFFFFFu)
        return false;
    std::vector<char> block;
    try {
        AppendBlock(rows, 0, rows.rows.size(), block);
    } catch (const EInOutError&) {
        return false;
    }
    WriteAll(device, block.data(), block.size());
    return true;
}

// Answers the part list, or an empty array with no file made when there are no cells or they do
// not fit a block. parts.written must come in empty: the file numbers and the pairing with sizes
// count from its start. A name is added as soon as its file opens, so after a raise the caller
// still knows the files begun.
QByteArray TAlea::MemoryOverflow::WriteParts(TOverflowParts& parts, std::span<const std::uint16_t> fields) const
{
    TBlockRows rows;
    if (m_live == 0 || !BlockRows(fields, rows))
        return {};
    const std::size_t pieceRecords = std::max<std::size_t>(parts.pieceRecords, 1);
    const QString folder = platform::WithTrailingSeparator(parts.folder);
    std::vector<qint64> sizes;
    std::unique_ptr<QFile> file;
    qint64 fileSize = 0;
    const auto closeFile = [&] {
        if (!file)
            return;
        // Flushed before closing, so that a failure to write buffered data raises here and the
        // file is not listed.
        if (!file->flush())
            throw EInOutError(platform::FileWriteErrorText(file->fileName()));
        file->close();
        sizes.push_back(fileSize);
        file.reset();
    };
    // The pieces: whole rows, as many as a piece takes (a row larger alone
    // is a piece of its own).
    std::vector<std::size_t> starts;
    std::size_t records = 0;
    // With 100 records to a piece, rows of 40, 50, 30 and 200 records make the pieces 40 + 50, 30
    // and 200. The do loop takes its first row untested, so it moves on even for a row that is too
    // large.
    for (std::size_t first = 0; first < rows.rows.size();) {
        starts.push_back(first);
        std::size_t count = 0;
        do {
            count += rows.counts[rows.rows[first]];
            ++first;
        } while (first < rows.rows.size() && count + rows.counts[rows.rows[first]] <= pieceRecords);
        records += count;
    }
    // A closing entry, so that piece i runs from starts[i] to starts[i + 1].
    starts.push_back(rows.rows.size());
    // A few pieces are made at once, each on a thread of its own, and
    // written in order: making one (reading its records, compressing it)
    // takes far longer than writing it. Only these pieces are held.
    // Each place in the window keeps its block's buffer from one piece to
    // the next, so that its memory is fresh only once.
    struct TPiece {
        std::uint32_t plain = 0;
        QByteArray packed;
    };
    const std::size_t pieceCount = starts.size() - 1;
    // Half the machine's threads, held between 1 and 4: 16 give 4, 2 give 1, and an unknown count,
    // reported as 0, gives 1 too.
    const std::size_t batch = std::clamp<std::size_t>(std::thread::hardware_concurrency() / 2, 1, 4);
    std::vector<std::vector<char>> blocks(batch);
    // Piece i works in block i % batch, which piece i - batch used before it. The loop below
    // starts piece i after that result was taken, so two pieces are not in one buffer at the same
    // time.
    const auto make = [&](std::size_t i) {
        std::vector<char>& block = blocks[i % batch];
        block.clear();
        AppendBlock(rows, starts[i], starts[i + 1], block);
        return TPiece{std::uint32_t(block.size()),
                      LzssCompressFast(QByteArrayView(block.data(), qsizetype(block.size())))};
    };
    std::vector<std::future<TPiece>> making;
    for (std::size_t next = 0, written = 0; written < pieceCount; ++written) {
        // With a batch of 4, pieces 0 to 3 start while piece 0 is awaited, and piece 4 starts once
        // 0 is written. With a batch of 1 the work is deferred and runs on this thread inside
        // get().
        while (next < pieceCount && making.size() < written + batch) {
            making.push_back(batch > 1 ? std::async(std::launch::async, make, next) : std::async(std::launch::deferred, make, next));
            ++next;
        }
        const TPiece piece = making[written].get();
        const QByteArray& packed = piece.packed;
        std::vector<char> head;
        AppendLittle(head, piece.plain);
        AppendLittle(head, std::uint32_t(packed.size()));
        const qint64 pieceSize = qint64(head.size()) + packed.size();
        // A piece is not split between files, as ReadParts expects whole ones. With a limit of
        // 100, pieces of 60, 30 and 20 bytes put 90 in the first file and 20 in the second; a
        // piece above the limit gets a file of its own.
        if (file && fileSize + pieceSize > parts.partBytes)
            closeFile();
        if (!file) {
            const QString name = parts.stem + QStringLiteral("_%1.OVF").arg(parts.written.size() + 1);
            file = std::make_unique<QFile>(folder + name);
            if (!file->open(QIODevice::WriteOnly))
                throw EInOutError(platform::FileWriteErrorText(file->fileName()));
            parts.written << file->fileName();
            fileSize = 0;
        }
        WriteAll(*file, head.data(), head.size());
        WriteAll(*file, packed.constData(), std::size_t(packed.size()));
        fileSize += pieceSize;
    }
    closeFile();

    std::vector<char> list(kPartListMagic, kPartListMagic + 4);
    AppendLittle(list, kPartListVersion);
    AppendLittle(list, std::uint16_t(sizes.size()));
    AppendLittle(list, std::uint64_t(records));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const QByteArray name = QFileInfo(parts.written[qsizetype(i)]).fileName().toLatin1();
        AppendLittle(list, std::uint64_t(sizes[i]));
        AppendLittle(list, std::uint8_t(name.size()));
        list.insert(list.end(), name.begin(), name.end());
    }
    // The count above was cut to 16 bits; a number of files that does not fit raises here, before
    // the list is handed out.
    if (sizes.size() > 0xFFFF)
        throw EInOutError(platform::WriteErrorText());
    return QByteArray(list.data(), qsizetype(list.size()));
}

// Checks a block and unpacks it into out without touching an overflow, so ReadParts can run it on
// other threads. After a raise out may be partly filled. Its vectors keep their memory for the
// next block.
void TAlea::MemoryOverflow::ParseBlock(const char* data, std::size_t size, std::size_t idCount, std::size_t split,
                                       TParsedBlock& out)
{
    if (size < kBlockHeader || std::memcmp(data, kBlockMagic, 4) != 0
        || ReadLittle<std::uint16_t>(data + 4) != kBlockVersion)
        RaiseReadError();
    const std::size_t k = ReadLittle<std::uint16_t>(data + 6);
    const std::size_t blockSplit = ReadLittle<std::uint16_t>(data + 8);
    const std::size_t fieldCount = ReadLittle<std::uint16_t>(data + 10);
    const std::size_t rowCount = ReadLittle<std::uint32_t>(data + 12);
    const std::size_t recordCount = ReadLittle<std::uint32_t>(data + 16);
    const std::size_t bodySize = ReadLittle<std::uint32_t>(data + 20);
    const std::uint32_t checksum = ReadLittle<std::uint32_t>(data + 24);
    const std::size_t bodyAt = kBlockHeader + 2 * fieldCount;
    // Another id count or split would make the columns stand for other ids. There cannot be more
    // rows than records, since a row has at least one. size < bodyAt is tested before the
    // subtraction, which would wrap.
    if (k != idCount || k == 0 || blockSplit != split || fieldCount == 0 || fieldCount > kMaxBlockFields
        || rowCount > recordCount || (rowCount == 0) != (recordCount == 0) || size < bodyAt
        || size - bodyAt != bodySize)
        RaiseReadError();
    std::vector<std::size_t> widths(fieldCount);
    std::size_t valueSize = 0;
    for (std::size_t j = 0; j < fieldCount; ++j) {
        widths[j] = ReadLittle<std::uint16_t>(data + kBlockHeader + 2 * j);
        valueSize += widths[j];
    }
    const char* body = data + bodyAt;
    TCrc32 crc;
    crc.Add(body, bodySize);
    if (crc.Value() != checksum)
        RaiseReadError();
    // The fixed columns must fit before the values are counted.
    const std::size_t keyIds = k - 1;
    // Counts that the body cannot hold are caught here, before pointers are derived from them and
    // vectors sized by them. The sum is made in 64 bits so that large counts do not wrap.
    const std::uint64_t fixed = std::uint64_t(rowCount) * (keyIds + 1) * 4 + std::uint64_t(recordCount) * 5;
    if (fixed > bodySize)
        RaiseReadError();
    const char* keys = body;
    const char* counts = keys + rowCount * keyIds * 4;
    const char* columns = counts + rowCount * 4;
    const char* masks = columns + recordCount * 4;
    std::vector<const char*> fieldAt(fieldCount);
    {
        std::uint64_t at = fixed;
        std::vector<std::uint64_t> filled(fieldCount, 0);
        for (std::size_t n = 0; n < recordCount; ++n) {
            const auto mask = static_cast<unsigned char>(masks[n]);
            // A bit beyond the last field belongs to no column: with 3 fields, masks up to 7 pass.
            if (mask >> fieldCount)
                RaiseReadError();
            for (std::size_t j = 0; j < fieldCount; ++j)
                filled[j] += (mask >> j) & 1u;
        }
        for (std::size_t j = 0; j < fieldCount; ++j) {
            fieldAt[j] = body + at;
            at += filled[j] * widths[j];
        }
        // The fields counted by the masks must end just where the body does, which keeps the
        // fieldAt pointers inside it while the records are unpacked.
        if (at != bodySize)
            RaiseReadError();
    }

    // The rows: strictly ascending within the block (no row twice), each
    // with records; their columns strictly ascending.
    out.keyIds = keyIds;
    out.keys.resize(rowCount * keyIds);
    out.hashes.resize(rowCount);
    out.counts.resize(rowCount);
    out.columns.resize(recordCount);
    for (std::size_t row = 0; row < rowCount; ++row) {
        std::int32_t* key = out.keys.data() + row * keyIds;
        for (std::size_t i = 0; i < keyIds; ++i)
            key[i] = ReadLittle<std::int32_t>(keys + (i * rowCount + row) * 4);
        // The row before lies keyIds earlier. With one id to a coordinate the keys are empty and
        // none is less than another, so such a block can hold just one row.
        if (row > 0 && !std::lexicographical_compare(key - keyIds, key, key, key + keyIds))
            RaiseReadError();
        // As RowHashOf hashes the row's coordinate: its ids but the column,
        // in their order.
        std::uint64_t h = 0x9E3779B97F4A7C15ull ^ k;
        for (std::size_t i = 0; i < keyIds; ++i) {
            h ^= std::uint32_t(key[i]);
            h *= 0xFF51AFD7ED558CCDull;
            h ^= h >> 29;
        }
        out.hashes[row] = std::uint32_t(h ^ (h >> 32));
        out.counts[row] = ReadLittle<std::uint32_t>(counts + row * 4);
    }
    std::size_t n = 0;
    for (std::size_t row = 0; row < rowCount; ++row) {
        const std::size_t records = out.counts[row];
        // recordCount - n is what the rows before have left, so too large a count raises before
        // the columns are read past their end.
        if (records == 0 || records > recordCount - n)
            RaiseReadError();
        for (std::size_t i = 0; i < records; ++i, ++n) {
            out.columns[n] = ReadLittle<std::int32_t>(columns + n * 4);
            if (i > 0 && out.columns[n] <= out.columns[n - 1])
                RaiseReadError();
        }
    }
    if (n != recordCount)
        RaiseReadError();

    // The stream forms, as AddValue keeps them.
    // The words grow with their use (a form's zero words take none), and
    // are not cut to it: the next piece reuses them.
    const std::size_t most = MostWords(valueSize);
    // ends[r] is where record r's words stop and the next record's start: forms of 3, 2 and 4
    // words give 3, 5 and 9.
    out.ends.resize(recordCount);
    std::vector<char> bytes(valueSize);
    std::size_t used = 0;
    for (std::size_t r = 0; r < recordCount; ++r) {
        // EncodeValue may write up to most words, so they must be there before the call, however
        // few the value keeps.
        if (out.words.size() - used < most)
            out.words.resize(std::max(used + most, out.words.size() + out.words.size() / 2));
        const auto mask = static_cast<unsigned char>(masks[r]);
        std::size_t offset = 0;
        for (std::size_t j = 0; j < fieldCount; ++j) {
            if ((mask >> j) & 1u) {
                std::memcpy(bytes.data() + offset, fieldAt[j], widths[j]);
                fieldAt[j] += widths[j];
            } else {
                std::memset(bytes.data() + offset, 0, widths[j]);
            }
            offset += widths[j];
        }
        used += EncodeValue(bytes.data(), valueSize, out.words.data() + used);
        out.ends[r] = std::uint32_t(used);
    }
}

// Adds the rows at the end without lookups. previous carries the last row's ids from one block to
// the next, so blocks must come in ascending order. A raise leaves the rows added so far in place;
// ReadBlock and ReadParts clear the overflow then.
std::size_t TAlea::MemoryOverflow::AppendParsed(const TParsedBlock& block, std::size_t idCount,
                                                const std::function<bool(TCoordinateView)>& taken,
                                                TCoordinate& previous)
{
    const std::size_t keyIds = block.keyIds;
    const std::size_t rowCount = block.counts.size();
    const std::size_t recordCount = block.columns.size();
    if (rowCount == 0)
        return 0;
    // After the row before the block: no row twice.
    if (!previous.empty()
        && !std::lexicographical_compare(previous.begin(), previous.end(), block.keys.begin(),
                                         block.keys.begin() + std::ptrdiff_t(keyIds)))
        RaiseReadError();
    // Tested once for the whole block. A record opens at most one group, so recordCount bounds the
    // new groups too.
    if (m_recordCount + recordCount >= kNone - 1 || m_groupCount + recordCount >= kNone - 1)
        throw std::bad_alloc();
    const std::size_t split = SplitAt(idCount);
    TCoordinate coordinate(idCount, 0);
    // The stream forms lie one after the other in a chunk as they do in the
    // block: they are copied in runs, one for each chunk they fill.
    std::uint32_t* runTo = nullptr;
    const std::uint32_t* runFrom = nullptr;
    std::size_t runWords = 0;
    // Must run before runTo moves to another chunk and once after the loop; until then the records
    // point at words that are not yet filled.
    const auto copyRun = [&] {
        if (runWords > 0)
            std::memcpy(runTo, runFrom, runWords * sizeof(std::uint32_t));
        runWords = 0;
    };
    std::size_t n = 0;
    for (std::size_t row = 0; row < rowCount; ++row) {
        const std::int32_t* key = block.keys.data() + row * keyIds;
        const std::size_t records = block.counts[row];
        const std::int32_t* columns = block.columns.data() + n;
        // The ids go around a gap at split, which takes each column in turn. A coordinate for
        // which taken answers true raises; an empty taken, as ReadParts passes, skips the test.
        if (taken) {
            std::copy_n(key, split, coordinate.begin());
            std::copy_n(key + split, keyIds - split, coordinate.begin() + std::ptrdiff_t(split) + 1);
            for (std::size_t i = 0; i < records; ++i) {
                coordinate[split] = columns[i];
                if (taken(coordinate))
                    RaiseReadError();
            }
        }
        // The row, found by its hash from now on; its ids are read in order,
        // so no lookup is needed while they are.
        MakeRoomForRow(idCount);
        const auto r = std::uint32_t(m_rows.size());
        // Its groups side by side, and a directory with room for just them.
        std::uint32_t groups = 1;
        for (std::size_t i = 1; i < records; ++i)
            groups += (columns[i] >> kGroupBits) != (columns[i - 1] >> kGroupBits);
        if (m_directoryUsed >= kNone - 2 * std::size_t(groups) - 8)
            throw std::bad_alloc();
        m_rows.push_back(Row{std::uint32_t(m_rowIds.size()), block.hashes[row], std::uint32_t(idCount),
                             std::uint32_t(m_directoryUsed), groups, groups});
        m_rowIds.Append(key, keyIds);
        InsertRowSlot(r);
        GrowTo(m_directory, m_directoryUsed + groups);
        GrowTo(m_groups, m_groupCount + groups);
        DirEntry* directory = &m_directory[m_directoryUsed];
        std::size_t nextGroup = m_groupCount;
        Group* group = nullptr;
        std::int32_t high = 0;
        for (std::size_t i = 0; i < records; ++i, ++n) {
            const std::int32_t column = columns[i];
            // i == 0 opens the first group whatever its high, as the variable still has its start
            // value 0.
            if (i == 0 || (column >> kGroupBits) != high) {
                high = column >> kGroupBits;
                group = &m_groups[nextGroup];
                std::fill(std::begin(group->records), std::end(group->records), kNone);
                *directory++ = DirEntry{high, std::uint32_t(nextGroup)};
                ++nextGroup;
            }
            const std::uint32_t record = NextRecord();
            const std::uint32_t first = n == 0 ? 0 : block.ends[n - 1];
            const std::size_t words = block.ends[n] - first;
            const std::size_t chunks = m_chunks.size();
            const std::uint32_t value = ValueRoom(words);
            // A new chunk ends the run: the words gathered go to the old chunk, and the next run
            // starts at this value.
            if (m_chunks.size() != chunks)
                copyRun();
            if (runWords == 0) {
                runTo = At(value);
                runFrom = block.words.data() + first;
            }
            runWords += words;
            // ValueRoom reserves nothing, so the words are booked here; the next value then
            // follows directly, as the run needs.
            m_chunkUsed += words;
            m_words += words;
            RecordAt(record) = Record{r, column, value};
            group->records[std::uint32_t(column) & (kGroupSize - 1)] = record;
        }
        m_directoryUsed += groups;
        m_groupCount += groups;
    }
    copyRun();
    m_lastRow = std::uint32_t(m_rows.size() - 1);
    // Rows were added, so a TRowRef from before has to look again.
    ++m_rowGeneration;
    m_live += recordCount;
    previous.assign(block.keys.end() - std::ptrdiff_t(keyIds), block.keys.end());
    return recordCount;
}

// Replaces the contents: after a return the overflow holds just the block, after a raise nothing.
// A raise can come when some rows are already in, hence the Clear before it is passed on.
void TAlea::MemoryOverflow::ReadBlock(const QByteArray& block, std::size_t idCount,
                                      const std::function<bool(TCoordinateView)>& taken)
{
    Clear();
    try {
        TParsedBlock parsed;
        ParseBlock(block.constData(), std::size_t(block.size()), idCount, SplitAt(idCount), parsed);
        TCoordinate previous;
        AppendParsed(parsed, idCount, taken, previous);
    } catch (...) {
        Clear();
        throw;
    }
}

// Reads what WriteParts wrote: the list names the files in order, and a file is a run of pieces,
// each with its plain size, packed size and packed block. The files' order matters, as the rows
// ascend from one to the next. A raise leaves the overflow empty.
void TAlea::MemoryOverflow::ReadParts(const QByteArray& list, const TPartOpener& parts, std::size_t idCount)
{
    Clear();
    try {
        const char* data = list.constData();
        const auto size = std::size_t(list.size());
        if (size < kPartListHeader || std::memcmp(data, kPartListMagic, 4) != 0
            || ReadLittle<std::uint16_t>(data + 4) != kPartListVersion || !parts)
            RaiseReadError();
        const std::size_t fileCount = ReadLittle<std::uint16_t>(data + 6);
        const auto recordCount = ReadLittle<std::uint64_t>(data + 8);
        if (fileCount == 0)
            RaiseReadError();
        std::size_t at = kPartListHeader;
        std::size_t records = 0;
        TCoordinate previous;
        const std::size_t split = SplitAt(idCount);

        // Pieces are expanded and unpacked a few at once, each on a thread
        // of its own, and appended in their order on this one: appending is
        // the part that cannot be shared, and it is the smaller one. Each
        // place in the window keeps its buffers from one piece to the next,
        // so that their memory is fresh only once.
        struct TSlot {
            std::vector<char> packed;
            std::vector<char> expanded;
            TParsedBlock parsed;
        };
        // The first pieces are read here, one after the other: a small
        // overflow has no more, and a thread and its buffers would cost more
        // than they save. The window opens after them.
        constexpr std::size_t kPiecesHere = 2;
        const std::size_t window = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
        std::vector<TSlot> places(window);
        // Declared after the places: should a piece fail, the threads still
        // at work are waited for (as their futures go) before the places go.
        std::vector<std::future<void>> making(window);
        std::size_t started = 0;
        std::size_t appended = 0;
        // Works on its slot and the two captured numbers, not on the overflow, so it can run while
        // this thread appends another piece.
        const auto unpack = [idCount, split](TSlot& slot, std::uint32_t plain) {
            const QByteArrayView block = LzssExpandInto(
                QByteArrayView(slot.packed.data(), qsizetype(slot.packed.size())), plain, slot.expanded);
            if (block.size() != qsizetype(plain))
                RaiseReadError();
            ParseBlock(block.data(), std::size_t(block.size()), idCount, split, slot.parsed);
        };
        // get() waits for the unpacking, or runs it here if it was deferred, and passes on what it
        // raised. Raising appended frees the place for a later piece.
        const auto appendOldest = [&] {
            std::future<void>& oldest = making[appended % window];
            oldest.get();
            records += AppendParsed(places[appended % window].parsed, idCount, {}, previous);
            ++appended;
        };
        for (std::size_t i = 0; i < fileCount; ++i) {
            // An entry has 8 bytes of file size and one of name length before the name.
            if (size - at < 9)
                RaiseReadError();
            const auto fileSize = ReadLittle<std::uint64_t>(data + at);
            const std::size_t nameLength = static_cast<unsigned char>(data[at + 8]);
            at += 9;
            if (nameLength == 0 || size - at < nameLength)
                RaiseReadError();
            const QString name = QString::fromLatin1(data + at, qsizetype(nameLength));
            at += nameLength;
            const std::unique_ptr<QIODevice> file = parts(name);
            // A file whose length is not the listed one is refused before its pieces are read.
            if (!file || file->size() != qint64(fileSize))
                RaiseReadError();
            qint64 left = qint64(fileSize);
            while (left > 0) {
                char head[8];
                if (left < 8 || file->read(head, 8) != 8)
                    RaiseReadError();
                const std::uint32_t plain = ReadLittle<std::uint32_t>(head);
                const std::uint32_t stored = ReadLittle<std::uint32_t>(head + 4);
                left -= 8;
                // A stored byte expands to nine at most: a larger block
                // is not this piece's, and gets no room.
                if (stored == 0 || qint64(stored) > left || plain < kBlockHeader || plain > kMaxPieceBytes
                    || plain / 9 > stored)
                    RaiseReadError();
                // The window full: its oldest piece goes in first.
                const bool here = window == 1 || started < kPiecesHere;
                if (started - appended == (here ? 1 : window))
                    appendOldest();
                TSlot& slot = places[started % window];
                // The place is free by now, as the piece that used it last was appended. The file
                // is read on this thread; just the unpacking is handed out.
                slot.packed.resize(stored);
                if (file->read(slot.packed.data(), qint64(stored)) != qint64(stored))
                    RaiseReadError();
                left -= stored;
                std::future<void>& f = making[started % window];
                if (!here) {
                    try {
                        // async copies its arguments; std::ref makes unpack fill the very slot
                        // that appendOldest reads.
                        f = std::async(std::launch::async, unpack, std::ref(slot), plain);
                    } catch (const std::system_error&) {
                        // No thread to be had: unpacked here.
                        f = std::async(std::launch::deferred, unpack, std::ref(slot), plain);
                    }
                } else {
                    f = std::async(std::launch::deferred, unpack, std::ref(slot), plain);
                }
                ++started;
            }
        }
        // The last pieces are still in the window and must go in before the records are counted.
        while (appended < started)
            appendOldest();
        // The list must be used up to its end, and the pieces must hold as many records as it
        // says.
        if (at != size || records != recordCount)
            RaiseReadError();
    } catch (...) {
        Clear();
        throw;
    }
}

} // namespace model
