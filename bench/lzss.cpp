// LZSS both ways on mixed data: text, binary records and runs.
#include "model/lzss.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// The plain tree-search encoder as it was before it was made faster, kept
// here so both run on the same machine in the same run. Its bytes are the
// ones the tests pin.
namespace reference {

constexpr int N = model::kLzssRingSize;
constexpr int F = model::kLzssMaxMatch;
constexpr int Threshold = model::kLzssMinMatch - 1;
constexpr int Nil = N;

struct Encoder {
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

QByteArray Compress(QByteArrayView input)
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
    int r = N - F;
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

// The classic decoder of the format: a ring of spaces, the first byte at
// N - F, a reference copied byte by byte through the ring.
QByteArray Expand(QByteArrayView input)
{
    std::array<std::uint8_t, N> ring;
    ring.fill(' ');
    int r = N - F;
    unsigned flags = 0;
    QByteArray out;
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    qsizetype at = 0;
    for (;;) {
        if (((flags >>= 1) & 0x100) == 0) {
            if (at >= input.size())
                break;
            flags = in[at++] | 0xFF00u;
        }
        if (flags & 1) {
            if (at >= input.size())
                break;
            const std::uint8_t c = in[at++];
            out.append(char(c));
            ring[std::size_t(r++)] = c;
            r &= N - 1;
        } else {
            if (at + 1 >= input.size())
                break;
            int i = in[at++];
            int j = in[at++];
            i |= (j & 0xF0) << 4;
            j = (j & 0x0F) + Threshold;
            for (int k = 0; k <= j; ++k) {
                const std::uint8_t c = ring[std::size_t((i + k) & (N - 1))];
                out.append(char(c));
                ring[std::size_t(r++)] = c;
                r &= N - 1;
            }
        }
    }
    return out;
}

} // namespace reference

// Cells of a calculated cube as the result cache stores them: records of a
// fixed shape, mostly zeros, with descending ids, counters and reals of a
// slowly changing series, in runs of one of two shapes. Long stretches agree
// with the record before but for a byte or two, so the encoder's searches
// meet long common prefixes.
QByteArray CubeCells(qsizetype size, QRandomGenerator& rng)
{
    const auto appendU32 = [](QByteArray& out, quint32 v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    const auto appendReal = [](QByteArray& out, double v) { out.append(reinterpret_cast<const char*>(&v), 8); };
    QByteArray out;
    out.reserve(size + 8192);
    quint32 id = 0x33B08644u;
    double value = 3.5;
    while (out.size() < size) {
        const int records = int(rng.bounded(20, 400));
        const bool wide = rng.bounded(2) != 0;
        for (int k = 0; k < records; ++k) {
            value += (rng.bounded(1000) - 400) / 4096.0;
            if (wide) {
                // 109 bytes: flag, id, kind and width, two reals, two counts.
                appendU32(out, rng.bounded(2));
                appendU32(out, id--);
                appendU32(out, 0);
                appendU32(out, 0x32);
                appendU32(out, 4);
                out.append(QByteArray(28, '\0'));
                appendReal(out, value);
                out.append(QByteArray(12, '\0'));
                appendReal(out, value * 0.93);
                out.append("\0\x0d", 2);
                out.append(QByteArray(8, '\0'));
                out.append(char(0x72 + rng.bounded(2)));
                out.append(QByteArray(15, '\0'));
                out.append(char(0x72 + rng.bounded(2)));
                out.append(QByteArray(12, '\0'));
            } else {
                // 72 bytes: a real, the id, its key path and a running count.
                appendReal(out, value);
                out.append(QByteArray(20, '\0'));
                appendU32(out, id--);
                out.append("\x0f\x01\x08\x08\x08\x08\x08\x08\x01\x08\x08\x08\x01\x08\x70\x67\x75", 17);
                out.append(char(id & 0xFF));
                out.append(QByteArray(22, '\0'));
            }
        }
    }
    out.truncate(size);
    return out;
}

// Kind -1 mixes the three; 0 to 2 give one of them alone, 3 random bytes,
// 4 the result cache's cube cells.
QByteArray MixedData(qsizetype size, int kind = -1)
{
    QRandomGenerator rng(42);
    if (kind == 4)
        return CubeCells(size, rng);
    if (kind == 3) {
        QByteArray out(size, Qt::Uninitialized);
        for (char& c : out)
            c = char(rng.bounded(256));
        return out;
    }
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        const int pick = int(rng.bounded(3));
        switch (kind >= 0 ? kind : pick) {
        case 0:
            out.append("Kostenstelle Vertrieb Nord; Konto 4711 Personalkosten; Periode ");
            out.append(QByteArray::number(rng.bounded(100)));
            out.append("\r\n");
            break;
        case 1: {
            // A record: id, a few values, padding.
            const quint32 id = rng.bounded(5000u);
            out.append(reinterpret_cast<const char*>(&id), 4);
            for (int i = 0; i < 6; ++i) {
                const quint32 v = rng.bounded(i < 3 ? 256u : 0xFFFFFFu);
                out.append(reinterpret_cast<const char*>(&v), 4);
            }
            out.append(QByteArray(12, '\0'));
            break;
        }
        default:
            out.append(QByteArray(rng.bounded(8, 200), char(rng.bounded(2) ? ' ' : '\0')));
        }
    }
    out.truncate(size);
    return out;
}

const QByteArray& Data(qsizetype size)
{
    static const QByteArray small = MixedData(1 << 20);
    static const QByteArray large = MixedData(16 << 20);
    return size == (1 << 20) ? small : large;
}

template <QByteArray (*Compress)(QByteArrayView)>
void Compressing(benchmark::State& state, const QByteArray& input)
{
    // Not a test: a benchmark of a wrong encoder would only mislead.
    if (Compress(input) != reference::Compress(input))
        std::abort();
    qsizetype packed = 0;
    for (auto _ : state) {
        const QByteArray out = Compress(input);
        packed = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * input.size());
    state.counters["ratio"] = double(packed) / double(input.size());
}

void BM_LzssCompress(benchmark::State& state)
{
    Compressing<model::LzssCompress>(state, Data(state.range(0)));
}

void BM_LzssCompressReference(benchmark::State& state)
{
    Compressing<reference::Compress>(state, Data(state.range(0)));
}

// One kind of data alone (0 text, 1 records, 2 runs, 3 random, 4 cube
// cells), 1 MB.
const QByteArray& KindData(int kind)
{
    static const std::array<QByteArray, 5> kinds = {
        MixedData(1 << 20, 0), MixedData(1 << 20, 1), MixedData(1 << 20, 2), MixedData(1 << 20, 3),
        MixedData(1 << 20, 4)};
    return kinds[std::size_t(kind)];
}

void BM_LzssCompressKind(benchmark::State& state)
{
    Compressing<model::LzssCompress>(state, KindData(int(state.range(0))));
}

void BM_LzssCompressKindReference(benchmark::State& state)
{
    Compressing<reference::Compress>(state, KindData(int(state.range(0))));
}

// The fast encoder of the result cache beside the identical one: its
// output must expand to the input by the program's expander and by the
// classic decoder (checked before timing), its size is printed as the
// ratio to the input and to the identical encoder's output.
void BM_LzssCompressFast(benchmark::State& state)
{
    const QByteArray& input = state.range(0) < 5 ? KindData(int(state.range(0))) : Data(16 << 20);
    const QByteArray fast = model::LzssCompressFast(input);
    if (model::LzssExpand(fast) != input || reference::Expand(fast) != input)
        std::abort();
    const qsizetype identical = model::LzssCompress(input).size();
    for (auto _ : state) {
        const QByteArray out = model::LzssCompressFast(input);
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * input.size());
    state.counters["ratio"] = double(fast.size()) / double(input.size());
    state.counters["toIdentical"] = double(fast.size()) / double(identical);
}

void BM_LzssExpand(benchmark::State& state)
{
    const QByteArray& input = Data(state.range(0));
    const QByteArray packed = model::LzssCompress(input);
    for (auto _ : state) {
        const QByteArray out = model::LzssExpand(packed);
        benchmark::DoNotOptimize(out.constData());
    }
    // Measured on the expanded bytes, as the reader sees them.
    state.SetBytesProcessed(state.iterations() * input.size());
}

// The streaming form the archive reader uses: the stored bytes come in pieces
// as a file is read, the expanded blocks go on to a sink.
void BM_LzssExpandInPieces(benchmark::State& state)
{
    const QByteArray& input = Data(state.range(0));
    const QByteArray packed = model::LzssCompress(input);
    constexpr qsizetype kPiece = 1 << 16;
    for (auto _ : state) {
        qint64 sum = 0;
        model::LzssExpander expander([&sum](QByteArrayView block) { sum += block.back(); });
        for (qsizetype at = 0; at < packed.size(); at += kPiece)
            expander.Feed(QByteArrayView(packed).sliced(at, qMin(kPiece, packed.size() - at)));
        expander.Finish();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * input.size());
}

} // namespace

BENCHMARK(BM_LzssCompress)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssCompressReference)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssCompressKind)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssCompressKindReference)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
// 0 to 4 one kind of data (see KindData), 5 the 16 MB mix.
BENCHMARK(BM_LzssCompressFast)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssExpand)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssExpandInPieces)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
