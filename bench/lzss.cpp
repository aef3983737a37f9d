// LZSS both ways on mixed data: text, binary records and runs.
#include "model/lzss.h"

#include <QRandomGenerator>

#include <benchmark/benchmark.h>

namespace {

QByteArray MixedData(qsizetype size)
{
    QRandomGenerator rng(42);
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        switch (rng.bounded(3)) {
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

void BM_LzssCompress(benchmark::State& state)
{
    const QByteArray& input = Data(state.range(0));
    qsizetype packed = 0;
    for (auto _ : state) {
        const QByteArray out = model::LzssCompress(input);
        packed = out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(state.iterations() * input.size());
    state.counters["ratio"] = double(packed) / double(input.size());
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
BENCHMARK(BM_LzssExpand)->Arg(1 << 20)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LzssExpandInPieces)->Arg(16 << 20)->Unit(benchmark::kMillisecond);
