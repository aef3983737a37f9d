#pragma once
// The currency change of a project: the money values of the model go from the
// old currency into the new one, and the units of the money parameters are
// renamed to the new currency.
//
// TCurrencyChange keeps the state of one conversion (old and new currency,
// the conversion rate, the unit map), offers the parameters in three lists for
// the dialog "Parameterumrechnung" and runs the conversion: the full one after
// a project currency change, or the parameters-only one of "Werte wandeln".
//
// Matching rules: a currency is found by its whole name, never as a part of
// another name; a unit is mapped only where the currency symbol stands as a
// word of its own next to a "/" (or is the whole unit), so "TDM" never counts
// as "DM".
//
// Every used variant's time-dynamics cubes are converted. The option objects
// kept per variant (imputed costs, liquidity options, subsidy and
// contribution defaults) hold rates, shares, modes and months, no money
// amounts, so they stay as they are in every variant; the variant walk keeps
// each variant's own set where it was.
//
// A conversion runs as one change: before the first value changes, the
// in-memory parts it touches (option objects, parameter tables, global
// parameters, units, stock values) and every used variant's folder are
// copied aside. When any phase raises, everything is put back from there
// and the error passes on, so a failed run leaves the project as it was.

#include "platform/realformats.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace calc {
class TProject;
}
namespace finance {
struct TKreditValues;
}
namespace model {
class TAlea;
class TCurrencyTab;
class TZD;
} // namespace model

namespace shell {

using platform::Extended;

// The unit map covers at most this many units.
inline constexpr int kMaxCurrencyUnits = 1001;

// The index of the currency whose name equals name; -1 when none.
int CurrencyIndex(const model::TCurrencyTab& table, const QString& name);
// The position of symbol in text where it stands as a word of its own (no
// letter or digit right before or after it) at or after from; -1 when none.
int FindSymbol(const QString& text, const QString& symbol, int from = 0);
// The unit with the old currency replaced by the new one, by the prefix rule
// ("DM/Stück", "DM /Stück", "Stück/DM", "Stück/ DM", or exactly "DM"); empty
// when the unit holds no old currency there.
QString MapUnit(const QString& unit, const QString& oldName, const QString& newName);
// rate for a money amount (the new currency first in the unit, or not in it),
// 1 / rate for a quantity per money unit (the currency further on).
Extended ParameterFactor(const QString& newUnit, const QString& newName, Extended rate);
// Every value of the series divided by f, then y1, y2, cap minimum and cap
// maximum divided and set again, in this order (computed curves follow
// their new anchors).
void ConvertZD(model::TZD& zd, Extended f);
// Every existing time-dynamics cell of the cube (dimension elements as the
// cube's list holds them) converted by the factor that factorOf answers for
// the cell's coordinate; a factor of 0 skips the cell.
void ConvertCube(model::TAlea& cube, const std::function<Extended(const std::vector<std::int32_t>&)>& factorOf);

// Kinds of the offered parameters.
inline constexpr std::int32_t kCostCentreParam = 0;
inline constexpr std::int32_t kCostUnitParam = 1;
inline constexpr std::int32_t kGlobalParam = 2;

struct TParameterListenItem {
    std::int32_t id = -1;
    QString name;
    std::uint8_t convert = 0;
    QString oldUnit;
    QString newUnit;
    std::int32_t kind = kCostCentreParam;
};

class TParameterListe {
public:
    int Count() const { return int(m_items.size()); }
    TParameterListenItem& Item(int i) { return m_items[std::size_t(i)]; }
    const TParameterListenItem& Item(int i) const { return m_items[std::size_t(i)]; }
    void Add(TParameterListenItem item) { m_items.push_back(std::move(item)); }
    void Clear() { m_items.clear(); }
    // The values of the last item with that id (false and empty without one).
    bool ConvertFlag(std::int32_t id) const;
    QString NewUnit(std::int32_t id) const;

private:
    std::vector<TParameterListenItem> m_items;
};

// Where a conversion reports its phases; the window shows them.
class ICurrencyProgress {
public:
    virtual ~ICurrencyProgress();
    virtual void Start(int maximum) = 0;
    // Sets the label and advances by one step of 10.
    virtual void Phase(const QString& text) = 0;
    // The label alone (the name of the parameter being converted).
    virtual void Label(const QString& text) = 0;
    virtual void Finish() = 0;
};

class TCurrencyChange {
public:
    static constexpr int kFullMaximum = 130;
    static constexpr int kParametersMaximum = 10;

    explicit TCurrencyChange(calc::TProject& project);
    // The project the change converts.
    calc::TProject& Model() const { return m_project; }

    // Sets old and new name and the rate (GetFactor(new, old)). False, with a
    // German text in Problem(), when a currency is unknown or the rate is 0;
    // nothing changes then.
    bool Prepare(const QString& oldName, const QString& newName);
    const QString& Problem() const { return m_problem; }
    const QString& OldName() const { return m_oldName; }
    const QString& NewName() const { return m_newName; }
    Extended ConversionRate() const { return m_rate; }

    // Adds the units of every parameter to the unit list and maps each unit
    // holding the old currency to its counterpart (added when new).
    void BuildUnitMap();
    // The unit index that replaces the unit at index, or -1.
    int MappedIndex(int unitIndex) const;
    int MappedCount() const { return m_mappedCount; }
    // The mapped unit of a unit text; empty when it does not map.
    QString MappedUnit(const QString& unit) const;

    // BuildUnitMap, then the three lists from the model's parameters.
    void FillLists();
    TParameterListe& CostCentreParams() { return m_kst; }
    TParameterListe& CostUnitParams() { return m_kt; }
    TParameterListe& GlobalParams() { return m_global; }
    void ClearLists();

    // The conversion, one change of the project's watcher; see the top of
    // the file. Raises on failure after everything was put back (and, for the
    // full run, the old currency made current again). At the end
    // recalculation is required and the data changed. False, with nothing
    // converted, when the project may not be changed.
    bool Run(bool full, ICurrencyProgress* progress);

    // Called with every phase's label before the phase runs; a test makes a
    // phase fail by raising here.
    std::function<void(const QString& phase)> onPhase;

private:
    class TBackup;
    void Phase(ICurrencyProgress* progress, const QString& text);
    // Run's work inside its change: every phase, and on failure everything
    // put back.
    void Convert(bool full, ICurrencyProgress* progress);
    void ConvertParameters(bool full, ICurrencyProgress* progress);
    void ConvertVariantCubes(bool full);
    void ConvertStock();
    void ConvertOpeningBalance();
    void ConvertFinancing(ICurrencyProgress* progress);
    void ConvertLoan(finance::TKreditValues& loan) const;
    void ConvertAssets(ICurrencyProgress* progress);
    void ConvertAssetsUnderConstruction();
    void TakeAssetShares();
    void RecomputeOpeningBalance();
    Extended FactorFor(const TParameterListe& list, std::int32_t id) const;

    calc::TProject& m_project;
    QString m_oldName;
    QString m_newName;
    Extended m_rate = 0;
    QString m_problem;
    std::vector<int> m_unitMap;
    int m_mappedCount = 0;
    TParameterListe m_kst;
    TParameterListe m_kt;
    TParameterListe m_global;
    // Per asset id: absolute subsidy share and loan share before the financing.
    std::map<std::int32_t, std::pair<Extended, Extended>> m_assetShares;
};

} // namespace shell
