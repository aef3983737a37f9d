/*
 * Holds the opening balance as two sides of positions and answers amounts by line id and period. A
 * side finds the position whose id set contains the line and asks it. Load fills a fresh position
 * through ReadBody and takes it over with CopyBody; Save writes the same field order through
 * WriteBody. Editing works on a value: ReadInto copies positions into a TBilanzValues,
 * EditLineValue changes one part of it through a dialog and a check, and StoreFrom brings it back.
 * A new field has to be carried through these paths together.
 */
#include "balance/bilanzpos.h"

#include "balance/bilvalues.h"
#include "balance/lageroptions.h"
#include "model/horizon.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"
#include "structure/stock.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace balance {

namespace {

// Bit sets in the layout that TBilanzPos::HasId reads: the id divided by 8 picks the byte, the
// remainder picks the bit. FindById takes the first position that matches, so within a side an id
// must stand in one set.
constexpr TIdSet kIdsAV = {0x0F, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr TIdSet kIdsUV = {0xF0, 0x07, 0x00, 0x00, 0x00, 0x00};
constexpr TIdSet kIdsEK = {0x00, 0xF8, 0x0F, 0x00, 0x00, 0x0F};
constexpr TIdSet kIdsEZ = {0x00, 0x00, 0xF0, 0x3F, 0x00, 0x10};
constexpr TIdSet kIdsRS = {0x00, 0x00, 0x00, 0xC0, 0x07, 0x00};
constexpr TIdSet kIdsVBK = {0x00, 0x00, 0x00, 0x00, 0x78, 0x00};

// Shared by both count checks in TBilanzValList::LoadFromStream, so either failure gives the same
// message.
QString RecordErrorText()
{
    return QStringLiteral("Die Anfangsbilanz ist beschädigt oder hat ein unbekanntes Format.");
}

// The apportionment record of a new position: nothing on a cost unit, no rest.
structure::TUmlageInfo NoUmlage()
{
    structure::TUmlageInfo record;
    record.ktNodeId = -1;
    record.targetId = -1;
    return record;
}

// The record has no length in front of it: exactly kSize bytes are taken, so the fields after it
// depend on ToBytes giving that many in WriteUmlage.
structure::TUmlageInfo ReadUmlage(platform::BinaryReader& reader)
{
    const QByteArray bytes = reader.ReadBytes(structure::TUmlageInfo::kSize);
    return structure::TUmlageInfo::FromBytes(bytes.constData(), bytes.size());
}

void WriteUmlage(platform::BinaryWriter& writer, const structure::TUmlageInfo& record)
{
    writer.WriteBytes(record.ToBytes());
}

// Where a line has Data and Manual ids, slot 0 belongs to the first and slot 1 to the second, as
// the GetValue methods map them. WritePair keeps the same order.
void ReadPair(platform::BinaryReader& reader, std::array<Extended, 2>& pair)
{
    pair[0] = reader.ReadExtended();
    pair[1] = reader.ReadExtended();
}

void WritePair(platform::BinaryWriter& writer, const std::array<Extended, 2>& pair)
{
    writer.WriteExtended(pair[0]);
    writer.WriteExtended(pair[1]);
}

// A stand computed in 6-byte reals may miss 0 by a rounding residue; below
// half a cent it is no shortfall.
constexpr Extended kCentTolerance = 0.005L;

// A value as a series of 6-byte reals holds it.
bool SameInSeries(Extended stored, Extended value)
{
    // Rounding the new value first makes the comparison fair: 0.1 as an Extended differs from its
    // 6-byte form, so a plain comparison would see a change whenever the same value is set again.
    return platform::RoundToReal48(value) == stored;
}

} // namespace

// --- TBilanzValList ---------------------------------------------------------

TBilanzValList::TBilanzValList(int count) : m_values(count) {}

// The opening value stands outside the series, so it is compared as given, without the 6-byte
// rounding that SetItem uses.
void TBilanzValList::SetStart(Extended value)
{
    if (value != m_start)
        m_start = value;
}

// A period outside the series is ignored without an error, so the series does not grow here;
// fitting its length to the horizon is left to ShiftPeriods.
void TBilanzValList::SetItem(int period, Extended value)
{
    if (period >= 0 && period < m_values.Count() && !SameInSeries(m_values.GetItem(period), value))
        m_values.SetItem(period, value);
}

// A null source leaves both the opening value and the series as they are.
void TBilanzValList::Assign(const TBilanzValList* other)
{
    if (!other)
        return;
    m_start = other->m_start;
    m_values = other->m_values;
}

// Replaces the series by a new one of count periods and keeps the opening value. TEK::ReadBody
// needs this for data versions that carry no series for a line.
void TBilanzValList::ResetValues(int count)
{
    m_values = model::TRealList(count);
}

// Moves the series along with the horizon, then fits its length to newCount and carries the last
// value forward when the horizon grows. With shift 0, oldCount 3 and newCount 5, the series 1, 2,
// 3 becomes 1, 2, 3, 3, 3. The opening value does not move.
void TBilanzValList::ShiftPeriods(int shift, int oldCount, int newCount)
{
    if (shift != 0) {
        // The fill is read before Shift changes the series. A negative shift repeats the last old
        // value, a positive one brings in 0.
        const Extended fill = shift < 0 ? m_values.GetItem(oldCount - 1) : Extended(0);
        m_values.Shift(shift, fill);
    }
    m_values.SetCount(std::clamp(newCount, 0, int(model::TRealList::kMaxCount)));
    // An empty old series has no last value to carry on, hence the test for oldCount above 0.
    if (oldCount > 0 && oldCount < newCount) {
        // Read after the shift, so the new periods continue what now stands at the old end.
        const Extended last = m_values.GetItem(oldCount - 1);
        for (int p = oldCount; p < newCount; ++p)
            m_values.SetItem(p, last);
    }
}

void TBilanzValList::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    periods.Mark(m_values);
}

// Reads the opening value, a 32-bit count and that many Extended values into locals and assigns
// the members last, so a throw on the way leaves the list unchanged.
void TBilanzValList::LoadFromStream(platform::BinaryReader& reader)
{
    const Extended start = reader.ReadExtended();
    const std::int32_t count = reader.ReadI32();
    // The count is checked against the bytes left before anything is made;
    // the series keeps the low 16 bits of it.
    if (count < 0 || count > reader.Remaining() / 10)
        throw platform::EInOutError(RecordErrorText());
    // kept can be smaller than count: 65537 is 0x10001 and leaves 1.
    const int kept = count & 0xFFFF;
    if (kept > model::TRealList::kMaxCount)
        throw platform::EInOutError(RecordErrorText());
    model::TRealList values(kept);
    // The loop runs to count, not to kept: surplus values are read and dropped so that the reader
    // stands at the next field afterwards.
    for (int i = 0; i < count; ++i) {
        const Extended value = reader.ReadExtended();
        if (i < kept)
            values.SetItem(i, value);
    }
    m_start = start;
    m_values = std::move(values);
}

// Order and count width are what LoadFromStream expects. The values come out of 6-byte reals and
// are written as Extended, so saving and loading again does not round them further.
void TBilanzValList::SaveToStream(platform::BinaryWriter& writer) const
{
    writer.WriteExtended(m_start);
    writer.WriteI32(m_values.Count());
    for (int i = 0; i < m_values.Count(); ++i)
        writer.WriteExtended(m_values.GetItem(i));
}

// --- the line values --------------------------------------------------------

bool TEKKapitalRuecklagenOptions::operator==(const TEKKapitalRuecklagenOptions& other) const
{
    // The opening value is left out, so EditPart reports no change when it alone differs.
    // TBilanzValues::operator== compares it separately.
    return zufuehrung.Equals(&other.zufuehrung) && aufloesung.Equals(&other.aufloesung);
}

