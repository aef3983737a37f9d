/*
 * Keeps the assets, asset groups and cost centres of the register in memory and turns assets and
 * groups into binary records and back. A record is an int32 size, a counted code-page name and a
 * fixed run of fields whose order reader and writer share. User edits travel as a value object:
 * Values fills it, Rules names the first broken rule, and Apply stores it through the project's
 * watcher when there is a project. StoreValues then hands the fields to setters that mark a change
 * only when something differs. A cost centre lists groups, a group owns its assets, and both reach
 * project data through the register that owns them.
 */
#include "finance/abuitem.h"

#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/fmbeproperties.h"
#include "model/horizon.h"
#include "model/options.h"
#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/realformats.h"
#include "structure/kstinhalt.h"
#include "structure/planmodel.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace finance {

using platform::BinaryReader;
using platform::BinaryWriter;
using platform::EInOutError;

namespace {

constexpr int kExtendedSize = 10;

// Stores a different value; true when it did, so the setter marks the change.
template <class T, class U>
bool StoreIfDifferent(T& field, const U& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

// Being noreturn, it can end any check on a record without the caller needing a return value after
// it.
[[noreturn]] void BadRecord()
{
    throw EInOutError(platform::ReadErrorText());
}

// A 10-byte extended that is a finite number the FPU takes: no infinity or
// NaN, and no unnormal (an exponent without its integer bit). A record with
// another value was not written by the program.
void CheckValueBytes(const char* data)
{
    // The bytes lie lowest first: b[9] holds the sign and the top seven exponent bits, b[8] the
    // rest, and the high bit of b[7] is the integer bit. The value 1.0 has exponent 0x3FFF and
    // b[7] = 0x80 and passes; zero has exponent 0 and needs no integer bit.
    const auto* b = reinterpret_cast<const std::uint8_t*>(data);
    const int exponent = ((b[9] & 0x7F) << 8) | b[8];
    if (exponent == 0x7FFF || (exponent != 0 && (b[7] & 0x80) == 0))
        BadRecord();
}

// The strict reader, used for groups: infinity or NaN ends the load here, while the amounts of an
// asset go through ReadAmount.
Extended ReadValue(BinaryReader& reader)
{
    const QByteArray bytes = reader.ReadBytes(kExtendedSize);
    CheckValueBytes(bytes.constData());
    return platform::FromExtendedBytes(reinterpret_cast<const std::uint8_t*>(bytes.constData()));
}

// An amount of an asset. Infinity and NaN came into registers through an
// import that took them; such a register still opens, with the amount 0
// (repaired tells), so that its assets stay within reach.
Extended ReadAmount(BinaryReader& reader, bool& repaired)
{
    // Only the exponent 0x7FFF is repaired; an unnormal still raises through CheckValueBytes. The
    // flag is set but never reset here, so one variable can gather the result of all the amounts
    // of a record.
    const QByteArray bytes = reader.ReadBytes(kExtendedSize);
    const auto* b = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    if ((((b[9] & 0x7F) << 8) | b[8]) == 0x7FFF) {
        repaired = true;
        return 0;
    }
    CheckValueBytes(bytes.constData());
    return platform::FromExtendedBytes(b);
}

// A record never carries an amount that no reader takes.
void WriteAmount(BinaryWriter& writer, Extended value, const QString& name)
{
    // The test comes before the write, and the exception carries the name so that the user can
    // find the asset among many.
    if (!std::isfinite(value))
        throw platform::EConvertError(
            QStringLiteral("Die Anlage >%1< hat einen ungültigen Betrag und kann nicht gespeichert werden.").arg(name));
    writer.WriteExtended(value);
}

// The name and its length L as the records keep them.
QByteArray NameBytes(const QString& name)
{
    // Sizes must be taken from these bytes and not from the QString, since the record counts bytes
    // of the code page. Both the size methods and the writers go through here, so their lengths
    // agree.
    return platform::ToCp1252(name);
}

// The record of a blob: int32 S, then at least S bytes.
std::pair<const char*, qint64> RecordOf(const QByteArray& blob)
{
    // The returned pointer leads into the blob's own memory, so the blob must live, unchanged,
    // until the record has been read. With S = 200 the blob needs at least 204 bytes; bytes after
    // the record are ignored.
    if (blob.size() < 4)
        BadRecord();
    BinaryReader reader(blob.left(4));
    const std::int32_t size = reader.ReadI32();
    if (size < 0 || size > blob.size() - 4)
        BadRecord();
    return {blob.constData() + 4, size};
}

// A name of L bytes, L within what the record leaves after its fixed part.
QString ReadName(BinaryReader& reader, qint64 fixedPart)
{
    // fixedPart counts the bytes that must follow the name. Holding them back here keeps a wrong
    // length from eating into the fields behind it: with 150 bytes left and a fixed part of 139, a
    // name may have at most 11 bytes.
    const std::int32_t length = reader.ReadI32();
    if (length < 0 || length > reader.Remaining() - fixedPart)
        BadRecord();
    return platform::FromCp1252(reader.ReadBytes(length));
}

// The model whose horizon, variants and use counts a record follows: the
// register's, else the open project's.
structure::TPlanModel* ModelOf(const TAbus* owner)
{
    // An owner takes precedence even when another project is the current one. The result can be
    // nullptr, and callers have to test for it.
    if (owner)
        return &owner->Model();
    return structure::HasCurrentModel() ? &structure::CurrentModel() : nullptr;
}

// The horizon of the asset's project; nullptr without one.
const model::TTime* TimeOf(const TAbus* owner)
{
    structure::TPlanModel* model = ModelOf(owner);
    return model ? &model->Time() : nullptr;
}

} // namespace

// ------------------------------------------------------------ TAbuItem

TAbuItem::TAbuItem(TAbus* owner, TAbuGroupe* group) : m_owner(owner), m_group(group)
{
    // Without a project the months follow a horizon at its defaults, which
    // belongs to no project and marks a watcher of its own.
    shell::TWatchIt scratchWatcher;
    // Built only when there is no project. It is declared after the watcher and so destroyed
    // before it, and time may point into it until the months below are set.
    std::optional<model::TTimeData> defaults;
    const model::TTimeData* time = TimeOf(owner);
    if (!time)
        time = &defaults.emplace(scratchWatcher);
    // The defaults keep the rules on dates: with a first horizon month of 24, the addition is
    // month 24 and the start of use month 36, so the start never precedes the addition. The
    // disposal lies a year past the horizon's end.
    m_abgang.month = static_cast<std::uint16_t>(time->GetEndMonth() + 12);
    m_inbetriebnahme = static_cast<std::uint16_t>(time->GetBeginMonth() + 12);
    m_investdatum = static_cast<std::uint16_t>(time->GetBeginMonth());
    // The whole amount falls due in the first period, which already uses up the 100 % a plan may
    // hold.
    m_zahlungsplan[0] = 100;
    // The id and the life are copies taken now; a later SetGruppe changes neither.
    if (group) {
        m_grpId = group->GetID();
        m_nutzungsdauer = group->GetNutzungsdauer();
    }
    if (owner)
        m_id = owner->NextAssetID();
}

std::unique_ptr<TAbuItem> TAbuItem::CreateFromBlob(TAbus* owner, const QByteArray& blob, TAbuGroupe* group)
{
    // Built without the owner so that the register is not asked for a new asset number, as the
    // record brings its own. The owner is set before ReadRecord, which reports a repaired amount
    // to it. Clearing the flags leaves just the bits stored in the record.
    auto item = std::make_unique<TAbuItem>(nullptr, group);
    item->m_owner = owner;
    item->m_flags = 0;
    const auto [data, size] = RecordOf(blob);
    item->ReadRecord(data, size);
    return item;
}

// The copy keeps the id, so it stands for the same asset and is no new one. Nothing here enters it
// in a group's list; AddItem does that.
std::unique_ptr<TAbuItem> TAbuItem::Clone() const
{
    return std::unique_ptr<TAbuItem>(new TAbuItem(*this));
}

// All fields are read into locals first and assigned together at the end, so a record that fails
// halfway leaves the asset as it was.
void TAbuItem::ReadRecord(const char* data, qint64 size)
{
    // fromRawData does not copy, so the bytes behind data must outlive the reader.
    BinaryReader reader(QByteArray::fromRawData(data, size));
    // Up to ReservedRate the record has 139 bytes after the name.
    constexpr qint64 kFixedPart = kOldRecordBase - 4;
    const QString name = ReadName(reader, kFixedPart);
    // The reader stands behind the name, and the four bytes of its length field are taken off. The
    // size test for Eigenleistung needs this count.
    const qint64 nameLength = reader.Pos() - 4;
    bool repaired = false;

    TAbgang abgang;
    abgang.vorzeitig = reader.ReadU8() != 0;
    abgang.reserved1 = reader.ReadU8();
    abgang.month = reader.ReadU16();
    abgang.erloes = ReadAmount(reader, repaired);
    abgang.reserved2 = reader.ReadU8();
    abgang.reserved3 = reader.ReadU8();
    const std::uint8_t afaArt = reader.ReadU8();
    std::array<Extended, 2> beitrag{};
    for (Extended& v : beitrag)
        v = ReadAmount(reader, repaired);
    // Bits outside kAbuStoredFlags describe the object in memory; they are dropped from the record
    // here, and the assignment below keeps the object's own.
    const std::uint8_t flags = reader.ReadU8() & kAbuStoredFlags;
    std::array<Extended, 2> foerder{};
    for (Extended& v : foerder)
        v = ReadAmount(reader, repaired);
    const std::int32_t grpId = reader.ReadI32();
    const std::uint16_t inbetriebnahme = reader.ReadU16();
    const std::int32_t id = reader.ReadI32();
    const std::uint16_t investdatum = reader.ReadU16();
    const Extended invest = ReadAmount(reader, repaired);
    const Extended kredit = ReadAmount(reader, repaired);
    std::array<std::uint8_t, kPaymentPeriods> plan{};
    reader.ReadInto(plan.data(), kPaymentPeriods);
    const Extended preis = ReadAmount(reader, repaired);
    const std::int32_t nutzungsdauer = reader.ReadI32();
    const Extended reservedRate = ReadAmount(reader, repaired);
    // Older records end here, one or two bytes later at most; newer ones
    // carry Eigenleistung.
    Extended eigenleistung = 0;
    // With a name of 10 bytes the older fields end at 4 + 10 + 139 = 153. A size up to 154 leaves
    // Eigenleistung at 0; from 155 on the record counts as a newer one and must have at least
    // kRecordBase + 10 bytes.
    if (size > 144 + nameLength) {
        if (size < kRecordBase + nameLength)
            BadRecord();
        eigenleistung = ReadAmount(reader, repaired);
    }

    // From here on nothing is read any more. The members are set directly and not through the
    // setters, so that loading does not mark the asset as changed.
    m_name = name;
    m_abgang = abgang;
    m_afaArt = afaArt;
    m_beitragsanteil = beitrag;
    m_flags = static_cast<std::uint8_t>((m_flags & ~kAbuStoredFlags) | flags);
    m_foerderanteil = foerder;
    m_grpId = grpId;
    m_inbetriebnahme = inbetriebnahme;
    m_id = id;
    m_investdatum = investdatum;
    m_invest = invest;
    m_kreditanteil = kredit;
    m_zahlungsplan = plan;
    m_preissteigerung = preis;
    m_nutzungsdauer = nutzungsdauer;
    m_reservedRate = reservedRate;
    m_eigenleistung = eigenleistung;
    if (repaired && m_owner)
        m_owner->ReportRepairedAsset(name);
}

// The size without the leading int32, the same number that RecordBytes writes as S. kRecordBase
// already includes the four bytes of the name's length.
int TAbuItem::GetRecordSize() const
{
    return kRecordBase + static_cast<int>(NameBytes(m_name).size());
}

// The order and widths must mirror ReadRecord field by field; a new field can only go at the end,
// with a size test there as for Eigenleistung. The newer layout is written even for an asset read
// from an older record. An amount that is not finite raises EConvertError, and no partial record
// is returned.
QByteArray TAbuItem::RecordBytes() const
{
    const QByteArray name = NameBytes(m_name);
    QByteArray bytes;
    bytes.reserve(4 + kRecordBase + name.size());
    BinaryWriter writer(bytes);
    writer.WriteI32(kRecordBase + static_cast<std::int32_t>(name.size()));
    writer.WriteI32(static_cast<std::int32_t>(name.size()));
    writer.WriteBytes(name);
    writer.WriteU8(m_abgang.vorzeitig ? 1 : 0);
    writer.WriteU8(m_abgang.reserved1);
    writer.WriteU16(m_abgang.month);
    WriteAmount(writer, m_abgang.erloes, m_name);
    writer.WriteU8(m_abgang.reserved2);
    writer.WriteU8(m_abgang.reserved3);
    writer.WriteU8(m_afaArt);
    for (Extended v : m_beitragsanteil)
        WriteAmount(writer, v, m_name);
    // States such as new or deleted must not reach the file unless they belong to the stored bits,
    // the same mask ReadRecord applies.
    writer.WriteU8(m_flags & kAbuStoredFlags);
    for (Extended v : m_foerderanteil)
        WriteAmount(writer, v, m_name);
    writer.WriteI32(m_grpId);
    writer.WriteU16(m_inbetriebnahme);
    writer.WriteI32(m_id);
    writer.WriteU16(m_investdatum);
    WriteAmount(writer, m_invest, m_name);
    WriteAmount(writer, m_kreditanteil, m_name);
    writer.WriteBytes(m_zahlungsplan.data(), kPaymentPeriods);
    WriteAmount(writer, m_preissteigerung, m_name);
    writer.WriteI32(m_nutzungsdauer);
    WriteAmount(writer, m_reservedRate, m_name);
    WriteAmount(writer, m_eigenleistung, m_name);
    return bytes;
}

// An index other than 0 or 1 gives 0 and does not raise.
Extended TAbuItem::GetBeitragsanteil(int i) const
{
    return i == 0 || i == 1 ? m_beitragsanteil[std::size_t(i)] : 0;
}

Extended TAbuItem::GetFoerderanteil(int i) const
{
    return i == 0 || i == 1 ? m_foerderanteil[std::size_t(i)] : 0;
}

// A period outside the plan counts as one without a payment.
int TAbuItem::GetZahlung(int period) const
{
    return period >= 0 && period < kPaymentPeriods ? m_zahlungsplan[std::size_t(period)] : 0;
}

int TAbuItem::GetZahlungTotal() const
{
    // The start value 0 is an int, so the byte entries add up without wrapping at 256.
    return std::accumulate(m_zahlungsplan.begin(), m_zahlungsplan.end(), 0);
}

// Entry 0 of the grant is an amount, entry 1 a share of the investment whose sign does not matter.
// With 5000, 0.1, an investment of 100000 and a credit of 20000 the result is 5000 + 10000 + 20000
// = 35000.
Extended TAbuItem::GetAbzugskapital() const
{
    Extended value = m_foerderanteil[0];
    if (m_foerderanteil[1] != 0)
        value += std::fabs(m_foerderanteil[1]) * m_invest;
    return value + m_kreditanteil;
}

// ------------------------------------------------------------ edits

namespace {

// The edit of a register's record through its project's watcher; a record
// without a project (a test's) takes a value that keeps the rules at once.
template <class Record>
auto ApplyToRecord(const TAbus* owner, Record& record, const typename Record::TValue& value)
{
    // With a model the edit is left to ApplyEdit. The path below checks first and stores only a
    // value that passes and differs, so an equal value does not set changed.
    if (structure::TPlanModel* model = ModelOf(owner))
        return model::ApplyEdit(model->Watcher(), record, value);
    auto result = record.Check(value);
    if (result.Ok() && !(value == record.Values())) {
        record.StoreValues(value);
        result.changed = true;
    }
    return result;
}

template <class Field>
model::TApplyResult<Field> Broken(const char* message, Field field)
{
    return {QString::fromUtf8(message), field};
}

} // namespace

// Only what the user edits as a whole is included. Group, cost centre, contribution, grant and
// credit shares are missing here, so an Apply leaves them untouched.
TAssetValue TAbuItem::Values() const
{
    TAssetValue value;
    value.name = m_name;
    value.ohneZahlung = IsOhneZahlung();
    value.sonderposten = IsSonderposten();
    value.invest = m_invest;
    value.eigenleistung = m_eigenleistung;
    value.investdatum = m_investdatum;
    value.inbetriebnahme = m_inbetriebnahme;
    value.afaArt = m_afaArt;
    value.nutzungsdauer = m_nutzungsdauer;
    value.preissteigerung = m_preissteigerung;
    value.abgang = m_abgang;
    value.zahlung = m_zahlungsplan;
    return value;
}

// The first broken rule ends the check, so its order decides which message and field the user
// sees. The comparisons written as !(x >= 0) must keep that form: x < 0 would be false for NaN and
// let it through.
model::TApplyResult<TAssetField> TAbuItem::Rules(const TAssetValue& value)
{
    using F = TAssetField;
    if (value.name.trimmed().isEmpty())
        return Broken("Bitte geben Sie eine Bezeichnung ein !", F::Name);
    // A number that is none (NaN) breaks these rules too.
    if (!(value.invest >= 0))
        return Broken("Die Investitionssumme darf nicht negativ sein.", F::Invest);
    if (!(value.eigenleistung >= 0))
        return Broken("Die aktivierte Eigenleistung darf nicht negativ sein.", F::Eigenleistung);
    // The calculation keeps amounts in 6-byte reals; a larger one would
    // stop it with an overflow.
    if (!platform::FitsReal48(value.invest))
        return Broken("Die Investitionssumme ist zu groß: ein Betrag darf höchstens 1,7E+38 sein.", F::Invest);
    if (!platform::FitsReal48(value.eigenleistung))
        return Broken("Die aktivierte Eigenleistung ist zu groß: ein Betrag darf höchstens 1,7E+38 sein.",
                      F::Eigenleistung);
    // Two amounts that each fit can still be too large together: 1E+38 and 1E+38 give 2E+38. The
    // message goes to the investment field.
    if (!platform::FitsReal48(value.invest + value.eigenleistung))
        return Broken("Investitionssumme und Eigenleistung sind zusammen zu groß: ein Betrag darf höchstens "
                      "1,7E+38 sein.",
                      F::Invest);
    if (value.inbetriebnahme < value.investdatum)
        return Broken("Die Inbetriebnahme darf nicht vor dem Zugang liegen.", F::Inbetriebnahme);
    // The month of disposal counts only for an early disposal; otherwise it may hold any month,
    // such as the constructor's default.
    if (value.abgang.vorzeitig && value.abgang.month < value.investdatum)
        return Broken("Der Abgang darf nicht vor dem Zugang liegen.", F::Abgang);
    if (!(value.abgang.erloes >= 0))
        return Broken("Der Verkaufserlös darf nicht negativ sein.", F::Erloes);
    if (!platform::FitsReal48(value.abgang.erloes))
        return Broken("Der Verkaufserlös ist zu groß: ein Betrag darf höchstens 1,7E+38 sein.", F::Erloes);
    // An asset may have a life of 0, while a group needs at least one month.
    if (value.nutzungsdauer < 0 || value.nutzungsdauer > kMaxAssetLife)
        return Broken("Die Nutzungsdauer muss zwischen 0 und 1200000 Monaten liegen.", F::Nutzungsdauer);
    // The rate is a fraction, so 3 % is 0.03 and the limit of 100 % is 1.
    if (!(value.preissteigerung >= 0 && value.preissteigerung <= 1))
        return Broken("Die Preissteigerung muss zwischen 0 und 100 % liegen.", F::Preissteigerung);
    // A plan may stay below 100 %: 60 and 30 pass, 60 and 50 are refused.
    if (std::accumulate(value.zahlung.begin(), value.zahlung.end(), 0) > 100)
        return Broken("Die Zahlungen dürfen zusammen höchstens 100 % betragen.", F::Zahlung);
    return {};
}

// Expects a value that has passed Rules, since nothing is checked again here. An asset without a
// group is written at once through the register; if SaveItem returns a negative number, the change
// mark stays and the asset still counts as unsaved.
void TAbuItem::StoreValues(const TAssetValue& value)
{
    SetName(value.name);
    SetOhneZahlung(value.ohneZahlung);
    SetSonderposten(value.sonderposten);
    SetInvest(value.invest);
    SetEigenleistung(value.eigenleistung);
    SetInvestdatum(value.investdatum);
    SetInbetriebnahme(value.inbetriebnahme);
    if (StoreIfDifferent(m_afaArt, value.afaArt))
        MarkUnsaved();
    SetNutzungsdauer(value.nutzungsdauer);
    SetPreissteigerung(value.preissteigerung);
    SetAbgang(value.abgang);
    // The rules keep the total within 100 %, so the plan is taken as it is.
    if (m_zahlungsplan != value.zahlung) {
        // SetZahlung would clip each entry against the old ones: going from 0, 100 to 100, 0 it
        // would cut the first entry to 0. Copying the array avoids that.
        m_zahlungsplan = value.zahlung;
        MarkUnsaved();
    }
    // An asset read on its own has no group whose save would write it.
    if (!m_group && m_owner && IsChanged() && m_owner->SaveItem(this) >= 0)
        ClearChanged();
}

model::TApplyResult<TAssetField> TAbuItem::Apply(const TAssetValue& value)
{
    return ApplyToRecord(m_owner, *this, value);
}

void TAbuItem::SetAbgang(const TAbgang& abgang)
{
    if (abgang == m_abgang)
        return;
    m_abgang = abgang;
    MarkUnsaved();
}

void TAbuItem::SetEigenleistung(Extended value)
{
    if (StoreIfDifferent(m_eigenleistung, value))
        MarkUnsaved();
}

void TAbuItem::SetInbetriebnahme(int month)
{
    // Compared after the cast, in the 16 bits the record keeps, so that the change test looks at
    // what is really stored.
    const auto stored = static_cast<std::uint16_t>(month);
    if (stored == m_inbetriebnahme)
        return;
    m_inbetriebnahme = stored;
    MarkUnsaved();
}

void TAbuItem::SetInvestdatum(int month)
{
    const auto stored = static_cast<std::uint16_t>(month);
    if (stored == m_investdatum)
        return;
    m_investdatum = stored;
    MarkUnsaved();
}

void TAbuItem::SetInvest(Extended value)
{
    if (StoreIfDifferent(m_invest, value))
        MarkUnsaved();
}

// The asset's record has no field for this number; it holds the group's id, and the group's record
// carries the cost centre.
void TAbuItem::SetKST(std::int32_t kst)
{
    if (StoreIfDifferent(m_kst, kst))
        MarkUnsaved();
}

void TAbuItem::SetName(const QString& name)
{
    if (StoreIfDifferent(m_name, name))
        MarkUnsaved();
}

void TAbuItem::SetPreissteigerung(Extended value)
{
    if (StoreIfDifferent(m_preissteigerung, value))
        MarkUnsaved();
}

void TAbuItem::SetNutzungsdauer(std::int32_t months)
{
    if (StoreIfDifferent(m_nutzungsdauer, months))
        MarkUnsaved();
}

namespace {

// Sets or clears bits; true when that changed the flags.
bool ChangeBits(std::uint8_t& flags, std::uint8_t bits, bool on)
{
    // The operators work on int, so the cast cuts the result back to the byte before the
    // comparison. Bits not named in the mask stay as they are.
    const auto next = static_cast<std::uint8_t>(on ? flags | bits : flags & ~bits);
    if (next == flags)
        return false;
    flags = next;
    return true;
}

} // namespace

void TAbuItem::SetOhneZahlung(bool on)
{
    if (ChangeBits(m_flags, kAbuOhneZahlung, on))
        MarkUnsaved();
}

void TAbuItem::SetSonderposten(bool on)
{
    if (ChangeBits(m_flags, kAbuSonderposten, on))
        MarkUnsaved();
}

void TAbuItem::SetReserved(bool on)
{
    if (ChangeBits(m_flags, kAbuReserved, on))
        MarkUnsaved();
}

// The new entry gives way when the plan would exceed 100 %; the other periods are not changed.
// With 60 in period 0, setting period 1 to 50 gives a total of 110, an excess of 10 and a stored
// 40. A period outside the plan is ignored.
void TAbuItem::SetZahlung(int period, int percent)
{
    if (period < 0 || period >= kPaymentPeriods)
        return;
    std::uint8_t& entry = m_zahlungsplan[std::size_t(period)];
    const std::uint8_t old = entry;
    int value = std::clamp(percent, 0, 255);
    // Stored for the moment so that GetZahlungTotal counts it in place of the old entry; the clamp
    // to 255 keeps it within the byte. The old value was saved above, so the change test compares
    // with what stood there before.
    entry = static_cast<std::uint8_t>(value);
    const int excess = GetZahlungTotal() - 100;
    if (excess > 0)
        value = std::max(0, value - excess);
    entry = static_cast<std::uint8_t>(value);
    if (entry != old)
        MarkUnsaved();
}

// Setting marks the asset even when the bit was set already; clearing it, as after a save, leaves
// the change mark alone.
void TAbuItem::SetNew(bool on)
{
    ChangeBits(m_flags, kAbuNew, on);
    if (on)
        MarkUnsaved();
}

void TAbuItem::SetDeleted(bool on)
{
    ChangeBits(m_flags, kAbuDeleted, on);
    if (on)
        MarkUnsaved();
}

// Changes only the pointer and takes no ownership. The stored group id stays, so moving an asset
// to another group for good takes more than this call.
void TAbuItem::SetGruppe(TAbuGroupe* group)
{
    m_group = group;
}

void TAbuItem::SetBeitragsanteil(int i, Extended value)
{
    if (i == 0 || i == 1)
        m_beitragsanteil[std::size_t(i)] = value;
}

void TAbuItem::SetFoerderanteil(int i, Extended value)
{
    if (i == 0 || i == 1)
        m_foerderanteil[std::size_t(i)] = value;
}

// ------------------------------------------------------------ TAbuGroupe

TAbuGroupe::TAbuGroupe(TAbus* owner) : m_owner(owner)
{
    // The project's options supply the contribution share when they have such a page; otherwise
    // the member keeps its initial value.
    structure::TPlanModel* model = ModelOf(owner);
    if (model) {
        if (const auto* fmbe = model->Options().Find<TFMBEProperties>())
            m_beitragsanteil = fmbe->GetGroupContributionShare();
    }
    // A new group takes part only in the variant now in use, or in the plan without a project. The
    // group's record has no variants, so a group read from a blob keeps this setting until
    // SetVariants is called.
    const int slot = model ? model->Vari().GetCurrentSlot() : calc::kPlanSlot;
    if (slot >= 0 && slot < int(m_variants.size()))
        m_variants[std::size_t(slot)] = true;
    if (owner)
        m_id = owner->NextGroupID();
}

TAbuGroupe::~TAbuGroupe() = default;

std::unique_ptr<TAbuGroupe> TAbuGroupe::CreateFromBlob(TAbus* owner, const QByteArray& blob)
{
    // As with assets, no owner is passed so that no new group number is drawn; the record supplies
    // the id.
    auto group = std::make_unique<TAbuGroupe>(nullptr);
    group->m_owner = owner;
    group->m_flags = 0;
    const auto [data, size] = RecordOf(blob);
    group->ReadRecord(data, size);
    return group;
}

void TAbuGroupe::ReadRecord(const char* data, qint64 size)
{
    BinaryReader reader(QByteArray::fromRawData(data, size));
    constexpr qint64 kFixedPart = kRecordBase - 4;
    const QString name = ReadName(reader, kFixedPart);
    const std::uint8_t afaArt = reader.ReadU8();
    const Extended beitrag = ReadValue(reader);
    const std::int32_t id = reader.ReadI32();
    const std::int32_t kst = reader.ReadI32();
    const qint64 at = reader.Pos();
    // The allocation is decoded straight from the buffer, which does not move the reader; the Skip
    // below must pass exactly its bytes or the fields after it would be misread.
    const TUmlageInfo umlage = TUmlageInfo::FromBytes(data + at, size - at);
    CheckValueBytes(data + at); // the percentage leads the record
    reader.Skip(TUmlageInfo::kSize);
    const Extended preis = ReadValue(reader);
    const std::int32_t nutzungsdauer = reader.ReadI32();
    const Extended reservedRate = ReadValue(reader);

    // m_umlage is assigned directly because SetUmlage would take uses in the project and mark the
    // group as changed merely by loading it.
    m_name = name;
    m_afaArt = afaArt;
    m_beitragsanteil = beitrag;
    m_id = id;
    m_kst = kst;
    m_umlage = umlage;
    m_preissteigerung = preis;
    m_nutzungsdauer = nutzungsdauer;
    m_reservedRate = reservedRate;
}

int TAbuGroupe::GetRecordSize() const
{
    return kRecordBase + static_cast<int>(NameBytes(m_name).size());
}

// Must write the fields in the order ReadRecord takes them. Variants and flags are not part of the
// record.
QByteArray TAbuGroupe::RecordBytes() const
{
    const QByteArray name = NameBytes(m_name);
    QByteArray bytes;
    bytes.reserve(4 + kRecordBase + name.size());
    BinaryWriter writer(bytes);
    writer.WriteI32(kRecordBase + static_cast<std::int32_t>(name.size()));
    writer.WriteI32(static_cast<std::int32_t>(name.size()));
    writer.WriteBytes(name);
    writer.WriteU8(m_afaArt);
    writer.WriteExtended(m_beitragsanteil);
    writer.WriteI32(m_id);
    writer.WriteI32(m_kst);
    writer.WriteBytes(m_umlage.ToBytes());
    writer.WriteExtended(m_preissteigerung);
    writer.WriteI32(m_nutzungsdauer);
    writer.WriteExtended(m_reservedRate);
    return bytes;
}

bool TAbuGroupe::IsInVariant(int slot) const
{
    return slot >= 0 && slot < int(m_variants.size()) && m_variants[std::size_t(slot)];
}

TAssetGroupValue TAbuGroupe::Values() const
{
    // The values are matched by position, so this order has to follow the declaration of
    // TAssetGroupValue.
    return {m_name, m_kst, m_afaArt, m_nutzungsdauer, m_preissteigerung, m_variants, m_umlage};
}

model::TApplyResult<TAssetGroupField> TAbuGroupe::Rules(const TAssetGroupValue& value)
{
    if (value.name.trimmed().isEmpty())
        return Broken("Bitte geben Sie eine Bezeichnung ein !", TAssetGroupField::Name);
    if (value.nutzungsdauer <= 0 || value.nutzungsdauer > kMaxAssetLife)
        return Broken("Bitte geben Sie eine Nutzungsdauer größer als 0 ein.", TAssetGroupField::Nutzungsdauer);
    // A share is a fraction from 0 to 1; the negated test refuses NaN as well.
    if (!(value.umlage.percentage >= 0 && value.umlage.percentage <= 1))
        return Broken("Der Anteil auf den Kostenträger muss zwischen 0 und 100 % liegen.", TAssetGroupField::Umlage);
    return {};
}

// After the group's own fields, m_lifeChangeMode decides about its assets: 0 leaves them alone,
// any other value gives the life to the loaded ones, and 2 also to those of the other cost
// centres. The life is passed on even if this edit changed only another field, such as the name.
void TAbuGroupe::StoreValues(const TAssetGroupValue& value)
{
    SetName(value.name);
    SetKST(value.kst);
    SetAfaArt(value.afaArt);
    SetNutzungsdauer(value.nutzungsdauer);
    SetPreissteigerung(value.preissteigerung);
    SetVariants(value.variants);
    SetUmlage(value.umlage);
    if (m_lifeChangeMode == 0)
        return;
    for (const std::unique_ptr<TAbuItem>& item : m_items)
        item->SetNutzungsdauer(m_nutzungsdauer);
    // Every cost centre's assets follow: the rewrite reads the stored rows,
    // so the loaded cost centre, this group with it, is written first.
    if (m_lifeChangeMode == 2 && m_owner) {
        m_owner->SaveChanges();
        m_owner->RewriteGroupAssets(*this);
    }
}

model::TApplyResult<TAssetGroupField> TAbuGroupe::Apply(const TAssetGroupValue& value)
{
    return ApplyToRecord(m_owner, *this, value);
}

void TAbuGroupe::SetAfaArt(std::uint8_t kind)
{
    if (StoreIfDifferent(m_afaArt, kind))
        MarkUnsaved();
}

void TAbuGroupe::SetBeitragsanteil(Extended value)
{
    if (StoreIfDifferent(m_beitragsanteil, value))
        MarkUnsaved();
}

void TAbuGroupe::SetKST(std::int32_t kst)
{
    if (StoreIfDifferent(m_kst, kst))
        MarkUnsaved();
}

void TAbuGroupe::SetName(const QString& name)
{
    if (StoreIfDifferent(m_name, name))
        MarkUnsaved();
}

void TAbuGroupe::SetPreissteigerung(Extended value)
{
    if (StoreIfDifferent(m_preissteigerung, value))
        MarkUnsaved();
}

void TAbuGroupe::SetNutzungsdauer(std::int32_t months)
{
    if (StoreIfDifferent(m_nutzungsdauer, months))
        MarkUnsaved();
}

void TAbuGroupe::SetVariants(const std::array<bool, 5>& variants)
{
    if (variants == m_variants)
        return;
    m_variants = variants;
    MarkUnsaved();
}

void TAbuGroupe::SetUmlage(const TUmlageInfo& umlage)
{
    if (umlage == m_umlage)
        return;
    TUmlageInfo stored = umlage;
    if (structure::TPlanModel* model = ModelOf(m_owner)) {
        // The new uses are taken before the old ones are released, so an entry used by both stays
        // in use throughout. The release works on m_umlage, which therefore must still hold the
        // old value. What is kept is the allocation that TakeUmlageUses returns.
        stored = structure::TakeUmlageUses(*model, umlage);
        ReleaseUmlage();
    }
    m_umlage = stored;
    MarkUnsaved();
}

// m_umlage keeps its value, so a second call would release the same uses again. The destructor
// does not call this; it is up to the code that removes a group for good.
void TAbuGroupe::ReleaseUmlage()
{
    if (structure::TPlanModel* model = ModelOf(m_owner))
        structure::ReleaseUmlageUses(*model, m_umlage);
}

void TAbuGroupe::SetDeleted(bool on)
{
    // Taken before the flag changes: only the step from not deleted to deleted marks the group,
    // while repeating or undoing it does not.
    const bool set = on && !IsDeleted();
    m_flags = static_cast<std::uint8_t>(on ? m_flags | kGrpDeleted : m_flags & ~kGrpDeleted);
    if (set)
        MarkUnsaved();
}

void TAbuGroupe::SetNew(bool on)
{
    m_flags = static_cast<std::uint8_t>(on ? m_flags | kGrpNew : m_flags & ~kGrpNew);
}

void TAbuGroupe::SetStored(bool on)
{
    m_flags = static_cast<std::uint8_t>(on ? m_flags | kGrpHandled : m_flags & ~kGrpHandled);
}

// Copies the members directly, flags included, without marking a change or taking uses for the
// allocation. The assets and the owner of this group stay its own.
void TAbuGroupe::Assign(const TAbuGroupe& other)
{
    m_afaArt = other.m_afaArt;
    m_flags = other.m_flags;
    m_kst = other.m_kst;
    m_name = other.m_name;
    m_umlage = other.m_umlage;
    m_preissteigerung = other.m_preissteigerung;
    m_nutzungsdauer = other.m_nutzungsdauer;
    m_variants = other.m_variants;
    m_reservedRate = other.m_reservedRate;
    // The constructor draws a number only with an owner, so the id of a group without one is not
    // taken over.
    if (other.m_owner)
        m_id = other.m_id;
}

// Takes ownership; the item must not be null. The reference stays valid when the list grows, since
// only the pointers move and not the assets.
TAbuItem& TAbuGroupe::AddItem(std::unique_ptr<TAbuItem> item)
{
    item->SetGruppe(this);
    m_items.push_back(std::move(item));
    return *m_items.back();
}

TAbuItem* TAbuGroupe::Item(int index) const
{
    return index >= 0 && index < ItemCount() ? m_items[std::size_t(index)].get() : nullptr;
}

// Hands ownership back to the caller, or returns nullptr when the asset is not in this group. The
// pointer is moved out before the erase, which would otherwise destroy the asset. Without a group,
// a later StoreValues saves the asset by itself.
std::unique_ptr<TAbuItem> TAbuGroupe::TakeItem(TAbuItem* item)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const auto& owned) { return owned.get() == item; });
    if (it == m_items.end())
        return nullptr;
    std::unique_ptr<TAbuItem> taken = std::move(*it);
    m_items.erase(it);
    taken->SetGruppe(nullptr);
    return taken;
}

