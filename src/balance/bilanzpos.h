#pragma once
// The six positions of the opening balance sheet and their two sides.
//
// Assets (TAktiva): fixed assets TAV, current assets TUV. Liabilities
// (TPassiva): equity TEK, revenue grants and special items TEZ, provisions
// TRS, liabilities TVBK. Every line of the opening balance is addressed by a
// position id 0..47 (the constants below); a period index counts from 0 and a
// negative period (-1 by convention) asks for the opening value. Totals are
// computed when asked, never stored.
//
// Where a line has two slots, slot 0 holds the value derived from the asset
// register or the transaction database and slot 1 the value of the manually
// entered items; the line reads as their sum.
//
// Records (little-endian, extended = 10 bytes):
//
// TBilanzValList:
//    0  10  Start
//   10   4  count c, int32 (the reader keeps its low 16 bits)
//   14  c*10 values, period 0 first
//
// Head of every position record:
//    0   1  Kind
//    1   6  Ids, bit n = bit n mod 8 of byte n div 8; 5 bytes when the data
//           version read is below 5 (ids 40..47 are then empty)
//    7  10  Value (only TRS uses it)
// Body:
//   TAV   Sachanlagen[0], [1]; TAVFinanz: Value, Zugang, Abgang, Erloes
//   TUV   Guthaben; Forderungen; Wertpapiere; Umlage (24 bytes, TUmlageInfo);
//         TUVLager: Value, Zugang, Abgang, Erloes
//   TEK   GK.Value; [GK.Aenderung, GK.Aufloesung from data version 6];
//         ZweckgebundeneRuecklage[0], [1]; KR.Value;
//         [KR.Zufuehrung, KR.Aufloesung from data version 5];
//         Gewinnruecklagen, Gewinnvortrag, Jahresueberschuss
//   TEZ   Beitraege, Foerdermittel, Sonderposten pairs;
//         [SonderpostenInvest pair from data version 6]
//   TRS   Umlage (24); AufloesungsRate; Aufloesung, ExtraValues1,
//         ExtraValues2, Zufuehrung
//   TVBK  Kreditinstitute[0], [1]; Lieferungen
// The writer writes the GK series and the fourth TEZ pair only when the model
// version is above 5; the KR series always. Series missing in older data are
// replaced by zero series of the default length; a TEZ set lacking id 44
// gets it added. Every count is checked against the bytes that remain before
// anything is allocated; a short or damaged record raises EInOutError.
//
// Every edit of the positions is one value of all six (TBilanzValues,
// applied by TBilanz::Apply): each position reads its part of it (ReadInto)
// and stores it (StoreFrom); nothing else writes a position but its record
// reader. The rules of a line (no stand below 0, no negative movement,
// percentages from 0 to 100 %) are the static Check of its class; the
// balance's Check and the detail dialogs ask it.
//
// EditLineValue opens the detail dialog of a line through platform::Ui().Edit
// with an options object of the line (see lageroptions.h, bilvalues.h and
// the small options classes below) on the line's part of a TBilanzValues;
// without a registered editor it answers false and changes nothing.

#include "model/edit.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "platform/realformats.h"
#include "structure/kstinhalt.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace calc {
class TCalcResults;
}

namespace structure {
class TPlanModel;
}