bool TEKGKOptions::operator==(const TEKGKOptions& other) const
{
    return aenderung.Equals(&other.aenderung);
}

bool TRSOptions::operator==(const TRSOptions& other) const
{
    return umlage == other.umlage && aufloesungsRate == other.aufloesungsRate &&
           aufloesung.Equals(&other.aufloesung) && extraValues1.Equals(&other.extraValues1) &&
           extraValues2.Equals(&other.extraValues2) && zufuehrung.Equals(&other.zufuehrung);
}

bool TMovementsValue::operator==(const TMovementsValue& other) const
{
    return zugang.Equals(&other.zugang) && abgang.Equals(&other.abgang) && erloes.Equals(&other.erloes);
}

bool TSeriesValue::operator==(const TSeriesValue& other) const
{
    // The four-iterator form of std::equal also compares the lengths, so values with a different
    // number of series are unequal and neither is read past its end.
    return std::equal(series.begin(), series.end(), other.series.begin(), other.series.end(),
                      [](const model::TRealList& a, const model::TRealList& b) { return a.Equals(&b); });
}

// A field added to TBilanzValues has to be added here too, or two values that differ in it alone
// compare as equal.
bool TBilanzValues::operator==(const TBilanzValues& other) const
{
    // The line values leave their opening values out of ==; here they count.
    return sachanlagen == other.sachanlagen && finanz.value == other.finanz.value && finanz == other.finanz &&
           lager.value == other.lager.value && lager == other.lager && forderungen == other.forderungen &&
           wertpapiere == other.wertpapiere && forderungenWertpapiere == other.forderungenWertpapiere &&
           guthaben == other.guthaben && zinsen == other.zinsen &&
           gezeichnetesKapital.value == other.gezeichnetesKapital.value &&
           gezeichnetesKapital == other.gezeichnetesKapital && gkAufloesung.Equals(&other.gkAufloesung) &&
           zweckRuecklage == other.zweckRuecklage &&
           allgRuecklage.value == other.allgRuecklage.value && allgRuecklage == other.allgRuecklage &&
           gewinnruecklagen == other.gewinnruecklagen && gewinnvortrag == other.gewinnvortrag &&
           jahresueberschuss == other.jahresueberschuss && beitraege == other.beitraege &&
           foerdermittel == other.foerdermittel && sonderposten == other.sonderposten &&
           sonderpostenInvest == other.sonderpostenInvest &&
           rueckstellungen.value == other.rueckstellungen.value && rueckstellungen == other.rueckstellungen &&
           kreditinstitute == other.kreditinstitute && lieferungen == other.lieferungen &&
           tilgungen == other.tilgungen;
}

namespace {

Extended Sum(const std::array<Extended, 2>& pair)
{
    return pair[0] + pair[1];
}

} // namespace

Extended TBilanzValues::Anlagevermoegen() const
{
    return Sum(sachanlagen) + finanz.value;
}

// rhb is passed in because it is no part of the values: TUV::GetValue takes it from the model's
// RHBList.
Extended TBilanzValues::Vorraete(Extended rhb) const
{
    return lager.value + rhb;
}

// Adds the same parts as TUV::GetValue does for kIdUV, but from the value instead of the position.
// The two have to stay in step, or a total would jump once the value is stored.
Extended TBilanzValues::Umlaufvermoegen(Extended rhb) const
{
    return forderungen + guthaben + Vorraete(rhb) + wertpapiere;
}

Extended TBilanzValues::AktivaSum(Extended rhb) const
{
    return Anlagevermoegen() + Umlaufvermoegen(rhb);
}

Extended TBilanzValues::ZweckRuecklage() const
{
    return Sum(zweckRuecklage);
}

// Follows TEK::GetValue for kIdEK: zweckRuecklage counts with both slots, gezeichnetesKapital and
// allgRuecklage with their opening values.
Extended TBilanzValues::Eigenkapital() const
{
    return gezeichnetesKapital.value + ZweckRuecklage() + allgRuecklage.value + gewinnruecklagen + gewinnvortrag +
           jahresueberschuss;
}

Extended TBilanzValues::Ertragszuschuesse() const
{
    return Sum(beitraege) + Sum(foerdermittel) + Sum(sonderposten) + SonderpostenInvest();
}

Extended TBilanzValues::SonderpostenInvest() const
{
    return Sum(sonderpostenInvest);
}

Extended TBilanzValues::Verbindlichkeiten() const
{
    return Sum(kreditinstitute) + lieferungen;
}

// The parts are opening amounts; the per-period series of the lines, such as tilgungen, do not
// enter the total.
Extended TBilanzValues::PassivaSum() const
{
    return Eigenkapital() + Ertragszuschuesse() + rueckstellungen.value + Verbindlichkeiten();
}

namespace {

// The first period of a series with a negative value; -1 when none.
int FirstNegative(const model::TRealList& series)
{
    for (int p = 0; p < series.Count(); ++p)
        if (series.GetItem(p) < 0)
            return p;
    return -1;
}

// The fraction is a part of 1, so 1 stands for 100 %, and both limits are allowed. A NaN fails the
// comparison and is refused. The -1 says that the message belongs to no period.
TLineResult CheckPercentage(Extended fraction, const QString& what)
{
    if (fraction >= 0 && fraction <= 1)
        return {};
    return {what + QStringLiteral(" muss zwischen 0 und 100 % liegen."), -1};
}

// The first period in which an outflow is larger than what is there: the
// stand before it plus the period's inflow, and never less than 0. The stand
// is kept as a 6-byte real; -1 when no period overdraws.
int FirstOverdraw(Extended start, const model::TRealList& in, const model::TRealList& out)
{
    // The longer series sets the range, so GetItem is also asked for periods past the end of the
    // shorter one.
    const int count = std::max(in.Count(), out.Count());
    // Start 100, inflows 0 and 50, outflows 30 and 130: period 0 has 100 available and leaves 70;
    // period 1 has 120 available, and 130 is more than 120.005, so the result is 1.
    Extended stand = start;
    for (int p = 0; p < count; ++p) {
        const Extended available = stand + in.GetItem(p);
        if (out.GetItem(p) > std::max<Extended>(available, 0) + kCentTolerance)
            return p;
        // The stand may go below 0, by the tolerance or from a negative start, and is carried on
        // like that. The lower limit of 0 in the test keeps an outflow of 0 from counting as an
        // overdraw in such a period.
        stand = platform::RoundToReal48(available - out.GetItem(p));
    }
    return -1;
}

// Opens a line's dialog on a copy of a part of the balance's value and takes
// the copy back after OK when the line's rules hold; true when the part
// changed. The dialogs ask the rules before they close, so a broken one is
// shown here only for a dialog that does not.
template <class Value>
bool EditPart(Value& part, const std::function<bool(Value&)>& dialog,
              const std::function<TLineResult(const Value&)>& check)
{
    Value value = part;
    if (!dialog(value))
        return false;
    // The check runs before the comparison, so a value that breaks a rule is reported even when
    // the dialog left it unchanged. The input is then dropped; the dialog is not opened again.
    if (const TLineResult result = check(value); !result.Ok()) {
        platform::ShowError(result.message);
        return false;
    }
    // OK on an unchanged value returns false like a cancel. Equality is that of the value type,
    // which for the types with an opening value ignores it.
    if (value == part)
        return false;
    part = std::move(value);
    return true;
}

// The dialog of a line registered under kind, on its value; true on OK.
template <class Value>
std::function<bool(Value&)> Dialog(const char* kind)
{
    // The lambda keeps the pointer, not the text, so kind must outlive the returned function; the
    // string literals that EditLineValue passes do.
    return [kind](Value& value) { return platform::Ui().Edit(QLatin1String(kind), value); };
}

// The movements dialog on a copy of the value (lageroptions.h).
std::function<bool(TMovementsValue&)> MovementsDialog(TUVLagerOptions& options)
{
    // options is held by reference and must live until the returned function has run;
    // EditLineValue keeps it in the same block as the EditPart call.
    return [&options](TMovementsValue& value) {
        options.SetValue(value.value);
        options.SetAbgang(value.abgang);
        options.SetErloes(value.erloes);
        options.SetZugang(value.zugang);
        if (!options.Edit())
            return false;
        // The opening value goes into the dialog but is not taken back, so it stays as it was
        // whatever the dialog does; the three series are the result.
        value.abgang = options.GetAbgang();
        value.erloes = options.GetErloes();
        value.zugang = options.GetZugang();
        return true;
    };
}

// "Werte für Anfangsbilanz" over the series of a value, with their captions
// and opening values.
std::function<bool(TSeriesValue&)> SeriesDialog(int periodCount, const QStringList& captions,
                                                const std::vector<Extended>& starts)
{
    // Captures by copy, so the function stays usable after the temporary captions and starts of
    // the call are gone.
    return [=](TSeriesValue& value) {
        TBilValues values(periodCount);
        // captions.value gives an empty text past its end and a missing start counts as 0, so
        // lists shorter than the series are tolerated.
        for (std::size_t i = 0; i < value.series.size(); ++i)
            values.Add(0, captions.value(int(i)), &value.series[i], i < starts.size() ? starts[i] : 0);
        if (!values.Edit())
            return false;
        // The series come back by index, in the order they were added above, so their number in
        // the value does not change.
        for (std::size_t i = 0; i < value.series.size(); ++i)
            value.series[i] = *values.GetValues(int(i));
        return true;
    };
}

// The order has to match the series in TUV::ReadInto, Forderungen before Wertpapiere, since
// SeriesDialog pairs captions, starts and series by index.
QStringList UVSeriesCaptions()
{
    return {QStringLiteral("Forderungseingänge"), QStringLiteral("Wertpapierverkauf")};
}

QStringList VBKSeriesCaptions()
{
    return {QStringLiteral("Tilgungen")};
}

} // namespace

