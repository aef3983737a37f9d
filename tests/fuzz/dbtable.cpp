// Table files come from project files: any bytes must open as a table and
// read through, or raise EDatabaseError. The first byte chooses between a
// table file and an SQL text for the table-name scanner and the reader of
// the table layer's own definitions.

#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

using namespace platform::db;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    if (data[0] & 1) {
        const QString sql = QString::fromUtf8(bytes);
        for (const SqlTableRef& ref : FindTableRefs(sql)) {
            if (ref.begin < 0 || ref.end > sql.size() || ref.begin >= ref.end)
                __builtin_trap();
        }
        FindParamNames(sql);
        IsBlankSql(sql);
        QString table;
        QString index;
        std::vector<PlainColumn> columns;
        QStringList indexColumns;
        if (ParsePlainCreateTable(sql, table, columns) && (table.isEmpty() || columns.empty()))
            __builtin_trap();
        if (ParsePlainCreateIndex(sql, index, table, indexColumns) && (index.isEmpty() || indexColumns.empty()))
            __builtin_trap();
        return 0;
    }
    static QTemporaryDir dir;
    Database db(Durability::Scratch);
    db.SetPath(dir.path());
    {
        QFile file(db.FilePath("FUZZ.DB"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(bytes);
    }
    try {
        Table t(db, "FUZZ.DB");
        t.Open();
        for (t.First(); !t.Eof(); t.Next()) {
            for (int i = 0; i < t.FieldCount(); ++i)
                t.FieldAt(i).AsString();
        }
        t.First();
        if (!t.Eof()) {
            t.Edit();
            t.FieldAt(0).SetValue(Value(1));
            t.Post();
            t.Delete();
        }
        t.Append();
        t.Post();
        t.SetFilter({{t.FieldDefAt(0).name, Value(1)}});
        t.Close();
        Query q(db);
        q.SetSql(QStringLiteral("SELECT COUNT(*) FROM FUZZ.DB"));
        q.Open();
        // The user's own query over whatever the file holds, tightly bounded.
        Query free(db);
        free.SetReadOnly(true);
        QueryBounds bounds;
        bounds.steps = 1'000'000;
        bounds.memoryBytes = 16 * 1024 * 1024;
        bounds.resultBytes = 1024 * 1024;
        free.SetBounds(bounds);
        free.SetSql(QStringLiteral("SELECT * FROM FUZZ.DB ORDER BY 1 DESC"));
        free.Open();
    } catch (const platform::EDatabaseError&) {
    }
    db.CloseAll();
    return 0;
}
