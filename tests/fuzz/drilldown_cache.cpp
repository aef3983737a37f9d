// The drill-down store's cache member "~~DD.CAT" comes with the project's
// result cache: any bytes must load whole or leave an empty store, and never
// leave a file of their own behind. The first byte chooses what the rest is:
//   0  the whole "~~DD.CAT"
//   1  its "~~DD.INF", packed beside a good "DD.DB"
//   2  its "DD.DB", packed beside a good "~~DD.INF"
//   3  a VALUES blob (after a byte giving its period count) and a variant list
// Whatever loads is read through, written back and loaded again. The
// archives are made in memory (memoryfiles.h).

#include "memoryfiles.h"

#include "calc/drilldown.h"
#include "model/horizon.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

namespace db = platform::db;

struct Fixture {
    shell::TWatchIt watcher;
    model::TTime horizon{watcher}; // five periods
    QTemporaryDir work;
    QString folder;
    // The working folder's alias, as a model keeps it.
    db::Database base{db::Durability::Scratch};
    QByteArray goodInfo;
    QByteArray goodTable;

    Fixture()
    {
        if (!work.isValid())
            std::abort();
        folder = work.path() + QLatin1Char('/');
        base.SetPath(work.path());
        // A good store of two variants, made by the store itself.
        calc::TDrillDown store(watcher, horizon, &base);
        store.SetOptions(calc::kDrillDownExtended, true);
        store.SetCollecting(true);
        store.Clear();
        store.BeginVariant(1);
        store.AddValue(101, 1.5, 0, {QStringLiteral("Anlage")}, {7, 8}, 102);
        store.Flush();
        store.BeginVariant(3);
        store.AddValue(102, 2.5, 1, {}, {9}, 101);
        store.Flush();
        goodInfo = calc::TDrillDown::VariantIdsToBytes(store.VariantIds());
        goodTable = platform::ReadFileBytes(store.TablePath());
        store.Clear();
    }

};

Fixture& TheFixture()
{
    static Fixture fixture;
    return fixture;
}

// What a loaded store must hold: slots 0 to 4 and a table whose rows read.
void CheckLoaded(const calc::TDrillDown& store)
{
    for (std::int32_t slot : store.VariantIds().Items())
        if (slot < 0 || slot > 4)
            std::abort();
    if (!store.HasTable())
        return;
    db::Table table(store.TvrBase(), calc::kDrillDownTableName);
    table.Open();
    for (table.First(); !table.Eof(); table.Next())
        calc::TDrillDown::ValuesFromBlob(table.FieldByName(QStringLiteral("VALUES")).AsBlob(),
                                         table.FieldByName(QStringLiteral("PERIODS")).AsInteger());
    table.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    Fixture& fixture = TheFixture();
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    const int mode = data[0] % 4;

    if (mode == 3) {
        if (bytes.isEmpty())
            return 0;
        try {
            const auto values = calc::TDrillDown::ValuesFromBlob(bytes.mid(1), std::uint8_t(bytes[0]));
            if (calc::TDrillDown::ValuesToBlob(values) != bytes.mid(1))
                std::abort();
        } catch (const platform::EInOutError&) {
        }
        try {
            const model::TIntList ids = calc::TDrillDown::VariantIdsFromBytes(bytes);
            if (calc::TDrillDown::VariantIdsToBytes(ids) != bytes)
                std::abort();
        } catch (const platform::EInOutError&) {
        }
        return 0;
    }

    const QString cache = fixture.folder + calc::kDrillDownCacheName;
    if (mode == 0) {
        fuzzfiles::WriteInPlace(cache, bytes);
    } else {
        const QByteArray& info = mode == 1 ? bytes : fixture.goodInfo;
        const QByteArray& table = mode == 1 ? fixture.goodTable : bytes;
        fuzzfiles::WriteInPlace(cache, fuzzfiles::PlainArchive({{calc::kDrillDownInfoName, info},
                                                                {calc::kDrillDownTableName, table}}));
    }

    calc::TDrillDown store(fixture.watcher, fixture.horizon, &fixture.base);
    store.LoadFromCache();
    const QStringList left = fuzzfiles::EntryNames(fixture.folder);
    if (!left.isEmpty() && left != QStringList{calc::kDrillDownTableName})
        std::abort();
    try {
        CheckLoaded(store);
    } catch (const platform::Exception&) {
        std::abort();
    }

    // Written back and read again, the store is the same.
    const std::vector<std::int32_t> ids = store.VariantIds().Items();
    const bool hadTable = store.HasTable();
    store.SaveToCache();
    store.LoadFromCache();
    if (store.VariantIds().Items() != ids || store.HasTable() != hadTable)
        std::abort();

    store.Clear();
    if (!fuzzfiles::EntryNames(fixture.folder).isEmpty())
        std::abort();
    return 0;
}