namespace balance {

using platform::Extended;

class TUVLagerOptions;

// --- position ids -----------------------------------------------------------
inline constexpr int kIdAV = 0;                 // Anlagevermögen (total)
inline constexpr int kIdSachanlagenData = 1;    // Sachanlagen from the asset data
inline constexpr int kIdSachanlagenManual = 2;  // Sachanlagen, manual
inline constexpr int kIdFinanzanlagen = 3;      // Finanzanlagen (opening value)
inline constexpr int kIdUV = 4;                 // Umlaufvermögen (total)
inline constexpr int kIdVorraete = 5;           // Vorräte (total)
inline constexpr int kIdRHB = 6;                // raw materials, read only
inline constexpr int kIdErzeugnisse = 7;        // Erzeugnisse
inline constexpr int kIdForderungen = 8;        // Forderungen (series: collections)
inline constexpr int kIdWertpapiere = 9;        // Wertpapiere (series: sales)
inline constexpr int kIdGuthaben = 10;          // Guthaben
inline constexpr int kIdEK = 11;                // Eigenkapital (total)
inline constexpr int kIdGezeichnetesKapital = 12;
inline constexpr int kIdZweckRuecklage = 13;    // total of 14 and 15
inline constexpr int kIdZweckRuecklageData = 14;
inline constexpr int kIdZweckRuecklageManual = 15;
inline constexpr int kIdAllgRuecklage = 16;
inline constexpr int kIdGewinnruecklagen = 17;
inline constexpr int kIdGewinnvortrag = 18;
inline constexpr int kIdJahresueberschuss = 19;
inline constexpr int kIdEZ = 20;                // Ertragszuschüsse (total)
inline constexpr int kIdBeitraege = 21;         // total of 22 and 23
inline constexpr int kIdBeitraegeData = 22;
inline constexpr int kIdBeitraegeManual = 23;
inline constexpr int kIdFoerdermittel = 24;     // total of 25 and 26
inline constexpr int kIdFoerdermittelData = 25;
inline constexpr int kIdFoerdermittelManual = 26;
inline constexpr int kIdSonderposten = 27;      // total of 28 and 29
inline constexpr int kIdSonderpostenData = 28;
inline constexpr int kIdSonderpostenManual = 29;
inline constexpr int kIdRueckstellungen = 30;
inline constexpr int kIdRSAufloesung = 31;      // series
inline constexpr int kIdRSExtra1 = 32;          // series
inline constexpr int kIdRSExtra2 = 33;          // series
inline constexpr int kIdRSZufuehrung = 34;      // series
inline constexpr int kIdVBK = 35;               // Verbindlichkeiten (total)
inline constexpr int kIdKreditinstituteData = 36;
inline constexpr int kIdKreditinstituteManual = 37;
inline constexpr int kIdLieferungen = 38;       // series: repayments
inline constexpr int kIdNone = 39;
inline constexpr int kIdSonderpostenInvest = 44; // slot 0 + slot 1
inline constexpr int kMaxId = 47;

// Position kinds (the Kind byte).
inline constexpr std::uint8_t kKindAV = 0;
inline constexpr std::uint8_t kKindUV = 1;
inline constexpr std::uint8_t kKindEK = 2;
inline constexpr std::uint8_t kKindEZ = 3;
inline constexpr std::uint8_t kKindRS = 4;
inline constexpr std::uint8_t kKindVBK = 5;

// The 48-bit id set as stored: bit n is bit n mod 8 of byte n div 8.
using TIdSet = std::array<std::uint8_t, 6>;

// An opening value with one value per period.
class TBilanzValList {
public:
    // Start 0, a zero series of count periods.
    explicit TBilanzValList(int count);

    Extended GetStart() const { return m_start; }
    // Store only a different value; SetItem only inside the series.
    void SetStart(Extended value);
    // 0 outside 0..count-1.
    Extended GetItem(int period) const { return m_values.GetItem(period); }
    void SetItem(int period, Extended value);
    int Count() const { return m_values.Count(); }
    const model::TRealList& Values() const { return m_values; }
    model::TRealList& Values() { return m_values; }

    // Copies Start and the series; nullptr does nothing.
    void Assign(const TBilanzValList* other);
    // Replaces the series by a zero series of count periods.
    void ResetValues(int count);

    // Re-aligns the series after the planning horizon changed: shift > 0 moves
    // the values later (vacated periods 0), shift < 0 earlier (vacated periods
    // take the old last value); then resize to newCount, and periods beyond the
    // old count take the value of period oldCount-1. Start stays.
    void ShiftPeriods(int shift, int oldCount, int newCount);
    void MarkValuedPeriods(model::TValuedPeriods& periods) const;

