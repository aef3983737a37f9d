/*
 * Keeps assistant texts and help topics in small database tables inside a data folder. Each
 * operation opens its own Database on the folder, makes sure the table file exists, narrows the
 * table to one context where it needs one, and reads or writes that row. An assistant row holds a
 * standard text in VALUE and the user's text in a second field, both as length-prefixed blobs;
 * restoring copies the first over the second. Lookups of an unknown context add a row for it, so
 * even reading needs a writable folder.
 */
#include "shell/assistanttexts.h"

#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QtEndian>


namespace shell {

using platform::db::Database;
using platform::db::FieldKind;
using platform::db::Table;

namespace {

// An empty string means no override, so setting an empty folder returns UserDataFolder to the
// system's location.
QString& DataFolderOverride()
{
    static QString folder;
    return folder;
}

const std::vector<platform::db::FieldDef>& AssiFields()
{
    static const std::vector<platform::db::FieldDef> fields = {
        {QStringLiteral("CONTEXT"), FieldKind::String},
        {QStringLiteral("VALUE"), FieldKind::Blob},
        {QStringLiteral("USERS"), FieldKind::Blob},
    };
    return fields;
}

const std::vector<platform::db::FieldDef>& HelpFields()
{
    static const std::vector<platform::db::FieldDef> fields = {
        {QStringLiteral("dlg_name"), FieldKind::String},
        {QStringLiteral("topic_id"), FieldKind::String},
    };
    return fields;
}

// A table missing from the data folder: the copy shipped beside the
// executable when there is one, else an empty table.
void EnsureTableFile(Database& db, const QString& name, const std::vector<platform::db::FieldDef>& fields)
{
    if (db.TableExists(name))
        return;
    const QString shipped = platform::FindFileIgnoringCase(QCoreApplication::applicationDirPath(), name);
    // QFile::copy does not overwrite and reports failure, in which case an empty table is created
    // below. The copy takes the name asked for, whatever the case of the shipped file's name. Path
    // and name are simply joined, so the path must end in a separator.
    if (!shipped.isEmpty() && QFile::copy(shipped, db.Path() + name)) {
        // QFile::copy takes over the source's permissions; a read-only shipped file would
        // otherwise give a table that cannot be written.
        QFile::setPermissions(db.Path() + name, QFile::ReadOwner | QFile::WriteOwner);
        return;
    }
    Table table(db, name);
    table.SetFieldDefs(fields);
    table.CreateTable();
}

// Opens the table on the rows of one context (CONTEXT or dlg_name).
void OpenOn(Table& table, const QString& keyField, const QString& context)
{
    // With the filter in place before Open, Eof straight after opening means that the context has
    // no row. The callers rely on this to choose between Append and Edit.
    table.SetFilter({{keyField, context}});
    table.Open();
}

} // namespace

// Takes the override first, then the system's application data location, then the home folder. The
// folder is created if missing, and the result ends in a separator so that file names can be
// appended directly.
QString UserDataFolder()
{
    QString folder = DataFolderOverride();
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    QDir().mkpath(folder);
    return platform::WithTrailingSeparator(QDir::fromNativeSeparators(folder));
}

void SetUserDataFolder(const QString& folder) { DataFolderOverride() = folder; }

// Stores a four-byte little-endian length and then the bytes: "abc" becomes 03 00 00 00 61 62 63.
// An empty text still gives four zero bytes. DecodeAssiText reverses this.
QByteArray EncodeAssiText(const QByteArray& text)
{
    QByteArray blob(4, '\0');
    qToLittleEndian<qint32>(qint32(text.size()), blob.data());
    return blob + text;
}

QByteArray DecodeAssiText(const QByteArray& blob, const QString& context)
{
    // A blob without even a length counts as an empty text, whereas one to three bytes are a
    // damaged entry.
    if (blob.isEmpty())
        return {};
    if (blob.size() < 4)
        throw platform::EDatabaseError(
            QStringLiteral("Der Assistententext zu \"%1\" ist beschädigt.").arg(context));
    const qint32 length = qFromLittleEndian<qint32>(blob.constData());
    // Subtracting from the size, known to be at least 4, avoids the overflow that adding 4 to a
    // huge length could cause. A blob of 10 bytes may declare at most 6; bytes beyond the declared
    // length are ignored.
    if (length < 0 || length > blob.size() - 4)
        throw platform::EDatabaseError(
            QStringLiteral("Der Assistententext zu \"%1\" ist beschädigt.").arg(context));
    return blob.mid(4, length);
}

TAssiTexts::TAssiTexts(const QString& folder) : m_folder(platform::WithTrailingSeparator(folder)) {}

void TAssiTexts::EnsureTable()
{
    Database db;
    db.SetPath(m_folder);
    EnsureTableFile(db, QString::fromLatin1(kAssiTable), AssiFields());
}

// Returns the user's text and does not fall back to the standard text when it is empty. A context
// without a row gets one with an empty user text, so a later call finds it.
QByteArray TAssiTexts::ReadUserText(const QString& context)
{
    Database db;
    db.SetPath(m_folder);
    EnsureTableFile(db, QString::fromLatin1(kAssiTable), AssiFields());
    Table table(db, QString::fromLatin1(kAssiTable));
    OpenOn(table, QStringLiteral("CONTEXT"), context);
    if (table.Eof()) {
        table.Append();
        table.FieldByName(QStringLiteral("CONTEXT")).SetString(context);
        table.FieldByName(QString::fromLatin1(kAssiUserField)).SetBlob(EncodeAssiText({}));
        table.Post();
        return {};
    }
    return DecodeAssiText(table.FieldByName(QString::fromLatin1(kAssiUserField)).AsBlob(), context);
}

// Inserts or updates the context's row; VALUE is left alone, so the standard text stays available
// for restoring.
void TAssiTexts::StoreUserText(const QString& context, const QByteArray& text)
{
    Database db;
    db.SetPath(m_folder);
    EnsureTableFile(db, QString::fromLatin1(kAssiTable), AssiFields());
    Table table(db, QString::fromLatin1(kAssiTable));
    OpenOn(table, QStringLiteral("CONTEXT"), context);
    if (table.Eof()) {
        table.Append();
        table.FieldByName(QStringLiteral("CONTEXT")).SetString(context);
    } else {
        table.Edit();
    }
    table.FieldByName(QString::fromLatin1(kAssiUserField)).SetBlob(EncodeAssiText(text));
    table.Post();
}

// Replaces the standard text alone. An existing user text stays as it is until one of the restore
// methods runs, and a new row starts with an empty one.
void TAssiTexts::StoreStandardText(const QString& context, const QByteArray& text)
{
    Database db;
    db.SetPath(m_folder);
    EnsureTableFile(db, QString::fromLatin1(kAssiTable), AssiFields());
    Table table(db, QString::fromLatin1(kAssiTable));
    OpenOn(table, QStringLiteral("CONTEXT"), context);
    if (table.Eof()) {
        table.Append();
        table.FieldByName(QStringLiteral("CONTEXT")).SetString(context);
        table.FieldByName(QString::fromLatin1(kAssiUserField)).SetBlob(EncodeAssiText({}));
    } else {
        table.Edit();
    }
    table.FieldByName(QStringLiteral("VALUE")).SetBlob(EncodeAssiText(text));
    table.Post();
}

// Answers false when the context has no row and, unlike the read and store methods, adds none.
bool TAssiTexts::RestoreStandardText(const QString& context)
{
    Database db;
    db.SetPath(m_folder);
    EnsureTableFile(db, QString::fromLatin1(kAssiTable), AssiFields());
    Table table(db, QString::fromLatin1(kAssiTable));
    OpenOn(table, QStringLiteral("CONTEXT"), context);
    if (table.Eof())
        return false;
    table.Edit();
    // The stored value is copied as it is, length prefix included, so nothing has to be decoded
    // and encoded again.
    table.FieldByName(QString::fromLatin1(kAssiUserField))
        .SetValue(table.FieldByName(QStringLiteral("VALUE")).AsValue());
    table.Post();
    return true;
}

void TAssiTexts::RestoreAllStandardTexts()
{
    Database db;
    db.SetPath(m_folder);
    EnsureTableFile(db, QString::fromLatin1(kAssiTable), AssiFields());
    Table table(db, QString::fromLatin1(kAssiTable));
    // Opened without a filter, so the loop below reaches the rows of all contexts.
    table.Open();
    // The changes of the whole loop share one transaction, committed after the last row has been
    // posted.
    platform::db::Transaction transaction(db);
    for (table.First(); !table.Eof(); table.Next()) {
        table.Edit();
        table.FieldByName(QString::fromLatin1(kAssiUserField))
            .SetValue(table.FieldByName(QStringLiteral("VALUE")).AsValue());
        table.Post();
    }
    transaction.Commit();
}

// Returns the help topic for a dialog name, or an empty string when none is assigned. An unknown
// name is added with an empty topic, so the table gathers the names that were asked for and a
// topic can be filled in there. Both cases look the same to the caller.
QString LookUpHelpTopic(const QString& folder, const QString& context)
{
    Database db;
    db.SetPath(platform::WithTrailingSeparator(folder));
    EnsureTableFile(db, QString::fromLatin1(kHelpTable), HelpFields());
    Table table(db, QString::fromLatin1(kHelpTable));
    OpenOn(table, QStringLiteral("dlg_name"), context);
    if (table.Eof()) {
        table.Append();
        table.FieldByName(QStringLiteral("dlg_name")).SetString(context);
        table.FieldByName(QStringLiteral("topic_id")).SetString(QString());
        table.Post();
        return {};
    }
    // Surrounding blanks are cut off, so a topic consisting of blanks counts as none.
    return table.FieldByName(QStringLiteral("topic_id")).AsString().trimmed();
}

} // namespace shell
