#include "model/lzss.h"

#include "platform/errors.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <utility>

namespace model {

namespace {

constexpr int N = kLzssRingSize;
constexpr int F = kLzssMaxMatch;
constexpr int Threshold = kLzssMinMatch - 1; // longest match still sent as literals
constexpr int Nil = N;                      // "no node" in the search tree
constexpr int RingStart = N - F;            // 4078: where the first input byte goes

// The encoder's ring and search tree. The tree orders the strings of F bytes
// that start at each ring position; rson[N + 1 + c] is the root of the tree of
// strings beginning with byte c. Compatibility depends on every detail here:
// the insertion order, the right turn on the first comparison, the "longer
// only" update of the match, and the bytes the comparisons see past the end of
// the input (stale ring contents, and zeros in the mirror area until written).
struct Encoder {
    // The last F - 1 bytes mirror the first ones so comparisons need no wrap.
    std::array<std::uint8_t, N + F - 1> text{};
    std::array<int, N + 1> lson{};
    std::array<int, N + 257> rson{};
    std::array<int, N + 1> dad{};
    int matchPosition = 0;
    int matchLength = 0;

    void InitTree()
    {
        for (int i = N + 1; i <= N + 256; ++i)
            rson[i] = Nil;
        for (int i = 0; i < N; ++i)
            dad[i] = Nil;
    }

    // Enters the string at r and finds the longest match with it; on a full
    // match the older node is replaced by r.
    void InsertNode(int r)
    {
        int cmp = 1;
        const std::uint8_t* key = &text[r];
        int p = N + 1 + key[0];
        rson[r] = lson[r] = Nil;
        matchLength = 0;
        for (;;) {
            if (cmp >= 0) {
                if (rson[p] != Nil) {
                    p = rson[p];
                } else {
                    rson[p] = r;
                    dad[r] = p;
                    return;
                }
            } else {
                if (lson[p] != Nil) {
                    p = lson[p];
                } else {
                    lson[p] = r;
                    dad[r] = p;
                    return;
                }
            }
            int i = 1;
            for (; i < F; ++i) {
                cmp = int(key[i]) - int(text[p + i]);
                if (cmp != 0)
                    break;
            }
            if (i > matchLength) {
                matchPosition = p;
                matchLength = i;
                if (matchLength >= F)
                    break;
            }
        }
        dad[r] = dad[p];
        lson[r] = lson[p];
        rson[r] = rson[p];
        dad[lson[p]] = r;
        dad[rson[p]] = r;
        if (rson[dad[p]] == p)
            rson[dad[p]] = r;
        else
            lson[dad[p]] = r;
        dad[p] = Nil;
    }

