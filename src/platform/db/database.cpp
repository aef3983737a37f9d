/*
 * Maps table names to files below one folder and shares one SQLite connection per file among its
 * handles. A name passes the checks of ExactPath, then Resolve looks for the file, if need be
 * under another case; the resulting path is the key of m_connections. Acquire opens or reuses a
 * connection and counts the handle, and Release drops it with the last one. A transaction is one
 * BEGIN per connection, with a flag on each telling whether it still has to be ended. Transaction
 * wraps this so that leaving a scope early rolls back.
 */
#include "platform/db/database.h"

#include "platform/db/connection.h"
#include "platform/db/table.h"
#include "platform/errors.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <exception>

namespace platform::db {

Database::Database(Durability durability) : m_durability(durability) {}

// Tables are detached while their connections still exist. The loop runs over a copy, so m_tables
// may change meanwhile.
Database::~Database()
{
    for (Table* table : std::vector<Table*>(m_tables))
        table->Detach();
    m_tables.clear();
    m_connections.clear();
}

void Database::SetPath(const QString& folder)
{
    // When this raises, m_path keeps the old folder.
    CloseAll();
    if (folder.isEmpty()) {
        m_path.clear();
        return;
    }
    QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // cleanPath drops a trailing slash except for the root "/", which must not become "//".
    // ExactPath relies on the slash: with "/w/" a path in "/w2/" fails its prefix test.
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    m_path = path;
}

void Database::RequirePath() const
{
    if (m_path.isEmpty())
        throw EDatabaseError(QStringLiteral("Für die Tabellen ist kein Ordner festgelegt."));
}

namespace {

// The path of a table file before any look for another case: the checks of
// FilePath on the name, for a folder that is set.
QString ExactPath(const QString& folder, const QString& tableFile)
{
    QString relative = tableFile;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(relative)) {
        // Cleaned before the prefix test, so that "/w/../x.DB" counts as "/x.DB" and is refused
        // for the folder "/w/".
        const QString clean = QDir::cleanPath(relative);
        if (!clean.startsWith(folder))
            throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" liegt nicht im Ordner der Datenbank.").arg(tableFile));
        relative = clean.mid(folder.size());
    }
    // Checks the name part by part; an empty part covers an empty name, a doubled slash and a
    // slash at the end. In "VARI_1/EKZDS.DB" the first slash is at 6, so the next part starts at 7
    // and, with no further slash, runs to the end.
    for (qsizetype start = 0;;) {
        const qsizetype slash = relative.indexOf(QLatin1Char('/'), start);
        const QStringView part = QStringView(relative).mid(start, slash < 0 ? -1 : slash - start);
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QChar(0)))
            throw EDatabaseError(QStringLiteral("\"%1\" ist kein gültiger Tabellenname.").arg(tableFile));
        if (slash < 0)
            break;
        start = slash + 1;
    }
    return folder + relative;
}

} // namespace

Database::Resolved Database::Resolve(const QString& tableFile) const
{
    RequirePath();
    const QString exact = ExactPath(m_path, tableFile);
    const QFileInfo info(exact);
    // An exact match wins over other spellings. A folder of that name also ends the search, with
    // isFile false.
    if (info.exists())
        return {exact, info.isFile()};
    // Table names are written in varying case ("Hlp.DB", "Hlp.db").
    const qsizetype slash = exact.lastIndexOf(QLatin1Char('/'));
    const QString dir = exact.left(slash);
    // For a file directly in the root, slash is 0 and dir is empty, so the search needs "/"
    // spelled out; the path joined below is right with the empty dir.
    const QString found = detail::FileNameIgnoringCase(slash == 0 ? QStringLiteral("/") : dir, exact.mid(slash + 1));
    // A name found is that of a file.
    if (found.isEmpty())
        return {exact, false};
    return {dir + QLatin1Char('/') + found, true};
}

QString Database::FilePath(const QString& tableFile) const
{
    return Resolve(tableFile).path;
}

bool Database::TableExists(const QString& tableFile) const
{
    return Resolve(tableFile).isFile;
}

void Database::CloseAll()
{
    std::exception_ptr first;
    for (Table* table : std::vector<Table*>(m_tables)) {
        try {
            table->Close();
        } catch (...) {
            if (!first)
                first = std::current_exception();
            // The failed table is closed regardless and the loop goes on, so one bad post keeps no
            // other file open.
            table->ForceClose();
        }
    }
    if (first)
        std::rethrow_exception(first);
}

