#pragma once
// The opening balance sheet of the open project: one option object (tag
// "TBilanz") that owns the two sides with their six positions (bilanzpos.h)
// and the manually entered items of the opening balance (bilanzoptions.h).
// The project (calc::TProject) inserts it into the model's option list after
// Time and CurrencyTab, so it is the third section of "OPTIONS.OPT". The
// stock articles (the raw materials line, id 6) are the model's stock list
// (TPlanModel::RHBList), which the balance uses and does not own.
//
// Section payload after the 256-byte tag block, the records one after the
// other without a length field:
//   TAV, TUV                    the assets side (TAktiva::SaveAll)
//   TEK, TEZ, TRS, TVBK         the liabilities side (TPassiva::SaveAll)
//   items of the opening balance (TBilanzOptions::SaveToStream)
// Which optional parts a position record holds follows the data version: the
// reader asks its reader's version, the writer the model's ModelVersion (5
// after the set-up, 6 after a project load; bilanzpos.h lists the parts).
// The reader reads into fresh sides and items and takes them only when the
// whole section read; a section that does not read leaves the balance as it
// was, and the option list then gives it its defaults.
//
// Every line is read by id through the getters below. "source" is 0 for the
// slot computed from the asset register or the transaction database and 1
// for the manual slot; any other source reads 0. "period" is -1 for the
// opening value, else a period index from 0.
//
// Every change goes through one value of the whole balance (TBilanzValues,
// model/edit.h): the dialog "Anfangsbilanz per ...", the main window's line
// commands (EditPosition), the update from the data, the re-derivation from
// the items (UpdateFMBE) and the currency change all read Values, change
// their part of it and Apply it. Check holds the rules of every line (the
// line classes' own Checks: no stand below 0, no negative movement,
// percentages from 0 to 100 %); Apply stores a value that keeps them as one
// change, asked once and marked once, and nothing when it equals the stored
// one; a broken rule answers its German message and the line and period it
// is about, and changes nothing. Only the record reader fills the positions
// otherwise.
//
// Only the user-interface thread uses it.

#include "balance/bilanzpos.h"
#include "model/options.h"
#include "platform/realformats.h"

#include <QString>

#include <memory>

class QObject;

namespace calc {
class TCalcResults;
}

namespace finance {
class TAbus;
class TVorgabenDB;
} // namespace finance

namespace model {
class TRealList;
}

namespace structure {
class TPlanModel;
class TRHBList;
} // namespace structure

namespace balance {

using platform::Extended;

class TBilanzOptions;

// The line a rule of the balance is about: the id of its field in the
// dialog (3, 7, 4 for the imputed interest, 8, 16, 30, 38) and the period
// from 0, -1 for the whole line.
struct TBilanzField {
    int id = -1;
    int period = -1;
};

class TBilanz final : public model::TOptionObject {
public:
    static inline const QString kTag = QStringLiteral("TBilanz");
    using TValue = TBilanzValues;
    using TResult = model::TApplyResult<TBilanzField>;

    // The balance of the model, at its defaults. The model must outlive it.
    TBilanz(shell::TWatchIt& watcher, structure::TPlanModel& model);
    ~TBilanz() override;

    QString GetTag() const override;
    // New sides (every value 0, provisions release rate 0.05, empty
    // apportionment records) and no items. The stock list stays as it is.
    void SetDefaults() override;
    // The dialog "Anfangsbilanz per ...", opened through the editor that the
    // user interface registers under "TBilanz": first the stock articles are
    // read (the raw materials line shows the current opening stock);
    // afterwards they are let go without writing them back.
    // True when the dialog was closed with OK; false without a registered
    // dialog.
    bool Edit() override;

    structure::TPlanModel& Model() const { return m_model; }
    // The sides to read; they change through Apply.
    const TAktiva& GetAktiva() const { return *m_aktiva; }
    const TPassiva& GetPassiva() const { return *m_passiva; }
    TBilanzOptions& Options() const { return *m_options; }
    structure::TRHBList& RHBList() const;