// --- movement objects -------------------------------------------------------

void TMovements::Assign(const TMovements& other)
{
    m_value = other.m_value;
    m_zugang.Assign(&other.m_zugang);
    m_abgang.Assign(&other.m_abgang);
    m_erloes.Assign(&other.m_erloes);
}

// The three series move together so that an index means the same period in each of them; Check
// relies on this when it sets inflow against outflow. The opening value has no period and stays.
void TMovements::ShiftPeriods(int shift, int oldCount, int newCount)
{
    m_zugang.ShiftPeriods(shift, oldCount, newCount);
    m_abgang.ShiftPeriods(shift, oldCount, newCount);
    m_erloes.ShiftPeriods(shift, oldCount, newCount);
}

void TMovements::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    m_zugang.MarkValuedPeriods(periods);
    m_abgang.MarkValuedPeriods(periods);
    m_erloes.MarkValuedPeriods(periods);
}

// Fills the members directly, so a throw in a later series leaves the earlier ones changed. That
// does no harm in TAV and TUV, whose ReadBody runs on the fresh position that Load discards on a
// throw.
void TMovements::Load(platform::BinaryReader& reader)
{
    m_value = reader.ReadExtended();
    m_zugang.LoadFromStream(reader);
    m_abgang.LoadFromStream(reader);
    m_erloes.LoadFromStream(reader);
}

void TMovements::Save(platform::BinaryWriter& writer) const
{
    writer.WriteExtended(m_value);
    m_zugang.SaveToStream(writer);
    m_abgang.SaveToStream(writer);
    m_erloes.SaveToStream(writer);
}

TMovementsValue TMovements::Values() const
{
    // The values are listed by position. The three series have one type, so a changed member order
    // in TMovementsValue would mix them up without a compile error.
    return {m_value, m_zugang.Values(), m_abgang.Values(), m_erloes.Values()};
}

// Signs are tested first, so FirstOverdraw sees non-negative amounts. erloes must not be negative
// either, but it does not touch the stand.
TLineResult TMovements::Check(const TMovementsValue& value)
{
    for (const model::TRealList* series : {&value.zugang, &value.abgang, &value.erloes})
        if (const int p = FirstNegative(*series); p >= 0)
            return {QStringLiteral("Zugänge, Abgänge und Erlöse dürfen nicht negativ sein."), p};
    // The message counts periods from 1, the returned period from 0: an overdraw in the first
    // period reads as 1 and is handed back as 0.
    if (const int p = FirstOverdraw(value.value, value.zugang, value.abgang); p >= 0)
        return {QStringLiteral("Der Abgang in Periode %1 ist größer als der Bestand.").arg(p + 1), p};
    return {};
}

// Leaves the opening value alone; the StoreFrom methods of TAV and TUV set it through SetValue
// before. Assigning through Values() replaces a whole series, its period count included.
void TMovements::StoreValues(const TMovementsValue& value)
{
    m_zugang.Values() = value.zugang;
    m_abgang.Values() = value.abgang;
    m_erloes.Values() = value.erloes;
}

void TEKKR::Assign(const TEKKR& other)
{
    m_value = other.m_value;
    m_zufuehrung.Assign(&other.m_zufuehrung);
    m_aufloesung.Assign(&other.m_aufloesung);
}

void TEKGK::Assign(const TEKGK& other)
{
    m_value = other.m_value;
    m_aenderung.Assign(&other.m_aenderung);
    m_aufloesung.Assign(&other.m_aufloesung);
}

TEKKapitalRuecklagenOptions TEKKR::Values() const
{
    // In this type the opening value comes last, after the series, unlike in TMovementsValue.
    return {m_zufuehrung.Values(), m_aufloesung.Values(), m_value};
}

// The aufloesung of a period may use up the whole stand but no more. With value 100, zufuehrung 20
// and aufloesung 120 in period 0 the stand ends at 0 and the value passes; 121 is refused.
TLineResult TEKKR::Check(const TEKKapitalRuecklagenOptions& value)
{
    for (const model::TRealList* series : {&value.zufuehrung, &value.aufloesung})
        if (const int p = FirstNegative(*series); p >= 0)
            return {QStringLiteral("Zuführungen und Auflösungen dürfen nicht negativ sein."), p};
    if (const int p = FirstOverdraw(value.value, value.zufuehrung, value.aufloesung); p >= 0)
        return {QStringLiteral("Die Auflösung in Periode %1 ist größer als der Stand der Allgemeinen Rücklage.")
                    .arg(p + 1),
                p};
    return {};
}

void TEKKR::StoreValues(const TEKKapitalRuecklagenOptions& value)
{
    m_zufuehrung.Values() = value.zufuehrung;
    m_aufloesung.Values() = value.aufloesung;
}

void TEKKR::LoadSeries(platform::BinaryReader& reader)
{
    m_zufuehrung.LoadFromStream(reader);
    m_aufloesung.LoadFromStream(reader);
}

void TEKKR::ResetSeries(int count)
{
    m_zufuehrung.ResetValues(count);
    m_aufloesung.ResetValues(count);
}

// m_aufloesung is no part of this value; TEK::ReadInto hands it over on its own as gkAufloesung.
TEKGKOptions TEKGK::Values() const
{
    return {m_aenderung.Values(), m_value};
}

void TEKGK::StoreValues(const TEKGKOptions& value)
{
    m_aenderung.Values() = value.aenderung;
}

