#pragma once
// The fixed-deposit rate series of the liquidity options in the file form of a
// time dynamics, with just what the options need of it: read, write, compare,
// copy, the values, and a new constant curve. The curves themselves, the
// horizon adaptation and the dialog belong to the model's time dynamics; this
// record keeps the same field layout, rounding and method names so that it can
// give way to it unchanged.
//
// File form (little-endian):
//    0  int16  start period
//    2  uint8  cap flag
//    3  uint8  curve type
//    4  int16  first anchor period t1
//    6  int16  second anchor period t2
//    8  6      first value y1 (6-byte real)
//   14  6      second value y2
//   20  6      growth (a fraction)
//   26  6      cap minimum
//   32  6      cap maximum
//   38  int32  value count n
//   42  10 n   values, 10-byte extended reals

#include "model/reallist.h"
#include "platform/binarystream.h"

#include <cstdint>
#include <memory>

namespace balance {

using platform::Extended;

class TZDRecord {
public:
    static constexpr int kFileHeaderSize = 42;
    static constexpr int kUserDefined = 4;
    static constexpr int kConstant = 6;

    // A user-defined curve of model::SeriesLength zero values; anchors (0, 0)
    // and (1, 0), growth 0, cap range 0 to 1000, cap off, start period 0.
    TZDRecord();

    // A new record set to the constant curve with the first value
    // (rounded to a 6-byte real) in every period, as the model's time dynamics
    // makes it by SetCurveType(6) and SetValue1(value). A value beyond a
    // 6-byte real raises platform::EOverflow.
    static std::unique_ptr<TZDRecord> Constant(Extended value);

    // Reads the file form at the reader's position; the series gets exactly
    // the stored values. A short record, a count beyond what remains or a
    // value that a series cannot hold raises platform::EInOutError.
    static std::unique_ptr<TZDRecord> CreateFromFile(platform::BinaryReader& reader);
    void SaveToFile(platform::BinaryWriter& writer) const;

    std::unique_ptr<TZDRecord> Clone() const { return std::make_unique<TZDRecord>(*this); }
    // True when other exists and every field and every value are equal.
    bool Equals(const TZDRecord* other) const;

    int GetStartPeriod() const { return m_startPeriod; }
    bool GetCapFlag() const { return m_capFlag != 0; }
    int GetCurveType() const { return m_curveType; }
    int GetPeriod1() const { return m_t1; }
    int GetPeriod2() const { return m_t2; }
    Extended GetValue1() const { return m_y1; }
    Extended GetValue2() const { return m_y2; }
    Extended GetGrowth() const { return m_growth; }
    Extended GetCapMin() const { return m_capMin; }
    Extended GetCapMax() const { return m_capMax; }
    int Count() const { return m_values.Count(); }
    // 0 outside 0..Count()-1.
    Extended GetItem(int period) const { return m_values.GetItem(period); }
    const model::TRealList& Values() const { return m_values; }

private:
    std::int16_t m_startPeriod = 0;
    std::uint8_t m_capFlag = 0;
    std::uint8_t m_curveType = kUserDefined;
    std::int16_t m_t1 = 0;
    std::int16_t m_t2 = 1;
    Extended m_y1 = 0;
    Extended m_y2 = 0;
    Extended m_growth = 0;
    Extended m_capMin = 0;
    Extended m_capMax = 1000;
    model::TRealList m_values;
};

} // namespace balance
