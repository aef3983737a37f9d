// The update of the opening balance from the data: the slots "from data" of
// the tangible assets, the earmarked reserve, the subsidies and contributions
// not yet released and the liabilities to banks, the additions to provisions
// and the special item for investment grants, as they stand before the first
// month of the horizon. The asset queries run on the register's tables with
// bound parameters; the transaction database answers the financing sums.

#include "balance/bilanz.h"

#include "calc/calcform.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/runsteps.h"
#include "finance/vorgabendb.h"
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/tree.h"
#include "balance/bilanzoptions.h"
#include "platform/numberformat.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/uiservices.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <map>

namespace balance {

namespace db = platform::db;

namespace {

const QString kAssetQuery = QStringLiteral("SELECT * FROM ");

// The table name comes from the register's work file and goes into the SQL text as a quoted
// identifier, since SQL parameters can stand for values but not for table names.
QString AssetTable(const finance::TAbus& assets)
{
    return db::QuoteIdentifier(assets.FindWorkFile(finance::kAbuTable));
}

// The residual value of a cost a, put in use in month b for c months, at
// month: written down linearly by the months in use before month, never
// below 0.
Extended Residual(Extended a, int b, int c, int month)
{
    // A cost of 1200 over 12 months, in use since month 3, stands at 1200 - 100 * 5 = 700 at month
    // 8. A life of 0 or less skips the write-down and with it the division by c; an asset put in
    // use in month itself or later is not written down.
    if (c > 0 && b < month)
        a -= a / c * (month - b);
    // Past the end of its life the subtraction overshoots: in the same example month 20 gives 1200
    // - 100 * 17 = -500, which is cut to 0.
    return std::max<Extended>(a, 0);
}

// The assets taken over without payment, invested before month, with the
// given counter-entry (special item or earmarked reserve); each row's record
// goes to take.
void ForEachAssetWithoutPayment(finance::TAbus& assets, int month, bool sonderposten,
                                const std::function<void(const finance::TAbuItem&)>& take)
{
    db::Query query(assets.Db());
    // The columns only choose the rows; the amounts come from the record stored in VALUES. The
    // month is compared with <, so an asset invested in month itself stays out, as do the rows on
    // cost centre kKSTZwischenablage.
    query.SetSql(kAssetQuery + AssetTable(assets)
                 + QStringLiteral("\n WHERE ((ohneZahlung = :on) AND\n (Sonderposten = :SoPo) AND\n"
                                  " (Investdatum < :heute) AND (KST <> :ZW))"));
    query.SetParam(QStringLiteral("on"), true);
    query.SetParam(QStringLiteral("SoPo"), sonderposten);
    query.SetParam(QStringLiteral("heute"), month);
    query.SetParam(QStringLiteral("ZW"), finance::kKSTZwischenablage);
    for (query.Open(); !query.Eof(); query.Next()) {
        const std::unique_ptr<finance::TAbuItem> item =
            finance::TAbuItem::CreateFromBlob(&assets, query.FieldByName(QStringLiteral("VALUES")).AsBlob(), nullptr);
        // The record is freed at the end of this turn, so take must copy what it needs and keep no
        // reference to it.
        take(*item);
    }
}

// Adds the per-period values of the time dynamics of every used cell of the
// accounts of kind that are marked for provisions, over the leaves of tree.
void AddProvisionPlans(structure::TPlanModel& model, int kind, const structure::TStrukt& tree,
                       model::TAlea& zdCube, model::TAlea& itemCube, model::TRealList& sum)
{
    structure::TKAList& accounts = model.Accounts();
    const std::vector<const model::TNode*> leaves = model::LeafNodes(tree.Tree().GetRoot());
    for (int position = 0; position < accounts.GetCount(kind); ++position) {
        if (!accounts.IsRueckstellung(kind, position))
            continue;
        const std::int32_t account = accounts.GetAccountId(kind, position);
        for (const model::TNode* leaf : leaves) {
            const structure::TNodeData* data = structure::NodeDataOf(leaf);
            if (!data)
                continue;
            const std::int32_t node = data->GetId();
            // Both cubes are addressed by the same node and account: one cell holds the plan, the
            // other tells whether the account is used at that node. The casts turn a missing
            // object or one of another type into null, so such a pair is skipped below.
            model::TAleaObjectRef cell(zdCube.GetObject({node, account}, false));
            model::TAleaObjectRef item(itemCube.GetObject({node, account}, false));
            const auto* zd = dynamic_cast<const model::TAleaZD*>(cell.get());
            const auto* used = dynamic_cast<const structure::TItemObject*>(item.get());
            if (!zd || !used || !used->IsUsed())
                continue;
            // The clone is this function's own copy, so the reference to the cell can be dropped
            // before the values are added. zd points to the cell's object and must not be used
            // after the reset.
            const std::unique_ptr<model::TZD> plan = zd->CloneZD();
            cell.reset();
            // The shorter series sets the end: a plan of 60 periods adds only its first 48 to a
            // sum of 48, and a shorter plan leaves the later periods as they are.
            for (int period = 0; period < plan->Count() && period < sum.Count(); ++period)
                sum.SetItem(period, sum.GetItem(period) + plan->GetItem(period));
        }
    }
}

} // namespace

// Walks the register once and adds up what each asset is worth at month: the residual value where
// its group is depreciated linearly, the full investment cost for every other kind. Assets under
// construction come from a separate calculation, which UpdateFromData adds to this sum.
Extended SumFromAssets(finance::TAbus& assets, int month)
{
    db::Query query(assets.Db());
    query.SetSql(kAssetQuery + AssetTable(assets)
                 + QStringLiteral("\n WHERE ((Investdatum < :heute) AND (KST <> :ZW))"));
    query.SetParam(QStringLiteral("heute"), month);
    query.SetParam(QStringLiteral("ZW"), finance::kKSTZwischenablage);
    // One group query serves the whole walk; only its ID parameter changes from one lookup to the
    // next.
    db::Query groups(assets.Db());
    groups.SetSql(QStringLiteral("SELECT * FROM ")
                  + db::QuoteIdentifier(assets.FindWorkFile(finance::kAbuGroupTable))
                  + QStringLiteral("\n WHERE (ID = :ID)"));
    // Many assets share a group: each group is read once.
    std::map<std::int32_t, std::uint8_t> afaArt;
    const auto depreciationKind = [&](std::int32_t groupId) {
        const auto known = afaArt.find(groupId);
        if (known != afaArt.end())
            return known->second;
        // The query may still be open on the group looked up before, so it is closed before the
        // new ID is bound and it is opened again.
        groups.Close();
        groups.SetParam(QStringLiteral("ID"), groupId);
        groups.Open();
        // An asset whose group row is missing is not written down.
        std::uint8_t kind = finance::kAfaKeine;
        if (!groups.Eof())
            kind = finance::TAbuGroupe::CreateFromBlob(&assets, groups.FieldByName(QStringLiteral("VALUES")).AsBlob())
                       ->GetAfaArt();
        // The fallback for a missing row is kept too, so such a group is also looked up only once.
        afaArt.emplace(groupId, kind);
        return kind;
    };

    Extended sum = 0;
    for (query.Open(); !query.Eof(); query.Next()) {
        const std::unique_ptr<finance::TAbuItem> item =
            finance::TAbuItem::CreateFromBlob(&assets, query.FieldByName(QStringLiteral("VALUES")).AsBlob(), nullptr);
        const finance::TAbgang& abgang = item->GetAbgang();
        // The month of disposal itself still counts: at month 24 an early disposal in month 23
        // drops the asset, one in month 24 leaves it in. Without the vorzeitig flag the disposal
        // month is ignored.
        if (abgang.vorzeitig && abgang.month < month)
            continue;
        Extended value = item->GetInvest();
        if (depreciationKind(query.FieldByName(QStringLiteral("GRPID")).AsInteger()) == finance::kAfaLinear)
            value = Residual(value, item->GetInbetriebnahme(), item->GetNutzungsdauer(), month);
        sum += value;
    }
    return sum;
}

// Adds the full investment cost with no write-down, for the assets whose counter-entry is the
// earmarked reserve; UpdateFromData adds the result to that slot.
Extended SumAssetsWithoutPayment(finance::TAbus& assets, int month)
{
    Extended sum = 0;
    ForEachAssetWithoutPayment(assets, month, false, [&](const finance::TAbuItem& item) { sum += item.GetInvest(); });
    return sum;
}

// Each asset is written down by its own start and months of use; the depreciation kind of its
// group is not consulted here.
Extended SonderpostenInvestFromAssets(finance::TAbus& assets, int month)
{
    Extended sum = 0;
    ForEachAssetWithoutPayment(assets, month, true, [&](const finance::TAbuItem& item) {
        sum += Residual(item.GetInvest(), item.GetInbetriebnahme(), item.GetNutzungsdauer(), month);
    });
    return sum;
}

// Both passes add into the same series, so a period ends up with the direct accounts over the
// cost-unit leaves plus the structure accounts over the cost-centre leaves. The length fixes the
// number of periods, whatever the plans hold.
model::TRealList ZufuehrungFromPlan(structure::TPlanModel& model, int length)
{
    model::TRealList sum(length);
    AddProvisionPlans(model, structure::kKADirect, model.Strukt(structure::StructureKind::KT),
                      model.Cube(structure::kEKZDCube), model.Cube(structure::kEKCube), sum);
    AddProvisionPlans(model, structure::kKAStructure, model.Strukt(structure::StructureKind::KST),
                      model.Cube(structure::kGKZDCube), model.Cube(structure::kGKCube), sum);
    return sum;
}

// ------------------------------------------------------------ TBilanz

void TBilanz::UpdateFromData(const QObject* form, finance::TAbus& assets, finance::TVorgabenDB& transactions)
{
    // Without a form the update runs unasked; with one, any answer but Yes leaves the balance as
    // it is.
    if (form
        && platform::Ui().ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"),
                                      QString::fromUtf8("Es wurden Werte verändert die sich möglicherweise\r\n"
                                                        "auf die (Plan-) Werte Ihrer Anfangsbilanz auswirken.\r\n"
                                                        "Soll die Anfangsbilanz aktualisiert werden ?"),
                                      platform::MbYes | platform::MbNo)
               != platform::MbYes)
        return;
    // The steps fill a copy, and the overload called next is const, so the balance itself changes
    // only through ApplyShown.
    TValue values = Values();
    UpdateFromData(values, assets, transactions);
    // The balance's own rules hold for what the data gives as for what is
    // typed: additions to provisions that fell below the releases are refused.
    ApplyShown(values);
}

