// The register in the calculation run: the assets of a cost centre booked
// group by group (their rows in the reports 0 "Anlagevermögen" and 5
// "Investitionsplan", their schedules, their imputed costs collected per
// group and cost centre or, with the extended drill-down, booked asset by
// asset), the sums of asset values for the opening balance, and the assets
// under construction.

#include "finance/abucalc.h"

#include "calc/babcube.h"
#include "calc/calcresults.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/vari.h"
#include "finance/abus.h"
#include "finance/groupcalc.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/tree.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/realformats.h"
#include "platform/uiservices.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <algorithm>
#include <initializer_list>

namespace finance {

namespace {

// The rows of the reports the assets under construction book into.
constexpr int kRowGesamt = 1;
constexpr int kRowAnlagenImBau = 2;
// Report 3 "Planbilanz".
constexpr int kBilAktiva = 1, kBilAnlagevermoegen = 2, kBilSachanlagen = 3, kBilUmlaufvermoegen = 5,
              kBilGuthaben = 11;
// Report 4 "Gewinn- und Verlustrechnung".
constexpr int kGuVGewinn = 1, kGuVAusserordentlich = 18, kGuVAoAufwendungen = 20;
// Report 7 "Kapitalflußrechnung".
constexpr int kKfrVeraenderung = 1, kKfrInnenfinanzierung = 2, kKfrJahresergebnis = 3, kKfrInvestitionen = 7,
              kKfrZugaenge = 8, kKfrAbgaenge = 9;
// Report 9 "Liquiditätsplan".
constexpr int kLiqAuszahlungen = 12, kLiqInvestitionen = 13;

// Drill-down sources of the assets under construction.
constexpr std::uint8_t kSourceAbgang = 3, kSourceAbgang1 = 205;
constexpr std::uint8_t kSourceZugang = 51;

const QString kZugang = QStringLiteral("Zugang");
const QString kAbgang = QStringLiteral("Abgang");
const QString kUmbuchung = QStringLiteral("Umbuchung");

void Pump() { platform::Ui().ProcessEvents(); }

void AddTo(calc::TKumuFeld* table, std::initializer_list<int> rows, int column, Extended value)
{
    if (!table)
        return;
    for (int row : rows)
        table->AddValue(row, column, value);
}

// The asset an overflow stopped at, for its message.
QString AssetName(const TAbuItem& item, const model::TNode* node)
{
    QString name = QStringLiteral("Anlage „%1“").arg(item.GetName());
    if (node)
        name += QStringLiteral(" (Kostenstelle „%1“)").arg(node->GetCaption());
    return name;
}

QString TableRef(const TAbus& abus, const QString& tableFile)
{
    return platform::db::QuoteIdentifier(abus.FindWorkFile(tableFile));
}

// The register's loaded cost centres, its item query and the list of
// transfer receivers live for one calculation; they go also when it fails.
// Meanwhile the small tables stay open, so that their queries (the groups,
// an asset's transfers) find the file's connection ready instead of opening
// the file anew. The asset table is not held: opening a handle reads its
// rows, which costs more than the one query per group that opens it.
class TLoadedScope {
public:
    TLoadedScope(TAbus& abus, bool& targetsKnown, std::vector<std::int32_t>& targets)
        : m_abus(abus), m_targetsKnown(targetsKnown), m_targets(targets),
          m_groups(abus.Db(), abus.FindWorkFile(kAbuGroupTable)),
          m_transactions(abus.Db(), abus.FindWorkFile(kAucTransactionTable))
    {
        // Filters that pass nothing: the handles only hold their files.
        m_groups.SetFilter({{QStringLiteral("ID"), platform::db::Value()}});
        m_transactions.SetFilter({{QStringLiteral("id"), platform::db::Value()}});
        for (platform::db::Table* table : {&m_groups, &m_transactions})
            table->Open();
        m_abus.OpenItemQuery();

        // One query for all assets instead of one per asset.
        platform::db::Query query(abus.Db());
        query.SetSql(QStringLiteral("SELECT DISTINCT dest_id FROM ")
                     + TableRef(abus, kAucTransactionTable));
        m_targets.clear();
        for (query.Open(); !query.Eof(); query.Next())
            m_targets.push_back(query.FieldByName(QStringLiteral("dest_id")).AsInteger());
        std::sort(m_targets.begin(), m_targets.end());
        m_targetsKnown = true;
    }
    ~TLoadedScope()
    {
        m_targetsKnown = false;
        m_targets.clear();
        m_abus.FreeGroups();
        m_abus.CloseItemQuery();
    }
    TLoadedScope(const TLoadedScope&) = delete;
    TLoadedScope& operator=(const TLoadedScope&) = delete;

private:
    TAbus& m_abus;
    bool& m_targetsKnown;
    std::vector<std::int32_t>& m_targets;
    platform::db::Table m_groups;
    platform::db::Table m_transactions;
};

// The drill-down asset list lives for one group's calculation.
class TDDListScope {
public:
    TDDListScope() = default;
    ~TDDListScope()
    {
        if (m_abus)
            m_abus->FreeDDList();
    }
    TDDListScope(const TDDListScope&) = delete;
    TDDListScope& operator=(const TDDListScope&) = delete;