    void LoadFromStream(platform::BinaryReader& reader);
    void SaveToStream(platform::BinaryWriter& writer) const;

private:
    Extended m_start = 0;
    model::TRealList m_values;
};

// What the later dialogs edit. Each is opened with platform::Ui().Edit under
// its class name on its part of the balance's value. The opening value is
// shown, not edited: equality looks at the edited fields only.
struct TEKKapitalRuecklagenOptions {
    model::TRealList zufuehrung;
    model::TRealList aufloesung;
    // The opening value the stands start from; shown, not edited.
    Extended value = 0;
    bool operator==(const TEKKapitalRuecklagenOptions& other) const;
};
struct TEKGKOptions {
    model::TRealList aenderung;
    Extended value = 0;
    bool operator==(const TEKGKOptions& other) const;
};
// Imputed interest on current assets: the apportionment record.
struct TUVOptions {
    structure::TUmlageInfo umlage;
    bool operator==(const TUVOptions&) const = default;
};
// Provisions: apportionment, yearly release rate and the four series; the
// opening value is shown only.
struct TRSOptions {
    Extended value = 0;
    structure::TUmlageInfo umlage;
    Extended aufloesungsRate = 0;
    model::TRealList aufloesung;
    model::TRealList extraValues1;
    model::TRealList extraValues2;
    model::TRealList zufuehrung;
    bool operator==(const TRSOptions& other) const;
};
// The movements of the financial assets or the products stock, beside their
// opening value (shown only).
struct TMovementsValue {
    Extended value = 0;
    model::TRealList zugang;
    model::TRealList abgang;
    model::TRealList erloes;
    bool operator==(const TMovementsValue& other) const;
};
// Per-period series of a line edited in "Werte für Anfangsbilanz": the
// receivables' collections and the securities' sales, or the repayments of
// the trade payables (one series).
struct TSeriesValue {
    std::vector<model::TRealList> series;
    bool operator==(const TSeriesValue& other) const;
};

// Everything the opening balance dialog edits, as one value: the opening
// values of its twelve fields, both slots of the two-slot lines, and the
// values of the lines' detail dialogs. A line with a detail value keeps its
// opening value in that value's `value` (finanz, lager, gezeichnetesKapital,
// allgRuecklage, rueckstellungen), so that the detail dialog shows what the
// dialog's field holds. Equality looks at every field, opening values
// included.
struct TBilanzValues {
    // --- assets
    std::array<Extended, 2> sachanlagen{}; // ids 1 and 2
    TMovementsValue finanz{0, model::TRealList(0), model::TRealList(0), model::TRealList(0)}; // id 3, movements
    TMovementsValue lager{0, model::TRealList(0), model::TRealList(0), model::TRealList(0)};  // id 7, movements
    Extended forderungen = 0;              // id 8, opening value
    Extended wertpapiere = 0;              // id 9, opening value
    TSeriesValue forderungenWertpapiere;   // the collections of 8, the sales of 9
    Extended guthaben = 0;                 // id 10
    TUVOptions zinsen;                     // imputed interest on current assets
    // --- liabilities
    TEKGKOptions gezeichnetesKapital{model::TRealList(0)}; // id 12 and its changes
    // The subscribed capital's second series, posted like a release of the
    // capital reserve. No dialog shows it; it is here so that every amount
    // of the balance goes with its value (the currency change divides it).
    model::TRealList gkAufloesung = model::TRealList(0);
    std::array<Extended, 2> zweckRuecklage{};  // ids 14 and 15
    TEKKapitalRuecklagenOptions allgRuecklage{model::TRealList(0), model::TRealList(0)}; // id 16, movements
    Extended gewinnruecklagen = 0;             // id 17
    Extended gewinnvortrag = 0;                // id 18
    Extended jahresueberschuss = 0;            // id 19
    std::array<Extended, 2> beitraege{};       // ids 22 and 23
    std::array<Extended, 2> foerdermittel{};   // ids 25 and 26
    std::array<Extended, 2> sonderposten{};    // ids 28 and 29
    std::array<Extended, 2> sonderpostenInvest{}; // id 44, both slots
    TRSOptions rueckstellungen{0, {}, 0, model::TRealList(0), model::TRealList(0), model::TRealList(0),
                               model::TRealList(0)}; // id 30 and ids 31 to 34
    std::array<Extended, 2> kreditinstitute{}; // ids 36 and 37
    Extended lieferungen = 0;                  // id 38, opening value
    TSeriesValue tilgungen;                    // the repayments of 38

    bool operator==(const TBilanzValues& other) const;

    // The totals as the positions compute them. rhb is the raw materials
    // line (id 6), which the model's stock list holds.
    Extended Anlagevermoegen() const;              // id 0
    Extended Vorraete(Extended rhb) const;         // id 5
    Extended Umlaufvermoegen(Extended rhb) const;  // id 4
    Extended AktivaSum(Extended rhb) const;
    Extended ZweckRuecklage() const;               // id 13
    Extended Eigenkapital() const;                 // id 11
    Extended Ertragszuschuesse() const;            // id 20
    Extended SonderpostenInvest() const;           // id 44
    Extended Verbindlichkeiten() const;            // id 35
    Extended PassivaSum() const;
};

// The answer of a line's rules; field is the period (from 0) a rule is
// about, -1 for the whole line.
using TLineResult = model::TApplyResult<int>;

// --- movement objects -----------------------------------------------------

// Additions, disposals at cost and sale proceeds per period of a line with an
// opening value: the financial assets (TAVFinanz) and the products stock
// (TUVLager) share this shape.
class TMovements {
public:
    // Value 0, three zero series of count periods.
    explicit TMovements(int count) : m_zugang(count), m_abgang(count), m_erloes(count) {}
    virtual ~TMovements() = default;