    // --- lines by id (see the position table in bilanzpos.h)
    Extended GetAnlagevermoegen() const;           // id 0
    Extended GetSachanlagenGesamt() const;         // id 0 - id 3: both tangible slots
    Extended GetSachanlagen(int source) const;     // ids 1 / 2
    Extended GetFinanzanlagen() const;             // id 3
    Extended GetUmlaufvermoegen() const;           // id 4
    Extended GetVorraete() const;                  // id 5
    Extended GetRHB() const;                       // id 6
    Extended GetErzeugnisse() const;               // id 7
    Extended GetForderungen(int period) const;     // id 8
    Extended GetWertpapiere(int period) const;     // id 9
    Extended GetGuthaben() const;                  // id 10
    Extended GetEigenkapital() const;              // id 11
    Extended GetGezeichnetesKapital() const;       // id 12
    Extended GetZweckgebundeneRuecklageGesamt() const; // id 13
    Extended GetZweckgebundeneRuecklage(int source) const; // ids 14 / 15
    Extended GetAllgemeineRuecklage() const;       // id 16
    Extended GetGewinnruecklagen() const;          // id 17
    Extended GetGewinnvortrag() const;             // id 18
    Extended GetJahresueberschuss() const;         // id 19
    Extended GetErtragszuschuesse() const;         // id 20
    Extended GetBeitraegeGesamt() const;           // id 21
    Extended GetBeitraege(int source) const;       // ids 22 / 23
    Extended GetFoerdermittelGesamt() const;       // id 24
    Extended GetFoerdermittel(int source) const;   // ids 25 / 26
    Extended GetSonderposten(int source) const;    // ids 28 / 29
    Extended GetSonderpostenInvest() const;        // id 44
    Extended GetRueckstellungen() const;           // id 30
    Extended GetRSAufloesung(int period) const;    // id 31
    Extended GetRSExtraValues1(int period) const;  // id 32
    Extended GetRSExtraValues2(int period) const;  // id 33
    Extended GetRSZufuehrung(int period) const;    // id 34
    Extended GetVerbindlichkeiten() const;         // id 35
    Extended GetVBKKreditinstitute(int source) const; // ids 36 / 37
    Extended GetVBKLieferungen(int period) const;  // id 38
    // The sums of the positions' totals of each side: id 0 + id 4, and
    // id 11 + id 20 + id 30 + id 35.
    Extended GetAktivaSum() const;
    Extended GetPassivaSum() const;

    // --- the balance as one value
    TValue Values() const;
    TResult Check(const TValue& value) const;
    // Stores every part as it is, without asking or marking: the store step
    // of Apply, and the restore of a kept value (the currency change puts
    // back what a data version 5 file of the options does not hold).
    void StoreValues(const TValue& value);
    // Checks, and stores a differing value as one change (a recalculation
    // and a data change, marked once).
    TResult Apply(const TValue& value);
    // The detail dialog of line id on its part of values (EditLineValue in
    // bilanzpos.h); true when the part changed. Nothing else changes.
    bool EditLine(int id, TValue& values) const;

    // A line command of the main window: the detail dialog of line id
    // (EditLine) on the balance's value, applied as one change after OK; a
    // broken rule is shown and changes nothing. True when the balance
    // changed; false also when no detail dialog belongs to the id.
    bool EditPosition(int id);
    // After the planning horizon changed: both sides, the stock list and the
    // items re-align their period series.
    void ShiftPeriods(int shift, int oldCount, int newCount);
    // The periods whose values ShiftPeriods would carry.
    void MarkValuedPeriods(model::TValuedPeriods& periods) const;

    // --- the calculation run
    // The posting of one pass: the positions, then the items, then the stock
    // articles.
    void Calc(calc::TCalcResults* results);
    // The imputed interest on current assets from the completed planned
    // balance; nothing without a current-assets position.
    void CalcUVZinsen(calc::TCalcResults* results);

    // Re-derives the manual slots of the earmarked reserve, the subsidies and
    // the contributions from the items of the opening balance, after a
    // balance option of the subsidy and contribution defaults changed, and
    // applies them as one change (a broken rule is shown and nothing
    // changes). Nothing when the model has no such defaults.
    void UpdateFMBE();

