/*
 * Converts a TSourceRec to and from its fixed stream block and extracts the ids its formula refers
 * to. The overloads for BinaryWriter and BinaryReader only move a whole block and leave the layout
 * to the buffer overloads, so both routes share one format. Writing builds the block locally and
 * reading builds the record locally, and the caller's data is replaced only at the end.
 * GetSourceRecIds works on the formula text alone.
 */
#include "model/sourcerec.h"

#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/numberformat.h"

#include <cstring>

namespace model {
namespace {

// The fields lie without gaps: a 2-byte length, 1000 text bytes (2 + 1000 = 1002), two 6-byte
// reals, two single bytes and a last real at 1016, which ends at 1022. Moving one offset breaks
// blocks already stored.
constexpr int kTextOffset = 2;
constexpr int kMinimumOffset = 1002;
constexpr int kMaximumOffset = 1008;
constexpr int kClampOffset = 1014;
constexpr int kModeOffset = 1015;
constexpr int kStartOffset = 1016;

void PutReal48(std::uint8_t* at, Extended value)
{
    const auto bytes = platform::ToReal48(value);
    std::memcpy(at, bytes.data(), bytes.size());
}

} // namespace

void ClearSourceRec(TSourceRec& record)
{
    record = TSourceRec{};
}

void AssignSourceRec(const TSourceRec& source, TSourceRec& target)
{
    target = source;
}

bool SourceRecEquals(const TSourceRec& a, const TSourceRec& b)
{
    return a.formula == b.formula && a.minimum == b.minimum && a.maximum == b.maximum
        && a.clamp == b.clamp && a.mode == b.mode && a.startValue == b.startValue;
}

void WriteSourceRec(const TSourceRec& record, std::uint8_t* buffer)
{
    if (!buffer)
        return;
    // Convert first, so that an overflow leaves the buffer untouched.
    std::uint8_t block[SourceRecStreamSize()] = {};
    // The cut comes after the conversion, so the limit counts code page bytes. Bytes behind a
    // shorter text stay zero from the initialised block.
    const QByteArray text = platform::ToCp1252(record.formula).left(TSourceRec::kMaxFormulaLength);
    const auto n = static_cast<std::uint16_t>(text.size());
    block[0] = static_cast<std::uint8_t>(n & 0xFF);
    block[1] = static_cast<std::uint8_t>(n >> 8);
    std::memcpy(block + kTextOffset, text.constData(), n);
    PutReal48(block + kMinimumOffset, record.minimum);
    PutReal48(block + kMaximumOffset, record.maximum);
    block[kClampOffset] = record.clamp ? 1 : 0;
    block[kModeOffset] = record.mode;
    PutReal48(block + kStartOffset, record.startValue);
    std::memcpy(buffer, block, sizeof block);
}

void ReadSourceRec(const std::uint8_t* buffer, qint64 size, TSourceRec& record)
{
    if (!buffer) {
        ClearSourceRec(record);
        return;
    }
    if (size < SourceRecStreamSize())
        throw platform::EInOutError(platform::ReadErrorText());
    // The length is stored low byte first: E8 03 is 232 + 3 * 256 = 1000.
    int n = buffer[0] | (buffer[1] << 8);
    if (n > TSourceRec::kMaxFormulaLength)
        n = TSourceRec::kMaxFormulaLength;
    TSourceRec r;
    r.formula = platform::FromCp1252(reinterpret_cast<const char*>(buffer + kTextOffset), n);
    r.minimum = platform::FromReal48(buffer + kMinimumOffset);
    r.maximum = platform::FromReal48(buffer + kMaximumOffset);
    r.clamp = buffer[kClampOffset] != 0;
    r.mode = buffer[kModeOffset];
    r.startValue = platform::FromReal48(buffer + kStartOffset);
    record = std::move(r);
}

void WriteSourceRec(const TSourceRec& record, platform::BinaryWriter& writer)
{
    std::uint8_t block[SourceRecStreamSize()];
    // Fills the uninitialised block completely; an overflow raised here comes before anything
    // reaches the writer.
    WriteSourceRec(record, block);
    writer.WriteBytes(block, sizeof block);
}

void ReadSourceRec(platform::BinaryReader& reader, TSourceRec& record)
{
    std::uint8_t block[SourceRecStreamSize()];
    reader.ReadInto(block, sizeof block);
    ReadSourceRec(block, sizeof block, record);
}

TIntList GetFormulaIds(const QString& formula)
{
    TIntList ids;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = formula.indexOf(QLatin1Char('#'), pos);
        if (open < 0)
            break;
        const qsizetype close = formula.indexOf(QLatin1Char('#'), open + 1);
        // An unpaired "#" leaves an empty piece, which is no number.
        const QString piece = close < 0 ? QString() : formula.mid(open + 1, close - open - 1);
        // For "#12#+#7#" the list receives 12, then 7. StrToInt must raise on the empty piece of
        // an unpaired "#", because close is then -1 and the next line would restart the search at
        // 0.
        ids.Add(platform::StrToInt(piece));
        pos = close + 1;
    }
    return ids;
}

TIntList GetSourceRecIds(const TSourceRec& record)
{
    return GetFormulaIds(record.formula);
}

} // namespace model