    Extended GetValue() const { return m_value; }
    void SetValue(Extended value) { m_value = value; }

    Extended GetZugang(int period) const { return m_zugang.GetItem(period); }
    Extended GetAbgang(int period) const { return m_abgang.GetItem(period); }
    Extended GetErloes(int period) const { return m_erloes.GetItem(period); }

    const TBilanzValList& Zugang() const { return m_zugang; }
    const TBilanzValList& Abgang() const { return m_abgang; }
    const TBilanzValList& Erloes() const { return m_erloes; }

    void Assign(const TMovements& other);
    void ShiftPeriods(int shift, int oldCount, int newCount);
    void MarkValuedPeriods(model::TValuedPeriods& periods) const;
    // Value, Zugang, Abgang, Erloes.
    void Load(platform::BinaryReader& reader);
    void Save(platform::BinaryWriter& writer) const;

    // The three series beside the opening value.
    TMovementsValue Values() const;
    // No movement is negative, and no disposal takes the stock below 0.
    static TLineResult Check(const TMovementsValue& value);
    void StoreValues(const TMovementsValue& value);

protected:
    Extended m_value = 0;
    TBilanzValList m_zugang;
    TBilanzValList m_abgang;
    TBilanzValList m_erloes;
};

// Financial assets (id 3).
class TAVFinanz final : public TMovements {
public:
    using TMovements::TMovements;
};

// Finished and unfinished products (id 7).
class TUVLager final : public TMovements {
public:
    using TMovements::TMovements;
};

// The general capital reserve (id 16): additions and releases per period.
class TEKKR {
public:
    // Value 0, both series zero over count periods.
    explicit TEKKR(int count) : m_zufuehrung(count), m_aufloesung(count) {}
    Extended GetValue() const { return m_value; }
    void SetValue(Extended value) { m_value = value; }
    Extended GetZufuehrung(int period) const { return m_zufuehrung.GetItem(period); }
    Extended GetAufloesung(int period) const { return m_aufloesung.GetItem(period); }
    const TBilanzValList& Zufuehrung() const { return m_zufuehrung; }
    const TBilanzValList& Aufloesung() const { return m_aufloesung; }
    void Assign(const TEKKR& other);
    // Reading a record: both series from the reader, or zero series of count
    // periods for data that lacks them.
    void LoadSeries(platform::BinaryReader& reader);
    void ResetSeries(int count);

    // Both series beside the opening value.
    TEKKapitalRuecklagenOptions Values() const;
    // No addition or release is negative, and no release takes the reserve
    // below 0.
    static TLineResult Check(const TEKKapitalRuecklagenOptions& value);
    void StoreValues(const TEKKapitalRuecklagenOptions& value);

private:
    Extended m_value = 0;
    TBilanzValList m_zufuehrung;
    TBilanzValList m_aufloesung;
};

// Subscribed capital (id 12): its change per period, and a second series
// posted like a release of the capital reserve (written by no dialog).
class TEKGK {
public:
    // Value 0, both series zero over count periods.
    explicit TEKGK(int count) : m_aenderung(count), m_aufloesung(count) {}
    Extended GetValue() const { return m_value; }
    void SetValue(Extended value) { m_value = value; }
    Extended GetAenderung(int period) const { return m_aenderung.GetItem(period); }
    Extended GetAufloesung(int period) const { return m_aufloesung.GetItem(period); }
    const TBilanzValList& Aenderung() const { return m_aenderung; }
    const TBilanzValList& Aufloesung() const { return m_aufloesung; }
    void Assign(const TEKGK& other);
    // Reading a record, as TEKKR reads its series.
    void LoadSeries(platform::BinaryReader& reader);
    void ResetSeries(int count);

