/*
 * Keeps two groups of program options, the general properties and the user's details, and turns
 * each into a binary payload and back. Property changes made through the setters take one path:
 * the current values are copied, one is altered, and Apply checks the whole set, stores it and
 * then notifies. Reading a payload bypasses that check, so a stored number can lie outside the
 * range a user may enter. The payload carries no field names, so the write and read methods of a
 * class must keep the same order and widths.
 */
#include "shell/settings.h"

#include "model/passwordhash.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/uiservices.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace shell {

namespace {

// For changes that alter displayed figures; the other changes pass kDataChanged alone.
constexpr int kRecalcAndData = model::kRecalcRequired | model::kDataChanged;

// An int32 length and that many Windows-1252 bytes; a length of 0 or less is
// an empty text. At most maxBytes of them are kept.
QString ReadText(platform::BinaryReader& reader, qint64 maxBytes = -1)
{
    // The length is signed, so a damaged negative value such as -1 ends here as an empty text,
    // with only its four bytes consumed.
    const std::int32_t length = reader.ReadI32();
    if (length <= 0)
        return {};
    // Checked before the bytes are requested: a length of 1000 with 10 bytes left is a read error,
    // not a request for 1000 bytes.
    if (length > reader.Remaining())
        throw platform::EInOutError(platform::ReadErrorText());
    // The full length is read even if less is kept, so the reader stands at the next field. With
    // length 300 and maxBytes 255, all 300 bytes are consumed and the first 255 are converted.
    QByteArray bytes = reader.ReadBytes(length);
    if (maxBytes >= 0 && bytes.size() > maxBytes)
        bytes.truncate(maxBytes);
    return platform::FromCp1252(bytes);
}

} // namespace

// ------------------------------------------------------------ TPropertyObject

TPropertyObject::TPropertyObject(shell::TWatchIt& watcher) : TOptionObject(watcher)
{
    SetDefaults();
}

TPropertyObject::~TPropertyObject() = default;

QString TPropertyObject::GetTag() const
{
    return QStringLiteral("TPropertyObject");
}

// Sends the signal without comparing old and new values, and does not call Changed, so a reset by
// itself does not report the data as changed.
void TPropertyObject::SetDefaults()
{
    m_calculator = 0;
    m_ownNotesEditor = 1;
    m_updateTables = 0;
    m_writable = 1;
    m_unused = 1;
    m_suppressZeroRows = 1;
    m_decimals = 2;
    m_reserved = 0;
    m_externalEditor.clear();
    m_notesExtension.clear();
    // Factor 1000 and text "T" are only prepared here; factor output itself starts switched off
    // below.
    m_outputFactor = 1000;
    m_factorText = QStringLiteral("T");
    m_insertMode = kInsertAppend;
    m_compress = 0;
    m_password.clear();
    m_assistant = 1;
    m_recentFileList = 1;
    m_statusLine = 1;
    m_undoCount = 5;
    m_factorOutput = 0;
    emit mirroredValuesChanged();
}

bool TPropertyObject::Edit()
{
    return platform::Ui().Edit(GetTag(), *this);
}

QString TPropertyObject::ScaleText() const
{
    return IsFactorOutput() ? m_factorText : QString();
}

// Any nonzero flag byte counts as on. The password is handed out in its stored form, so a caller
// changing that field has to supply the result of StoredPassword, not the typed text.
TPropertyObject::TValue TPropertyObject::Values() const
{
    TValue v;
    v.ownCalculator = m_calculator != 0;
    v.ownNotesEditor = m_ownNotesEditor != 0;
    v.updateTables = m_updateTables != 0;
    v.writable = m_writable != 0;
    v.suppressZeroRows = m_suppressZeroRows != 0;
    v.decimals = m_decimals;
    v.externalEditor = m_externalEditor;
    v.notesExtension = m_notesExtension;
    v.outputFactor = m_outputFactor;
    v.factorText = m_factorText;
    v.insertMode = m_insertMode;
    v.compress = m_compress != 0;
    v.password = m_password;
    v.assistant = m_assistant != 0;
    v.recentFileList = m_recentFileList != 0;
    v.statusLine = m_statusLine != 0;
    v.undoCount = m_undoCount;
    v.factorOutput = m_factorOutput != 0;
    return v;
}

