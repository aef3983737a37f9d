#include "model/timedynamics.h"

#include "model/horizon.h"
#include "model/safemath.h"
#include "platform/errors.h"

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>

namespace model {

namespace {

// The curves whose values follow from their anchors: a horizon change moves
// and computes them again.
bool IsComputedCurve(int curveType)
{
    return curveType == kZDLinear || curveType == kZDStep || curveType == kZDProgressive
           || curveType == kZDDegressive || curveType == kZDConstant;
}

Extended R(Extended x)
{
    return platform::RoundToReal48(x);
}

std::int16_t ToInt16(long long value)
{
    return static_cast<std::int16_t>(
        std::clamp<long long>(value, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max()));
}

// Floor division for a positive divisor.
long long FloorDiv(long long a, long long b)
{
    long long q = a / b;
    if ((a % b) != 0 && a < 0)
        --q;
    return q;
}

// The smallest k >= 1 with a + k > 0 and b + k > 0.
long long LogOffset(long long a, long long b)
{
    return std::max<long long>(1, 1 - std::min(a, b));
}

// ------------------------------------------------------------ random numbers

ZDRandomSource g_randomSource;

Extended ProgramRandom()
{
    static std::mt19937_64 generator(
        static_cast<std::uint64_t>(QDateTime::currentMSecsSinceEpoch()) ^ 0x9E3779B97F4A7C15ull);
    // 53 random bits: a value in [0, 1).
    return static_cast<Extended>(generator() >> 11) * 0x1p-53L;
}

Extended NextRandom()
{
    return g_randomSource ? g_randomSource() : ProgramRandom();
}

// How often a draw that rounds up onto the cap maximum is repeated before the
// minimum is taken; with a real generator a repetition is rarer than 1 in 10^11.
constexpr int kRandomDraws = 16;

// The reader's error for a record that cannot be used.
[[noreturn]] void BadRecord()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

} // namespace

ZDRandomSource SetZDRandomSource(ZDRandomSource source)
{
    ZDRandomSource previous = std::move(g_randomSource);
    g_randomSource = std::move(source);
    return previous;
}

// ------------------------------------------------------------ TZD

TZD::TZD(int periodCount) : m_values(periodCount) {}

std::unique_ptr<TZD> TZD::CreateConstant(Extended value, int periodCount)
{
    auto zd = Create(periodCount);
    zd->SetCurveType(kZDConstant);
    zd->SetValue1(value);
    return zd;
}

template <class F>
void TZD::Transact(F&& change)
{
    TZD before(*this);
    try {
        change();
    } catch (...) {
        *this = std::move(before);
        throw;
    }
}

void TZD::WriteHeader(platform::BinaryWriter& writer) const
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
}

void TZD::ReadHeader(platform::BinaryReader& reader)
{
    m_startPeriod = reader.ReadI16();
    m_capFlag = reader.ReadU8();
    m_curveType = reader.ReadU8();
    m_t1 = reader.ReadI16();
    m_t2 = reader.ReadI16();
    m_y1 = reader.ReadReal48();
    m_y2 = reader.ReadReal48();
    m_growth = reader.ReadReal48();
    m_capMin = reader.ReadReal48();
    m_capMax = reader.ReadReal48();
}

std::unique_ptr<TZD> TZD::CreateFromFile(platform::BinaryReader& reader)
{
    auto zd = std::make_unique<TZD>(0); // the series read replaces the empty one
    zd->ReadHeader(reader);
    const std::int32_t n = reader.ReadI32();
    if (n < 0 || n > TRealList::kMaxCount || static_cast<qint64>(n) * 10 > reader.Remaining())
        BadRecord();
    TRealList values(n);
    for (int i = 0; i < n; ++i) {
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

void TZD::SaveToFile(platform::BinaryWriter& writer) const
{
    WriteHeader(writer);
    writer.WriteI32(m_values.Count());
    for (int i = 0; i < m_values.Count(); ++i)
        writer.WriteExtended(m_values.GetItem(i));
}

std::unique_ptr<TZD> TZD::CreateFromBuffer(const QByteArray& buffer)
{
    return CreateFromBuffer(buffer.constData(), buffer.size());
}

std::unique_ptr<TZD> TZD::CreateFromBuffer(const void* data, qint64 size)
{
    if (!data || size < kBufferHeaderSize)
        BadRecord();
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    auto zd = std::make_unique<TZD>(0); // the series read replaces the empty one
    platform::BinaryReader reader(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), kBufferHeaderSize));
    zd->ReadHeader(reader);
    const int n = reader.ReadU16();
    // SetRaw checks the count against the bytes that follow the header.
    zd->m_values.SetRaw(bytes + kBufferHeaderSize, size - kBufferHeaderSize, n);
    return zd;
}

