#pragma once
// The time dynamics of one plan value: one value per planning period, typed
// by the user or computed from a curve through two anchors (a period and a
// value each), optionally limited to a cap range.
//
// Every computed value and every intermediate value a curve carries from one
// period to the next is rounded to a 6-byte real; results are reproduced only
// with the same rounding. Output rule of every computed curve: period i's raw
// value is limited to Min(cap maximum, Max(cap minimum, x)) when the cap flag
// is set, rounded, and stored only when i >= start period.
//
// File form (little-endian):          Buffer form (cube cells, embedding records):
//    0  int16  start period              0..37  the same header
//    2  uint8  cap flag                 38      uint16 value count n
//    3  uint8  curve type               40      n values, 6-byte reals
//    4  int16  first anchor period t1   size 40 + 6 n
//    6  int16  second anchor period t2
//    8  6      first value y1 (6-byte real)
//   14  6      second value y2
//   20  6      growth (a fraction: 0.1 is 10 %)
//   26  6      cap minimum
//   32  6      cap maximum
//   38  int32  value count n
//   42  10 n   values, 10-byte extended reals
//
// The one dialog that edits a time dynamics works on a clone and is opened by
// its callers; the record itself has no dialog.
//
// Every setter either completes or, when a curve runs beyond what a 6-byte
// real holds (platform::EOverflow), leaves the record exactly as it was.

#include "model/reallist.h"
#include "platform/binarystream.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>

namespace model {

class TValuedPeriods;

// The curve types.
inline constexpr int kZDLinear = 0;      // straight line through both anchors
inline constexpr int kZDStep = 1;        // a jump of y2 - y1 every t2 - t1 periods
inline constexpr int kZDProgressive = 2; // geometric growth through both anchors
inline constexpr int kZDDegressive = 3;  // logarithmic curve through both anchors
inline constexpr int kZDUserDefined = 4; // typed by the user, never computed
inline constexpr int kZDRandom = 5;      // uniform random values in the cap range
inline constexpr int kZDConstant = 6;    // y1 in every period

class TZD {
public:
    static constexpr int kHeaderSize = 38;
    static constexpr int kFileHeaderSize = 42;   // header and int32 count
    static constexpr int kBufferHeaderSize = 40; // header and uint16 count

    // A user-defined curve of periodCount zero values (the period count of the
    // horizon it belongs to); anchors (0, 0) and (1, 0), growth 0, cap range 0
    // to 1000, cap off, start period 0.
    explicit TZD(int periodCount);
    TZD(const TZD&) = default;
    TZD& operator=(const TZD&) = default;
    TZD(TZD&&) noexcept = default;
    TZD& operator=(TZD&&) noexcept = default;

    static std::unique_ptr<TZD> Create(int periodCount) { return std::make_unique<TZD>(periodCount); }
    // A constant curve of the value (rounded to a 6-byte real) over
    // periodCount periods. A value beyond a 6-byte real raises EOverflow.
    static std::unique_ptr<TZD> CreateConstant(Extended value, int periodCount);
    // Reads the file form at the reader's position; the series gets exactly
    // the stored values. A short or unusable record raises EInOutError.
    static std::unique_ptr<TZD> CreateFromFile(platform::BinaryReader& reader);
    void SaveToFile(platform::BinaryWriter& writer) const;
    // Reads the buffer form; bytes after the record are ignored. A short or
    // unusable buffer raises EInOutError.
    static std::unique_ptr<TZD> CreateFromBuffer(const QByteArray& buffer);
    static std::unique_ptr<TZD> CreateFromBuffer(const void* data, qint64 size);
    // 40 + 6 * value count.
    int GetBufferSize() const;
    QByteArray SaveToBuffer() const;

    // Copies every field and the series. nullptr resets the anchors to (0, 0)
    // and (1, 0), the growth to 0 and the cap range to 0..1000, sets the values
    // from the start period on to 0 (limited to the cap range when the cap
    // flag is set), then makes the curve user-defined with start period 0 and
    // the cap off.
    void Assign(const TZD* other);
    std::unique_ptr<TZD> Clone() const { return std::make_unique<TZD>(*this); }
    // True when other exists and every field and every value are equal.
    bool Equals(const TZD* other) const;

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
    Extended GetItem(int period) const { return m_values.GetItem(period); }
    const TRealList& Values() const { return m_values; }
    // The series itself, for editors that type values into it.
    TRealList& Values() { return m_values; }

    // Sets the type and computes the curve (user-defined: nothing; a type
    // outside 0..6 is kept and computes nothing).
    void SetCurveType(int type);
    // When it differs: sets it and recomputes.
    void SetStartPeriod(int period);
    // Sets it and recomputes; a user-defined curve with the cap on has every
    // value limited to the cap range at once (switching it off restores nothing).
    void SetCapFlag(bool flag);
    // Set the anchor period, update the growth, recompute.
    void SetPeriod1(int period);
    void SetPeriod2(int period);
    // Set the rounded anchor value, update the growth, recompute.
    void SetValue1(Extended value);
    void SetValue2(Extended value);
    // Sets the rounded growth, derives y2 from y1 and the growth, recomputes.
    void SetGrowth(Extended fraction);
    // Set the rounded bound; recompute when the cap flag is set.
    void SetCapMin(Extended value);
    void SetCapMax(Extended value);
    // The same as SetCurveType(GetCurveType()).
    void Recompute() { SetCurveType(m_curveType); }

    // Follows a change of the planning horizon: the values move by shift
    // periods (later for a positive shift), the series takes the new count.
    // Computed curves move their anchors (and a start period other than 0) and
    // are recomputed; user-defined values fill new periods with the old last
    // value; random curves draw new values for the periods they gain.
    void AdaptToHorizon(int shift, int oldCount, int newCount);
    // Marks the periods whose values AdaptToHorizon would carry: those of a
    // computed curve as computed, typed and random ones as kept.
    void MarkValuedPeriods(TValuedPeriods& periods) const;

private:
    template <class F>
    void Transact(F&& change);
    void Compute();
    void ComputeConstant();
    void ComputeLinear();
    void ComputeStep();
    void ComputeProgressive();
    void ComputeDegressive();
    void ComputeDegressiveFalling();
    void ComputeRandom();
    void ComputeRandomPeriods(int first, int last);
    void UpdateGrowth();
    void UpdateValue2();
    // The output rule for period i.
    void Output(int period, Extended raw);
    void ReadHeader(platform::BinaryReader& reader);
    void WriteHeader(platform::BinaryWriter& writer) const;

    std::int16_t m_startPeriod = 0;
    std::uint8_t m_capFlag = 0;
    std::uint8_t m_curveType = kZDUserDefined;
    std::int16_t m_t1 = 0;
    std::int16_t m_t2 = 1;
    Extended m_y1 = 0;
    Extended m_y2 = 0;
    Extended m_growth = 0;
    Extended m_capMin = 0;
    Extended m_capMax = 1000;
    TRealList m_values;
};

// The random numbers of the random curve: each call answers a value U in
// [0, 1). Installing an empty function puts back the program's generator,
// which is seeded from the clock. Answers the function it replaces (empty for
// the program's generator).
using ZDRandomSource = std::function<Extended()>;
ZDRandomSource SetZDRandomSource(ZDRandomSource source);

} // namespace model