    // The changes beside the opening value; a change may go either way, so
    // there is no rule to check. The second series is no part of it: the
    // balance's value carries it beside (TBilanzValues::gkAufloesung).
    TEKGKOptions Values() const;
    void StoreValues(const TEKGKOptions& value);
    void StoreAufloesung(const model::TRealList& series);

private:
    Extended m_value = 0;
    TBilanzValList m_aenderung;
    TBilanzValList m_aufloesung;
};

// --- positions --------------------------------------------------------------

class TBilanzPos {
public:
    // model may be nullptr: then what needs it does nothing, and the series
    // hold no periods.
    TBilanzPos(structure::TPlanModel* model, std::uint8_t kind, const TIdSet& ids);
    virtual ~TBilanzPos();
    TBilanzPos(const TBilanzPos&) = delete;
    TBilanzPos& operator=(const TBilanzPos&) = delete;

    std::uint8_t Kind() const { return m_kind; }
    const TIdSet& Ids() const { return m_ids; }
    Extended GetPosValue() const { return m_value; }
    structure::TPlanModel* Model() const { return m_model; }

    // False for ids outside 0..47 and ids not in the set.
    bool HasId(int id) const;

    virtual Extended GetValue(int id, int period) const;
    virtual Extended GetSum() const;
    // The position's own series of a per-period id; nullptr otherwise.
    virtual const model::TRealList* GetValueList(int id) const;
    // Fresh position of the same class with default values.
    virtual std::unique_ptr<TBilanzPos> Create() const = 0;
    virtual void Load(platform::BinaryReader& reader, int dataVersion);
    virtual void Save(platform::BinaryWriter& writer, int modelVersion) const;
    // Posts the position into the result tables of a calculation pass.
    virtual void Calc(calc::TCalcResults* results);
    virtual void ShiftPeriods(int shift, int oldCount, int newCount);
    virtual void MarkValuedPeriods(model::TValuedPeriods& periods) const;

    // The position's part of the opening balance's value. StoreFrom writes
    // it as it is, apportionment records with their use counts: it is the
    // store step of TBilanz::Apply, which has checked, asked and marks the
    // change.
    virtual void ReadInto(TBilanzValues& values) const = 0;
    virtual void StoreFrom(const TBilanzValues& values) = 0;

protected:
    // Copies the fields of the body of a position of the same class as they
    // are, apportionment records included, without touching use counts.
    virtual void CopyBody(const TBilanzPos& other) = 0;
    // Reads the record's body into this fresh object.
    virtual void ReadBody(platform::BinaryReader& reader, int dataVersion) = 0;
    virtual void WriteBody(platform::BinaryWriter& writer, int modelVersion) const = 0;

    // The period count of the model's horizon; 0 without a model.
    int PeriodCount() const;

    structure::TPlanModel* m_model = nullptr;
    std::uint8_t m_kind = 0;
    TIdSet m_ids{};
    Extended m_value = 0;
};

class TAV final : public TBilanzPos {
public:
    explicit TAV(structure::TPlanModel* model);
    Extended GetValue(int id, int period) const override;
    Extended GetSum() const override;
    std::unique_ptr<TBilanzPos> Create() const override;
    void Calc(calc::TCalcResults* results) override;
    void ShiftPeriods(int shift, int oldCount, int newCount) override;
    void MarkValuedPeriods(model::TValuedPeriods& periods) const override;

    const TAVFinanz& GetFinanz() const { return m_finanz; }
    Extended GetSachanlagen(int slot) const;
    void ReadInto(TBilanzValues& values) const override;
    void StoreFrom(const TBilanzValues& values) override;

protected:
    void CopyBody(const TBilanzPos& other) override;
    void ReadBody(platform::BinaryReader& reader, int dataVersion) override;
    void WriteBody(platform::BinaryWriter& writer, int modelVersion) const override;

private:
    std::array<Extended, 2> m_sachanlagen{};
    TAVFinanz m_finanz;
};

class TUV final : public TBilanzPos {
public:
    explicit TUV(structure::TPlanModel* model);
    Extended GetValue(int id, int period) const override;
    Extended GetSum() const override;
    const model::TRealList* GetValueList(int id) const override;
    std::unique_ptr<TBilanzPos> Create() const override;
    void Calc(calc::TCalcResults* results) override;
    void ShiftPeriods(int shift, int oldCount, int newCount) override;
    void MarkValuedPeriods(model::TValuedPeriods& periods) const override;