// Runs the steps in table order and writes their results into values; slots that no step names
// keep what the caller passed. A failing step ends the run with false, and what the earlier steps
// wrote stays in values.
bool TBilanz::UpdateFromData(TValue& values, finance::TAbus& assets, finance::TVorgabenDB& transactions) const
{
    constexpr int kStep = 10;
    auto bar = std::make_unique<calc::TBarForm>();
    bar->SetCaption(QStringLiteral("Berechne..."));
    // The maximum is 10 for the start plus 10 for each of the eight steps marked to advance.
    // Adding or removing such a step means changing this number too.
    bar->SetMax(90);
    bar->SetMessage(QStringLiteral("Anfangsbilanz."));
    bar->Show();
    bar->StepBy(kStep);

    const int month = m_model.Time().GetBeginMonth();
    // The transaction sums are asked for the month before the horizon, while the asset functions
    // get month itself and compare with <.
    const int before = month - 1;
    // Filled by the first step and read by the second, which therefore has to come after it.
    Extended aucBalance = 0;
    const auto financing = [&](finance::TTransactionKind kind, int mode) {
        return transactions.Calculate(int(kind), before, nullptr, mode);
    };
    struct TStep {
        const char* name;
        bool advance;
        std::function<void()> run;
    };
    // Order matters for zweckRuecklage: the first subsidy step assigns it and two later steps add
    // to it. With 500, 200 and 100 the slot ends at 800; were the assignment moved to the end,
    // only 500 would remain. The lambdas hold references to locals, so they may run only within
    // this call.
    const TStep steps[] = {
        {"Berechnung Anlagen im Bau", false, [&] { aucBalance = assets.CalculateAnlagenImBau(month, nullptr); }},
        {"Berechnung Anlagenbuchhaltung", true,
         [&] {
             platform::Ui().ProcessEvents();
             values.sachanlagen[0] = aucBalance + SumFromAssets(assets, month);
         }},
        {"Fördermittelberechnung 1", true,
         [&] { values.zweckRuecklage[0] = financing(finance::TTransactionKind::Subsidies, 1); }},
        {"Fördermittelberechnung 2", true,
         [&] { values.foerdermittel[0] = financing(finance::TTransactionKind::Subsidies, 2); }},
        {"Kapitalrücklagen", true, [&] { values.zweckRuecklage[0] += SumAssetsWithoutPayment(assets, month); }},
        {"Kapitalrückstellungen", true,
         [&] {
             model::TRealList& additions = values.rueckstellungen.zufuehrung;
             // The old length is read before the assignment replaces the series, so the number of
             // periods stays the same.
             additions = ZufuehrungFromPlan(m_model, additions.Count());
         }},
        {"Sonderposten", false,
         [&] { values.sonderpostenInvest[0] = SonderpostenInvestFromAssets(assets, month); }},
        {"Beitragsberechnung 1", true,
         [&] { values.zweckRuecklage[0] += financing(finance::TTransactionKind::Contributions, 1); }},
        {"Beitragsberechnung 2", true,
         [&] { values.beitraege[0] = financing(finance::TTransactionKind::Contributions, 2); }},
        {"Kreditberechnung", true,
         [&] {
             values.kreditinstitute[0] = financing(finance::TTransactionKind::Loans, 0)
                                         + financing(finance::TTransactionKind::CurrentAccountCredits, 0);
         }},
    };

    for (const TStep& step : steps) {
        const QString name = QString::fromUtf8(step.name);
        bar->SetMessage(name);
        try {
            step.run();
        } catch (const std::exception&) {
            // The progress bar is closed before the error box opens, so the two never show
            // together.
            bar.reset();
            platform::ShowError(QStringLiteral("Fehler bei der Aktualisierung der Anfangsbilanz\r\n Fehler bei ")
                                + name);
            return false;
        }
        if (step.advance)
            bar->StepBy(kStep);
    }
    return true;
}