// Reports only the first field that fails, in the order tested; a result without a message means
// the set is acceptable.
model::TApplyResult<TPropertyObject::TField> TPropertyObject::Check(const TValue& value) const
{
    model::TApplyResult<TField> result;
    // A value out of range still passes if it equals the stored one. A payload may have brought in
    // such a number, and without this exception changing an unrelated option, say the status line,
    // would be refused because of it.
    const auto outside = [](int v, int max, int stored) { return (v < 0 || v > max) && v != stored; };
    if (outside(value.decimals, kMaxDecimals, m_decimals)) {
        result.field = TField::Decimals;
        result.message = QStringLiteral("Die Anzahl der Dezimalstellen muss zwischen 0 und %1 liegen.").arg(kMaxDecimals);
    } else if ((!std::isfinite(value.outputFactor) || value.outputFactor == 0) && value.outputFactor != m_outputFactor) {
        result.field = TField::OutputFactor;
        result.message = QStringLiteral("Der Faktor muss eine Zahl ungleich 0 sein.");
    } else if (outside(value.insertMode, kInsertAppend, m_insertMode)) {
        result.field = TField::InsertMode;
        result.message = QStringLiteral("Die Einfügeposition muss zwischen 0 und %1 liegen.").arg(kInsertAppend);
    } else if (outside(value.undoCount, kMaxUndoCount, m_undoCount)) {
        result.field = TField::UndoCount;
        result.message =
            QStringLiteral("Die Anzahl der Rückgängig-Schritte muss zwischen 0 und %1 liegen.").arg(kMaxUndoCount);
    }
    return result;
}

// Relies on Check having run: the casts to eight bits would otherwise wrap, turning 256 into 0.
// Flags are stored as exactly 0 or 1.
void TPropertyObject::StoreValues(const TValue& v)
{
    const auto flag = [](bool on) { return std::uint8_t(on ? 1 : 0); };
    m_calculator = flag(v.ownCalculator);
    m_ownNotesEditor = flag(v.ownNotesEditor);
    m_updateTables = flag(v.updateTables);
    m_writable = flag(v.writable);
    m_suppressZeroRows = flag(v.suppressZeroRows);
    m_decimals = static_cast<std::uint8_t>(v.decimals);
    m_externalEditor = v.externalEditor;
    m_notesExtension = v.notesExtension;
    m_outputFactor = v.outputFactor;
    m_factorText = v.factorText;
    m_insertMode = static_cast<std::uint8_t>(v.insertMode);
    m_compress = flag(v.compress);
    m_password = v.password;
    m_assistant = flag(v.assistant);
    m_recentFileList = flag(v.recentFileList);
    m_statusLine = flag(v.statusLine);
    m_undoCount = static_cast<std::uint8_t>(v.undoCount);
    m_factorOutput = flag(v.factorOutput);
}

// All or nothing: if one field is refused, none is stored. A set equal to the current one returns
// without a signal or a change report, and leaves result.changed unset.
model::TApplyResult<TPropertyObject::TField> TPropertyObject::Apply(const TValue& value)
{
    auto result = Check(value);
    const TValue before = Values();
    if (!result.Ok() || value == before)
        return result;
    // Fields that affect how figures are displayed; a change in one of them asks for recalculation
    // as well.
    const bool shown = value.decimals != before.decimals || value.suppressZeroRows != before.suppressZeroRows
        || value.outputFactor != before.outputFactor || value.factorText != before.factorText
        || value.factorOutput != before.factorOutput;
    // Not the same set as above: the output factor is absent, while the assistant and table update
    // options are added. A new field has to be considered for both lists.
    const bool mirrored = value.decimals != before.decimals || value.suppressZeroRows != before.suppressZeroRows
        || value.factorText != before.factorText || value.factorOutput != before.factorOutput
        || value.assistant != before.assistant || value.updateTables != before.updateTables;
    // Must precede the signal and Changed, so that whoever reacts to them finds the new values.
    StoreValues(value);
    if (mirrored)
        emit mirroredValuesChanged();
    Changed(shown ? kRecalcAndData : model::kDataChanged);
    result.changed = true;
    return result;
}