    const TUVLager& GetLager() const { return m_lager; }
    const TBilanzValList& Forderungen() const { return m_forderungen; }
    const TBilanzValList& Wertpapiere() const { return m_wertpapiere; }
    const structure::TUmlageInfo& GetUmlage() const { return m_umlage; }
    // The imputed interest on current assets from the completed planned
    // balance (report 3) into report 6 and the BAB and cost-unit cubes.
    void CalcZinsen(calc::TCalcResults* results);
    void ReadInto(TBilanzValues& values) const override;
    // The apportionment record of the imputed interest goes with the rest:
    // its use counts move from the old record's targets to the new one's,
    // and a target not found is dropped from the stored record.
    void StoreFrom(const TBilanzValues& values) override;
    // The apportionment's percentage lies from 0 to 100 %; the collections
    // and sales are two series.
    static TLineResult CheckZinsen(const TUVOptions& value);
    static TLineResult CheckSeries(const TSeriesValue& value);

protected:
    void CopyBody(const TBilanzPos& other) override;
    void ReadBody(platform::BinaryReader& reader, int dataVersion) override;
    void WriteBody(platform::BinaryWriter& writer, int modelVersion) const override;

private:
    void SetUmlage(const structure::TUmlageInfo& record);

    Extended m_guthaben = 0;
    TBilanzValList m_forderungen;
    TUVLager m_lager;
    TBilanzValList m_wertpapiere;
    structure::TUmlageInfo m_umlage;
};

class TEK final : public TBilanzPos {
public:
    explicit TEK(structure::TPlanModel* model);
    Extended GetValue(int id, int period) const override;
    Extended GetSum() const override;
    std::unique_ptr<TBilanzPos> Create() const override;
    void Calc(calc::TCalcResults* results) override;

    const TEKKR& GetKR() const { return m_kr; }
    const TEKGK& GetGK() const { return m_gk; }
    void ReadInto(TBilanzValues& values) const override;
    void StoreFrom(const TBilanzValues& values) override;

protected:
    void CopyBody(const TBilanzPos& other) override;
    void ReadBody(platform::BinaryReader& reader, int dataVersion) override;
    void WriteBody(platform::BinaryWriter& writer, int modelVersion) const override;

private:
    TEKGK m_gk;
    std::array<Extended, 2> m_zweckRuecklage{};
    TEKKR m_kr;
    Extended m_gewinnruecklagen = 0;
    Extended m_gewinnvortrag = 0;
    Extended m_jahresueberschuss = 0;
};

class TEZ final : public TBilanzPos {
public:
    explicit TEZ(structure::TPlanModel* model);
    Extended GetValue(int id, int period) const override;
    Extended GetSum() const override;
    std::unique_ptr<TBilanzPos> Create() const override;

    // SonderpostenInvest (slot 0 from the asset register); 0 for a slot
    // other than 0 or 1.
    Extended GetSonderpostenInvest(int slot) const;
    void ReadInto(TBilanzValues& values) const override;
    void StoreFrom(const TBilanzValues& values) override;

protected:
    void CopyBody(const TBilanzPos& other) override;
    void ReadBody(platform::BinaryReader& reader, int dataVersion) override;
    void WriteBody(platform::BinaryWriter& writer, int modelVersion) const override;

private:
    std::array<Extended, 2> m_beitraege{};
    std::array<Extended, 2> m_foerdermittel{};
    std::array<Extended, 2> m_sonderposten{};
    std::array<Extended, 2> m_sonderpostenInvest{};
};

class TRS final : public TBilanzPos {
public:
    explicit TRS(structure::TPlanModel* model);
    Extended GetValue(int id, int period) const override;
    const model::TRealList* GetValueList(int id) const override;
    std::unique_ptr<TBilanzPos> Create() const override;
    void Calc(calc::TCalcResults* results) override;
    void ShiftPeriods(int shift, int oldCount, int newCount) override;
    void MarkValuedPeriods(model::TValuedPeriods& periods) const override;