int TZD::GetBufferSize() const
{
    return kBufferHeaderSize + TRealList::kValueSize * m_values.Count();
}

QByteArray TZD::SaveToBuffer() const
{
    QByteArray buffer;
    buffer.reserve(GetBufferSize());
    platform::BinaryWriter writer(buffer);
    WriteHeader(writer);
    writer.WriteU16(static_cast<std::uint16_t>(m_values.Count()));
    writer.WriteBytes(m_values.RawData(), m_values.RawSize());
    return buffer;
}

void TZD::Assign(const TZD* other)
{
    if (other) {
        if (other != this)
            *this = *other;
        return;
    }
    // The linear curve through (0, 0) and (1, 0) with the current start
    // period and cap flag, then a user-defined one. Cannot overflow.
    m_t1 = 0;
    m_t2 = 1;
    m_y1 = 0;
    m_y2 = 0;
    m_growth = 0;
    m_capMin = 0;
    m_capMax = 1000;
    ComputeLinear();
    m_curveType = kZDUserDefined;
    m_startPeriod = 0;
    m_capFlag = 0;
}

bool TZD::Equals(const TZD* other) const
{
    return other && m_startPeriod == other->m_startPeriod && m_capFlag == other->m_capFlag
           && m_curveType == other->m_curveType && m_t1 == other->m_t1 && m_t2 == other->m_t2
           && m_y1 == other->m_y1 && m_y2 == other->m_y2 && m_growth == other->m_growth
           && m_capMin == other->m_capMin && m_capMax == other->m_capMax && m_values.Equals(&other->m_values);
}

// ------------------------------------------------------------ setters

void TZD::SetCurveType(int type)
{
    Transact([&] {
        m_curveType = static_cast<std::uint8_t>(type);
        Compute();
    });
}

void TZD::SetStartPeriod(int period)
{
    const std::int16_t p = ToInt16(period);
    if (p == m_startPeriod)
        return;
    Transact([&] {
        m_startPeriod = p;
        Compute();
    });
}

void TZD::SetCapFlag(bool flag)
{
    Transact([&] {
        m_capFlag = flag ? 1 : 0;
        Compute();
        if (flag && m_curveType == kZDUserDefined)
            for (int i = 0; i < m_values.Count(); ++i)
                m_values.SetItem(i, R(ClampReal(m_values.GetItem(i), m_capMin, m_capMax)));
    });
}

void TZD::SetPeriod1(int period)
{
    Transact([&] {
        m_t1 = ToInt16(period);
        UpdateGrowth();
        Compute();
    });
}

void TZD::SetPeriod2(int period)
{
    Transact([&] {
        m_t2 = ToInt16(period);
        UpdateGrowth();
        Compute();
    });
}

void TZD::SetValue1(Extended value)
{
    Transact([&] {
        m_y1 = R(value);
        UpdateGrowth();
        Compute();
    });
}

void TZD::SetValue2(Extended value)
{
    Transact([&] {
        m_y2 = R(value);
        UpdateGrowth();
        Compute();
    });
}

void TZD::SetGrowth(Extended fraction)
{
    Transact([&] {
        m_growth = R(fraction);
        UpdateValue2();
        Compute();
    });
}

void TZD::SetCapMin(Extended value)
{
    Transact([&] {
        m_capMin = R(value);
        if (m_capFlag)
            Compute();
    });
}

void TZD::SetCapMax(Extended value)
{
    Transact([&] {
        m_capMax = R(value);
        if (m_capFlag)
            Compute();
    });
}

