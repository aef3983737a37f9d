// The editors of the model area, for the contract every editor keeps.

#include "editcontract.h"

#include "model/currency.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/preisrate.h"
#include "shell/watchit.h"

#include <limits>

namespace editcontract {

namespace {

// Every case of this area expects both bits: the cost settings, the horizon, the currencies and
// the price index all count as input of the calculation.
constexpr std::uint8_t kBoth = shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged;

} // namespace

std::vector<TEditorCase> ModelEditors()
{
    // Where a limit exists, the bad value sits just past it: the period count is the maximum plus
    // one, and the current currency is set to Count(), one beyond the last index. The price index
    // has no edit that breaks a rule, hence its nullptr.
    return {
        EditorCase(
            "kalkulatorische Kosten", [](TEditProject& e) -> auto& { return e.P().KalkKost(); },
            [](model::TKalkKost::TValue& v) {
                v.basis = model::kBasisReplacement;
                // 0.0625 is 1/16, a power of two, so storing and reading it back changes no digit
                // and the stored value can equal the applied one. The bad edit uses the largest
                // double, about 1.8e308, far above the roughly 1.7e38 a 6-byte real can reach.
                v.priceIncrease = 0.0625L; // a 6-byte real holds it exactly
                v.interestMethod = model::kInterestMeanValue;
                v.rates.Values().SetItem(1, 7);
                v.rates.SetCurveType(model::kZDUserDefined);
            },
            [](model::TKalkKost::TValue& v) { v.priceIncrease = std::numeric_limits<double>::max(); }, kBoth),
        EditorCase(
            "kalkulatorische Kosten: Verzinsungstermin", [](TEditProject& e) -> auto& { return e.P().KalkKost(); },
            [](model::TKalkKost::TValue& v) { v.interestDate = model::kInterestDateStart; },
            [](model::TKalkKost::TValue& v) { v.interestDate = 7; }, kBoth),
        // The horizon's followers (every per-period store of the project)
        // move inside the same change.
        EditorCase(
            "Planungszeitraum", [](TEditProject& e) -> auto& { return e.P().Time(); },
            [](model::TTime::TValue& v) {
                // Both fields move relative to what the project has, so this is a real change
                // whatever horizon it starts with. The begin is a month index, so 12 less starts
                // the plan a year earlier. In the next case the bad begin is itself still 12
                // months below the limit; it is the end of the horizon that passes it.
                v.count += 2;
                v.begin -= 12;
            },
            [](model::TTime::TValue& v) { v.count = model::kMaxPeriodCount + 1; }, kBoth),
        EditorCase(
            "Planungszeitraum: Projektende", [](TEditProject& e) -> auto& { return e.P().Time(); },
            [](model::TTime::TValue& v) { v.kind = model::kPeriodMonth; },
            [](model::TTime::TValue& v) { v.begin = model::kMaxMonthIndex - 12; }, kBoth),
        EditorCase(
            "Währungstabelle: Projektwährung", [](TEditProject& e) -> auto& { return e.P().CurrencyTab(); },
            [](model::TCurrencyTable& v) { v.current = v.current == 0 ? 1 : 0; },
            [](model::TCurrencyTable& v) { v.current = v.Count(); }, kBoth),
        EditorCase(
            "Währungstabelle: neue Währung", [](TEditProject& e) -> auto& { return e.P().CurrencyTab(); },
            [](model::TCurrencyTable& v) {
                // The append must come first: it puts the new currency last, and only then is
                // Count() - 1 its index. With two currencies before, the factor goes to the pair 0
                // and 2; in the other order it would overwrite the pair 0 and 1.
                v.AppendWithUnitFactors(QStringLiteral("CHF"));
                v.SetFactor(0, v.Count() - 1, 1.5L);
            },
            [](model::TCurrencyTable& v) { v.AppendWithUnitFactors(QString()); }, kBoth),
        EditorCase(
            "Währungstabelle: Umrechnungsfaktor", [](TEditProject& e) -> auto& { return e.P().CurrencyTab(); },
            [](model::TCurrencyTable& v) { v.SetFactor(0, 1, 2); },
            [](model::TCurrencyTable& v) { v.rows[0].SetItem(1, -2); }, kBoth),
        EditorCase(
            "Preisindex", [](TEditProject& e) -> auto& { return e.P().PriceIndex(); },
            [](model::TPreisRate::TValue& v) {
                v.index.Values().SetItem(1, 1.25L);
                v.index.SetCurveType(model::kZDUserDefined);
            },
            nullptr, kBoth),
    };
}

} // namespace editcontract
