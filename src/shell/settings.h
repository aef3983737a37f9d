#pragma once
// The project settings (TPropertyObject) and the user information kept with a
// project (TUserInfo): two option objects, each a section of "OPTIONS.OPT".
// They sit with the model, below the result tables and the registry, so that
// every layer may read them (the result grids read the decimals, the node
// reports the zero-row switch); the values that higher layers keep in their
// own globals (the factor text, the dialogs' assistant flag, the registry's
// "update tables") follow the object through its signal mirroredValuesChanged.
//
// TPropertyObject payload after the 256-byte tag block (little-endian):
//     0  uint8     calculator (1 the program's own, 0 the system's)
//     1  uint8     update tables (1 update open report windows, 0 new ones)
//     2  uint8     writable (0 the project is write-protected)
//     3  uint8     decimals of the result tables (0 to 4)
//     4  uint8     reserved, 0; carried as read
//     5  10        output factor, 10-byte extended
//    15  uint8     insert mode of tree nodes (kInsertBefore, ...)
//    16  uint8     compress the project file
//    17  256       write-protection password: length byte + 255 characters;
//                  holds the password's hash (model::HashPassword), in
//                  settings of the older form the password itself
//   273  uint8     assistant
//   274  uint8     recent-file list
//   275  uint8     status line
//   276  uint8     undo count (0 to 10)
//   277  uint8     factor output
//   278  int32     length n of the factor text
//   282  n         factor text (nothing when n <= 0)
// Not stored, kept only while the program runs (a read leaves them alone):
// the own notes editor, the external editor and its notes extension, the
// suppression of zero rows and one unused byte.
//
// TUserInfo payload after the tag block:
//   int32 line count; per line int32 length L and L bytes (L <= 0: an empty
//   line; a longer line than 255 bytes is cut to 255 when read); int32 length
//   and bytes of the logo file's path (<= 0: none).
//
// Setters of TPropertyObject apply whatever the edit permission: the settings
// dialog stays usable on a protected project, it is where the protection is
// lifted (after the password was typed), and the change watcher never marks a
// protected project as changed. Each reports a change only when the value
// differs: the decimals, the zero-row switch, the output factor, the factor
// text and the factor output with a recalculation and a data change, every
// other field with a data change.
//
// The dialogs "Einstellungen" and the user information are the editors that
// the user interface registers under the tags "TPropertyObject" (receives a
// TPropertyObject&) and "TUserInfo".

#include "model/options.h"
#include "platform/realformats.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace shell {

using platform::Extended;

// Where new tree nodes go.
inline constexpr int kInsertBefore = 0; // "Voranstellen"
inline constexpr int kInsertSorted = 1; // "Einsortieren"
inline constexpr int kInsertAppend = 2; // "Anhängen"

inline constexpr int kMaxDecimals = 4;
inline constexpr int kMaxUndoCount = 10;
// Characters of a password; the field holds 255.
inline constexpr int kMaxPasswordLength = 255;

class TPropertyObject final : public model::TOptionObject {
    Q_OBJECT

public:
    explicit TPropertyObject(shell::TWatchIt& watcher);
    ~TPropertyObject() override;

    QString GetTag() const override;
    // Every field, stored or not, at its default; then mirroredValuesChanged.
    void SetDefaults() override;
    // The dialog "Einstellungen": the editor registered under "TPropertyObject"
    // receives this object as a TPropertyObject&; true on OK.
    bool Edit() override;

    bool IsOwnCalculator() const { return m_calculator != 0; }
    bool IsOwnNotesEditor() const { return m_ownNotesEditor != 0; }
    bool IsUpdateTables() const { return m_updateTables != 0; }
    bool IsWritable() const { return m_writable != 0; }
    bool IsSuppressZeroRows() const { return m_suppressZeroRows != 0; }
    int GetDecimals() const { return m_decimals; }
    const QString& GetExternalEditor() const { return m_externalEditor; }
    const QString& GetNotesExtension() const { return m_notesExtension; }
    Extended GetOutputFactor() const { return m_outputFactor; }
    const QString& GetFactorText() const { return m_factorText; }
    int GetInsertMode() const { return m_insertMode; }
    bool IsCompress() const { return m_compress != 0; }
    bool IsAssistant() const { return m_assistant != 0; }
    bool IsRecentFileList() const { return m_recentFileList != 0; }
    bool IsStatusLine() const { return m_statusLine != 0; }
    int GetUndoCount() const { return m_undoCount; }
    bool IsFactorOutput() const { return m_factorOutput != 0; }
    // The prefix of money captions: the factor text while factor output is
    // on, else empty (TPlanModel::CurrencyUnit puts it before the symbol).
    QString ScaleText() const;