// ------------------------------------------------------------ TAbuKST

TAbuKST::TAbuKST(std::int32_t id, QString name, const model::TNode* node)
    : m_id(id), m_name(std::move(name)), m_node(node)
{
}

// The owned groups go with m_owned; m_groups only lists them.
TAbuKST::~TAbuKST() = default;

TAbuGroupe* TAbuKST::Group(int index) const
{
    return index >= 0 && index < GroupCount() ? m_groups[std::size_t(index)] : nullptr;
}

TAbuGroupe& TAbuKST::AddGroup(std::unique_ptr<TAbuGroupe> group)
{
    // The plain pointer is fetched first, because the move empties group.
    TAbuGroupe* listed = group.get();
    m_owned.push_back(std::move(group));
    m_groups.push_back(listed);
    return *listed;
}

// The group belongs to someone else, who must keep it alive as long as it is listed here. A null
// pointer is ignored, so FindGroup can rely on the entries it walks.
void TAbuKST::AddSharedGroup(TAbuGroupe* group)
{
    if (group)
        m_groups.push_back(group);
}

// Searches owned and shared groups in the order they were added; the first match wins, and an
// unknown id gives nullptr.
TAbuGroupe* TAbuKST::FindGroup(std::int32_t groupId) const
{
    for (TAbuGroupe* group : m_groups)
        if (group->GetID() == groupId)
            return group;
    return nullptr;
}

} // namespace finance