void TZD::UpdateGrowth()
{
    if (m_y1 == m_y2 || m_y1 == 0) {
        m_growth = 0;
        return;
    }
    m_growth = R(1 / m_y1);
    m_growth = R(m_growth * m_y2 - 1);
}

void TZD::UpdateValue2()
{
    if (m_y1 == 0) {
        m_y2 = 0;
        return;
    }
    m_y2 = R(m_y1 * m_growth);
    m_y2 = R(m_y1 + m_y2);
}

// ------------------------------------------------------------ curves

void TZD::Output(int period, Extended raw)
{
    if (period < m_startPeriod)
        return;
    if (m_capFlag)
        raw = ClampReal(raw, m_capMin, m_capMax);
    m_values.SetItem(period, raw); // stores R(raw)
}

void TZD::Compute()
{
    switch (m_curveType) {
    case kZDLinear:
        ComputeLinear();
        break;
    case kZDStep:
        ComputeStep();
        break;
    case kZDProgressive:
        ComputeProgressive();
        break;
    case kZDDegressive:
        ComputeDegressive();
        break;
    case kZDRandom:
        ComputeRandom();
        break;
    case kZDConstant:
        ComputeConstant();
        break;
    default: // user-defined (or unknown): the values are the user's
        break;
    }
}

void TZD::ComputeConstant()
{
    for (int i = 0; i < m_values.Count(); ++i)
        Output(i, m_y1);
}

void TZD::ComputeLinear()
{
    const Extended step = m_t2 == m_t1 ? 0 : R((m_y2 - m_y1) / (m_t2 - m_t1));
    Extended cur = R(m_y1);
    for (int n = m_t1; n < 0; ++n) // back to period 0 from a negative anchor
        cur = R(cur + step);
    for (int n = m_t1; n > 0; --n)
        cur = R(cur - step);
    for (int i = 0; i < m_values.Count(); ++i) {
        Output(i, cur);
        cur = R(cur + step);
    }
}

void TZD::ComputeStep()
{
    // The anchors in the order of their periods; equal periods give no jumps.
    int t1 = m_t1;
    int t2 = m_t2;
    Extended y1 = m_y1;
    Extended y2 = m_y2;
    if (t2 < t1) {
        std::swap(t1, t2);
        std::swap(y1, y2);
    }
    const int length = t2 - t1;
    if (length == 0) {
        ComputeConstant();
        return;
    }
    const Extended d = R(y2 - y1);
    const long long jumps = FloorDiv(-static_cast<long long>(t1), length);
    Extended cur = R(y1);
    for (long long n = 0; n < std::llabs(jumps); ++n)
        cur = jumps > 0 ? R(cur + d) : R(cur - d);
    long long c = -static_cast<long long>(t1) - jumps * length; // periods since the last jump
    for (int i = 0; i < m_values.Count(); ++i) {
        if (c == length) {
            cur = R(cur + d);
            c = 0;
        }
        Output(i, cur);
        ++c;
    }
}

void TZD::ComputeProgressive()
{
    const TCalc& m = SafeMath;
    Extended rate = 0;
    if (m_y1 != 0 && m_y1 != m_y2) {
        const Extended q = R(m.Divide(m_y2, m_y1));
        rate = R(m.Subtract(m.Root(q, std::abs(m_t2 - m_t1)), 1));
    }
    const Extended factor = m.Add(1, rate);
    Extended cur = R(m_y1);
    for (int n = m_t1; n < 0; ++n)
        cur = R(m.Multiply(cur, factor));
    for (int n = m_t1; n > 0; --n)
        cur = R(m.Divide(cur, factor));
    for (int i = 0; i < m_values.Count(); ++i) {
        Output(i, cur);
        cur = R(m.Multiply(cur, factor));
    }
}

void TZD::ComputeDegressive()
{
    if (m_y1 == m_y2)
        return; // no direction: the values stay
    if (m_t1 == m_t2) {
        // No logarithm runs through two values at one period; like the linear
        // curve with equal anchor periods, the first value holds throughout.
        ComputeConstant();
        return;
    }
    if (m_y1 > m_y2) {
        ComputeDegressiveFalling();
        return;
    }
    const TCalc& m = SafeMath;
    const long long k = LogOffset(m_t1, m_t2);
    const Extended l = m.Ln(m.Divide(Extended(m_t1 + k), Extended(m_t2 + k)));
    const Extended a = R(m.Divide(m_y1 - m_y2, l));
    const Extended b = R(m_y1 - a * m.Ln(Extended(m_t1 + k)));
    for (int i = 0; i < m_values.Count(); ++i)
        Output(i, b + a * m.Ln(Extended(i + k)));
}

