#pragma once
// The two tables behind the dialogs' assistant and help (namespace shell):
//
// "ASSI.DB", one row per dialog:
//   CONTEXT  string   the dialog's context key (its class name in lower case)
//   VALUE    blob     the standard text
//   USERS    blob     the text shown and edited
// Both blobs hold int32 little-endian length L, then L bytes of rich text;
// L = 0 means no text.
//
// "Hlp.DB", one row per dialog ever opened:
//   dlg_name  string  the context key
//   topic_id  string  the help topic's id (the name of its page), often empty
//
// Both are written while the program runs, so they live in the per-user data
// folder rather than beside the executable. The program may ship starting
// copies beside the executable: a table missing from the data folder is
// copied from there first, and made empty when there is none. File names are
// matched without regard to case.
//
// Database failures raise platform::EDatabaseError; a stored text whose
// length does not fit its blob raises it too, with a German message.

#include <QByteArray>
#include <QString>

namespace shell {

inline constexpr const char* kAssiTable = "ASSI.DB";
inline constexpr const char* kHelpTable = "Hlp.DB";
inline constexpr const char* kAssiUserField = "USERS";

// The per-user data folder (QStandardPaths::AppDataLocation), made when
// missing; with trailing "/". Tests and the start-up may set another one.
QString UserDataFolder();
void SetUserDataFolder(const QString& folder);

// The int32 length + bytes form of a stored text.
QByteArray EncodeAssiText(const QByteArray& text);
// The text of a stored blob; an empty blob is no text. Raises EDatabaseError
// when the length is negative or larger than the bytes that follow.
QByteArray DecodeAssiText(const QByteArray& blob, const QString& context);

// Access to "ASSI.DB" in one folder. Each call opens and closes the table,
// so no handle stays on the file between calls.
class TAssiTexts {
public:
    explicit TAssiTexts(const QString& folder);
    QString Folder() const { return m_folder; }

    // Makes the table when missing (the shipped copy, else an empty one).
    void EnsureTable();
    // The user's text of the context. A context without row gets one with
    // no text, so the table lists every dialog that asked.
    QByteArray ReadUserText(const QString& context);
    // Stores the user's text; a row is appended when missing.
    void StoreUserText(const QString& context, const QByteArray& text);
    // Copies VALUE into USERS for the context; false when it has no row.
    bool RestoreStandardText(const QString& context);
    // Copies VALUE into USERS for every row.
    void RestoreAllStandardTexts();
    // Sets the standard text (VALUE) of a context, appending the row when
    // missing; the texts are delivered this way.
    void StoreStandardText(const QString& context, const QByteArray& text);

private:
    QString m_folder;
};

// The help topic of a dialog from "Hlp.DB" in folder. A key without row gets
// one with an empty topic, so the table collects the names of all dialogs.
QString LookUpHelpTopic(const QString& folder, const QString& context);

} // namespace shell