// StoreValues does not write this series, so TEK::StoreFrom has to call both to bring a whole
// value back.
void TEKGK::StoreAufloesung(const model::TRealList& series)
{
    m_aufloesung.Values() = series;
}

// Both series are in the record from data version 6 on, aenderung first, as TEK::WriteBody writes
// them.
void TEKGK::LoadSeries(platform::BinaryReader& reader)
{
    m_aenderung.LoadFromStream(reader);
    m_aufloesung.LoadFromStream(reader);
}

void TEKGK::ResetSeries(int count)
{
    m_aenderung.ResetValues(count);
    m_aufloesung.ResetValues(count);
}

// --- TBilanzPos -------------------------------------------------------------

TBilanzPos::TBilanzPos(structure::TPlanModel* model, std::uint8_t kind, const TIdSet& ids)
    : m_model(model), m_kind(kind), m_ids(ids)
{
}

TBilanzPos::~TBilanzPos() = default;

// An id outside 0 to kMaxId is answered with false before the array is touched. Id 10, for
// example, is bit 2 of byte 1.
bool TBilanzPos::HasId(int id) const
{
    if (id < 0 || id > kMaxId)
        return false;
    return (m_ids[std::size_t(id / 8)] >> (id % 8) & 1) != 0;
}

// Answers for lines without an amount: 0 here, and null from GetValueList. The overrides treat an
// id outside their set in the same way.
Extended TBilanzPos::GetValue(int, int) const
{
    return 0;
}

// m_value belongs to the record head that the positions share. TRS keeps its opening stand in it;
// TAV, TUV, TEK, TEZ and TVBK override this method and add up their own lines instead.
Extended TBilanzPos::GetSum() const
{
    return m_value;
}

const model::TRealList* TBilanzPos::GetValueList(int) const
{
    return nullptr;
}

void TBilanzPos::Load(platform::BinaryReader& reader, int dataVersion)
{
    // The record goes into a fresh position first: a short or damaged record
    // leaves this one as it was.
    std::unique_ptr<TBilanzPos> fresh = Create();
    fresh->m_kind = reader.ReadU8();
    TIdSet ids{};
    // The set starts at zero, so the sixth byte, which data before version 5 does not have, stays
    // empty.
    const int idBytes = dataVersion < 5 ? 5 : 6;
    for (int i = 0; i < idBytes; ++i)
        ids[std::size_t(i)] = reader.ReadU8();
    // The ids must be in place before ReadBody runs, since TEZ::ReadBody adds a bit to them that a
    // later assignment would wipe out.
    fresh->m_ids = ids;
    fresh->m_value = reader.ReadExtended();
    fresh->ReadBody(reader, dataVersion);

    // Nothing more is read from here on, so a damaged record can no longer interrupt the takeover.
    // The ids come from fresh, not from the local set, to include what ReadBody added.
    m_kind = fresh->m_kind;
    m_ids = fresh->m_ids;
    m_value = fresh->m_value;
    CopyBody(*fresh);
}

// The six id bytes are written whatever the modelVersion, so the head has the layout that Load
// reads from data version 5 on.
void TBilanzPos::Save(platform::BinaryWriter& writer, int modelVersion) const
{
    writer.WriteU8(m_kind);
    for (std::uint8_t byte : m_ids)
        writer.WriteU8(byte);
    writer.WriteExtended(m_value);
    WriteBody(writer, modelVersion);
}

void TBilanzPos::Calc(calc::TCalcResults*) {}

// Empty for positions such as TEZ, whose amounts are opening amounts without periods. A position
// with series that follow the horizon has to override this and MarkValuedPeriods.
void TBilanzPos::ShiftPeriods(int, int, int) {}

void TBilanzPos::MarkValuedPeriods(model::TValuedPeriods&) const {}

// The constructors of the positions call this while they initialise their series, which works
// because the base with m_model is built first. Without a model the series get 0 periods.
int TBilanzPos::PeriodCount() const
{
    return m_model ? m_model->Time().GetPeriodCount() : 0;
}


namespace {

// A per-period line: a negative period is its opening value.
Extended ListValue(const TBilanzValList& list, int period)
{
    return period < 0 ? list.GetStart() : list.GetItem(period);
}

} // namespace

// --- TAV --------------------------------------------------------------------

TAV::TAV(structure::TPlanModel* model) : TBilanzPos(model, kKindAV, kIdsAV), m_finanz(PeriodCount()) {}

// Has to return the class itself: Load passes the result to CopyBody, which casts it to that class
// without a check. The same holds for Create in the other positions.
std::unique_ptr<TBilanzPos> TAV::Create() const
{
    return std::make_unique<TAV>(m_model);
}

// A slot other than 0 and 1 gives 0 instead of reaching past the pair.
Extended TAV::GetSachanlagen(int slot) const
{
    return slot == 0 || slot == 1 ? m_sachanlagen[std::size_t(slot)] : 0;
}

// The total asks GetValue for its parts, so a part whose id is missing from the set counts 0. The
// period has no effect: these lines answer opening amounts, and the series in m_finanz are not
// reachable from here.
Extended TAV::GetValue(int id, int period) const
{
    if (!HasId(id))
        return 0;
    switch (id) {
    case kIdAV:
        return GetValue(kIdSachanlagenData, period) + GetValue(kIdSachanlagenManual, period) +
               GetValue(kIdFinanzanlagen, period);
    case kIdSachanlagenData: return m_sachanlagen[0];
    case kIdSachanlagenManual: return m_sachanlagen[1];
    case kIdFinanzanlagen: return m_finanz.GetValue();
    default: return 0;
    }
}

Extended TAV::GetSum() const
{
    return GetValue(kIdAV, -1);
}

void TAV::CopyBody(const TBilanzPos& other)
{
    const auto& o = static_cast<const TAV&>(other);
    m_sachanlagen = o.m_sachanlagen;
    m_finanz.Assign(o.m_finanz);
}

// Reads one layout whatever the data version, in the order of WriteBody.
void TAV::ReadBody(platform::BinaryReader& reader, int)
{
    ReadPair(reader, m_sachanlagen);
    m_finanz.Load(reader);
}

void TAV::WriteBody(platform::BinaryWriter& writer, int) const
{
    WritePair(writer, m_sachanlagen);
    m_finanz.Save(writer);
}

void TAV::ReadInto(TBilanzValues& values) const
{
    values.sachanlagen = m_sachanlagen;
    values.finanz = m_finanz.Values();
}

void TAV::StoreFrom(const TBilanzValues& values)
{
    m_sachanlagen = values.sachanlagen;
    m_finanz.SetValue(values.finanz.value);
    m_finanz.StoreValues(values.finanz);
}

void TAV::ShiftPeriods(int shift, int oldCount, int newCount)
{
    m_finanz.ShiftPeriods(shift, oldCount, newCount);
}

void TAV::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    m_finanz.MarkValuedPeriods(periods);
}

// --- TUV --------------------------------------------------------------------

TUV::TUV(structure::TPlanModel* model)
    : TBilanzPos(model, kKindUV, kIdsUV), m_forderungen(PeriodCount()), m_lager(PeriodCount()),
      m_wertpapiere(PeriodCount()), m_umlage(NoUmlage())
{
}

std::unique_ptr<TBilanzPos> TUV::Create() const
{
    return std::make_unique<TUV>(m_model);
}