void TZD::ComputeDegressiveFalling()
{
    // The rising curve mirrored at the end of the series. The series' own
    // length is the mirror: while the horizon changes it may differ from the
    // horizon's count, and only its own length keeps the curve on its anchors.
    const TCalc& m = SafeMath;
    const int count = m_values.Count();
    const long long q1 = static_cast<long long>(count) - m_t1 - 1;
    const long long q2 = static_cast<long long>(count) - m_t2 - 1;
    const long long k = LogOffset(q1, q2);
    const Extended l = m.Ln(m.Divide(Extended(q2 + k), Extended(q1 + k)));
    const Extended a = R(m.Divide(m_y2 - m_y1, l));
    const Extended b = R(m_y2 - a * m.Ln(Extended(q2 + k)));
    for (int j = 0; j < count; ++j)
        Output(count - 1 - j, b + a * m.Ln(Extended(j + k)));
}

void TZD::ComputeRandom()
{
    ComputeRandomPeriods(0, m_values.Count() - 1);
}

void TZD::ComputeRandomPeriods(int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, m_values.Count() - 1);
    const Extended range = m_capMax - m_capMin;
    for (int i = first; i <= last; ++i) {
        if (i < m_startPeriod)
            continue;
        Extended value = R(m_capMin + NextRandom() * range);
        // A draw just below the maximum may round onto it: draw again.
        for (int n = 1; range > 0 && value >= m_capMax; ++n)
            value = n < kRandomDraws ? R(m_capMin + NextRandom() * range) : m_capMin;
        Output(i, value);
    }
}

// ------------------------------------------------------------ horizon change

void TZD::MarkValuedPeriods(TValuedPeriods& periods) const
{
    periods.Mark(m_values, IsComputedCurve(m_curveType));
}

void TZD::AdaptToHorizon(int shift, int oldCount, int newCount)
{
    if (newCount == oldCount && shift == 0)
        return;
    Transact([&] {
        if (IsComputedCurve(m_curveType)) {
            if (shift != 0) {
                m_values.Shift(shift, 0);
                m_t1 = ToInt16(static_cast<long long>(m_t1) + shift);
                m_t2 = ToInt16(static_cast<long long>(m_t2) + shift);
                if (m_startPeriod != 0)
                    m_startPeriod = ToInt16(std::max<long long>(0, static_cast<long long>(m_startPeriod) + shift));
                if (newCount <= oldCount)
                    Compute();
            }
            m_values.SetCount(newCount);
            if (newCount > oldCount)
                Compute();
            return;
        }

        // Typed and random values: old period p becomes new period p + shift.
        // Mapping in one step (rather than shifting within the old length and
        // then growing) keeps a value that the moved and lengthened horizon
        // still covers: a horizon that starts a year earlier and ends where it
        // did keeps the user's last value instead of repeating the one before.
        const TRealList old(m_values);
        const bool random = m_curveType == kZDRandom;
        Extended fillEnd = 0;
        if (!random) {
            fillEnd = old.GetItem(oldCount - 1);
            if (shift < 0 && m_capFlag)
                fillEnd = ClampReal(fillEnd, m_capMin, m_capMax);
        }
        m_values.SetCount(newCount);
        for (int i = 0; i < newCount; ++i) {
            const long long j = static_cast<long long>(i) - shift;
            if (j < 0)
                m_values.SetItem(i, 0);
            else if (j < oldCount)
                m_values.SetItem(i, old.GetItem(static_cast<int>(j)));
            else
                m_values.SetItem(i, fillEnd);
        }
        if (random) {
            if (shift > 0)
                ComputeRandomPeriods(0, shift - 1);
            ComputeRandomPeriods(oldCount + shift, newCount - 1);
        }
    });
}

} // namespace model