// The typed text is cut before hashing, so characters beyond kMaxPasswordLength have no influence
// on the hash. Empty input stays empty, meaning no password, and is never hashed.
QString TPropertyObject::StoredPassword(const QString& typed)
{
    const QString cut = typed.left(kMaxPasswordLength);
    return cut.isEmpty() ? QString() : model::HashPassword(cut);
}

template <class Change>
void TPropertyObject::ApplyField(Change change)
{
    TValue value = Values();
    change(value);
    const auto result = Apply(value);
    if (!result.message.isEmpty())
        throw platform::EConvertError(result.message);
}

void TPropertyObject::SetOwnCalculator(bool on) { ApplyField([on](TValue& v) { v.ownCalculator = on; }); }
void TPropertyObject::SetOwnNotesEditor(bool on) { ApplyField([on](TValue& v) { v.ownNotesEditor = on; }); }
void TPropertyObject::SetUpdateTables(bool on) { ApplyField([on](TValue& v) { v.updateTables = on; }); }
void TPropertyObject::SetWritable(bool on) { ApplyField([on](TValue& v) { v.writable = on; }); }
void TPropertyObject::SetSuppressZeroRows(bool on) { ApplyField([on](TValue& v) { v.suppressZeroRows = on; }); }
void TPropertyObject::SetCompress(bool on) { ApplyField([on](TValue& v) { v.compress = on; }); }
void TPropertyObject::SetAssistant(bool on) { ApplyField([on](TValue& v) { v.assistant = on; }); }
void TPropertyObject::SetRecentFileList(bool on) { ApplyField([on](TValue& v) { v.recentFileList = on; }); }
void TPropertyObject::SetStatusLine(bool on) { ApplyField([on](TValue& v) { v.statusLine = on; }); }
void TPropertyObject::SetFactorOutput(bool on) { ApplyField([on](TValue& v) { v.factorOutput = on; }); }
void TPropertyObject::SetDecimals(int decimals) { ApplyField([decimals](TValue& v) { v.decimals = decimals; }); }
// The text can be captured by reference because ApplyField runs the lambda before it returns.
void TPropertyObject::SetExternalEditor(const QString& path) { ApplyField([&](TValue& v) { v.externalEditor = path; }); }
void TPropertyObject::SetNotesExtension(const QString& extension)
{
    ApplyField([&](TValue& v) { v.notesExtension = extension; });
}
void TPropertyObject::SetOutputFactor(Extended factor) { ApplyField([factor](TValue& v) { v.outputFactor = factor; }); }
void TPropertyObject::SetFactorText(const QString& text) { ApplyField([&](TValue& v) { v.factorText = text; }); }
void TPropertyObject::SetInsertMode(int mode) { ApplyField([mode](TValue& v) { v.insertMode = mode; }); }
void TPropertyObject::SetUndoCount(int count) { ApplyField([count](TValue& v) { v.undoCount = count; }); }

bool TPropertyObject::CheckPassword(const QString& typed) const
{
    return model::PasswordMatches(typed, m_password);
}

// An empty text removes an existing password. Setting the same password again still counts as a
// change.
void TPropertyObject::SetPassword(const QString& password)
{
    // A new hash has a new salt: a password set anew always differs.
    if (password.isEmpty() && m_password.isEmpty())
        return;
    ApplyField([&](TValue& v) { v.password = StoredPassword(password); });
}

void TPropertyObject::WritePayload(platform::BinaryWriter& writer) const
{
    // A password not yet in hash form is replaced by its hash in the object too, even though the
    // method is const, so plain text does not reach the payload.
    if (!m_password.isEmpty() && !model::IsPasswordHash(m_password))
        m_password = model::HashPassword(m_password);
    writer.WriteU8(m_calculator);
    writer.WriteU8(m_updateTables);
    writer.WriteU8(m_writable);
    writer.WriteU8(m_decimals);
    // Has no option behind it; the byte read is kept and written back unchanged.
    writer.WriteU8(m_reserved);
    writer.WriteExtended(m_outputFactor);
    writer.WriteU8(m_insertMode);
    writer.WriteU8(m_compress);
    // ReadPayload passes the same block size; the two must agree, or the fields after the password
    // would be read from the wrong place.
    writer.WriteShortString(m_password, model::kOptionTagBlockSize);
    writer.WriteU8(m_assistant);
    writer.WriteU8(m_recentFileList);
    writer.WriteU8(m_statusLine);
    writer.WriteU8(m_undoCount);
    writer.WriteU8(m_factorOutput);
    writer.WriteLongString(m_factorText);
}

