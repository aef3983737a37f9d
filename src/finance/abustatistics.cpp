// The two statistics of the register, each a free table (window kind 18):
// the assets of every leaf cost centre with their acquisition cost, dates,
// useful life and deduction capital ("Statistik Anlagenbuchhaltung"), and
// the assets taken over without payment by their counter-entry.
//
// Rows: "GESAMT" first, then per cost centre a row under it (under the
// section rows "Sonderposten" and "Zweckgeb. Rückl." in the second table)
// and an asset row under the cost centre. Every row goes behind all rows
// before it, so a row's number is the table's row count right after it is
// added. Money sums go into every row above an asset; the text columns of
// the sum rows stay empty texts.

#include "finance/abucalc.h"

#include "calc/kumufeld.h"
#include "finance/abus.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/tree.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/roles.h"

#include <initializer_list>
#include <vector>

namespace finance {

namespace {

// The window kind of a free table.
constexpr int kFreeTableKind = 18;
const QString kStatisticsCaption = QStringLiteral("Statistik Anlagenbuchhaltung");

// Columns.
constexpr int kColAHK = 1, kColZugang = 2, kColInbetriebnahme = 3, kColND = 4, kColZuschuesse = 5;

std::unique_ptr<calc::TKumuFeld> NewTable(const QStringList& titles)
{
    std::unique_ptr<calc::TKumuFeld> table = calc::TKumuFeld::CreateSize(0, 0);
    for (const QString& title : titles)
        table->AddColumn(0, title, true);
    return table;
}

// A row behind every other one, under parent; its number.
int AddRow(calc::TKumuFeld& table, int parent, const QString& name)
{
    table.AddRow(parent, name);
    return table.GetRowCount();
}

// A sum row: its date and life columns are empty texts.
int AddSumRow(calc::TKumuFeld& table, int parent, const QString& name)
{
    const int row = AddRow(table, parent, name);
    for (int column : {kColZugang, kColInbetriebnahme, kColND})
        table.SetText(row, column, QString());
    return row;
}

void AddTo(calc::TKumuFeld& table, const std::vector<int>& rows, int column, Extended value)
{
    for (int row : rows)
        table.AddValue(row, column, value);
}

// The columns of one asset that both tables share.
void FillAsset(calc::TKumuFeld& table, const model::TTime& time, const std::vector<int>& sumRows, int row,
               Extended invest, int investdatum, int inbetriebnahme, std::int32_t nutzungsdauer)
{
    std::vector<int> rows = sumRows;
    rows.push_back(row);
    AddTo(table, rows, kColAHK, invest);
    table.SetText(row, kColZugang, time.MonthToText(investdatum, false));
    table.SetText(row, kColInbetriebnahme, time.MonthToText(inbetriebnahme, false));
    table.AddValue(row, kColND, Extended(nutzungsdauer) / 12);
}

QString TableRef(const TAbus& abus)
{
    return platform::db::QuoteIdentifier(abus.FindWorkFile(kAbuTable));
}

// Shows the table in a free table window when it has more than its total
// row.
bool Show(structure::TPlanModel& model, std::unique_ptr<calc::TKumuFeld> table, const QString& caption)
{
    if (table->GetRowCount() < 2)
        return false;
    model.TableWindows().ShowTable(kFreeTableKind, caption, std::move(table));
    return true;
}

} // namespace

std::unique_ptr<calc::TKumuFeld> TAbus::GetStatisticsTable()
{
    const model::TTime& time = m_model.Time();
    const QString unit = m_model.CurrencyUnit();
    std::unique_ptr<calc::TKumuFeld> table =
        NewTable({model::AppendCurrencyUnit(QStringLiteral("AHK"), unit), QStringLiteral("Zugang"),
                  QStringLiteral("Inbetriebnahme"), QStringLiteral("ND [a]"),
                  model::AppendCurrencyUnit(QString::fromUtf8("Zuschüsse"), unit)});
    const int total = AddSumRow(*table, 0, QStringLiteral("GESAMT"));
    table->SetTotalRow(total, true);

    platform::db::Query query(Db());
    query.SetSql(QStringLiteral("SELECT * FROM ") + TableRef(*this) + QStringLiteral("\n WHERE (KST = :KST)"));
    for (const model::TNode* leaf : LeafCostCentres(m_model)) {
        const structure::TNodeData* data = structure::NodeDataOf(leaf);
        if (!data)
            continue;
        query.Close();
        query.SetParam(QStringLiteral("KST"), data->GetId());
        query.Open();
        if (query.Eof())
            continue;
        const int costCentre = AddSumRow(*table, total, leaf->GetCaption());
        for (; !query.Eof(); query.Next()) {
            const std::unique_ptr<TAbuItem> item =
                TAbuItem::CreateFromBlob(this, query.FieldByName(QStringLiteral("VALUES")).AsBlob(), nullptr);
            const int row = AddRow(*table, costCentre, item->GetName());
            FillAsset(*table, time, {total, costCentre}, row, item->GetInvest(), item->GetInvestdatum(),
                      item->GetInbetriebnahme(), item->GetNutzungsdauer());
            AddTo(*table, {total, costCentre, row}, kColZuschuesse, item->GetAbzugskapital());
        }
    }
    if (table->GetRowCount() < 2)
        return nullptr;
    return table;
}

bool TAbus::ShowStatistics()
{
    std::unique_ptr<calc::TKumuFeld> table = GetStatisticsTable();
    return table && Show(m_model, std::move(table), kStatisticsCaption);
}

bool TAbus::ShowStatisticsOhneZahlung()
{
    const model::TTime& time = m_model.Time();
    const QString from = QStringLiteral("SELECT COUNT(*) AS N FROM ") + TableRef(*this);
    auto count = [&](bool sonderposten) {
        platform::db::Query query(Db());
        query.SetSql(from + QStringLiteral(" WHERE ((ohneZahlung = :on) AND (Sonderposten = :SoPo))"));
        query.SetParam(QStringLiteral("on"), true);
        query.SetParam(QStringLiteral("SoPo"), sonderposten);
        query.Open();
        return query.Eof() ? 0 : query.FieldByName(QStringLiteral("N")).AsInteger();
    };
    const int withSonderposten = count(true);
    const int withRuecklage = count(false);
    if (withSonderposten + withRuecklage == 0)
        return false;

    std::unique_ptr<calc::TKumuFeld> table =
        NewTable({QStringLiteral("AHK"), QStringLiteral("Zugang"), QStringLiteral("Inbetriebnahme"),
                  QStringLiteral("ND [a]")});
    const int total = AddSumRow(*table, 0, QStringLiteral("GESAMT"));
    table->SetTotalRow(total, true);

    platform::db::Query query(Db());
    query.SetSql(QStringLiteral("SELECT * FROM ") + TableRef(*this)
                 + QStringLiteral("\n WHERE ((KST = :KST)\n AND (ohneZahlung = :on)\n AND (Sonderposten = :SoPo))"));
    const std::vector<const model::TNode*> leaves = LeafCostCentres(m_model);
    struct TSection {
        bool sonderposten;
        int count;
        QString caption;
    };
    for (const TSection& section : {TSection{true, withSonderposten, QStringLiteral("Sonderposten")},
                                    TSection{false, withRuecklage, QString::fromUtf8("Zweckgeb. Rückl.")}}) {
        if (section.count <= 0)
            continue;
        const int sectionRow = AddSumRow(*table, total, section.caption);
        for (const model::TNode* leaf : leaves) {
            const structure::TNodeData* data = structure::NodeDataOf(leaf);
            if (!data)
                continue;
            query.Close();
            query.SetParam(QStringLiteral("KST"), data->GetId());
            query.SetParam(QStringLiteral("on"), true);
            query.SetParam(QStringLiteral("SoPo"), section.sonderposten);
            query.Open();
            int costCentre = 0;
            for (; !query.Eof(); query.Next()) {
                if (costCentre == 0)
                    costCentre = AddSumRow(*table, sectionRow, leaf->GetCaption());
                const int row = AddRow(*table, costCentre, query.FieldByName(QStringLiteral("Name")).AsString());
                FillAsset(*table, time, {total, sectionRow, costCentre}, row,
                          query.FieldByName(QStringLiteral("Invest")).AsFloat(),
                          query.FieldByName(QStringLiteral("Investdatum")).AsInteger(),
                          query.FieldByName(QStringLiteral("Inbetriebnahme")).AsInteger(),
                          query.FieldByName(QStringLiteral("Nutzungsdauer")).AsInteger());
            }
        }
    }
    Show(m_model, std::move(table),
         QString::fromUtf8("Statistik Anlagenbuchhaltung : Anlagen, die ohne Zahlung übernommen wurden"));
    return true;
}

} // namespace finance
