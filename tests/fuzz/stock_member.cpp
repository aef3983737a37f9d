// Builds the stock member "LAGER.LGR" from arbitrary bytes and loads it into
// the stock list of one model made for the whole run. Every row takes
// int32 ID, uint8 STATE, 8 bytes of START (a double), uint8 n and n bytes of
// the VALUES blob; a first byte of 0xFF puts the bytes themselves in place of
// the archive instead. The list starts with one article; a load that fails
// must leave the list and its working table as the input found them. A list
// that loads is calculated, shown as a table, saved and loaded again. Only
// the program's own exceptions may come out. The table and the archive are
// made in memory (memoryfiles.h); the list reads them from the working
// folder as it reads a project's.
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

// Everything the list holds of its articles, in order.
QByteArray ArticlesOf(const TRHBList& list)
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    for (int i = 0; i < list.Count(); ++i) {
        const TRHB& article = *list.GetArticle(i);
        writer.WriteI32(article.GetId());
        const QByteArray name = article.GetName().toUtf8();
        writer.WriteI32(std::int32_t(name.size()));
        writer.WriteBytes(name);
        writer.WriteExtended(article.GetStartStock());
        writer.WriteI32(article.GetUsers());
        const model::TRealList& additions = article.GetAdditions();
        writer.WriteI32(additions.Count());
        for (int p = 0; p < additions.Count(); ++p)
            writer.WriteExtended(additions.GetItem(p));
    }
    return bytes;
}

// The list and its working table as an input finds them.
struct Found {
    QByteArray articles;
    QByteArray table;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static TPlanModel planModel(folder.path());
    TRHBList& list = planModel.RHBList();
    const QString archive = list.GetArchiveFileName();
    const QString table = list.GetTableFileName();

    // The list as the first input finds it: article 7 with opening stock 5.
    // A load that fails changes nothing, as checked below, and a load alone
    // decides what the list holds after it: each input that loaded leaves
    // the next one a list as good as this one, taken as it is.
    static Found found = [&] {
        QByteArray rows;
        platform::BinaryWriter writer(rows);
        writer.WriteI32(7);
        writer.WriteU8(0);
        writer.WriteDouble(5);
        writer.WriteU8(4);
        writer.WriteI32(0);
        platform::BinaryReader reader(rows);
        fuzzfiles::WriteInPlace(table, MakeTable(reader));
        list.LoadFromTable();
        if (!HoldsTheSeed(list))
            std::abort();
        return Found{ArticlesOf(list), platform::ReadFileBytes(table)};
    }();
    if (planModel.TvrBase().IsOpen(table))
        std::abort();

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        platform::BinaryReader reader(bytes);
        const bool raw = !bytes.isEmpty() && std::uint8_t(bytes[0]) == 0xFF;
        fuzzfiles::WriteInPlace(archive, raw ? bytes.mid(1) : MakeArchive(reader));
    } catch (const platform::Exception&) {
        // Rows the table refuses: nothing was loaded.
        return 0;
    }

    try {
        list.LoadFromProject();
    } catch (const platform::EInOutError& e) {
        // The list and its working table as they were, to the byte.
        if (e.Message() != platform::ReadErrorText() || ArticlesOf(list) != found.articles
            || platform::ReadFileBytes(table) != found.table)
            std::abort();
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
    found = Found{ArticlesOf(list), platform::ReadFileBytes(table)};
    return 0;
}