// Reads everything into locals first, so an exception part way leaves the object with its previous
// values. Options that are not in the payload, such as the external editor, keep their current
// values.
void TPropertyObject::ReadPayload(platform::BinaryReader& reader)
{
    const std::uint8_t calculator = reader.ReadU8();
    const std::uint8_t updateTables = reader.ReadU8();
    const std::uint8_t writable = reader.ReadU8();
    const std::uint8_t decimals = reader.ReadU8();
    const std::uint8_t reserved = reader.ReadU8();
    const Extended outputFactor = reader.ReadExtended();
    const std::uint8_t insertMode = reader.ReadU8();
    const std::uint8_t compress = reader.ReadU8();
    const QString password = reader.ReadShortString(model::kOptionTagBlockSize);
    // A refused hash is treated like a damaged file, before any member has been assigned.
    if (model::IsRefusedPasswordHash(password))
        throw platform::EInOutError(platform::ReadErrorText());
    const std::uint8_t assistant = reader.ReadU8();
    const std::uint8_t recentFileList = reader.ReadU8();
    const std::uint8_t statusLine = reader.ReadU8();
    const std::uint8_t undoCount = reader.ReadU8();
    const std::uint8_t factorOutput = reader.ReadU8();
    const QString factorText = ReadText(reader);

    m_calculator = calculator;
    m_updateTables = updateTables;
    m_writable = writable;
    m_decimals = decimals;
    m_reserved = reserved;
    m_outputFactor = outputFactor;
    m_insertMode = insertMode;
    m_compress = compress;
    m_password = password;
    m_assistant = assistant;
    m_recentFileList = recentFileList;
    m_statusLine = statusLine;
    m_undoCount = undoCount;
    m_factorOutput = factorOutput;
    m_factorText = factorText;
    // Sent once all members are set, so listeners see a complete set.
    emit mirroredValuesChanged();
}

// ------------------------------------------------------------ TUserInfo

TUserInfo::TUserInfo(shell::TWatchIt& watcher) : TOptionObject(watcher)
{
    SetDefaults();
}

TUserInfo::~TUserInfo() = default;

QString TUserInfo::GetTag() const
{
    return QStringLiteral("TUserInfo");
}

void TUserInfo::SetDefaults()
{
    m_lines.clear();
    m_logoFile.clear();
}

// Reported as a data change only.
void TUserInfo::SetLogoFile(const QString& path)
{
    Store(m_logoFile, path, ChangeKind::DataOnly);
}

void TUserInfo::WritePayload(platform::BinaryWriter& writer) const
{
    // The count comes first because the reader needs it to tell the lines from the logo file that
    // follows.
    writer.WriteI32(static_cast<std::int32_t>(m_lines.size()));
    for (const QString& line : m_lines)
        writer.WriteLongString(line);
    writer.WriteLongString(m_logoFile);
}

void TUserInfo::ReadPayload(platform::BinaryReader& reader)
{
    // Every line takes at least its length, and the logo's length follows.
    const qint64 maxLines = std::max<qint64>((reader.Remaining() - 8) / 4, 0);
    const std::int32_t count = reader.ReadCount(static_cast<std::int32_t>(std::min<qint64>(maxLines, std::numeric_limits<std::int32_t>::max())));
    QStringList lines;
    lines.reserve(count);
    // A line longer than kMaxLineLength is shortened, not refused.
    for (std::int32_t i = 0; i < count; ++i)
        lines.append(ReadText(reader, kMaxLineLength));
    const QString logoFile = ReadText(reader);
    // Assigned only after the logo file has been read, so a failure there keeps the old lines and
    // logo together.
    m_lines = std::move(lines);
    m_logoFile = logoFile;
}

} // namespace shell
