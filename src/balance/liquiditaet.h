#pragma once
// The liquidity-planning options of the current variant: how a shortfall of
// the liquidity plan is balanced, whether the cost-unit result is taken over
// as revenue, and the fixed-deposit interest rate on a positive cash balance.
// Kept per variant as a section of "OPTIONS.VAR"; loading another variant
// reloads them.
//
// Section payload after the 256-byte tag block (little-endian):
//    0  uint8     Ausgleich (balancing mode)
//    1  uint8     AusgleichUeberschuss
//    2  uint8     Uebernahme
//    3  extended  UebernahmeAnteil (a fraction)
//   13  extended  AltZinssatz (a fraction; only for data before version 3)
//   23  any       Festgeldzinsen in the file form of a time dynamics (percent
//                 per year, one value per period); read only from data version
//                 3 on (the reader's version), always written
// Data before version 3 gets a constant rate series over the horizon's
// periods whose value is AltZinssatz * 100.
//
// Calc is the last step of a variant's pass (liquiditaetcalc.cpp): it walks
// the periods of the liquidity plan (report 9, its last row the closing
// balance "SALDO"), charges the current-account credits' interest, takes over
// a share of the cost-unit result as revenue, draws credit on a shortfall
// (mode 2) and repays credit with a surplus (every mode), credits the
// fixed-deposit interest on a positive opening balance, and carries each
// change into the later periods of the liquidity plan and the planned
// balance sheet, so that the balance sheet stays balanced and each period
// opens with the closing balance of the one before.
//
// The dialog "Vorgaben Liquiditätsplanung" is registered by the user interface
// with platform::UiServices::RegisterEditor under the tag "TLiquiditaet" and
// opened by the inherited Edit. It reads Values() when it opens, enables OK
// only while Watcher().IsWriteAllowed(), edits that value (AusgleichUeberschuss
// always 0) and applies it on OK; Cancel applies nothing. The setters apply a
// value with the one field changed, so the rules hold for every caller.

#include "model/edit.h"
#include "model/horizon.h"
#include "model/options.h"
#include "model/timedynamics.h"
#include "platform/realformats.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace calc {
class TCalcResults;
} // namespace calc

namespace finance {
class TKKKreditList;
} // namespace finance

namespace structure {
class TPlanModel;
} // namespace structure

namespace balance {

using platform::Extended;

class TLiquiditaet final : public model::TOptionObject {
public:
    // The balancing modes.
    static constexpr int kAusgleichNone = 0;      // "&nicht ausgleichen"
    static constexpr int kAusgleichTakeOver = 1;  // a higher take-over of cost-unit results (not offered by the dialog)
    static constexpr int kAusgleichCredit = 2;    // "&automatische Kreditaufnahme (Kontokorrentkredit)"

    // Starts at the defaults. horizon: the horizon of the project the object
    // belongs to; its rate series made anew cover its periods.
    TLiquiditaet(shell::TWatchIt& watcher, const model::TTime& horizon);
    ~TLiquiditaet() override;

    QString GetTag() const override;
    // Mode 0, both flags 0, take-over share 1.0 (100 %), old rate 0, and a new
    // constant rate series of value 0 over the horizon's periods.
    void SetDefaults() override;

    int GetAusgleich() const { return m_ausgleich; }
    bool GetAusgleichUeberschuss() const { return m_ausgleichUeberschuss != 0; }
    bool GetUebernahme() const { return m_uebernahme != 0; }
    Extended GetUebernahmeAnteil() const { return m_uebernahmeAnteil; }
    Extended GetAltZinssatz() const { return m_altZinssatz; }
    // The rate series in percent per year; the dialog edits a clone of it.
    const model::TZD& GetFestgeldzinsen() const { return *m_festgeldzinsen; }
    // The fixed-deposit rate of period i (from 0) as a yearly fraction: the
    // series' value / 100; 0 outside the series.
    Extended GetFestgeldzins(int period) const;

    // What the dialog edits. The share is a fraction; the rate series is in
    // percent per year.
    struct TValue {
        std::uint8_t ausgleich = kAusgleichNone;
        std::uint8_t ausgleichUeberschuss = 0;
        std::uint8_t uebernahme = 0;
        Extended uebernahmeAnteil = 1;
        model::TZD festgeldzinsen{0};
        bool operator==(const TValue& other) const;
    };
    enum class Field { Ausgleich, AusgleichUeberschuss, Uebernahme, UebernahmeAnteil };
    using TResult = model::TApplyResult<Field>;

    TValue Values() const;
    // A known balancing mode, both switches 0 or 1, and a take-over share
    // from 0 to 100 %.
    TResult Check(const TValue& value) const;
    void StoreValues(const TValue& value);
    // Checks, and stores a differing value as one change (a recalculation and
    // a data change); a protected project keeps everything.
    TResult Apply(const TValue& value) { return model::ApplyEdit(Watcher(), *this, value); }

    // Each setter applies the stored value with its one field changed; a
    // value equal to the stored one, a broken rule or a protected project
    // changes nothing.
    void SetAusgleich(std::uint8_t value);
    void SetAusgleichUeberschuss(std::uint8_t value);
    void SetUebernahme(std::uint8_t value);
    void SetUebernahmeAnteil(Extended value);
    // Compares with Equals and stores a clone; nullptr changes nothing.
    void SetFestgeldzinsen(const model::TZD* rates);
    // After the planning horizon changed: the rate series follows the
    // periods (model::TZD::AdaptToHorizon) and is stored through the setter.
    void AdaptPeriods(int shift, int oldCount, int newCount);
    void MarkValuedPeriods(model::TValuedPeriods& periods) const { m_festgeldzinsen->MarkValuedPeriods(periods); }

    // The balancing step of a variant's pass, after every other table of the
    // pass: loads the credits (credits.Load), balances and books into the
    // result tables it finds (absent ones are skipped; without the liquidity
    // plan only the credits' interest is booked, by credits.BookInterest),
    // and in mode 1 spreads the extra take-over over the cost units as
    // "Liquiditätsausgleich". Raises what the credits raise while loading.
    void Calc(structure::TPlanModel& model, calc::TCalcResults* results, finance::TKKKreditList& credits);

protected:
    void WritePayload(platform::BinaryWriter& writer) const override;
    // Reads the whole payload before it takes any value, so a section that
    // ends early leaves the object as it was (the list then sets the defaults).
    void ReadPayload(platform::BinaryReader& reader) override;

private:
    const model::TTime& m_horizon;
    std::uint8_t m_ausgleich = 0;
    std::uint8_t m_ausgleichUeberschuss = 0;
    std::uint8_t m_uebernahme = 0;
    Extended m_uebernahmeAnteil = 1;
    Extended m_altZinssatz = 0;
    std::unique_ptr<model::TZD> m_festgeldzinsen;
};

// The current variant's liquidity options: those of the open project
// (calc::TProject keeps them in its option list). Raises platform::Exception
// when the current model has none.
TLiquiditaet& LiquiOptions();

} // namespace balance
