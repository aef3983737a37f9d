#pragma once
// The files a fuzz target hands to a reader, made in memory: a table file
// and a plain archive. Made per input through files and a new connection,
// they cost more than the reading they feed; only the reader under test
// works on files. The table starts from the empty file the table layer
// makes and takes its rows as Table::Post stores them; the archive is laid
// out as PackArchive lays out a plain one.

#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/db/value.h"
#include "platform/files.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace fuzzfiles {

using Member = std::pair<QString, QByteArray>; // name in the archive, bytes

// Writes a file for the reader under test in place: the folder is the
// target's own and nothing reads the file while it is written, so it needs
// no temporary file and rename.
inline void WriteInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        std::abort();
}

// The names of everything in a folder, hidden ones included, sorted; what
// a target checks after each input. Read straight from the directory: Qt's
// listing costs more than the input it checks.
inline QStringList EntryNames(const QString& folder)
{
    QStringList names;
    platform::FolderEntries entries(folder);
    if (!entries.IsOpen())
        std::abort();
    while (const char* name = entries.Next())
        names.push_back(QFile::decodeName(name));
    std::sort(names.begin(), names.end());
    return names;
}

// A plain archive as the program packs it (both blocks empty, no record,
// nothing compressed): the directory right after the blocks, the members
// in order behind it.
inline QByteArray PlainArchive(const std::vector<Member>& members)
{
    constexpr int kBlocks = 2 * 256;
    constexpr int kEntryFixed = 21;
    std::vector<QByteArray> names;
    qint64 offset = kBlocks + 1 + 4;
    for (const Member& member : members) {
        names.push_back(platform::ToCp1252(member.first));
        offset += kEntryFixed + names.back().size();
    }
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteBytes(QByteArray(kBlocks, '\0'));
    writer.WriteU8(0);
    writer.WriteI32(std::int32_t(members.size()));
    for (std::size_t i = 0; i < members.size(); ++i) {
        writer.WriteI32(std::int32_t(kEntryFixed + names[i].size()));
        writer.WriteU8(0);
        writer.WriteU32(std::uint32_t(offset));
        writer.WriteU32(std::uint32_t(members[i].second.size()));
        writer.WriteU32(0);
        writer.WriteI32(std::int32_t(names[i].size()));
        writer.WriteBytes(names[i]);
        offset += members[i].second.size();
    }
    for (const Member& member : members)
        writer.WriteBytes(member.second);
    return bytes;
}

// The rows of one table file. The empty file is made once by the table
// layer with the given fields and copied page by page into a database in
// memory; each Start goes back to exactly that state (so that the same input
// always makes the same file), Insert adds a row as Table::Post stores it,
// and Bytes answers the file. The rows of an input stay in one open
// transaction that the next Start rolls back: the database keeps its schema
// and its prepared insert from input to input.
class MemoryTable {
public:
    explicit MemoryTable(std::vector<platform::db::FieldDef> fields) : m_fields(std::move(fields))
    {
        QTemporaryDir folder;
        platform::db::Database base(platform::db::Durability::Scratch);
        base.SetPath(folder.path());
        platform::db::Table table(base, QStringLiteral("T.DB"));
        table.SetFieldDefs(m_fields);
        table.CreateTable();
        const QByteArray empty = platform::ReadFileBytes(base.FilePath(QStringLiteral("T.DB")));

        sqlite3* source = nullptr;
        const auto size = sqlite3_int64(empty.size());
        auto* copy = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(size)));
        if (!copy || sqlite3_open_v2(":memory:", &source, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            std::abort();
        std::memcpy(copy, empty.constData(), std::size_t(size));
        if (sqlite3_deserialize(source, "main", copy, size, size, SQLITE_DESERIALIZE_FREEONCLOSE) != SQLITE_OK
            || sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            std::abort();
        sqlite3_backup* backup = sqlite3_backup_init(m_db, "main", source, "main");
        if (!backup || sqlite3_backup_step(backup, -1) != SQLITE_DONE || sqlite3_backup_finish(backup) != SQLITE_OK)
            std::abort();
        sqlite3_close(source);

        std::string insertSql = "INSERT INTO \"data\" VALUES (";
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            insertSql += i ? ",?" : "?";
        insertSql += ")";
        if (sqlite3_prepare_v2(m_db, insertSql.c_str(), -1, &m_insert, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(m_db, "BEGIN", -1, &m_begin, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(m_db, "ROLLBACK", -1, &m_rollback, nullptr) != SQLITE_OK)
            std::abort();
    }
    ~MemoryTable()
    {
        sqlite3_finalize(m_insert);
        sqlite3_finalize(m_begin);
        sqlite3_finalize(m_rollback);
        sqlite3_close(m_db);
    }
    MemoryTable(const MemoryTable&) = delete;
    MemoryTable& operator=(const MemoryTable&) = delete;

    void Start()
    {
        sqlite3_reset(m_insert);
        if ((m_inRows && (sqlite3_step(m_rollback) != SQLITE_DONE || sqlite3_reset(m_rollback) != SQLITE_OK))
            || sqlite3_step(m_begin) != SQLITE_DONE || sqlite3_reset(m_begin) != SQLITE_OK)
            std::abort();
        m_inRows = true;
    }

    // Values in field order; each is converted for its field as the table
    // layer does, which raises platform::db::EDatabaseError where it would.
    void Insert(const platform::db::Row& row)
    {
        sqlite3_reset(m_insert);
        for (std::size_t i = 0; i < m_fields.size(); ++i) {
            const platform::db::Value value = platform::db::ConvertForField(
                i < row.size() ? row[i] : platform::db::Value(), m_fields[i].kind, m_fields[i].name);
            const int at = int(i) + 1;
            int rc = SQLITE_OK;
            switch (value.GetType()) {
            case platform::db::Value::Type::Null: rc = sqlite3_bind_null(m_insert, at); break;
            case platform::db::Value::Type::Integer: rc = sqlite3_bind_int64(m_insert, at, value.Int()); break;
            case platform::db::Value::Type::Float: rc = sqlite3_bind_double(m_insert, at, value.Float()); break;
            case platform::db::Value::Type::String: {
                const QByteArray utf8 = value.String().toUtf8();
                rc = sqlite3_bind_text64(m_insert, at, utf8.constData(), sqlite3_uint64(utf8.size()),
                                         SQLITE_TRANSIENT, SQLITE_UTF8);
                break;
            }
            case platform::db::Value::Type::Blob: {
                const QByteArray& bytes = value.Blob();
                rc = sqlite3_bind_blob64(m_insert, at, bytes.isEmpty() ? "" : bytes.constData(),
                                         sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
                break;
            }
            }
            if (rc != SQLITE_OK)
                std::abort();
        }
        if (sqlite3_step(m_insert) != SQLITE_DONE)
            std::abort();
    }

    // Read through the open transaction, page by page.
    QByteArray Bytes() const
    {
        sqlite3_int64 size = 0;
        unsigned char* data = sqlite3_serialize(m_db, "main", &size, 0);
        if (!data)
            std::abort();
        QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        sqlite3_free(data);
        return bytes;
    }

private:
    std::vector<platform::db::FieldDef> m_fields;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_insert = nullptr;
    sqlite3_stmt* m_begin = nullptr;
    sqlite3_stmt* m_rollback = nullptr;
    bool m_inRows = false;
};

} // namespace fuzzfiles