    void DeleteNode(int p)
    {
        if (dad[p] == Nil)
            return;
        int q;
        if (rson[p] == Nil) {
            q = lson[p];
        } else if (lson[p] == Nil) {
            q = rson[p];
        } else {
            q = lson[p];
            if (rson[q] != Nil) {
                do {
                    q = rson[q];
                } while (rson[q] != Nil);
                rson[dad[q]] = lson[q];
                dad[lson[q]] = dad[q];
                lson[q] = lson[p];
                dad[lson[p]] = q;
            }
            rson[q] = rson[p];
            dad[rson[p]] = q;
        }
        dad[q] = dad[p];
        if (rson[dad[p]] == p)
            rson[dad[p]] = q;
        else
            lson[dad[p]] = q;
        dad[p] = Nil;
    }
};

} // namespace

QByteArray LzssCompress(QByteArrayView input)
{
    QByteArray out;
    if (input.isEmpty())
        return out;
    out.reserve(input.size() / 2 + 64);

    auto enc = std::make_unique<Encoder>();
    Encoder& e = *enc;
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    const qsizetype inSize = input.size();
    qsizetype inPos = 0;

    e.InitTree();
    std::uint8_t group[17];
    int groupLen = 1;
    std::uint8_t mask = 1;
    group[0] = 0;

    int s = 0;
    int r = RingStart;
    for (int i = s; i < r; ++i)
        e.text[i] = ' ';
    int len = 0;
    for (; len < F && inPos < inSize; ++len)
        e.text[r + len] = in[inPos++];

    for (int i = 1; i <= F; ++i)
        e.InsertNode(r - i);
    e.InsertNode(r);

    do {
        if (e.matchLength > len)
            e.matchLength = len;
        if (e.matchLength <= Threshold) {
            e.matchLength = 1;
            group[0] |= mask;
            group[groupLen++] = e.text[r];
        } else {
            group[groupLen++] = static_cast<std::uint8_t>(e.matchPosition);
            group[groupLen++] = static_cast<std::uint8_t>(((e.matchPosition >> 4) & 0xF0)
                                                          | (e.matchLength - (Threshold + 1)));
        }
        mask = static_cast<std::uint8_t>(mask << 1);
        if (mask == 0) {
            out.append(reinterpret_cast<const char*>(group), groupLen);
            group[0] = 0;
            groupLen = 1;
            mask = 1;
        }
        const int lastMatchLength = e.matchLength;
        int i = 0;
        for (; i < lastMatchLength && inPos < inSize; ++i) {
            const std::uint8_t c = in[inPos++];
            e.DeleteNode(s);
            e.text[s] = c;
            if (s < F - 1)
                e.text[s + N] = c;
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            e.InsertNode(r);
        }
        while (i++ < lastMatchLength) {
            e.DeleteNode(s);
            s = (s + 1) & (N - 1);
            r = (r + 1) & (N - 1);
            if (--len)
                e.InsertNode(r);
        }
    } while (len > 0);

    if (groupLen > 1)
        out.append(reinterpret_cast<const char*>(group), groupLen);
    return out;
}

LzssExpander::LzssExpander(Sink sink, qint64 maxSize)
    : m_sink(std::move(sink))
    , m_limit(maxSize >= 0 ? maxSize : std::numeric_limits<qint64>::max())
    , m_r(RingStart)
{
    // Like the encoder's, the ring holds blanks before the first write
    // position and zeros from it on; only crafted streams read those zeros.
    std::fill(m_ring.begin(), m_ring.begin() + RingStart, std::uint8_t(' '));
    std::fill(m_ring.begin() + RingStart, m_ring.end(), std::uint8_t(0));
}

void LzssExpander::Feed(QByteArrayView piece)
{
    // The state lives in locals while the loop runs: stores into the byte
    // buffers could otherwise alias the members and force reloads.
    const auto* in = reinterpret_cast<const std::uint8_t*>(piece.data());
    const auto* const end = in + piece.size();
    std::uint8_t* const ring = m_ring.data();
    std::uint8_t* const out = m_out.data();
    const qint64 limit = m_limit;
    unsigned flags = m_flags;
    int pending = m_pending;
    int r = m_r;
    int outLength = m_outLength;
    qint64 produced = m_produced;

    while (in != end && produced < limit) {
        if ((flags & 0x100) == 0) {
            flags = *in++ | 0xFF00u;
            continue;
        }
        // Room for the longest item, so the copies below need no check.
        if (outLength > kLzssExpandBlock - F) {
            m_outLength = outLength;
            Flush();
            outLength = 0;
        }
        if (flags & 1) {
            const std::uint8_t c = *in++;
            out[outLength++] = c;
            ring[r] = c;
            r = (r + 1) & (N - 1);
            ++produced;
            flags >>= 1;
        } else if (pending < 0) {
            pending = *in++;
        } else {
            const int b2 = *in++;
            const int p = pending | ((b2 & 0xF0) << 4);
            const int n = int(qMin<qint64>((b2 & 0x0F) + kLzssMinMatch, limit - produced));
            pending = -1;
            flags >>= 1;
            // Byte by byte: the source may overlap what this item writes.
            for (int k = 0; k < n; ++k) {
                const std::uint8_t c = ring[(p + k) & (N - 1)];
                out[outLength++] = c;
                ring[r] = c;
                r = (r + 1) & (N - 1);
            }
            produced += n;
        }
    }

    m_flags = flags;
    m_pending = pending;
    m_r = r;
    m_outLength = outLength;
    m_produced = produced;
}

void LzssExpander::Finish()
{
    Flush();
}

void LzssExpander::Flush()
{
    if (m_outLength == 0)
        return;
    const int count = m_outLength;
    m_outLength = 0;
    m_sink(QByteArrayView(reinterpret_cast<const char*>(m_out.data()), count));
}

QByteArray LzssExpand(QByteArrayView input, qint64 maxSize)
{
    // One allocation of the right size: counting the items is quick beside
    // expanding them, and never gives more than nine bytes per input byte (a
    // reference of two bytes gives 18).
    const qint64 reserve = LzssExpandedSize(input, maxSize >= 0 ? maxSize : qint64(input.size()) * 9);
    QByteArray out;
    out.reserve(reserve);
    LzssExpander expander([&out](QByteArrayView block) { out.append(block); }, maxSize);
    expander.Feed(input);
    expander.Finish();
    return out;
}

qint64 LzssExpandedSize(QByteArrayView input, qint64 cap)
{
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    const qsizetype inSize = input.size();
    qint64 size = 0;
    qsizetype pos = 0;
    while (pos < inSize && size <= cap) {
        const unsigned flags = in[pos++];
        for (int bit = 0; bit < 8; ++bit) {
            if (flags & (1u << bit)) {
                if (pos >= inSize)
                    return qMin(size, cap + 1);
                ++pos;
                ++size;
            } else {
                if (pos + 1 >= inSize)
                    return qMin(size, cap + 1);
                size += (in[pos + 1] & 0x0F) + kLzssMinMatch;
                pos += 2;
            }
        }
    }
    return qMin(size, cap + 1);
}

namespace {

QByteArray ReadWholeFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw platform::EInOutError(
            platform::FileOpenErrorText(path));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError || bytes.size() != f.size())
        throw platform::EInOutError(
            platform::FileReadErrorText(path));
    return bytes;
}

void WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    bool ok = f.open(QIODevice::WriteOnly);
    constexpr qsizetype kBlock = 10000;
    for (qsizetype at = 0; ok && at < bytes.size(); at += kBlock) {
        const qsizetype n = qMin(kBlock, bytes.size() - at);
        ok = f.write(bytes.constData() + at, n) == n;
    }
    if (!ok || !f.commit())
        throw platform::EInOutError(
            platform::FileWriteErrorText(path));
}

void EraseFile(const QString& path)
{
    if (!QFile::remove(path))
        throw platform::EInOutError(
            platform::FileEraseErrorText(path));
}

} // namespace

void LzssCompressFile(const QString& source, const QString& target, bool eraseSource)
{
    WriteWholeFile(target, LzssCompress(ReadWholeFile(source)));
    if (eraseSource)
        EraseFile(source);
}

void LzssDecompressFile(const QString& source, const QString& target, bool eraseSource)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw platform::EInOutError(
            platform::FileOpenErrorText(source));
    QSaveFile out(target);
    const auto raiseWrite = [&target] {
        throw platform::EInOutError(
            platform::FileWriteErrorText(target));
    };
    if (!out.open(QIODevice::WriteOnly))
        raiseWrite();
    LzssExpander expander([&](QByteArrayView block) {
        if (out.write(block.data(), block.size()) != block.size())
            raiseWrite();
    });
    QByteArray buffer(kLzssExpandBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = in.read(buffer.data(), buffer.size());
        if (n < 0)
            throw platform::EInOutError(
                platform::FileReadErrorText(source));
        if (n == 0)
            break;
        expander.Feed(QByteArrayView(buffer.constData(), n));
    }
    expander.Finish();
    if (!out.commit())
        raiseWrite();
    in.close();
    if (eraseSource)
        EraseFile(source);
}

} // namespace model
