#pragma once
// Finding the table names in SQL texts written as the desktop engine took
// them (namespace platform::db), so that one place maps them onto the
// table files. Only the scanner lives here; Query applies the mapping.
// The same scanner reads back the definitions that the table layer writes
// into a table file, so that a file holding anything more is refused.

#include <QString>
#include <QStringList>

#include <vector>

namespace platform::db {

// A table named in an SQL text: characters [begin, end) of the text name it.
struct SqlTableRef {
    qsizetype begin = 0;
    qsizetype end = 0;
    // As written, with the quotes of a quoted name removed: "DD.DB",
    // "/tmp/TVR0/KST.DB", "ABU" (a bare name in table position).
    QString name;
    // True when the name carries no ".DB" ending (a bare name after FROM,
    // JOIN, UPDATE or INTO); it names a table only when "name.DB" exists.
    bool bare = false;
};

// Table names are recognised outside strings and comments:
// - NAME.DB written without quotes (any case of "DB"), anywhere;
// - a double-quoted name ending in ".DB" (any case), anywhere; it may hold a
//   folder ("DELETE FROM \"/tmp/TVR0/KST.DB\" ...");
// - a bare or double-quoted name right after FROM, JOIN, UPDATE or INTO.
std::vector<SqlTableRef> FindTableRefs(const QString& sql);

// The names of the ":NAME" parameters in order of first use, without colon.
QStringList FindParamNames(const QString& sql);

// True when the text holds nothing but blanks, comments and semicolons.
bool IsBlankSql(const QString& sql);

// name in double quotes with inner quotes doubled: a safe SQL identifier.
QString QuoteIdentifier(const QString& name);

// The definitions that Table::CreateTable writes, as a file's schema holds
// them. Names are bare words or double-quoted; comments are skipped.
//   CREATE TABLE name (column type, column type, ...)
//   CREATE INDEX name ON table (column, column, ...)
// A type is one word. Anything beyond these forms (constraints, defaults,
// generated columns, collations, sort orders, expressions, UNIQUE, WHERE,
// table options, schema names) answers false.
struct PlainColumn {
    QString name;
    QString type;
};
bool ParsePlainCreateTable(const QString& sql, QString& table, std::vector<PlainColumn>& columns);
bool ParsePlainCreateIndex(const QString& sql, QString& index, QString& table, QStringList& columns);

} // namespace platform::db