QString TReconciliation::Text() const
{
    // The captions are padded to one width, which lines the amounts up in a fixed-pitch font.
    // Lines end in a bare carriage return, and the doubled one sets the difference apart.
    const auto line = [](const char* caption, Extended value) {
        return QString::fromUtf8(caption) + platform::FormatNumber(value, 2, true);
    };
    return line("AHK Gesamt     : ", ahk) + QLatin1Char('\r') + line("./. FM Gesamt  : ", fm) + QLatin1Char('\r') +
           line("./. BE Gesamt  : ", be) + QLatin1Char('\r') + line("./. VBK Gesamt : ", vbk) +
           QStringLiteral("\r\r") + line("= Differenz    : ", Differenz());
}

// Each total is built from two sources: first the items kept in the balance's options, then the
// register and the transactions evaluated at kBeforeHorizon. The balance is only read.
TReconciliation Reconcile(const TBilanz& balance, finance::TAbus& assets, finance::TVorgabenDB& transactions)
{
    TReconciliation sums;
    const TBilanzOptions& items = balance.Options();
    // An asset group feeds two totals, its amount going to ahk and its subsidies to fm; the
    // separate subsidy items below are added on top of the latter.
    for (const TAfaObject* group : items.AfaObjects()) {
        sums.ahk += group->GetBetrag();
        sums.fm += group->GetFMSumme();
    }
    for (const TBEObject* contribution : items.BEObjects())
        sums.be += contribution->GetBetrag();
    for (const TFMObject* subsidy : items.FMObjects())
        sums.fm += subsidy->GetFMSumme();
    for (const TKreditObject* loan : items.KreditObjects())
        sums.vbk += loan->GetBetrag();
    constexpr int kBeforeHorizon = -999;
    sums.ahk += assets.CalculateAnlagenImBau(kBeforeHorizon, nullptr) +
                assets.Calculate(kBeforeHorizon, -1, {}, nullptr, nullptr);
    // Mode 0 is used for every kind here, whereas UpdateFromData asks for subsidies and
    // contributions in modes 1 and 2 to fill separate slots.
    const auto financing = [&](finance::TTransactionKind kind) {
        return transactions.Calculate(int(kind), kBeforeHorizon, nullptr, 0);
    };
    sums.fm += financing(finance::TTransactionKind::Subsidies);
    sums.be += financing(finance::TTransactionKind::Contributions);
    sums.vbk += financing(finance::TTransactionKind::Loans) + financing(finance::TTransactionKind::CurrentAccountCredits);
    return sums;
}

} // namespace balance