    const structure::TUmlageInfo& GetUmlage() const { return m_umlage; }
    Extended GetAufloesungsRate() const { return m_aufloesungsRate; }
    // The additions to provisions.
    const TBilanzValList& Zufuehrung() const { return m_zufuehrung; }
    void ReadInto(TBilanzValues& values) const override;
    // A changed apportionment record moves its use counts with it.
    void StoreFrom(const TBilanzValues& values) override;
    // A release rate from 0 to 100 %, an apportionment percentage from 0 to
    // 100 %, no negative release, and releases that never take the
    // provisions below 0.
    static TLineResult Check(const TRSOptions& value);

protected:
    void CopyBody(const TBilanzPos& other) override;
    void ReadBody(platform::BinaryReader& reader, int dataVersion) override;
    void WriteBody(platform::BinaryWriter& writer, int modelVersion) const override;

private:
    TBilanzValList m_aufloesung;
    structure::TUmlageInfo m_umlage;
    Extended m_aufloesungsRate = 0.05L;
    TBilanzValList m_extra1;
    TBilanzValList m_extra2;
    TBilanzValList m_zufuehrung;
};

class TVBK final : public TBilanzPos {
public:
    explicit TVBK(structure::TPlanModel* model);
    Extended GetValue(int id, int period) const override;
    Extended GetSum() const override;
    const model::TRealList* GetValueList(int id) const override;
    std::unique_ptr<TBilanzPos> Create() const override;
    void Calc(calc::TCalcResults* results) override;
    void ShiftPeriods(int shift, int oldCount, int newCount) override;
    void MarkValuedPeriods(model::TValuedPeriods& periods) const override;
    void ReadInto(TBilanzValues& values) const override;
    void StoreFrom(const TBilanzValues& values) override;
    // The repayments of the trade payables are one series.
    static TLineResult CheckSeries(const TSeriesValue& value);

protected:
    void CopyBody(const TBilanzPos& other) override;
    void ReadBody(platform::BinaryReader& reader, int dataVersion) override;
    void WriteBody(platform::BinaryWriter& writer, int modelVersion) const override;

private:
    std::array<Extended, 2> m_kreditinstitute{};
    TBilanzValList m_lieferungen;
};

// --- the two sides ----------------------------------------------------------

// A side hands out its positions as it is held: writable only to its owner
// (the balance, which stores through StoreFrom, reads records and runs the
// calculation), read-only through a const side.
class TAktiva_Passiva {
public:
    virtual ~TAktiva_Passiva();
    TAktiva_Passiva(const TAktiva_Passiva&) = delete;
    TAktiva_Passiva& operator=(const TAktiva_Passiva&) = delete;

    int Count() const { return static_cast<int>(m_positions.size()); }
    const TBilanzPos* Position(int index) const;
    TBilanzPos* Position(int index);

    // The first position (in list order) answering for id / of that kind.
    const TBilanzPos* FindById(int id) const;
    const TBilanzPos* FindByKind(std::uint8_t kind) const;
    TBilanzPos* FindByKind(std::uint8_t kind);
    Extended GetValue(int id, int period) const;
    Extended GetSum() const;
    // dataVersion: the format version of the data being read; modelVersion:
    // TPlanModel::ModelVersion.
    void LoadAll(platform::BinaryReader& reader, int dataVersion);
    void SaveAll(platform::BinaryWriter& writer, int modelVersion) const;
    void CalcAll(calc::TCalcResults* results);
    void ShiftPeriods(int shift, int oldCount, int newCount);
    void MarkValuedPeriods(model::TValuedPeriods& periods) const;

protected:
    TAktiva_Passiva() = default;
    std::vector<std::unique_ptr<TBilanzPos>> m_positions;
};

class TAktiva final : public TAktiva_Passiva {
public:
    explicit TAktiva(structure::TPlanModel* model);
    const TAV& AV() const;
    TAV& AV();
    const TUV& UV() const;
    TUV& UV();
};

class TPassiva final : public TAktiva_Passiva {
public:
    explicit TPassiva(structure::TPlanModel* model);
    const TEK& EK() const;
    TEK& EK();
    const TEZ& EZ() const;
    TEZ& EZ();
    const TRS& RS() const;
    TRS& RS();
    const TVBK& VBK() const;
    TVBK& VBK();
};

// --- the detail dialogs -----------------------------------------------------

// The detail dialog of line id (the ids TBilanz::EditPosition opens) on the
// line's part of a value of the whole balance, as the opening balance
// dialog's "···" buttons open it: the dialog edits a copy, which replaces
// the part when the dialog closes with OK and the line's rules hold (a
// broken one is shown). Nothing else changes. True when the part changed.
bool EditLineValue(int id, TBilanzValues& values, const model::TTime& horizon);

} // namespace balance