// The total adds opening values, so the period matters only when kIdForderungen or kIdWertpapiere
// is asked for itself; a negative one then means the opening value.
Extended TUV::GetValue(int id, int period) const
{
    if (!HasId(id))
        return 0;
    switch (id) {
    case kIdUV:
        return m_forderungen.GetStart() + m_guthaben + GetValue(kIdVorraete, period) + m_wertpapiere.GetStart();
    case kIdVorraete: return GetValue(kIdErzeugnisse, period) + GetValue(kIdRHB, period);
    // The one amount that the position does not hold: it is asked from the model at each call and
    // is 0 without a model. For that reason it is in neither the record nor the value that
    // ReadInto fills.
    case kIdRHB: return m_model ? m_model->RHBList().GetTotalValue(-1) : 0;
    case kIdErzeugnisse: return m_lager.GetValue();
    case kIdForderungen: return ListValue(m_forderungen, period);
    case kIdWertpapiere: return ListValue(m_wertpapiere, period);
    case kIdGuthaben: return m_guthaben;
    default: return 0;
    }
}

Extended TUV::GetSum() const
{
    return GetValue(kIdUV, -1);
}

// Hands out a pointer to the live series, not a copy, so later changes show through it and it must
// not outlive the position. Lines without a series give null.
const model::TRealList* TUV::GetValueList(int id) const
{
    if (!HasId(id))
        return nullptr;
    if (id == kIdForderungen)
        return &m_forderungen.Values();
    if (id == kIdWertpapiere)
        return &m_wertpapiere.Values();
    return nullptr;
}

// Changes the record and moves its uses in the model along with it. An equal record returns at
// once, so its uses are not exchanged for nothing; without a model there are no uses to move.
void TUV::SetUmlage(const structure::TUmlageInfo& record)
{
    if (record == m_umlage)
        return;
    if (!m_model) {
        m_umlage = record;
        return;
    }
    // The new uses are taken before the old ones are released, so a target named by both records
    // is not without a use in between. What TakeUmlageUses returns is stored, not the record
    // passed in.
    const structure::TUmlageInfo stored = structure::TakeUmlageUses(*m_model, record);
    structure::ReleaseUmlageUses(*m_model, m_umlage);
    m_umlage = stored;
}

void TUV::CopyBody(const TBilanzPos& other)
{
    const auto& o = static_cast<const TUV&>(other);
    m_guthaben = o.m_guthaben;
    m_forderungen.Assign(&o.m_forderungen);
    m_wertpapiere.Assign(&o.m_wertpapiere);
    m_lager.Assign(o.m_lager);
    // Copied as it was read, without taking or releasing uses in the model; that exchange belongs
    // to SetUmlage.
    m_umlage = o.m_umlage;
}

void TUV::ReadBody(platform::BinaryReader& reader, int)
{
    m_guthaben = reader.ReadExtended();
    m_forderungen.LoadFromStream(reader);
    m_wertpapiere.LoadFromStream(reader);
    m_umlage = ReadUmlage(reader);
    m_lager.Load(reader);
}

void TUV::WriteBody(platform::BinaryWriter& writer, int) const
{
    writer.WriteExtended(m_guthaben);
    m_forderungen.SaveToStream(writer);
    m_wertpapiere.SaveToStream(writer);
    WriteUmlage(writer, m_umlage);
    m_lager.Save(writer);
}

TLineResult TUV::CheckZinsen(const TUVOptions& value)
{
    return CheckPercentage(value.umlage.percentage, QStringLiteral("Der Anteil der Umlage"));
}

// StoreFrom assigns the series by index and needs both of them, so an incomplete value is refused
// before EditPart takes it over.
TLineResult TUV::CheckSeries(const TSeriesValue& value)
{
    return value.series.size() == 2 ? TLineResult{} : TLineResult{QStringLiteral("Es fehlt eine Wertreihe."), -1};
}

void TUV::ReadInto(TBilanzValues& values) const
{
    values.lager = m_lager.Values();
    values.forderungen = m_forderungen.GetStart();
    values.wertpapiere = m_wertpapiere.GetStart();
    values.forderungenWertpapiere = TSeriesValue{{m_forderungen.Values(), m_wertpapiere.Values()}};
    values.guthaben = m_guthaben;
    values.zinsen = TUVOptions{m_umlage};
}

void TUV::StoreFrom(const TBilanzValues& values)
{
    m_lager.SetValue(values.lager.value);
    m_lager.StoreValues(values.lager);
    m_forderungen.SetStart(values.forderungen);
    m_wertpapiere.SetStart(values.wertpapiere);
    const std::vector<model::TRealList>& series = values.forderungenWertpapiere.series;
    // With another number of series the two lines keep the ones they have, while their opening
    // values above are still taken over.
    if (series.size() == 2) {
        m_forderungen.Values() = series[0];
        m_wertpapiere.Values() = series[1];
    }
    m_guthaben = values.guthaben;
    SetUmlage(values.zinsen.umlage);
}

void TUV::ShiftPeriods(int shift, int oldCount, int newCount)
{
    m_forderungen.ShiftPeriods(shift, oldCount, newCount);
    m_wertpapiere.ShiftPeriods(shift, oldCount, newCount);
    m_lager.ShiftPeriods(shift, oldCount, newCount);
}

void TUV::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    m_forderungen.MarkValuedPeriods(periods);
    m_wertpapiere.MarkValuedPeriods(periods);
    m_lager.MarkValuedPeriods(periods);
}

// --- TEK --------------------------------------------------------------------

TEK::TEK(structure::TPlanModel* model) : TBilanzPos(model, kKindEK, kIdsEK), m_gk(PeriodCount()), m_kr(PeriodCount()) {}

std::unique_ptr<TBilanzPos> TEK::Create() const
{
    return std::make_unique<TEK>(m_model);
}

// These lines are opening amounts, so the period has no effect. The total takes kIdZweckRuecklage
// once as a sum; adding its Data and Manual lines beside it would count them twice.
Extended TEK::GetValue(int id, int period) const
{
    if (!HasId(id))
        return 0;
    switch (id) {
    case kIdEK:
        return GetValue(kIdGezeichnetesKapital, period) + GetValue(kIdZweckRuecklage, period) +
               GetValue(kIdAllgRuecklage, period) + m_gewinnruecklagen + m_gewinnvortrag + m_jahresueberschuss;
    case kIdGezeichnetesKapital: return m_gk.GetValue();
    case kIdZweckRuecklage: return m_zweckRuecklage[0] + m_zweckRuecklage[1];
    case kIdZweckRuecklageData: return m_zweckRuecklage[0];
    case kIdZweckRuecklageManual: return m_zweckRuecklage[1];
    case kIdAllgRuecklage: return m_kr.GetValue();
    case kIdGewinnruecklagen: return m_gewinnruecklagen;
    case kIdGewinnvortrag: return m_gewinnvortrag;
    case kIdJahresueberschuss: return m_jahresueberschuss;
    default: return 0;
    }
}

Extended TEK::GetSum() const
{
    return GetValue(kIdEK, -1);
}

void TEK::CopyBody(const TBilanzPos& other)
{
    const auto& o = static_cast<const TEK&>(other);
    m_gk.Assign(o.m_gk);
    m_zweckRuecklage = o.m_zweckRuecklage;
    m_kr.Assign(o.m_kr);
    m_gewinnruecklagen = o.m_gewinnruecklagen;
    m_gewinnvortrag = o.m_gewinnvortrag;
    m_jahresueberschuss = o.m_jahresueberschuss;
}

// The layout depends on the data version: the m_kr series are present from 5 on, the m_gk series
// from 6 on. A version 5 record thus goes from the m_gk value straight to the m_zweckRuecklage
// pair. Series that the record lacks are reset to the plan's period count.
void TEK::ReadBody(platform::BinaryReader& reader, int dataVersion)
{
    m_gk.SetValue(reader.ReadExtended());
    if (dataVersion >= 6)
        m_gk.LoadSeries(reader);
    else
        m_gk.ResetSeries(PeriodCount());
    ReadPair(reader, m_zweckRuecklage);
    m_kr.SetValue(reader.ReadExtended());
    if (dataVersion >= 5)
        m_kr.LoadSeries(reader);
    else
        m_kr.ResetSeries(PeriodCount());
    m_gewinnruecklagen = reader.ReadExtended();
    m_gewinnvortrag = reader.ReadExtended();
    m_jahresueberschuss = reader.ReadExtended();
}