    TDDList& Create(TAbus& abus)
    {
        abus.FreeDDList();
        m_abus = &abus;
        return abus.CreateDDList();
    }

private:
    TAbus* m_abus = nullptr;
};

// The group as the booking context of the cost-unit cube while its assets
// are booked one by one; the cube's previous observer comes back afterwards.
class TKTObserverScope {
public:
    TKTObserverScope(calc::TKTCube& cube, TAbuGroupe& group) : m_cube(cube), m_saved(cube.OnBooking)
    {
        m_cube.OnBooking = [&group](calc::TKTCube&, std::int32_t nodeId, const model::TRealList& series,
                                    std::int32_t element) { group.BookDrillDownKT(nodeId, series, element); };
    }
    ~TKTObserverScope() { m_cube.OnBooking = std::move(m_saved); }
    TKTObserverScope(const TKTObserverScope&) = delete;
    TKTObserverScope& operator=(const TKTObserverScope&) = delete;

private:
    calc::TKTCube& m_cube;
    calc::TBookingObserver m_saved;
};

} // namespace

std::vector<const model::TNode*> LeafCostCentres(const structure::TPlanModel& model)
{
    return model::LeafNodes(model.Strukt(structure::StructureKind::KST).Tree().GetRoot());
}

// ------------------------------------------------------------ the register

bool TAbus::ReceivesTransfers(std::int32_t assetId) const
{
    return !m_transferTargetsKnown || std::binary_search(m_transferTargets.begin(), m_transferTargets.end(), assetId);
}

Extended TAbus::Calculate(int month, std::int32_t kst, TImputedSeries costCentre, calc::TCalcResults* results,
                          const model::TNode* node)
{
    TLoadedScope scope(*this, m_transferTargetsKnown, m_transferTargets);
    if (month == -1) {
        for (const std::unique_ptr<TAbuKST>& entry : LoadGroups(kst, false))
            entry->Calculate(-1, node, costCentre, results);
        return 0;
    }
    // Every leaf cost centre; the Zwischenablage does not count.
    Extended sum = 0;
    for (const model::TNode* leaf : LeafCostCentres(m_model)) {
        const structure::TNodeData* data = structure::NodeDataOf(leaf);
        if (!data)
            continue;
        for (const std::unique_ptr<TAbuKST>& entry : LoadGroups(data->GetId(), false))
            sum += entry->Calculate(month, leaf, {}, nullptr);
    }
    return sum;
}

Extended TAbus::CalculateAnlagenImBau(int month, calc::TCalcResults* results)
{
    platform::db::Database& db = Db();
    const model::TTime& time = m_model.Time();

    if (month != -1) {
        const int before = month == -999 ? time.GetBeginMonth() : month;
        platform::db::Query query(db);
        query.SetSql(QStringLiteral("SELECT * FROM ") + TableRef(*this, kAucTransactionTable)
                     + QStringLiteral("\n WHERE (datum < :datum)"));
        query.SetParam(QStringLiteral("datum"), before);
        Extended sum = 0;
        for (query.Open(); !query.Eof(); query.Next()) {
            const QString kind = query.FieldByName(QStringLiteral("vorgang")).AsString();
            const Extended value = query.FieldByName(QStringLiteral("wert")).AsFloat();
            sum += (kind == kUmbuchung || kind == kAbgang) ? -value : value;
        }
        return sum;
    }
    if (!results)
        return 0;

    calc::TVari& vari = m_model.Vari();
    calc::TDrillDown& drillDown = m_model.DrillDown();
    const int periods = time.GetPeriodCount();
    calc::TKumuFeld* anlagen = calc::FindResultTable(results, calc::kReportAnlagevermoegen);
    calc::TKumuFeld* bilanz = calc::FindResultTable(results, calc::kReportPlanbilanz);
    calc::TKumuFeld* guv = calc::FindResultTable(results, calc::kReportGuV);
    calc::TKumuFeld* invest = calc::FindResultTable(results, calc::kReportInvestitionsplan);
    calc::TKumuFeld* kapital = calc::FindResultTable(results, calc::kReportKapitalfluss);
    calc::TKumuFeld* liquiditaet = calc::FindResultTable(results, calc::kReportLiquiditaet);
    const QString variantColumn = QStringLiteral("vari%1").arg(vari.GetCurrentSlot());

    platform::db::Query items(db);
    items.SetSql(QStringLiteral("SELECT * FROM ") + TableRef(*this, kAucTable));
    items.Open();
    platform::db::Query transactions(db);
    transactions.SetSql(QStringLiteral("SELECT * FROM ") + TableRef(*this, kAucTransactionTable)
                        + QStringLiteral("\n WHERE (item = :item) AND (wert <> 0)\n ORDER BY datum"));
    for (; !items.Eof(); items.Next()) {
        Pump();
        if (!items.FieldByName(variantColumn).AsBoolean())
            continue;
        const std::int32_t id = items.FieldByName(QStringLiteral("id")).AsInteger();
        const QString name = items.FieldByName(QStringLiteral("name")).AsString();

        // The item's row under "Anlagen im Bau": made by the first pass that
        // books the item (the first pass of the run, unless the item is not
        // in its variant), the same row in every later pass.
        int index = 0;
        while (index < AucRowCount() && m_aucRowItems[std::size_t(index)] != id)
            ++index;
        if (index == AucRowCount()) {
            const QString caption = model::AppendCurrencyUnit(name, m_model.CurrencyUnit());
            for (calc::TKumuFeld* table : {anlagen, invest})
                if (table)
                    table->AddRow(kRowAnlagenImBau, caption);
            m_aucRowItems.push_back(id);
            NextAVTableRow();
        }
        const int row = kRowAnlagenImBau + 1 + index;

        transactions.Close();
        transactions.SetParam(QStringLiteral("item"), id);
        platform::NamingOverflow([&] {
            for (transactions.Open(); !transactions.Eof(); transactions.Next()) {
                Pump();
                const QString kind = transactions.FieldByName(QStringLiteral("vorgang")).AsString();
                // Only the rules keep an amount in range; one written past
                // them would run through the reports as it is.
                const Extended wert =
                    platform::RequireReal48Range(transactions.FieldByName(QStringLiteral("wert")).AsFloat());
                const Extended x = kind == kZugang ? wert : -wert;
                const int datum = transactions.FieldByName(QStringLiteral("datum")).AsInteger();
                const int period = time.MonthToPeriod(datum) + 1;
                if (period > periods)
                    continue;
                // Before the horizon: the balance of period 1, but no payment.
                const bool inHorizon = period >= 1;
                const int bookedPeriod = inHorizon ? period : 1;
                const int column = vari.GetColumn(bookedPeriod);

                if (transactions.FieldByName(QStringLiteral("dest_id")).AsInteger() == -1)
                    AddTo(bilanz, {kBilAktiva, kBilAnlagevermoegen, kBilSachanlagen}, column, x);
                AddTo(anlagen, {kRowGesamt, kRowAnlagenImBau, row}, column, x);

                if (kind == kAbgang) {
                    AddTo(guv, {kGuVGewinn, kGuVAusserordentlich, kGuVAoAufwendungen}, column, x);
                    AddTo(kapital, {kKfrVeraenderung, kKfrInnenfinanzierung, kKfrJahresergebnis}, column, x);
                    AddTo(kapital, {kKfrVeraenderung, kKfrInvestitionen, kKfrAbgaenge}, column, -x);
                    if (drillDown.IsActive(true)) {
                        drillDown.AddValue(kSourceAbgang, x, bookedPeriod - 1, {QStringLiteral("Abgang ") + name},
                                           {id}, kSourceAbgang1);
                        drillDown.Flush();
                    }
                } else if (kind == kZugang && inHorizon) {
                    AddTo(invest, {kRowGesamt, kRowAnlagenImBau, row}, column, x);
                    const Extended y = -x;
                    AddTo(bilanz, {kBilAktiva, kBilUmlaufvermoegen, kBilGuthaben}, column, y);
                    if (liquiditaet)
                        AddTo(liquiditaet, {kLiqAuszahlungen, kLiqInvestitionen, liquiditaet->GetRowCount()}, column,
                              y);
                    AddTo(kapital, {kKfrVeraenderung, kKfrInvestitionen, kKfrZugaenge}, column, y);
                    if (drillDown.IsActive(true)) {
                        drillDown.AddValue(kSourceZugang, y, bookedPeriod - 1, {QStringLiteral("Zugang ") + name},
                                           {id}, kSourceZugang);
                        drillDown.Flush();
                    }
                }
            }
        }, [&] { return QStringLiteral("Anlage im Bau „%1“").arg(name); });
    }
    return 0;
}

// ------------------------------------------------------------ a cost centre

Extended TAbuKST::Calculate(int month, const model::TNode* node, TImputedSeries costCentre,
                            calc::TCalcResults* results)
{
    if (m_groups.empty())
        return 0;
    // Both counters once, before the groups: the rows of this cost centre.
    const TAbus* abus = m_groups.front()->GetOwner();
    const int row0 = abus ? abus->AVTableRow0() : 0;
    const int row5 = abus ? abus->AVTableRow5() : 0;
    Extended sum = 0;
    for (TAbuGroupe* group : m_groups)
        sum += group->Calculate(month, row0, costCentre, results, node, m_id, row5);
    return sum;
}

// ------------------------------------------------------------ a group

Extended TAbuGroupe::Calculate(int month, int rowTable0, TImputedSeries costCentre, calc::TCalcResults* results,
                               const model::TNode* node, std::int32_t kst, int rowTable5)
{
    if (!m_owner)
        return 0;
    TAbus& abus = *m_owner;
    structure::TPlanModel& model = abus.Model();
    calc::TVari& vari = model.Vari();
    calc::TDrillDown& drillDown = model.DrillDown();
    const bool booking = month == -1;
    const bool inVariant = IsInVariant(vari.GetCurrentSlot());

    // Where the imputed costs of the group's assets go: asset by asset for
    // the extended drill-down, else into the group's two series.
    std::unique_ptr<model::TRealList> groupAfa;
    std::unique_ptr<model::TRealList> groupZins;
    TDDList* ddList = nullptr;
    TDDListScope ddScope;
    if (booking && inVariant && results) {
        if (drillDown.IsActive(true) && drillDown.GetMode() == calc::kDrillDownExtended) {
            ddList = &ddScope.Create(abus);
        } else {
            const int periods = model.Time().GetPeriodCount();
            groupAfa = std::make_unique<model::TRealList>(periods);
            groupZins = std::make_unique<model::TRealList>(periods);
        }
    }
    const TImputedSeries groupSeries{groupAfa.get(), groupZins.get()};

    calc::TKumuFeld* anlagen = booking ? calc::FindResultTable(results, calc::kReportAnlagevermoegen) : nullptr;
    calc::TKumuFeld* invest = booking ? calc::FindResultTable(results, calc::kReportInvestitionsplan) : nullptr;
    const bool firstPass = vari.GetPassNumber() == 1;

    Extended sum = 0;
    for (const std::unique_ptr<TAbuItem>& item : m_items) {
        item->SetAfaArt(m_afaArt);
        item->SetBeitragsanteil(1, m_beitragsanteil);
        item->SetKSTValue(kst);
        item->SetUmlage(m_umlage);
        item->SetPreissteigerungValue(m_preissteigerung);
        // The schedule of an asset with transfers turns its object into the
        // slices of the transfers: it works on a copy.
        const bool transfers = abus.ReceivesTransfers(item->GetID());
        std::unique_ptr<TAbuItem> copy = transfers ? item->Clone() : nullptr;
        TAbuItem& work = copy ? *copy : *item;
        const auto assetName = [&] { return AssetName(*item, node); };
        if (!booking) {
            sum += platform::NamingOverflow(
                [&] { return work.CalcWithTransfers(month, node, transfers, {}, {}, nullptr); }, assetName);
            continue;
        }
        // Every asset has its rows, whether its group is in the variant or
        // not, so that the rows of all passes are the same.
        if (firstPass) {
            const QString caption = model::AppendCurrencyUnit(item->GetName(), model.CurrencyUnit());
            if (anlagen)
                anlagen->AddRow(rowTable0, caption);
            if (invest)
                invest->AddRow(rowTable5, caption);
        }
        abus.NextAVTableRow();
        if (!inVariant)
            continue;
        if (ddList) {
            ddList->AddEntry(item->GetID(), item->GetName(), true, node);
            platform::NamingOverflow([&] { return work.CalcWithTransfers(-1, node, transfers, {}, costCentre, results); },
                                     assetName);
        } else {
            platform::NamingOverflow(
                [&] { return work.CalcWithTransfers(-1, node, transfers, groupSeries, costCentre, results); },
                assetName);
        }
    }

    if (!booking || !inVariant || !results)
        return sum;
    if (ddList) {
        calc::TBABCube* bab = calc::FindBABCube(results);
        calc::TKTCube* kt = calc::FindKTCube(results);
        if (bab && kt) {
            TUmlageInfo umlage = m_umlage;
            ResolveUmlage(umlage, node);
            {
                TKTObserverScope observer(*kt, *this);
                for (int index = 0; index < ddList->Count(); ++index) {
                    ddList->SetCurrent(index);
                    BookImputedCosts(ddList->GetAfa(index), ddList->GetZins(index), kst, umlage, results);
                }
            }
            drillDown.Flush();
        }
        return sum;
    }
    TGrpCalcList& list = abus.EnsureGroupCalcList();
    list.Register(m_id, kst, m_umlage, node);
    if (!groupAfa->IsZero())
        list.AddAfa(m_id, kst, groupAfa.get());
    if (!groupZins->IsZero())
        list.AddZins(m_id, kst, groupZins.get());
    return sum;
}

} // namespace finance
