// Builds the stock member "LAGER.LGR" from arbitrary bytes and loads it into
// the stock list of one model made for the whole run. Every row takes
// int32 ID, uint8 STATE, 8 bytes of START (a double), uint8 n and n bytes of
// the VALUES blob; a first byte of 0xFF puts the bytes themselves in place of
// the archive instead. Before each input the list holds one article; a load
// that fails must leave it and its working table so. A list that loads is
// calculated, shown as a table, saved and loaded again. Only the program's
// own exceptions may come out. The table and the archive are made in memory
// (memoryfiles.h); the list reads them from the working folder as it reads a
// project's.
#include "memoryfiles.h"

#include "calc/kumufeld.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "structure/planmodel.h"
#include "structure/stock.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace db = platform::db;
using namespace structure;

namespace {

// The table file of the rows read from the bytes.
QByteArray MakeTable(platform::BinaryReader& reader)
{
    static fuzzfiles::MemoryTable table({{QStringLiteral("ID"), db::FieldKind::Integer},
                                         {QStringLiteral("NAME"), db::FieldKind::String},
                                         {QStringLiteral("START"), db::FieldKind::Float},
                                         {QStringLiteral("USERS"), db::FieldKind::Integer},
                                         {QStringLiteral("STATE"), db::FieldKind::Integer},
                                         {QStringLiteral("VALUES"), db::FieldKind::Blob}});
    table.Start();
    while (reader.Remaining() >= 14) {
        const std::int32_t id = reader.ReadI32();
        const std::uint8_t state = reader.ReadU8();
        const double start = reader.ReadDouble();
        const int n = int(std::min<qint64>(reader.ReadU8(), reader.Remaining()));
        table.Insert({id, QStringLiteral("a"), start, int(state), int(state & 1), reader.ReadBytes(n)});
    }
    return table.Bytes();
}

// The archive of the rows read from the bytes.
QByteArray MakeArchive(platform::BinaryReader& reader)
{
    return fuzzfiles::PlainArchive({{kStockTableName, MakeTable(reader)}});
}

bool HoldsTheSeed(const TRHBList& list)
{
    return list.Count() == 1 && list.GetArticleId(0) == 7 && list.GetArticleName(0) == QStringLiteral("a")
           && list.GetArticle(0)->GetStartStock() == 5;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static TPlanModel planModel(folder.path());
    TRHBList& list = planModel.RHBList();
    const QString archive = list.GetArchiveFileName();
    const QString table = list.GetTableFileName();

    // The list as every input finds it: article 7 with opening stock 5, its
    // working table exactly these bytes.
    static const QByteArray seed = [&] {
        QByteArray rows;
        platform::BinaryWriter writer(rows);
        writer.WriteI32(7);
        writer.WriteU8(0);
        writer.WriteDouble(5);
        writer.WriteU8(4);
        writer.WriteI32(0);
        platform::BinaryReader reader(rows);
        return MakeTable(reader);
    }();
    // An input whose load failed left the seed, as checked below: the next
    // need not set it again.
    static bool holdsSeed = false;
    if (!holdsSeed) {
        if (planModel.TvrBase().IsOpen(table))
            std::abort();
        fuzzfiles::WriteInPlace(table, seed);
        list.LoadFromTable();
        if (!HoldsTheSeed(list))
            std::abort();
    }
    holdsSeed = false;

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        platform::BinaryReader reader(bytes);
        const bool raw = !bytes.isEmpty() && std::uint8_t(bytes[0]) == 0xFF;
        fuzzfiles::WriteInPlace(archive, raw ? bytes.mid(1) : MakeArchive(reader));
    } catch (const platform::Exception&) {
        // Rows the table refuses: the list still holds the seed.
        holdsSeed = true;
        return 0;
    }

    try {
        list.LoadFromProject();
    } catch (const platform::EInOutError& e) {
        // The list and its working table as they were, to the byte.
        if (e.Message() != platform::ReadErrorText() || !HoldsTheSeed(list)
            || platform::ReadFileBytes(table) != seed)
            std::abort();
        holdsSeed = true;
        return 0;
    }
    try {
        (void)list.BuildTable();
        (void)list.GetTotalValue(-1);
        list.PrepareCalculation();
        for (int i = 0; i < list.Count(); ++i)
            (void)list.Withdraw(i, false, 1000, i % 4);
        const int count = list.Count();
        list.SaveToProject();
        list.LoadFromProject();
        if (list.Count() != count)
            std::abort();
    } catch (const platform::Exception&) {
    }
    return 0;
}
