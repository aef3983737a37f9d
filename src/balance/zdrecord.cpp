/*
 * Builds, loads, stores and compares the rate series record. Reading and writing go through the
 * fields in the same fixed order, so a change to one must be made in the other. A malformed count
 * or value ends in the same input error.
 */
#include "balance/zdrecord.h"

#include "platform/errors.h"

namespace balance {

namespace {

Extended R(Extended x)
{
    return platform::RoundToReal48(x);
}

[[noreturn]] void BadRecord()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

} // namespace

TZDRecord::TZDRecord() = default;

std::unique_ptr<TZDRecord> TZDRecord::Constant(Extended value)
{
    auto zd = std::make_unique<TZDRecord>();
    zd->m_curveType = kConstant;
    zd->m_y1 = R(value);
    // The growth from y1 to y2 as the time dynamics keeps it after a change of
    // y1: 0 when both are equal or y1 is 0, else y2 / y1 - 1 in two roundings.
    if (zd->m_y1 == zd->m_y2 || zd->m_y1 == 0) {
        // y2 is still 0 from the constructor, so a constant of 5 gets 1 / 5 = 0.2 and then 0.2 * 0
        // - 1 = -1 as its growth; only a constant of 0 lands here.
        zd->m_growth = 0;
    } else {
        zd->m_growth = R(1 / zd->m_y1);
        zd->m_growth = R(zd->m_growth * zd->m_y2 - 1);
    }
    zd->m_values.Fill(zd->m_y1);
    return zd;
}

std::unique_ptr<TZDRecord> TZDRecord::CreateFromFile(platform::BinaryReader& reader)
{
    auto zd = std::make_unique<TZDRecord>();
    zd->m_startPeriod = reader.ReadI16();
    zd->m_capFlag = reader.ReadU8();
    zd->m_curveType = reader.ReadU8();
    zd->m_t1 = reader.ReadI16();
    zd->m_t2 = reader.ReadI16();
    zd->m_y1 = reader.ReadReal48();
    zd->m_y2 = reader.ReadReal48();
    zd->m_growth = reader.ReadReal48();
    zd->m_capMin = reader.ReadReal48();
    zd->m_capMax = reader.ReadReal48();
    const std::int32_t n = reader.ReadI32();
    // Checked before the list is allocated, so a damaged count cannot demand a huge one. With 95
    // bytes left, 9 values pass and 10 are refused; the 64-bit product cannot overflow.
    if (n < 0 || n > model::TRealList::kMaxCount || static_cast<qint64>(n) * 10 > reader.Remaining())
        BadRecord();
    model::TRealList values(n);
    for (int i = 0; i < n; ++i) {
        // Read outside the try: only the overflow from storing the value is turned into the record
        // error.
        const Extended value = reader.ReadExtended();
        try {
            values.SetItem(i, value);
        } catch (const platform::EOverflow&) {
            BadRecord(); // no number, or beyond what a series holds
        }
    }
    zd->m_values = std::move(values);
    return zd;
}

void TZDRecord::SaveToFile(platform::BinaryWriter& writer) const
{
    writer.WriteI16(m_startPeriod);
    writer.WriteU8(m_capFlag);
    writer.WriteU8(m_curveType);
    writer.WriteI16(m_t1);
    writer.WriteI16(m_t2);
    writer.WriteReal48(m_y1);
    writer.WriteReal48(m_y2);
    writer.WriteReal48(m_growth);
    writer.WriteReal48(m_capMin);
    writer.WriteReal48(m_capMax);
    writer.WriteI32(m_values.Count());
    for (int i = 0; i < m_values.Count(); ++i)
        writer.WriteExtended(m_values.GetItem(i));
}

bool TZDRecord::Equals(const TZDRecord* other) const
{
    // Numbers are compared exactly, without tolerance; the null test comes first and guards the
    // rest.
    return other && m_startPeriod == other->m_startPeriod && m_capFlag == other->m_capFlag
        && m_curveType == other->m_curveType && m_t1 == other->m_t1 && m_t2 == other->m_t2
        && m_y1 == other->m_y1 && m_y2 == other->m_y2 && m_growth == other->m_growth
        && m_capMin == other->m_capMin && m_capMax == other->m_capMax && m_values.Equals(&other->m_values);
}

} // namespace balance