    // What the dialog "Einstellungen" edits. The rules: decimals 0 to 4, an
    // insert position of the three, 0 to 10 undo steps and an output factor
    // that is a number other than 0 (the result tables divide by it); a value
    // read from a file outside its range stays while it is not changed. The
    // password in its stored form (StoredPassword).
    struct TValue {
        bool ownCalculator = false;
        bool ownNotesEditor = true;
        bool updateTables = false;
        bool writable = true;
        bool suppressZeroRows = true;
        int decimals = 2;
        QString externalEditor;
        QString notesExtension;
        Extended outputFactor = 1000;
        QString factorText;
        int insertMode = kInsertAppend;
        bool compress = false;
        QString password;
        bool assistant = true;
        bool recentFileList = true;
        bool statusLine = true;
        int undoCount = 5;
        bool factorOutput = false;
        bool operator==(const TValue&) const = default;
    };
    enum class TField { Decimals, OutputFactor, InsertMode, UndoCount };
    TValue Values() const;
    model::TApplyResult<TField> Check(const TValue& value) const;
    void StoreValues(const TValue& value);
    // The settings are where the write protection is lifted, so their edit
    // asks no edit permission: a value that keeps the rules and differs is
    // stored and marked once, with a recalculation when a field that the
    // results show changed (decimals, zero rows, output factor, factor text,
    // factor output), else as a data change; mirroredValuesChanged first when
    // a mirrored field changed. A protected project is never marked as
    // changed (the watcher's rule).
    model::TApplyResult<TField> Apply(const TValue& value);
    // The stored form of a password typed anew: its hash, cut to 255
    // characters first; empty for none.
    static QString StoredPassword(const QString& typed);

    // The single fields, each as Apply with only that field changed.
    void SetOwnCalculator(bool on);
    void SetOwnNotesEditor(bool on);
    void SetUpdateTables(bool on);
    void SetWritable(bool on);
    void SetSuppressZeroRows(bool on);
    // 0 to 4; another value raises platform::EConvertError and changes nothing.
    void SetDecimals(int decimals);
    void SetExternalEditor(const QString& path);
    // Without the dot.
    void SetNotesExtension(const QString& extension);
    // A factor of 0 or one that is not a number raises platform::EConvertError
    // and changes nothing: the result tables divide by it.
    void SetOutputFactor(Extended factor);
    void SetFactorText(const QString& text);
    // kInsertBefore, kInsertSorted or kInsertAppend; else EConvertError.
    void SetInsertMode(int mode);
    void SetCompress(bool on);
    void SetAssistant(bool on);
    void SetRecentFileList(bool on);
    void SetStatusLine(bool on);
    // 0 to 10; else EConvertError.
    void SetUndoCount(int count);
    void SetFactorOutput(bool on);

    // The write-protection password. The stored value is the password's hash,
    // in settings read from the older form the password itself (until they
    // are written again, which stores its hash), empty when none is set.
    const QString& GetStoredPassword() const { return m_password; }
    bool HasPassword() const { return !m_password.isEmpty(); }
    // Whether the typed text is the password: through its hash, or by exact
    // comparison with a password of the older form; an empty text matches
    // when no password is set.
    bool CheckPassword(const QString& typed) const;
    // Stores the hash of the password, cut to 255 characters, and reports a
    // data change; an empty one removes the password (no report when there
    // was none).
    void SetPassword(const QString& password);

signals:
    // A value that others mirror may have changed: after a read, after the
    // defaults, and after a setter changed the decimals, the zero-row switch,
    // the factor text, the factor output, the assistant flag or the update-
    // tables flag. Emitted before the change is reported to the watcher.
    void mirroredValuesChanged();

protected:
    void WritePayload(platform::BinaryWriter& writer) const override;
    // The object changes only when the whole payload was read.
    void ReadPayload(platform::BinaryReader& reader) override;

private:
    // Applies the stored value with one field changed; a value outside the
    // field's range raises platform::EConvertError with the rule's message.
    template <class Change>
    void ApplyField(Change change);

    std::uint8_t m_calculator = 0;
    std::uint8_t m_ownNotesEditor = 1;   // not stored
    std::uint8_t m_updateTables = 0;
    std::uint8_t m_writable = 1;
    std::uint8_t m_unused = 1;           // not stored, not used
    std::uint8_t m_suppressZeroRows = 1; // not stored
    std::uint8_t m_decimals = 2;
    std::uint8_t m_reserved = 0;         // stored, carried as read
    QString m_externalEditor;            // not stored
    QString m_notesExtension;            // not stored
    Extended m_outputFactor = 1000;
    QString m_factorText;
    std::uint8_t m_insertMode = kInsertAppend;
    std::uint8_t m_compress = 0;
    // Mutable: writing the settings replaces a password of the older form by
    // its hash.
    mutable QString m_password;
    std::uint8_t m_assistant = 1;
    std::uint8_t m_recentFileList = 1;
    std::uint8_t m_statusLine = 1;
    std::uint8_t m_undoCount = 5;
    std::uint8_t m_factorOutput = 0;
};

class TUserInfo final : public model::TOptionObject {
    Q_OBJECT

public:
    static constexpr int kMaxLineLength = 255;

    explicit TUserInfo(shell::TWatchIt& watcher);
    ~TUserInfo() override;

    QString GetTag() const override;
    // No lines, no logo.
    void SetDefaults() override;

    const QStringList& GetLines() const { return m_lines; }
    const QString& GetLogoFile() const { return m_logoFile; }
    // A differing path is stored and reported as a data change, when the
    // project may be changed (TOptionObject::Store).
    void SetLogoFile(const QString& path);

protected:
    void WritePayload(platform::BinaryWriter& writer) const override;
    void ReadPayload(platform::BinaryReader& reader) override;

private:
    QStringList m_lines;
    QString m_logoFile;
};

} // namespace shell