    // The manual slots of values from the items of the opening balance,
    // after the items were edited: tangible assets := the residual book
    // values of the old-asset groups; banks := the remaining liabilities of
    // the loans; the subsidies (old-asset groups and subsidies received) and
    // contributions by their balance options, the same way UpdateFMBE
    // derives them, so both give the same manual slots.
    void TakeOverItems(TValue& values) const;

    // Recomputes the slots from data, as they stand before the first month of
    // the horizon, from the register and the transaction database (see
    // updatefromdata.cpp), and applies them with the additions to provisions
    // and the special item for investment grants as one change (Apply; a
    // broken rule is shown and nothing changes). With a form it first asks
    // whether to; without one it runs at once. An error of a step is shown
    // with the step's name; what the earlier steps set is applied.
    void UpdateFromData(const QObject* form, finance::TAbus& assets, finance::TVorgabenDB& transactions);
    // The same steps into values, which is all they change; false when a
    // step failed (shown), with what the earlier steps set kept in values.
    bool UpdateFromData(TValue& values, finance::TAbus& assets, finance::TVorgabenDB& transactions) const;

protected:
    void WritePayload(platform::BinaryWriter& writer) const override;
    void ReadPayload(platform::BinaryReader& reader) override;

private:
    Extended Get(int id, int period = -1) const;
    // Apply, with a broken rule's message shown; true when the value changed.
    bool ApplyShown(const TValue& values);
    // The id of a two-slot line's slot; -1 for a source other than 0 and 1.
    static int SlotId(int firstId, int source);

    structure::TPlanModel& m_model;
    std::unique_ptr<TAktiva> m_aktiva;
    std::unique_ptr<TPassiva> m_passiva;
    std::unique_ptr<TBilanzOptions> m_options;
};

// The opening balance of the open project (calc::TProject keeps it in its
// option list). Raises platform::Exception when the current model has none.
TBilanz& Bilanz();

// The reconciliation of the opening balance dialog (Ctrl with "Werte aus
// Vorgangsdatenbank aktualisieren"), which changes nothing: the acquisition
// cost of the old-asset groups, the assets under construction and the assets
// added before the horizon, less the subsidies, contributions and loans of
// the items and of the transaction database.
struct TReconciliation {
    Extended ahk = 0; // "AHK Gesamt"
    Extended fm = 0;  // "FM Gesamt"
    Extended be = 0;  // "BE Gesamt"
    Extended vbk = 0; // "VBK Gesamt"
    Extended Differenz() const { return ahk - fm - be - vbk; }
    // The five lines of the information box, CR between them, an empty line
    // before the difference.
    QString Text() const;
};
TReconciliation Reconcile(const TBilanz& balance, finance::TAbus& assets, finance::TVorgabenDB& transactions);

// --- the update from the data, step by step (updatefromdata.cpp) ------------
// month is the first month of the horizon (a month index); the asset queries
// skip the assets in the recycle-bin cost centre (-9).

// The residual book value of the registered assets invested before month:
// an asset with a premature disposal before month does not count; in a group
// with linear depreciation its cost is written down by the months in use
// before month, never below 0.
Extended SumFromAssets(finance::TAbus& assets, int month);
// The acquisition cost of the assets taken over without payment against the
// earmarked reserve, invested before month.
Extended SumAssetsWithoutPayment(finance::TAbus& assets, int month);
// The residual book value, at month, of the assets taken over without
// payment against the special item (written down linearly whatever their
// group, disposals not looked at).
Extended SonderpostenInvestFromAssets(finance::TAbus& assets, int month);
// The additions to provisions per period: the plan values (time dynamics) of
// the accounts marked "in Rückstellungen buchen", direct accounts over the
// leaf cost units, structure accounts over the leaf cost centres, each cell
// only where its item is used in the current variant. The series has the
// given length.
model::TRealList ZufuehrungFromPlan(structure::TPlanModel& model, int length);

} // namespace balance
