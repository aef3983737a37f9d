#include "model/lzss.h"

#include "platform/errors.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <array>
#include <memory>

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

QByteArray LzssExpand(QByteArrayView input, qint64 maxSize)
{
    QByteArray out;
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    const qsizetype inSize = input.size();
    // The expansion of one input byte is at most 9 output bytes (a reference
    // of two bytes gives 18), so this bounds the allocation for any input.
    qint64 limit = qint64(inSize) * 9;
    if (maxSize >= 0 && maxSize < limit)
        limit = maxSize;
    // With a cap the caller knows the size; otherwise grown on demand, a
    // typical stream expanding to two or three times its size.
    out.resize(maxSize >= 0 ? limit : qMin(limit, qMax<qint64>(qint64(inSize) * 3, 4096)));
    auto* o = reinterpret_cast<std::uint8_t*>(out.data());
    qint64 outPos = 0;

    // Like the encoder's, the ring holds blanks before the first write
    // position and zeros from it on; only crafted streams read those zeros.
    std::array<std::uint8_t, N> ring{};
    std::fill(ring.begin(), ring.begin() + RingStart, std::uint8_t(' '));
    int r = RingStart;
    qsizetype pos = 0;
    unsigned flags = 0; // high byte counts the bits left
    while (outPos < limit) {
        if (outPos + F > out.size() && out.size() < limit) {
            out.resize(qMin(limit, qint64(out.size()) * 2 + F));
            o = reinterpret_cast<std::uint8_t*>(out.data());
        }
        flags >>= 1;
        if ((flags & 0x100) == 0) {
            if (pos >= inSize)
                break;
            flags = in[pos++] | 0xFF00u;
        }
        if (flags & 1) {
            if (pos >= inSize)
                break;
            const std::uint8_t c = in[pos++];
            o[outPos++] = c;
            ring[r] = c;
            r = (r + 1) & (N - 1);
        } else {
            if (pos + 1 >= inSize)
                break;
            const int b1 = in[pos++];
            const int b2 = in[pos++];
            const int p = b1 | ((b2 & 0xF0) << 4);
            const int n = (b2 & 0x0F) + kLzssMinMatch;
            for (int k = 0; k < n && outPos < limit; ++k) {
                const std::uint8_t c = ring[(p + k) & (N - 1)];
                o[outPos++] = c;
                ring[r] = c;
                r = (r + 1) & (N - 1);
            }
        }
    }
    out.truncate(outPos);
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
            QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(path));
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError || bytes.size() != f.size())
        throw platform::EInOutError(
            QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(path));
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
            QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(path));
}

void EraseFile(const QString& path)
{
    if (!QFile::remove(path))
        throw platform::EInOutError(
            QStringLiteral("Die Datei \"%1\" kann nicht gelöscht werden.").arg(path));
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
    WriteWholeFile(target, LzssExpand(ReadWholeFile(source)));
    if (eraseSource)
        EraseFile(source);
}

} // namespace model