void TEK::WriteBody(platform::BinaryWriter& writer, int modelVersion) const
{
    writer.WriteExtended(m_gk.GetValue());
    // The same limit as dataVersion >= 6 in ReadBody. The two have to change together, or the
    // reader would take the bytes of a series for the amounts that follow.
    if (modelVersion > 5) {
        m_gk.Aenderung().SaveToStream(writer);
        m_gk.Aufloesung().SaveToStream(writer);
    }
    WritePair(writer, m_zweckRuecklage);
    writer.WriteExtended(m_kr.GetValue());
    m_kr.Zufuehrung().SaveToStream(writer);
    m_kr.Aufloesung().SaveToStream(writer);
    writer.WriteExtended(m_gewinnruecklagen);
    writer.WriteExtended(m_gewinnvortrag);
    writer.WriteExtended(m_jahresueberschuss);
}

void TEK::ReadInto(TBilanzValues& values) const
{
    values.gezeichnetesKapital = m_gk.Values();
    values.gkAufloesung = m_gk.Aufloesung().Values();
    values.zweckRuecklage = m_zweckRuecklage;
    values.allgRuecklage = m_kr.Values();
    values.gewinnruecklagen = m_gewinnruecklagen;
    values.gewinnvortrag = m_gewinnvortrag;
    values.jahresueberschuss = m_jahresueberschuss;
}

void TEK::StoreFrom(const TBilanzValues& values)
{
    m_gk.SetValue(values.gezeichnetesKapital.value);
    m_gk.StoreValues(values.gezeichnetesKapital);
    m_gk.StoreAufloesung(values.gkAufloesung);
    m_zweckRuecklage = values.zweckRuecklage;
    m_kr.SetValue(values.allgRuecklage.value);
    m_kr.StoreValues(values.allgRuecklage);
    m_gewinnruecklagen = values.gewinnruecklagen;
    m_gewinnvortrag = values.gewinnvortrag;
    m_jahresueberschuss = values.jahresueberschuss;
}

// --- TEZ --------------------------------------------------------------------

TEZ::TEZ(structure::TPlanModel* model) : TBilanzPos(model, kKindEZ, kIdsEZ) {}

std::unique_ptr<TBilanzPos> TEZ::Create() const
{
    return std::make_unique<TEZ>(m_model);
}

// The total adds the four sum lines and leaves out their Data and Manual lines, which would count
// twice. The slots of kIdSonderpostenInvest have no ids here; GetSonderpostenInvest gives them
// singly.
Extended TEZ::GetValue(int id, int period) const
{
    if (!HasId(id))
        return 0;
    switch (id) {
    case kIdEZ:
        return GetValue(kIdBeitraege, period) + GetValue(kIdFoerdermittel, period) +
               GetValue(kIdSonderposten, period) + GetValue(kIdSonderpostenInvest, period);
    case kIdBeitraege: return m_beitraege[0] + m_beitraege[1];
    case kIdBeitraegeData: return m_beitraege[0];
    case kIdBeitraegeManual: return m_beitraege[1];
    case kIdFoerdermittel: return m_foerdermittel[0] + m_foerdermittel[1];
    case kIdFoerdermittelData: return m_foerdermittel[0];
    case kIdFoerdermittelManual: return m_foerdermittel[1];
    case kIdSonderposten: return m_sonderposten[0] + m_sonderposten[1];
    case kIdSonderpostenData: return m_sonderposten[0];
    case kIdSonderpostenManual: return m_sonderposten[1];
    case kIdSonderpostenInvest: return m_sonderpostenInvest[0] + m_sonderpostenInvest[1];
    default: return 0;
    }
}

Extended TEZ::GetSum() const
{
    return GetValue(kIdEZ, -1);
}

Extended TEZ::GetSonderpostenInvest(int slot) const
{
    return slot == 0 || slot == 1 ? m_sonderpostenInvest[std::size_t(slot)] : 0;
}

void TEZ::ReadInto(TBilanzValues& values) const
{
    values.beitraege = m_beitraege;
    values.foerdermittel = m_foerdermittel;
    values.sonderposten = m_sonderposten;
    values.sonderpostenInvest = m_sonderpostenInvest;
}

void TEZ::StoreFrom(const TBilanzValues& values)
{
    m_beitraege = values.beitraege;
    m_foerdermittel = values.foerdermittel;
    m_sonderposten = values.sonderposten;
    m_sonderpostenInvest = values.sonderpostenInvest;
}

void TEZ::CopyBody(const TBilanzPos& other)
{
    const auto& o = static_cast<const TEZ&>(other);
    m_beitraege = o.m_beitraege;
    m_foerdermittel = o.m_foerdermittel;
    m_sonderposten = o.m_sonderposten;
    m_sonderpostenInvest = o.m_sonderpostenInvest;
}

void TEZ::ReadBody(platform::BinaryReader& reader, int dataVersion)
{
    ReadPair(reader, m_beitraege);
    ReadPair(reader, m_foerdermittel);
    ReadPair(reader, m_sonderposten);
    // With older data the pair keeps the starting value of the fresh position, and CopyBody then
    // brings that value into the loaded one.
    if (dataVersion >= 6)
        ReadPair(reader, m_sonderpostenInvest);
    // Data from before the special item for investment grants lacks its id.
    m_ids[kIdSonderpostenInvest / 8] |= std::uint8_t(1u << (kIdSonderpostenInvest % 8));
}

void TEZ::WriteBody(platform::BinaryWriter& writer, int modelVersion) const
{
    WritePair(writer, m_beitraege);
    WritePair(writer, m_foerdermittel);
    WritePair(writer, m_sonderposten);
    // Written under the same condition as it is read. Otherwise the record would differ in length
    // from what ReadBody takes, and the next position would start at the wrong byte.
    if (modelVersion > 5)
        WritePair(writer, m_sonderpostenInvest);
}

// --- TRS --------------------------------------------------------------------

TRS::TRS(structure::TPlanModel* model)
    : TBilanzPos(model, kKindRS, kIdsRS), m_aufloesung(PeriodCount()), m_umlage(NoUmlage()), m_extra1(PeriodCount()),
      m_extra2(PeriodCount()), m_zufuehrung(PeriodCount())
{
}

std::unique_ptr<TBilanzPos> TRS::Create() const
{
    return std::make_unique<TRS>(m_model);
}

// The opening stand lies in m_value of the base class and is the same for any period. The four
// series lines answer per period, or with their own opening value for a negative one.
Extended TRS::GetValue(int id, int period) const
{
    if (!HasId(id))
        return 0;
    switch (id) {
    case kIdRueckstellungen: return m_value;
    case kIdRSAufloesung: return ListValue(m_aufloesung, period);
    case kIdRSExtra1: return ListValue(m_extra1, period);
    case kIdRSExtra2: return ListValue(m_extra2, period);
    case kIdRSZufuehrung: return ListValue(m_zufuehrung, period);
    default: return 0;
    }
}

const model::TRealList* TRS::GetValueList(int id) const
{
    if (!HasId(id))
        return nullptr;
    switch (id) {
    case kIdRSAufloesung: return &m_aufloesung.Values();
    case kIdRSExtra1: return &m_extra1.Values();
    case kIdRSExtra2: return &m_extra2.Values();
    case kIdRSZufuehrung: return &m_zufuehrung.Values();
    default: return nullptr;
    }
}

