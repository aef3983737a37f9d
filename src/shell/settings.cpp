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

constexpr int kRecalcAndData = model::kRecalcRequired | model::kDataChanged;

std::uint8_t InRange(int value, int max, const QString& what)
{
    if (value < 0 || value > max)
        throw platform::EConvertError(
            QStringLiteral("%1 muss zwischen 0 und %2 liegen.").arg(what).arg(max));
    return static_cast<std::uint8_t>(value);
}

// An int32 length and that many Windows-1252 bytes; a length of 0 or less is
// an empty text. At most maxBytes of them are kept.
QString ReadText(platform::BinaryReader& reader, qint64 maxBytes = -1)
{
    const std::int32_t length = reader.ReadI32();
    if (length <= 0)
        return {};
    if (length > reader.Remaining())
        throw platform::EInOutError(platform::ReadErrorText());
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

template <class T>
void TPropertyObject::Set(T& field, const T& value, int flags, Mirror mirror)
{
    if (field == value)
        return;
    field = value;
    if (mirror == Mirror::Yes)
        emit mirroredValuesChanged();
    Changed(flags);
}

// A byte read from a file may hold any value; only the truth counts.
void TPropertyObject::SetFlag(std::uint8_t& field, bool on, int flags, Mirror mirror)
{
    if ((field != 0) == on)
        return;
    Set(field, std::uint8_t(on ? 1 : 0), flags, mirror);
}

void TPropertyObject::SetOwnCalculator(bool on) { SetFlag(m_calculator, on, model::kDataChanged, Mirror::No); }
void TPropertyObject::SetOwnNotesEditor(bool on) { SetFlag(m_ownNotesEditor, on, model::kDataChanged, Mirror::No); }
void TPropertyObject::SetUpdateTables(bool on) { SetFlag(m_updateTables, on, model::kDataChanged, Mirror::Yes); }
void TPropertyObject::SetWritable(bool on) { SetFlag(m_writable, on, model::kDataChanged, Mirror::No); }
void TPropertyObject::SetSuppressZeroRows(bool on) { SetFlag(m_suppressZeroRows, on, kRecalcAndData, Mirror::Yes); }
void TPropertyObject::SetCompress(bool on) { SetFlag(m_compress, on, model::kDataChanged, Mirror::No); }
void TPropertyObject::SetAssistant(bool on) { SetFlag(m_assistant, on, model::kDataChanged, Mirror::Yes); }
void TPropertyObject::SetRecentFileList(bool on) { SetFlag(m_recentFileList, on, model::kDataChanged, Mirror::No); }
void TPropertyObject::SetStatusLine(bool on) { SetFlag(m_statusLine, on, model::kDataChanged, Mirror::No); }
void TPropertyObject::SetFactorOutput(bool on) { SetFlag(m_factorOutput, on, kRecalcAndData, Mirror::Yes); }

void TPropertyObject::SetDecimals(int decimals)
{
    Set(m_decimals, InRange(decimals, kMaxDecimals, QStringLiteral("Die Anzahl der Dezimalstellen")),
        kRecalcAndData, Mirror::Yes);
}

void TPropertyObject::SetExternalEditor(const QString& path)
{
    Set(m_externalEditor, path, model::kDataChanged, Mirror::No);
}

void TPropertyObject::SetNotesExtension(const QString& extension)
{
    Set(m_notesExtension, extension, model::kDataChanged, Mirror::No);
}

void TPropertyObject::SetOutputFactor(Extended factor)
{
    if (!std::isfinite(factor) || factor == 0)
        throw platform::EConvertError(QStringLiteral("Der Faktor muss eine Zahl ungleich 0 sein."));
    Set(m_outputFactor, factor, kRecalcAndData, Mirror::No);
}

void TPropertyObject::SetFactorText(const QString& text)
{
    Set(m_factorText, text, kRecalcAndData, Mirror::Yes);
}

void TPropertyObject::SetInsertMode(int mode)
{
    Set(m_insertMode, InRange(mode, kInsertAppend, QStringLiteral("Die Einfügeposition")), model::kDataChanged,
        Mirror::No);
}

void TPropertyObject::SetUndoCount(int count)
{
    Set(m_undoCount, InRange(count, kMaxUndoCount, QStringLiteral("Die Anzahl der Rückgängig-Schritte")),
        model::kDataChanged, Mirror::No);
}

bool TPropertyObject::CheckPassword(const QString& typed) const
{
    return model::PasswordMatches(typed, m_password);
}

void TPropertyObject::SetPassword(const QString& password)
{
    const QString cut = password.left(kMaxPasswordLength);
    if (cut.isEmpty() && m_password.isEmpty())
        return;
    // A new hash has a new salt: it always differs from the stored value.
    Set(m_password, model::HashPassword(cut), model::kDataChanged, Mirror::No);
}

void TPropertyObject::WritePayload(platform::BinaryWriter& writer) const
{
    if (!m_password.isEmpty() && !model::IsPasswordHash(m_password))
        m_password = model::HashPassword(m_password);
    writer.WriteU8(m_calculator);
    writer.WriteU8(m_updateTables);
    writer.WriteU8(m_writable);
    writer.WriteU8(m_decimals);
    writer.WriteU8(m_reserved);
    writer.WriteExtended(m_outputFactor);
    writer.WriteU8(m_insertMode);
    writer.WriteU8(m_compress);
    writer.WriteShortString(m_password, model::kOptionTagBlockSize);
    writer.WriteU8(m_assistant);
    writer.WriteU8(m_recentFileList);
    writer.WriteU8(m_statusLine);
    writer.WriteU8(m_undoCount);
    writer.WriteU8(m_factorOutput);
    writer.WriteLongString(m_factorText);
}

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

void TUserInfo::SetLogoFile(const QString& path)
{
    Store(m_logoFile, path, ChangeKind::DataOnly);
}

void TUserInfo::WritePayload(platform::BinaryWriter& writer) const
{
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
    for (std::int32_t i = 0; i < count; ++i)
        lines.append(ReadText(reader, kMaxLineLength));
    const QString logoFile = ReadText(reader);
    m_lines = std::move(lines);
    m_logoFile = logoFile;
}

} // namespace shell
