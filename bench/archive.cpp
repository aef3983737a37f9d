// Packing and unpacking an archive of 40 members of mixed sizes, plain and compressed.
#include "model/archive.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Builds the 40 input files in a temporary folder that lives as long as the fixture, and keeps
// their paths and summed size for both benchmarks.
struct Fixture {
    QTemporaryDir dir;
    QStringList files;
    qint64 totalBytes = 0;

    Fixture()
    {
        QDir(dir.path()).mkdir("src");
        QDir(dir.path()).mkdir("out");
        // The fixed seed gives the same sizes and bytes on every run, so timings and archive sizes
        // stay comparable between runs.
        QRandomGenerator rng(7);
        for (int i = 0; i < 40; ++i) {
            // Mostly small tables, some of a few hundred kilobytes, one of 4 MB.
            const qsizetype size = i == 0 ? (4 << 20) : i % 8 == 0 ? rng.bounded(100000, 600000)
                                                                   : rng.bounded(200, 40000);
            QByteArray bytes;
            bytes.reserve(size);
            // A round adds 5 to 85 bytes: perhaps the 42-byte header text, 4 bytes of a number,
            // then 1 to 39 zeros. The last round may overshoot, so the truncation below restores
            // the exact size that totalBytes counts.
            while (bytes.size() < size) {
                if (rng.bounded(2))
                    bytes.append("Konto;Kostenstelle;Periode;Wert;Variante\r\n");
                const quint32 v = rng.bounded(100000u);
                bytes.append(reinterpret_cast<const char*>(&v), 4);
                bytes.append(QByteArray(rng.bounded(1, 40), '\0'));
            }
            bytes.truncate(size);
            const QString path = dir.filePath(QString("src/M%1.DB").arg(i));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(bytes);
            files << path;
            totalBytes += size;
        }
    }
};

Fixture& Shared()
{
    // Made on first use and shared by all runs, so the files are generated once and outside the
    // timed loops.
    static Fixture fixture;
    return fixture;
}

void BM_Pack(benchmark::State& state)
{
    Fixture& f = Shared();
    const bool compress = state.range(0) != 0;
    const QString name = f.dir.filePath(compress ? "pack_c.tvr" : "pack_p.tvr");
    for (auto _ : state)
        model::PackArchive(f.files, name, {.signature = "Tivaro", .compress = compress});
    // Counts the unpacked input bytes in both modes, which keeps plain and compressed throughput
    // comparable.
    state.SetBytesProcessed(state.iterations() * f.totalBytes);
    state.counters["archive_bytes"] = double(QFile(name).size());
}

void BM_Unpack(benchmark::State& state)
{
    Fixture& f = Shared();
    const bool compress = state.range(0) != 0;
    const QString name = f.dir.filePath(compress ? "unpack_c.tvr" : "unpack_p.tvr");
    // Packed once before the loop, so only unpacking is timed.
    model::PackArchive(f.files, name, {.signature = "Tivaro", .compress = compress});
    for (auto _ : state) {
        if (model::UnpackArchive(name, f.dir.filePath("out"), {.signature = "Tivaro"}) != model::UnpackResult::Ok)
            state.SkipWithError("unpack failed");
    }
    state.SetBytesProcessed(state.iterations() * f.totalBytes);
}

} // namespace

BENCHMARK(BM_Pack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Unpack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