bool Database::IsOpen(const QString& tableFile) const
{
    if (m_path.isEmpty())
        return false;
    // Asked before most tables are made or opened: with nothing open the
    // answer needs no look at the folder, only the name's check.
    if (m_connections.empty()) {
        (void)ExactPath(m_path, tableFile);
        return false;
    }
    return m_connections.count(FilePath(tableFile)) != 0;
}

void Database::CheckClosed(const QString& tableFile) const
{
    if (IsOpen(tableFile))
        throw EDatabaseError(QStringLiteral("Die Tabelle \"%1\" ist noch geöffnet.").arg(tableFile));
}

QStringList Database::OpenTables() const
{
    QStringList names;
    for (const auto& entry : m_connections)
        names.append(entry.first.mid(m_path.size()));
    return names;
}

// filePath must be in the form FilePath answers, because IsOpen looks it up that way and
// OpenTables cuts the folder off its front. If opening or BEGIN raises, the map stays unchanged.
detail::Connection& Database::Acquire(const QString& filePath)
{
    auto it = m_connections.find(filePath);
    if (it == m_connections.end()) {
        auto connection = std::make_unique<detail::Connection>(filePath, m_durability, m_pageCacheKiB);
        if (m_inTransaction) {
            connection->Exec("BEGIN");
            connection->inTransaction = true;
        }
        it = m_connections.emplace(filePath, std::move(connection)).first;
    }
    ++it->second->refs;
    return *it->second;
}

void Database::Release(detail::Connection& connection)
{
    if (--connection.refs > 0)
        return;
    auto it = m_connections.find(connection.FilePath());
    if (it == m_connections.end())
        return;
    // Taken out of the map before the COMMIT: even if that raises, the entry is gone and the
    // connection is destroyed on the way out. The caller's reference is dead after the last
    // release.
    std::unique_ptr<detail::Connection> owned = std::move(it->second);
    m_connections.erase(it);
    if (owned->inTransaction) {
        owned->inTransaction = false;
        owned->Exec("COMMIT"); // the closed file must be complete
    }
}

void Database::Register(Table* table)
{
    m_tables.push_back(table);
}

void Database::Unregister(Table* table)
{
    m_tables.erase(std::remove(m_tables.begin(), m_tables.end(), table), m_tables.end());
}

void Database::StartTransaction()
{
    if (m_inTransaction)
        throw EDatabaseError(QStringLiteral("Es läuft bereits eine Transaktion."));
    try {
        for (auto& entry : m_connections) {
            entry.second->Exec("BEGIN");
            entry.second->inTransaction = true;
        }
    } catch (...) {
        // Ends only the transactions already begun: if the second of three files fails, just the
        // first carries the flag and gets a ROLLBACK.
        Rollback();
        throw;
    }
    m_inTransaction = true;
}

// Each file commits on its own, so a failure undoes that file alone; the others stay committed,
// and the first error is raised at the end.
void Database::Commit()
{
    m_inTransaction = false;
    std::exception_ptr first;
    for (auto& entry : m_connections) {
        if (!entry.second->inTransaction)
            continue;
        entry.second->inTransaction = false;
        try {
            entry.second->Exec("COMMIT");
        } catch (...) {
            if (!first)
                first = std::current_exception();
            try {
                entry.second->Exec("ROLLBACK");
            } catch (...) {
            }
        }
    }
    if (first)
        std::rethrow_exception(first);
}

// Errors of a ROLLBACK are swallowed, so that the remaining files still get theirs.
void Database::Rollback()
{
    m_inTransaction = false;
    for (auto& entry : m_connections) {
        if (!entry.second->inTransaction)
            continue;
        entry.second->inTransaction = false;
        try {
            entry.second->Exec("ROLLBACK");
        } catch (...) {
        }
    }
    // Rows of the open tables may be gone: read them again.
    for (Table* table : m_tables)
        table->Reread();
}

Transaction::Transaction(Database& db) : m_db(db)
{
    m_db.StartTransaction();
}

Transaction::~Transaction()
{
    if (!m_done)
        m_db.Rollback();
}

void Transaction::Commit()
{
    // Set before the commit, so that a failing one does not make the destructor roll back as well;
    // Database::Commit has already tried that for the files that failed.
    m_done = true;
    m_db.Commit();
}

} // namespace platform::db