void TRS::CopyBody(const TBilanzPos& other)
{
    const auto& o = static_cast<const TRS&>(other);
    m_aufloesung.Assign(&o.m_aufloesung);
    m_umlage = o.m_umlage;
    m_aufloesungsRate = o.m_aufloesungsRate;
    m_extra1.Assign(&o.m_extra1);
    m_extra2.Assign(&o.m_extra2);
    m_zufuehrung.Assign(&o.m_zufuehrung);
}

void TRS::ReadBody(platform::BinaryReader& reader, int)
{
    m_umlage = ReadUmlage(reader);
    m_aufloesungsRate = reader.ReadExtended();
    m_aufloesung.LoadFromStream(reader);
    m_extra1.LoadFromStream(reader);
    m_extra2.LoadFromStream(reader);
    m_zufuehrung.LoadFromStream(reader);
}

void TRS::WriteBody(platform::BinaryWriter& writer, int) const
{
    WriteUmlage(writer, m_umlage);
    writer.WriteExtended(m_aufloesungsRate);
    m_aufloesung.SaveToStream(writer);
    m_extra1.SaveToStream(writer);
    m_extra2.SaveToStream(writer);
    m_zufuehrung.SaveToStream(writer);
}

// The first broken rule is the one reported: the two fractions, then the sign of aufloesung, then
// the overdraw. With value 50, no zufuehrung and aufloesung 30 in periods 0 and 1, only 20 is left
// for the second, so the message names period 2.
TLineResult TRS::Check(const TRSOptions& value)
{
    if (TLineResult rate = CheckPercentage(value.aufloesungsRate, QStringLiteral("Die Auflösungsrate")); !rate.Ok())
        return rate;
    if (TLineResult share = CheckPercentage(value.umlage.percentage, QStringLiteral("Der Anteil der Umlage"));
        !share.Ok())
        return share;
    if (const int p = FirstNegative(value.aufloesung); p >= 0)
        return {QStringLiteral("Eine Auflösung darf nicht negativ sein."), p};
    if (const int p = FirstOverdraw(value.value, value.zufuehrung, value.aufloesung); p >= 0)
        return {QStringLiteral("Die Auflösung in Periode %1 ist größer als der Stand der Rückstellungen.").arg(p + 1),
                p};
    return {};
}

void TRS::ReadInto(TBilanzValues& values) const
{
    // Filled by position. The four series have one type, so a member moved in TRSOptions has to be
    // matched here by hand; the compiler would not notice a swap. The opening values of the four
    // lists are not handed over.
    values.rueckstellungen = TRSOptions{m_value,
                                        m_umlage,
                                        m_aufloesungsRate,
                                        m_aufloesung.Values(),
                                        m_extra1.Values(),
                                        m_extra2.Values(),
                                        m_zufuehrung.Values()};
}

void TRS::StoreFrom(const TBilanzValues& values)
{
    const TRSOptions& value = values.rueckstellungen;
    m_value = value.value;
    // An equal record skips the exchange, so storing a value in which the umlage did not change
    // leaves the uses in the model alone.
    if (!(value.umlage == m_umlage)) {
        // The uses move with the record; a target that is gone takes none,
        // and the record stays as it is.
        if (m_model) {
            // New uses come before old ones, as in TUV::SetUmlage, but here the returned record is
            // not the one that is stored.
            structure::TakeUmlageUses(*m_model, value.umlage);
            structure::ReleaseUmlageUses(*m_model, m_umlage);
        }
        m_umlage = value.umlage;
    }
    m_aufloesungsRate = value.aufloesungsRate;
    m_aufloesung.Values() = value.aufloesung;
    m_extra1.Values() = value.extraValues1;
    m_extra2.Values() = value.extraValues2;
    m_zufuehrung.Values() = value.zufuehrung;
}

void TRS::ShiftPeriods(int shift, int oldCount, int newCount)
{
    m_aufloesung.ShiftPeriods(shift, oldCount, newCount);
    m_extra1.ShiftPeriods(shift, oldCount, newCount);
    m_extra2.ShiftPeriods(shift, oldCount, newCount);
    m_zufuehrung.ShiftPeriods(shift, oldCount, newCount);
}

void TRS::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    m_aufloesung.MarkValuedPeriods(periods);
    m_extra1.MarkValuedPeriods(periods);
    m_extra2.MarkValuedPeriods(periods);
    m_zufuehrung.MarkValuedPeriods(periods);
}

// --- TVBK -------------------------------------------------------------------

TVBK::TVBK(structure::TPlanModel* model) : TBilanzPos(model, kKindVBK, kIdsVBK), m_lieferungen(PeriodCount()) {}

std::unique_ptr<TBilanzPos> TVBK::Create() const
{
    return std::make_unique<TVBK>(m_model);
}

// The total takes lieferungen at its opening value whatever the period; kIdLieferungen itself
// answers per period.
Extended TVBK::GetValue(int id, int period) const
{
    if (!HasId(id))
        return 0;
    switch (id) {
    case kIdVBK: return m_kreditinstitute[0] + m_kreditinstitute[1] + m_lieferungen.GetStart();
    case kIdKreditinstituteData: return m_kreditinstitute[0];
    case kIdKreditinstituteManual: return m_kreditinstitute[1];
    case kIdLieferungen: return ListValue(m_lieferungen, period);
    default: return 0;
    }
}

Extended TVBK::GetSum() const
{
    return GetValue(kIdVBK, -1);
}

const model::TRealList* TVBK::GetValueList(int id) const
{
    return id == kIdLieferungen && HasId(id) ? &m_lieferungen.Values() : nullptr;
}

void TVBK::CopyBody(const TBilanzPos& other)
{
    const auto& o = static_cast<const TVBK&>(other);
    m_kreditinstitute = o.m_kreditinstitute;
    m_lieferungen.Assign(&o.m_lieferungen);
}

void TVBK::ReadBody(platform::BinaryReader& reader, int)
{
    ReadPair(reader, m_kreditinstitute);
    m_lieferungen.LoadFromStream(reader);
}

void TVBK::WriteBody(platform::BinaryWriter& writer, int) const
{
    WritePair(writer, m_kreditinstitute);
    m_lieferungen.SaveToStream(writer);
}

// Exactly one series is expected, the one that ReadInto takes from m_lieferungen.
TLineResult TVBK::CheckSeries(const TSeriesValue& value)
{
    return value.series.size() == 1 ? TLineResult{} : TLineResult{QStringLiteral("Es fehlt eine Wertreihe."), -1};
}

void TVBK::ReadInto(TBilanzValues& values) const
{
    values.kreditinstitute = m_kreditinstitute;
    values.lieferungen = m_lieferungen.GetStart();
    values.tilgungen = TSeriesValue{{m_lieferungen.Values()}};
}

void TVBK::StoreFrom(const TBilanzValues& values)
{
    m_kreditinstitute = values.kreditinstitute;
    m_lieferungen.SetStart(values.lieferungen);
    // A value with another number of series leaves the stored series alone; the opening value
    // above is taken over in either case.
    if (values.tilgungen.series.size() == 1)
        m_lieferungen.Values() = values.tilgungen.series[0];
}

void TVBK::ShiftPeriods(int shift, int oldCount, int newCount)
{
    m_lieferungen.ShiftPeriods(shift, oldCount, newCount);
}

void TVBK::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    m_lieferungen.MarkValuedPeriods(periods);
}

// --- the two sides ----------------------------------------------------------

TAktiva_Passiva::~TAktiva_Passiva() = default;

