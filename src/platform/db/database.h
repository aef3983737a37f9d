#pragma once
// The table layer in place of the desktop database engine (namespace
// platform::db), on SQLite.
//
// A Database is an alias: a folder whose table files the program reads and
// writes. A table is one SQLite file in that folder named as the program
// names the table ("ABU.DB", "KSTSTRCT.DB"); inside it holds one table named
// "data" whose columns are the fields, declared INTEGER, BOOLEAN, FLOAT, TEXT,
// BLOB or AUTOINT after their FieldKind, and maybe indexes. Rows come back in
// the order they were appended. No companion files (".MB", ".PX") exist.
//
// Nor do journals beside a table in the working folder: the program keeps
// them in memory there, so a journal, WAL or shared-memory file beside a
// table came in from outside and is removed before the table opens (a
// crafted journal would be replayed into the table, and could name a file
// elsewhere for SQLite to delete). In other folders a journal may be the
// program's own after a crash and is replayed, but the layer lets SQLite
// delete no file other than a table's own journal or WAL.
//
// Handles: a Table (table.h) holds its file while it is open; a Query
// (query.h) holds it only while it runs. All handles on one file share one
// SQLite connection, which is closed when the last handle closes; then the
// file is a plain, complete file that the archive routines may pack, unpack
// or delete. CloseAll closes every Table of the alias; IsOpen and CheckClosed
// tell whether a file is still held.
//
// Failures of any kind (a missing, damaged or foreign file, a missing field,
// an engine error) raise platform::EDatabaseError with a German message.
//
// The alias TvrBase holds the working folder's tables; the model of the
// project owns it (structure::TPlanModel::TvrBase) and hands it to the
// objects that keep their tables there. It writes without waiting for the
// disk (Durability::Scratch), because the working folder is a private
// scratch copy whose files only count once they are packed into the project
// file. Tables in the program or data folder
// ("ASSI.DB", "Hlp.DB") use a Database of their own with the default,
// Durability::Durable.
//
// Only the user-interface thread uses tables; there is no locking.

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <vector>

namespace platform::db {

class Table;

namespace detail {
class Connection;
}

enum class Durability {
    Durable, // every commit reaches the disk (SQLite's defaults)
    Scratch  // no waiting for the disk, rollback journal in memory
};

class Database {
public:
    explicit Database(Durability durability = Durability::Durable);
    // Closes every handle; Tables that outlive the alias become unusable.
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The folder ("PATH="). Closes every handle first.
    void SetPath(const QString& folder);
    // The folder with a trailing "/" (empty while none is set).
    QString Path() const { return m_path; }
    Durability GetDurability() const { return m_durability; }
    // The pages each file keeps in memory, in KiB, for the files opened from
    // now on; 0 (the start) leaves SQLite's default, or 32 MiB in the
    // working folder. An alias that reads each file once keeps it small.
    void SetPageCacheKiB(int kib) { m_pageCacheKiB = kib; }

    // The full path of a table file of this alias. Table files lie in the
    // folder or below it: a file name ("ABU.DB"), a path relative to the
    // folder ("VARI_1/EKZDS.DB") or a full path inside the folder, with "/"
    // or "\\". A file that exists under another case ("Hlp.db" for "Hlp.DB")
    // is found. Raises EDatabaseError for a path that leaves the folder or
    // holds "." or ".." parts, and while no folder is set.
    QString FilePath(const QString& tableFile) const;
    bool TableExists(const QString& tableFile) const;

    // Closes every open Table of this alias. Pending edits are posted; when a
    // post fails the table is closed anyway and the first error is raised
    // after all are closed.
    void CloseAll();
    // True while any handle holds the file.
    bool IsOpen(const QString& tableFile) const;
    // Raises EDatabaseError naming the table while any handle holds it.
    void CheckClosed(const QString& tableFile) const;
    // The files that handles hold now, relative to the folder.
    QStringList OpenTables() const;

    // Work between StartTransaction and Commit goes to the files in one
    // transaction per file: much faster for many rows. Rollback drops it.
    // Files opened meanwhile join; a file whose last handle closes meanwhile
    // commits its part first, so that the closed file is complete.
    // Transactions do not nest. Prefer the guard Transaction below.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const { return m_inTransaction; }

    // Internal: used by Table and Query.
    detail::Connection& Acquire(const QString& filePath);
    void Release(detail::Connection& connection);
    void Register(Table* table);
    void Unregister(Table* table);
    void RequirePath() const;

private:
    // A table file's path as FilePath answers it, and whether a file lies
    // there: the look that found the name tells that too.
    struct Resolved {
        QString path;
        bool isFile = false;
    };
    Resolved Resolve(const QString& tableFile) const;

    Durability m_durability;
    int m_pageCacheKiB = 0;
    QString m_path;
    std::map<QString, std::unique_ptr<detail::Connection>> m_connections;
    std::vector<Table*> m_tables;
    bool m_inTransaction = false;
};

// Commits in Commit(); rolls back when left without it (an exception).
class Transaction {
public:
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void Commit();

private:
    Database& m_db;
    bool m_done = false;
};

} // namespace platform::db