// An index outside 0 to Count() - 1 gives null, so a caller can probe without asking for the count
// first.
const TBilanzPos* TAktiva_Passiva::Position(int index) const
{
    return index >= 0 && index < Count() ? m_positions[std::size_t(index)].get() : nullptr;
}

TBilanzPos* TAktiva_Passiva::Position(int index)
{
    return index >= 0 && index < Count() ? m_positions[std::size_t(index)].get() : nullptr;
}

// Searches in the order of m_positions, and the first position that has the id answers. After a
// Load the sets are those of the record, not the constants above.
const TBilanzPos* TAktiva_Passiva::FindById(int id) const
{
    for (const auto& position : m_positions)
        if (position->HasId(id))
            return position.get();
    return nullptr;
}

const TBilanzPos* TAktiva_Passiva::FindByKind(std::uint8_t kind) const
{
    for (const auto& position : m_positions)
        if (position->Kind() == kind)
            return position.get();
    return nullptr;
}

// The const version does the search. Casting its result back is allowed because this object is not
// const here and owns the position.
TBilanzPos* TAktiva_Passiva::FindByKind(std::uint8_t kind)
{
    return const_cast<TBilanzPos*>(std::as_const(*this).FindByKind(kind));
}

// An id that no position of this side has gives 0, which looks the same as a line with the amount
// 0; FindById tells the two apart.
Extended TAktiva_Passiva::GetValue(int id, int period) const
{
    const TBilanzPos* position = FindById(id);
    return position ? position->GetValue(id, period) : 0;
}

Extended TAktiva_Passiva::GetSum() const
{
    Extended sum = 0;
    for (const auto& position : m_positions)
        sum += position->GetSum();
    return sum;
}

// The records follow one another without a separator, in the order SaveAll writes them. Each
// position takes its record over as a whole, but a throw in a later one comes after the earlier
// positions have been replaced.
void TAktiva_Passiva::LoadAll(platform::BinaryReader& reader, int dataVersion)
{
    for (const auto& position : m_positions)
        position->Load(reader, dataVersion);
}

void TAktiva_Passiva::SaveAll(platform::BinaryWriter& writer, int modelVersion) const
{
    for (const auto& position : m_positions)
        position->Save(writer, modelVersion);
}

void TAktiva_Passiva::CalcAll(calc::TCalcResults* results)
{
    for (const auto& position : m_positions)
        position->Calc(results);
}

void TAktiva_Passiva::ShiftPeriods(int shift, int oldCount, int newCount)
{
    for (const auto& position : m_positions)
        position->ShiftPeriods(shift, oldCount, newCount);
}

void TAktiva_Passiva::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    for (const auto& position : m_positions)
        position->MarkValuedPeriods(periods);
}

// AV() and UV() cast index 0 and 1 without a check, and the stream holds the records in this
// order, so the order of these calls is fixed.
TAktiva::TAktiva(structure::TPlanModel* model)
{
    m_positions.push_back(std::make_unique<TAV>(model));
    m_positions.push_back(std::make_unique<TUV>(model));
}

const TAV& TAktiva::AV() const
{
    return static_cast<const TAV&>(*m_positions[0]);
}

TAV& TAktiva::AV()
{
    return static_cast<TAV&>(*m_positions[0]);
}

const TUV& TAktiva::UV() const
{
    return static_cast<const TUV&>(*m_positions[1]);
}

TUV& TAktiva::UV()
{
    return static_cast<TUV&>(*m_positions[1]);
}

// EK(), EZ(), RS() and VBK() cast index 0 to 3 in this order. A position inserted in between would
// shift both the casts and the records in the stream.
TPassiva::TPassiva(structure::TPlanModel* model)
{
    m_positions.push_back(std::make_unique<TEK>(model));
    m_positions.push_back(std::make_unique<TEZ>(model));
    m_positions.push_back(std::make_unique<TRS>(model));
    m_positions.push_back(std::make_unique<TVBK>(model));
}

const TEK& TPassiva::EK() const
{
    return static_cast<const TEK&>(*m_positions[0]);
}

TEK& TPassiva::EK()
{
    return static_cast<TEK&>(*m_positions[0]);
}

const TEZ& TPassiva::EZ() const
{
    return static_cast<const TEZ&>(*m_positions[1]);
}

TEZ& TPassiva::EZ()
{
    return static_cast<TEZ&>(*m_positions[1]);
}

const TRS& TPassiva::RS() const
{
    return static_cast<const TRS&>(*m_positions[2]);
}

TRS& TPassiva::RS()
{
    return static_cast<TRS&>(*m_positions[2]);
}

const TVBK& TPassiva::VBK() const
{
    return static_cast<const TVBK&>(*m_positions[3]);
}

TVBK& TPassiva::VBK()
{
    return static_cast<TVBK&>(*m_positions[3]);
}

// --- the lines of a value of the whole balance -------------------------------

bool EditLineValue(int id, TBilanzValues& values, const model::TTime& horizon)
{
    // Works on the value alone and returns true when the line's part changed; the positions keep
    // their amounts until their StoreFrom runs.
    const int periods = horizon.GetPeriodCount();
    switch (id) {
    case kIdFinanzanlagen: {
        TAVFinanzOptions options(horizon);
        // The value type is written out because EditPart cannot deduce it through std::function
        // from a lambda or a function pointer.
        return EditPart<TMovementsValue>(values.finanz, MovementsDialog(options), &TMovements::Check);
    }
    case kIdErzeugnisse: {
        TUVLagerOptions options(horizon);
        return EditPart<TMovementsValue>(values.lager, MovementsDialog(options), &TMovements::Check);
    }
    // The total line opens the record of the apportionment, which the value carries in zinsen; the
    // amounts of the line are not edited here.
    case kIdUV: return EditPart<TUVOptions>(values.zinsen, Dialog<TUVOptions>("TUVOptions"), &TUV::CheckZinsen);
    case kIdForderungen:
    case kIdWertpapiere:
        // Either line opens the same dialog with both series. The starts are listed in the order
        // of the series, so each opening value stands beside its own row.
        return EditPart<TSeriesValue>(values.forderungenWertpapiere,
                                      SeriesDialog(periods, UVSeriesCaptions(), {values.forderungen, values.wertpapiere}),
                                      &TUV::CheckSeries);
    case kIdGezeichnetesKapital:
        // This line has no rule of its own: aenderung may also be negative, so the check accepts
        // what the dialog returns.
        return EditPart<TEKGKOptions>(values.gezeichnetesKapital, Dialog<TEKGKOptions>("TEKGKOptions"),
                                      [](const TEKGKOptions&) { return TLineResult{}; });
    case kIdAllgRuecklage:
        return EditPart<TEKKapitalRuecklagenOptions>(
            values.allgRuecklage, Dialog<TEKKapitalRuecklagenOptions>("TEKKapitalRuecklagenOptions"), &TEKKR::Check);
    default: break;
    }
    // Relies on the ids of this position being consecutive from kIdRueckstellungen to
    // kIdRSZufuehrung; each of them opens the one dialog for the whole part.
    if (id >= kIdRueckstellungen && id <= kIdRSZufuehrung)
        return EditPart<TRSOptions>(values.rueckstellungen, Dialog<TRSOptions>("TRSOptions"), &TRS::Check);
    // The same kind of range: the total and the kreditinstitute lines lead to the tilgungen series
    // as well, shown with the opening value of lieferungen.
    if (id >= kIdVBK && id <= kIdLieferungen)
        return EditPart<TSeriesValue>(values.tilgungen, SeriesDialog(periods, VBKSeriesCaptions(), {values.lieferungen}),
                                      &TVBK::CheckSeries);
    // Lines without a dialog, such as those of TEZ, end here and count as unchanged.
    return false;
}

} // namespace balance
