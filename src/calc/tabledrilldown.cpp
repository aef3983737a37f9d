/*
 * Builds the tables that explain a single report figure by listing the stored records behind it. A
 * report row is looked up in a fixed list of queries; TRunner runs each against DD.DB, turns the
 * sorted records into a tree of rows under GESAMT and adds their values to the row and its
 * ancestors. The table stays null until one is needed, and later queries of the same drill add to
 * it. Finish then fills deviations, drops empty rows and answers null for an empty table. Free
 * queries follow the same path with the user's own text, which TFreeQuery holds, saves and loads.
 */
#include "calc/tabledrilldown.h"

#include "calc/calcform.h"
#include "calc/deviation.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/query.h"
#include "platform/db/sqlnames.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/uiservices.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <utility>

namespace calc {

namespace {

using model::TNode;
namespace db = platform::db;

// ------------------------------------------------------------ records

struct TRec {
    std::int32_t vari = 0;
    std::int32_t source0 = 0;
    std::int32_t source1 = 0;
    std::int32_t id1 = 0;
    std::int32_t id2 = 0;
    std::int32_t id3 = 0;
    QString name1;
    QString name2;
    QString name3;
    // One value per period, already decoded; empty when the record has no usable series, and Place
    // then adds nothing.
    std::vector<Extended> values;
    qint64 index = 0; // position in the query's result
};

// Reads the current record; fields a free query does not select read as 0
// or empty, and a record without VALUES has no values.
TRec ReadRecord(db::Query& q, qint64 index)
{
    TRec r;
    r.index = index;
    const auto integer = [&q](const char* name) {
        const int i = q.FieldIndex(QLatin1String(name));
        return i < 0 ? 0 : q.FieldAt(i).AsInteger();
    };
    const auto text = [&q](const char* name) {
        const int i = q.FieldIndex(QLatin1String(name));
        return i < 0 ? QString() : q.FieldAt(i).AsString();
    };
    r.vari = integer("VARI");
    r.source0 = integer("SOURCE_0");
    r.source1 = integer("SOURCE_1");
    r.id1 = integer("ID_1");
    r.id2 = integer("ID_2");
    r.id3 = integer("ID_3");
    r.name1 = text("NAME_1");
    r.name2 = text("NAME_2");
    r.name3 = text("NAME_3");
    const int blob = q.FieldIndex(QStringLiteral("VALUES"));
    if (blob >= 0) {
        const std::int32_t periods = integer("PERIODS");
        // Each stored value takes 10 bytes, so 12 periods need exactly 120. Without a PERIODS
        // field the count is 0, so a filled VALUES fails the test below and the record keeps no
        // values.
        const QByteArray bytes = q.FieldAt(blob).AsBlob();
        // A free query may select any blob as VALUES; only a series of the
        // stored form counts.
        if (bytes.size() == qsizetype(periods) * 10)
            r.values = TDrillDown::ValuesFromBlob(bytes, periods);
    }
    return r;
}

// ------------------------------------------------------------ the table

// Where a record's value j goes: column first + j * step, first from the
// record's variant.
struct TPlacement {
    bool byVariant = false; // false: column 1 + j
    int step = 1;
    bool deviation = false;
    // One bit per variant slot, with the deviation and percent flags in the same byte.
    std::uint8_t calcSet = 0;

    // First column (from 1) of the variant: one more than the number of calculated slots below it.
    // With slots 0 and 2 in the set, variant 2 starts in column 2, and with step 3 its values go
    // to columns 2, 5 and 8.
    int First(std::int32_t vari) const
    {
        if (!byVariant)
            return 1;
        int below = 0;
        for (int slot = 0; slot < kVariSlotCount && slot < vari; ++slot)
            if (calcSet & (1u << slot))
                ++below;
        return 1 + below;
    }
};

// The placement of the report drill-downs and free queries: by variant when
// more than one was collected.
TPlacement VariantPlacement(const TVari& vari, const TDrillDown& drillDown)
{
    TPlacement p;
    const int collected = drillDown.VariantIds().Count();
    if (collected <= 1)
        return p;
    p.byVariant = true;
    p.calcSet = vari.GetCalcSet();
    p.deviation = (p.calcSet & kCalcSetDeviation) != 0;
    p.step = collected + (p.deviation ? 1 : 0);
    return p;
}

// Column order must match TPlacement: the variants of the first period, then its deviation column,
// then the next period. Two variants with deviation over 4 periods make 12 columns.
std::unique_ptr<TKumuFeld> NewTable(const TPlacement& p, const TVari& vari, const TDrillDown& drillDown)
{
    auto table = std::make_unique<TKumuFeld>();
    // The records hold one value per period of the store's horizon.
    const model::TTime& time = drillDown.Horizon();
    const int periods = time.GetPeriodCount();
    if (!p.byVariant) {
        for (int period = 0; period < periods; ++period)
            table->AddColumn(0, time.PeriodToText(period, true), true);
    } else {
        const auto& ids = drillDown.VariantIds();
        for (int period = 0; period < periods; ++period) {
            for (int i = 0; i < ids.Count(); ++i) {
                const int slot = ids.GetItem(i);
                // A slot number out of range gets an empty heading but still takes its column, so
                // the columns after it stay in place.
                const QString name = slot >= 0 && slot < kVariSlotCount ? vari.Slot(slot).VariName : QString();
                table->AddColumn(0, name, true);
            }
            if (p.deviation)
                table->AddColumn(0,
                                 (p.calcSet & kCalcSetPercent) ? QStringLiteral("Abweichung [%]")
                                                               : QStringLiteral("Abweichung"),
                                 true);
        }
    }
    table->AddRow(0, QStringLiteral("GESAMT"));
    return table;
}

TNode* AddChild(TKumuFeld& table, TNode* parent, const QString& caption)
{
    const int number = parent == table.GetRoot() ? 0 : parent->GetNumber();
    return table.AddRow(number, caption);
}

TNode* GesamtRow(TKumuFeld& table)
{
    return table.GetRoot()->ChildCount() > 0 ? table.GetRoot()->GetChild(0) : nullptr;
}

// Adds the values to the row itself and to each row above it up to GESAMT, so the sums are
// complete after the last record without a separate pass. The root is left out. A value of 5 with
// sign -1 on an item under GESAMT and Beiträge lowers these three rows by 5.
void Place(TKumuFeld& table, TNode* node, const TRec& r, Extended sign, const TPlacement& p)
{
    const int first = p.First(r.vari);
    for (; node && node != table.GetRoot(); node = node->GetParent()) {
        auto* row = dynamic_cast<TRowObject*>(node->GetData());
        if (!row)
            continue;
        for (std::size_t j = 0; j < r.values.size(); ++j) {
            const long long column = first + (long long)j * p.step;
            // Columns run from 1 to CellCount. A record with more periods than the table has
            // columns loses the surplus; the column only grows with j, so the loop can stop.
            if (column > row->CellCount())
                break;
            row->Cell(int(column))->AddValue(r.values[j] * sign);
        }
    }
}

// ------------------------------------------------------------ one query

// One level of rows below the base row: a new row is made whenever the key
// changes, or whenever a level above made one.
struct TLevel {
    // Compared with the key of the row made last on this level; equal keys share the row.
    std::function<QString(const TRec&)> key;
    std::function<QString(const TRec&)> caption;
};

// A constant key, so the first record opens the header and the rest of the query stays below it.
TLevel Fixed(const QString& caption)
{
    return {[](const TRec&) { return QString(); }, [caption](const TRec&) { return caption; }};
}

// Records with the same ID_1 share one row, which is how the variants of one item come to stand
// side by side. Without a caption of its own the row shows NAME_1.
TLevel ById1(std::function<QString(const TRec&)> caption = {})
{
    if (!caption)
        caption = [](const TRec& r) { return r.name1; };
    return {[](const TRec& r) { return QString::number(r.id1); }, std::move(caption)};
}

// The running index never repeats within a query, so each record gets its own row even when two
// records have the same ids.
TLevel EveryRecord()
{
    return {[](const TRec& r) { return QString::number(r.index); }, [](const TRec& r) { return r.name1; }};
}

// One query as data: RunDef joins filter, variant choice and order into the SQL text in that
// sequence. The order must sort by the same fields as the levels' keys, outermost first, or equal
// keys that are not adjacent would open a second row.
struct TQueryDef {
    QStringList filter;
    std::vector<std::pair<QString, std::int32_t>> params;
    bool calcSetVariants = true;
    QString order;
    std::vector<TLevel> levels;
    // Only when the query adds to a table made before it: the first level is
    // then a header (queries B and C).
    bool headerOnlyWhenAdded = false;
    Extended sign = 1;
    std::function<Extended(const TRec&)> recordSign; // times sign
};

// The lines of a choice among count values: " WHERE ((F = :P1)", " OR (F = :P2))".
void Or(const QString& field, const QString& paramBase, int count, int firstIndex, QStringList& lines, bool where)
{
    // Three values from index 1 give ((F = :P1), then OR (F = :P2) and OR (F = :P3)). The outer
    // bracket opens in the first line and closes in the last, so that an AND after the choice
    // applies to the whole of it. With a count of 1 both brackets stand in one line.
    for (int i = 0; i < count; ++i) {
        const QString param = paramBase + QString::number(firstIndex + i);
        QString line;
        if (i == 0)
            line = (where ? QStringLiteral(" WHERE ((") : QStringLiteral(" AND ((")) + field + QStringLiteral(" = :")
                   + param + QLatin1Char(')');
        else
            line = QStringLiteral(" OR (") + field + QStringLiteral(" = :") + param + QLatin1Char(')');
        if (i == count - 1)
            line += QLatin1Char(')');
        lines << line;
    }
}

// Turns the slot bits into a list: bits 0 and 2 give AND (VARI IN (0,2)). The line starts with AND
// and therefore needs a WHERE before it, which RunDef ensures by adding the filter first.
QString CalcSetVariantsLine(std::uint8_t set)
{
    QStringList variants;
    for (int slot = 0; slot < kVariSlotCount; ++slot)
        if (set & (1u << slot))
            variants << QString::number(slot);
    return QStringLiteral(" AND (VARI IN (") + variants.join(QLatin1Char(',')) + QStringLiteral("))");
}

// The common steps of a query: the text, the progress window, the table
// (made when none was passed in and the query has records), the rows of the
// records in query order and their values. Answers the table; base gives the
// row the query's rows hang under (row 1 unless told otherwise).
class TRunner {
public:
    // The placement is copied, while the variants and the store are held by reference and must
    // outlive the runner.
    TRunner(TPlacement placement, const TVari& vari, const TDrillDown& drillDown)
        : m_placement(placement), m_vari(vari), m_drillDown(drillDown)
    {
    }

    // Each call starts its own path, so rows with the same key in two queries stay separate even
    // when both fill one table.
    void Run(std::unique_ptr<TKumuFeld>& table, const QStringList& lines,
             const std::vector<std::pair<QString, std::int32_t>>& params, const std::vector<TLevel>& levels,
             const std::function<Extended(const TRec&)>& sign, const std::function<TNode*(TKumuFeld&)>& base,
             TBarForm* sharedBar = nullptr, bool readOnly = false)
    {
        db::Query q(m_drillDown.TvrBase());
        q.SetReadOnly(readOnly);
        q.SetSql(lines.join(QLatin1Char('\n')));
        for (const auto& [name, value] : params)
            q.SetParam(name, value);
        q.Open();
        const int count = q.RecordCount();
        // Leaves table as it was, null included. That null is how the callers learn that no query
        // found anything, and since base is not called, no header appears without records.
        if (count <= 0) {
            q.Close();
            return;
        }
        std::unique_ptr<TBarForm> own;
        TBarForm* bar = sharedBar;
        if (!bar) {
            own = std::make_unique<TBarForm>();
            own->SetCaption(QStringLiteral("TIVARO"));
            own->SetMessage(QStringLiteral("Erzeuge Informationen..."));
            own->SetMax(count);
            if (count < 500)
                own->SetStepDelay(10);
            own->Show();
            bar = own.get();
        }
        if (!table)
            table = NewTable();
        TNode* under = base ? base(*table) : GesamtRow(*table);
        // Key and row of the record before, one entry per level from the outside in.
        std::vector<std::pair<QString, TNode*>> path;
        qint64 index = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            const TRec r = ReadRecord(q, index++);
            std::size_t level = 0;
            // Counts the outer levels whose key is unchanged; the rest of the path is dropped and
            // opened anew. After keys 4, 12, 7 a record with 4, 13, 7 keeps the first row and
            // opens two, so item 7 gets a fresh row beneath 13.
            while (level < path.size() && level < levels.size() && path[level].first == levels[level].key(r))
                ++level;
            path.resize(level);
            for (; level < levels.size(); ++level) {
                TNode* parent = level == 0 ? under : path.back().second;
                path.emplace_back(levels[level].key(r), AddChild(*table, parent, levels[level].caption(r)));
            }
            // When the whole path matched, no row was added and the values go to the existing one,
            // for another variant into other columns. With no levels at all they go to the base
            // row directly.
            Place(*table, path.empty() ? under : path.back().second, r, sign ? sign(r) : Extended(1), m_placement);
            if (own)
                own->StepBy(1);
        }
        q.Close();
    }

    const TPlacement& Placement() const { return m_placement; }
    const TVari& Variants() const { return m_vari; }
    std::unique_ptr<TKumuFeld> NewTable() const { return calc::NewTable(m_placement, m_vari, m_drillDown); }

private:
    TPlacement m_placement;
    const TVari& m_vari;
    const TDrillDown& m_drillDown;
};

void RunDef(TRunner& runner, std::unique_ptr<TKumuFeld>& table, const TQueryDef& def)
{
    QStringList lines{QStringLiteral("SELECT * FROM DD.DB")};
    lines << def.filter;
    if (def.calcSetVariants)
        lines << CalcSetVariantsLine(runner.Variants().GetCalcSet());
    lines << def.order;
    std::vector<TLevel> levels = def.levels;
    // With no table yet, a single header above the rows would say nothing, so it goes; levels is a
    // copy and def keeps its own. GuV row 19 runs B alone and lists the items directly under
    // GESAMT; row 18 starts with New, so B and BnoFlag both keep their headers.
    if (def.headerOnlyWhenAdded && !table)
        levels.erase(levels.begin());
    const Extended sign = def.sign;
    const auto recordSign = def.recordSign;
    runner.Run(table, lines, def.params, levels, [sign, recordSign](const TRec& r) {
        return recordSign ? sign * recordSign(r) : sign;
    }, {});
}

// ------------------------------------------------------------ queries A-Q

QStringList Where()
{
    return {QStringLiteral(" WHERE (SOURCE_0 = :SOURCE_0)")};
}

QStringList WhereBoth()
{
    return {QStringLiteral(" WHERE (SOURCE_0 = :SOURCE_0)"), QStringLiteral(" AND (SOURCE_1 = :SOURCE_1)")};
}

const QString kOrderId1 = QStringLiteral(" ORDER BY ID_1");

// Queries G to P and the parts of Q: one source pair, items by ID_1.
TQueryDef Items(int source0, int source1, Extended sign = 1)
{
    TQueryDef d;
    d.filter = WhereBoth();
    d.params = {{QStringLiteral("SOURCE_0"), source0}, {QStringLiteral("SOURCE_1"), source1}};
    d.order = kOrderId1;
    d.levels = {ById1()};
    d.sign = sign;
    return d;
}

TQueryDef QueryA(Extended s)
{
    TQueryDef d;
    d.filter = Where();
    d.params = {{QStringLiteral("SOURCE_0"), 8}};
    d.order = QStringLiteral(" ORDER BY ID_2, ID_1");
    d.levels = {{[](const TRec& r) { return QString::number(r.id2); },
                 [](const TRec& r) { return r.id2 == 0 ? QStringLiteral("Anfangsbilanz") : r.name2; }},
                ById1()};
    // sign and recordSign multiply: for Aneg an opening-balance record counts with -1 times -1, so
    // plus 1, and the others with -1.
    d.sign = s;
    // The opening balance enters with the opposite sign.
    d.recordSign = [](const TRec& r) { return r.id2 == 0 ? Extended(-1) : Extended(1); };
    return d;
}

TQueryDef QueryB(bool flag, Extended s)
{
    TQueryDef d = Items(3, flag ? 3 : 4, s);
    d.calcSetVariants = false;
    d.levels.insert(d.levels.begin(),
                    Fixed(QStringLiteral("a.o. ") + (flag ? QStringLiteral("Erträge") : QStringLiteral("Aufwendungen"))));
    d.headerOnlyWhenAdded = true;
    return d;
}

TQueryDef QueryC(Extended s)
{
    TQueryDef d = Items(3, 205, s);
    d.calcSetVariants = false;
    d.levels.insert(d.levels.begin(), Fixed(QStringLiteral("a.o. Aufwendungen")));
    d.headerOnlyWhenAdded = true;
    return d;
}

TQueryDef QueryD(Extended s)
{
    TQueryDef d;
    Or(QStringLiteral("SOURCE_0"), QStringLiteral("SOURCE_0_"), 3, 1, d.filter, true);
    d.params = {{QStringLiteral("SOURCE_0_1"), 1}, {QStringLiteral("SOURCE_0_2"), 2}, {QStringLiteral("SOURCE_0_3"), 213}};
    d.order = QStringLiteral(" ORDER BY SOURCE_0, ID_1");
    d.levels = {{[](const TRec& r) { return QString::number(r.source0); },
                 [](const TRec& r) {
                     switch (r.source0) {
                     case 1: return QStringLiteral("Beiträge");
                     case 2: return QStringLiteral("Fördermittel");
                     default: return QStringLiteral("Sonderposten Investz.");
                     }
                 }},
                ById1()};
    d.sign = s;
    return d;
}

// The account's records, one row per (source 1, id 2). All records have the
// account's id as ID_1, so rows below these would only repeat its name.
TQueryDef QueryE(int rowId)
{
    TQueryDef d;
    d.filter = Where();
    // Numbered from 0 here, so the names are SOURCE_1_0 and SOURCE_1_1; false makes the choice
    // continue the WHERE with AND.
    Or(QStringLiteral("SOURCE_1"), QStringLiteral("SOURCE_1_"), 2, 0, d.filter, false);
    d.filter << QStringLiteral(" AND (ID_1 = :ID_1)");
    d.params = {{QStringLiteral("SOURCE_0"), 100},
                {QStringLiteral("SOURCE_1_0"), 100},
                {QStringLiteral("SOURCE_1_1"), 101},
                {QStringLiteral("ID_1"), rowId}};
    d.order = QStringLiteral(" ORDER BY SOURCE_1, ID_2, ID_3");
    // Source and id together, for example 100/7, so the same ID_2 under sources 100 and 101 gives
    // two rows. Records that differ in ID_3 alone add up in one row.
    d.levels = {{[](const TRec& r) { return QString::number(r.source1) + QLatin1Char('/') + QString::number(r.id2); },
                 [](const TRec& r) { return r.name2; }}};
    d.sign = -1;
    return d;
}

TQueryDef QueryF(bool flag, bool liquidity)
{
    TQueryDef d;
    // The smaller number of each pair is Kostenträger, so sorting by SOURCE_0 puts it ahead of
    // Kostenstellen: 4 before 6, or 5 before 7 for liquidity.
    const int units = liquidity ? 5 : 4;
    const int centres = liquidity ? 7 : 6;
    Or(QStringLiteral("SOURCE_0"), QStringLiteral("SOURCE_0_"), 2, 1, d.filter, true);
    d.filter << QStringLiteral(" AND (SOURCE_1 = :SOURCE_1)");
    d.params = {{QStringLiteral("SOURCE_0_1"), units},
                {QStringLiteral("SOURCE_0_2"), centres},
                {QStringLiteral("SOURCE_1"), flag ? 3 : 4}};
    d.order = QStringLiteral(" ORDER BY SOURCE_0, ID_2, ID_1");
    d.levels = {{[](const TRec& r) { return QString::number(r.source0); },
                 [units](const TRec& r) {
                     return r.source0 == units ? QStringLiteral("Kostenträger") : QStringLiteral("Kostenstellen");
                 }},
                {[](const TRec& r) { return QString::number(r.id2); }, [](const TRec& r) { return r.name2; }},
                ById1()};
    return d;
}

TQueryDef QueryG()
{
    // Items supplies order and levels here; filter and params are both replaced, because two
    // SOURCE_0 values are wanted.
    TQueryDef d = Items(0, 7);
    d.filter.clear();
    Or(QStringLiteral("SOURCE_0"), QStringLiteral("SOURCE_0_"), 2, 1, d.filter, true);
    d.filter << QStringLiteral(" AND (SOURCE_1 = :SOURCE_1)");
    d.params = {{QStringLiteral("SOURCE_0_1"), 11}, {QStringLiteral("SOURCE_0_2"), 12}, {QStringLiteral("SOURCE_1"), 7}};
    return d;
}

TQueryDef QueryH(bool flag, Extended s)
{
    TQueryDef d = QueryG();
    // The filter comes from QueryG, so the parameter names must stay the same and only the values
    // change: 9 and 11, or 10 and 11 with the flag, under SOURCE_1 6.
    d.params = {{QStringLiteral("SOURCE_0_1"), flag ? 10 : 9}, {QStringLiteral("SOURCE_0_2"), 11}, {QStringLiteral("SOURCE_1"), 6}};
    d.sign = s;
    return d;
}

TQueryDef QueryK()
{
    TQueryDef d = Items(51, 51);
    d.levels = {ById1([](const TRec& r) { return QStringLiteral("KST : ") + r.name1; })};
    return d;
}

// Names for the ready-made queries with their arguments, so that ReportRows can list them as plain
// data. New makes the table and runs no query.
enum class Q { A, Aneg, B, Bneg, BnoFlag, BnoFlagNeg, C, D, Dneg, F, FnoFlag, FLiq, FLiqNoFlag, G, H, HFlag, I, J, K, L, M, N, O, P, Q, New };

void RunQ(TRunner& runner, std::unique_ptr<TKumuFeld>& table, Q which)
{
    switch (which) {
    case Q::A: return RunDef(runner, table, QueryA(1));
    case Q::Aneg: return RunDef(runner, table, QueryA(-1));
    case Q::B: return RunDef(runner, table, QueryB(true, 1));
    case Q::Bneg: return RunDef(runner, table, QueryB(true, -1));
    case Q::BnoFlag: return RunDef(runner, table, QueryB(false, 1));
    case Q::BnoFlagNeg: return RunDef(runner, table, QueryB(false, -1));
    case Q::C: return RunDef(runner, table, QueryC(1));
    case Q::D: return RunDef(runner, table, QueryD(1));
    case Q::Dneg: return RunDef(runner, table, QueryD(-1));
    case Q::F: return RunDef(runner, table, QueryF(true, false));
    case Q::FnoFlag: return RunDef(runner, table, QueryF(false, false));
    case Q::FLiq: return RunDef(runner, table, QueryF(true, true));
    case Q::FLiqNoFlag: return RunDef(runner, table, QueryF(false, true));
    case Q::G: return RunDef(runner, table, QueryG());
    case Q::H: return RunDef(runner, table, QueryH(false, 1));
    case Q::HFlag: return RunDef(runner, table, QueryH(true, 1));
    case Q::I: return RunDef(runner, table, Items(51, 52));
    case Q::J: return RunDef(runner, table, Items(51, 53));
    case Q::K: return RunDef(runner, table, QueryK());
    case Q::L: return RunDef(runner, table, Items(51, 54));
    case Q::M: return RunDef(runner, table, Items(61, 52));
    case Q::N: return RunDef(runner, table, Items(61, 53));
    case Q::O: return RunDef(runner, table, Items(214, 215));
    case Q::P: return RunDef(runner, table, Items(214, 216));
    case Q::Q: {
        // Two queries into one table, each under a header that stays even when the other finds
        // nothing, since headerOnlyWhenAdded is off.
        TQueryDef rest = Items(61, 54);
        rest.levels.insert(rest.levels.begin(), Fixed(QStringLiteral("Kredite Restbeträge")));
        RunDef(runner, table, rest);
        TQueryDef interest = Items(61, 51);
        interest.levels.insert(interest.levels.begin(), Fixed(QStringLiteral("Kredite Zinsen")));
        return RunDef(runner, table, interest);
    }
    case Q::New:
        // Makes the table ahead of the first query, which keeps the headers of B and BnoFlag in
        // place.
        if (!table)
            table = runner.NewTable();
        return;
    }
}

struct TRowQueries {
    int report;
    int row;
    std::vector<Q> queries;
};

const std::vector<TRowQueries>& ReportRows()
{
    // The queries run in the order listed, and that is the order of their blocks in the table. The
    // row numbers must follow the reports' own row numbering, and the same list decides in
    // HasDrillDown whether a row can be opened at all.
    static const std::vector<TRowQueries> rows{
        {kDrillBetriebsergebnis, 2, {Q::F, Q::D}},
        {kDrillBetriebsergebnis, 3, {Q::F}},
        {kDrillBetriebsergebnis, 4, {Q::D}},
        {kDrillBetriebsergebnis, 8, {Q::FnoFlag}},
        {kDrillBetriebsergebnis, 9, {Q::A}},
        {kDrillPlanbilanz, 16, {Q::O}},
        {kDrillPlanbilanz, 20, {Q::N, Q::M}},
        {kDrillPlanbilanz, 21, {Q::N}},
        {kDrillPlanbilanz, 22, {Q::M}},
        {kDrillPlanbilanz, 23, {Q::P}},
        {kDrillPlanbilanz, 26, {Q::Q}},
        {kDrillGuV, 4, {Q::F, Q::D}},
        {kDrillGuV, 5, {Q::F}},
        {kDrillGuV, 6, {Q::D}},
        {kDrillGuV, 10, {Q::FnoFlag}},
        {kDrillGuV, 11, {Q::A}},
        {kDrillGuV, 17, {Q::H}},
        {kDrillGuV, 18, {Q::New, Q::B, Q::BnoFlag}},
        {kDrillGuV, 19, {Q::B}},
        {kDrillGuV, 20, {Q::BnoFlag, Q::C}},
        {kDrillKapitalfluss, 4, {Q::Aneg}},
        {kDrillKapitalfluss, 5, {Q::Dneg}},
        {kDrillKapitalfluss, 6, {Q::New, Q::Bneg, Q::BnoFlagNeg}},
        {kDrillKapitalfluss, 8, {Q::K}},
        {kDrillKapitalfluss, 11, {Q::L}},
        {kDrillKapitalfluss, 12, {Q::G}},
        {kDrillKapitalfluss, 13, {Q::New, Q::B, Q::BnoFlag}},
        {kDrillKapitalfluss, 14, {Q::I, Q::J}},
        {kDrillLiquiditaet, 2, {Q::L}},
        {kDrillLiquiditaet, 6, {Q::J}},
        {kDrillLiquiditaet, 7, {Q::I}},
        {kDrillLiquiditaet, 8, {Q::FLiq}},
        {kDrillLiquiditaet, 9, {Q::B}},
        {kDrillLiquiditaet, 13, {Q::K}},
        {kDrillLiquiditaet, 14, {Q::FLiqNoFlag}},
        {kDrillLiquiditaet, 15, {Q::BnoFlag}},
        {kDrillLiquiditaet, 16, {Q::G}},
        {kDrillLiquiditaet, 17, {Q::HFlag}},
    };
    return rows;
}

const std::vector<Q>* QueriesOf(int report, int row)
{
    // The account rows run query E with their own id (DrillReport).
    static const std::vector<Q> accounts{Q::New};
    // Account rows start at 5; for them the pointer only says that a drill-down exists, because
    // DrillReport runs query E itself and does not look into the list.
    if (report == kDrillKostenarten)
        return row >= 5 ? &accounts : nullptr;
    for (const TRowQueries& r : ReportRows())
        if (r.report == report && r.row == row)
            return &r.queries;
    return nullptr;
}

bool DrillTableExists(const TDrillDown& store)
{
    return !store.Folder().isEmpty() && QFileInfo(store.TablePath()).isFile();
}

// Removes the empty rows; a table left without rows is none.
std::unique_ptr<TKumuFeld> Finish(std::unique_ptr<TKumuFeld> table, const TPlacement& p)
{
    if (!table)
        return nullptr;
    // Step 3 means two variants and their deviation column. Dividing by 3 gives the number of
    // periods: 36 columns are 12 periods. With another step this filling is left out.
    if (p.deviation && p.step == 3) {
        const int mode = (p.calcSet & kCalcSetPercent) ? kDeviationPercent : kDeviationAmount;
        FillDeviationColumns(*table, mode, 3, table->GetColumnCount() / 3, false);
    }
    table->RemoveEmptyRows(true);
    if (!table->GetRoot()->HasChildren())
        return nullptr;
    table->ExpandAll();
    return table;
}

std::unique_ptr<TKumuFeld> NothingFor(const QString& text)
{
    // Answers null so that a drill can show the message and return in one statement; the caller of
    // the drill need not report anything more.
    platform::ShowInfo(kNoDrillDownText + QStringLiteral("\r\r") + text);
    return nullptr;
}

} // namespace

// ------------------------------------------------------------ the drills

std::unique_ptr<TKumuFeld> TTableDrillDown::DrillBetriebsergebnis(int row, const QString& text)
{
    return DrillReport(kDrillBetriebsergebnis, row, text);
}

std::unique_ptr<TKumuFeld> TTableDrillDown::DrillPlanbilanz(int row, const QString& text)
{
    return DrillReport(kDrillPlanbilanz, row, text);
}

std::unique_ptr<TKumuFeld> TTableDrillDown::DrillGuV(int row, const QString& text)
{
    return DrillReport(kDrillGuV, row, text);
}

std::unique_ptr<TKumuFeld> TTableDrillDown::DrillKostenarten(int row, const QString& text)
{
    return DrillReport(kDrillKostenarten, row, text);
}

std::unique_ptr<TKumuFeld> TTableDrillDown::DrillKapitalfluss(int row, const QString& text)
{
    return DrillReport(kDrillKapitalfluss, row, text);
}

std::unique_ptr<TKumuFeld> TTableDrillDown::DrillLiquiditaet(int row, const QString& text)
{
    return DrillReport(kDrillLiquiditaet, row, text);
}

bool TTableDrillDown::HasDrillDown(int report, int row)
{
    // Looks at the list alone: the row may still give the no-data message when the table file is
    // missing or holds nothing for it.
    return QueriesOf(report, row) != nullptr;
}

std::unique_ptr<TKumuFeld> TTableDrillDown::DrillReport(int report, int row, const QString& text)
{
    const std::vector<Q>* queries = QueriesOf(report, row);
    if (!queries || !DrillTableExists(m_drillDown))
        return NothingFor(text);
    std::unique_ptr<TKumuFeld> table;
    TRunner runner(VariantPlacement(m_vari, m_drillDown), m_vari, m_drillDown);
    try {
        // The row number doubles as the account id that query E filters ID_1 by.
        if (report == kDrillKostenarten)
            RunDef(runner, table, QueryE(row));
        else
            for (Q q : *queries)
                RunQ(runner, table, q);
    } catch (const platform::Exception& e) {
        // The half-filled table is dropped, and null without the no-data message keeps an error
        // apart from an empty result.
        platform::ShowError(e.Message());
        return nullptr;
    }
    table = Finish(std::move(table), runner.Placement());
    if (!table)
        return NothingFor(text);
    return table;
}

std::unique_ptr<TKumuFeld> TTableDrillDown::DrillKostentraeger(std::int32_t node, const QString& text)
{
    if (!DrillTableExists(m_drillDown))
        return NothingFor(text);
    TBarForm bar;
    bar.SetCaption(QStringLiteral("TIVARO"));
    bar.SetMessage(QStringLiteral("Erzeuge Informationen..."));
    bar.SetMax(7);
    bar.SetStepDelay(100);
    bar.Show();

    // Only the current variant is queried, so the default placement fits: period j, counted from
    // 0, goes to column 1 + j.
    TRunner runner(TPlacement{}, m_vari, m_drillDown);
    std::unique_ptr<TKumuFeld> table;
    const std::int32_t slot = m_vari.GetCurrentSlot();
    // The headers shared by two sections, made by whichever finds records.
    TNode* direct = nullptr;
    TNode* structure = nullptr;
    const auto underGesamt = [](const QString& caption) {
        return [caption](TKumuFeld& t) { return AddChild(t, GesamtRow(t), caption); };
    };
    // The header is captured by reference and kept between sections, so direct and structure must
    // outlive them. If direkte Erlöse has no records, direkte Kosten makes the common header
    // instead; with records in both, the second finds it and adds to it.
    const auto shared = [](TNode*& header, const QString& caption) {
        return [&header, caption](TKumuFeld& t) {
            if (!header)
                header = AddChild(t, GesamtRow(t), caption);
            return header;
        };
    };
    struct Section {
        int source0;
        int source1; // 0: any
        QString order;
        std::function<TNode*(TKumuFeld&)> base;
        std::vector<TLevel> levels;
        Extended sign;
    };
    const TLevel byId3{[](const TRec& r) { return QString::number(r.id3); }, [](const TRec& r) { return r.name3; }};
    // SOURCE_1 is part of the key because records with ID_3 0 from different sources need rows of
    // their own: 0/107 is Anfangsbilanz and 0/109 is Beiträge.
    const auto byId3Source1 = [](std::function<QString(const TRec&)> caption) {
        return TLevel{[](const TRec& r) { return QString::number(r.id3) + QLatin1Char('/') + QString::number(r.source1); },
                      std::move(caption)};
    };
    // The parent function runs first and may create the shared header, then the section's own row
    // is added under it.
    const auto beneath = [](std::function<TNode*(TKumuFeld&)> parent, const QString& caption) {
        return [parent, caption](TKumuFeld& t) { return AddChild(t, parent(t), caption); };
    };
    // The sign makes GESAMT costs less revenues: a stored 300 in direkte Erlöse enters as -300 and
    // 500 in direkte Kosten as 500, which leaves 200. Each order string sorts by the grouping keys
    // of its levels.
    const std::vector<Section> sections{
        {101, 101, kOrderId1, beneath(shared(direct, QStringLiteral("direkte Kosten/Erlöse")), QStringLiteral("direkte Erlöse")),
         {EveryRecord()}, -1},
        {101, 102, kOrderId1, beneath(shared(direct, QStringLiteral("direkte Kosten/Erlöse")), QStringLiteral("direkte Kosten")),
         {EveryRecord()}, 1},
        {102, 101, QStringLiteral(" ORDER BY ID_3, ID_1"),
         beneath(shared(structure, QStringLiteral("Strukturkosten/-erlöse")), QStringLiteral("Strukturerlöse")),
         {byId3, EveryRecord()}, -1},
        {102, 102, QStringLiteral(" ORDER BY ID_3, ID_1"),
         beneath(shared(structure, QStringLiteral("Strukturkosten/-erlöse")), QStringLiteral("Strukturkosten")),
         {byId3, EveryRecord()}, 1},
        {103, 0, QStringLiteral(" ORDER BY ID_3, SOURCE_1, ID_1"), underGesamt(QStringLiteral("kalkulatorische Abschreibungen")),
         {byId3Source1([](const TRec& r) { return r.id3 == 0 ? QStringLiteral("Anfangsbilanz") : r.name3; }), EveryRecord()},
         1},
        {104, 0, QStringLiteral(" ORDER BY ID_3, SOURCE_1, ID_1"), underGesamt(QStringLiteral("kalkulatorische Zinsen")),
         {byId3Source1([](const TRec& r) {
              if (r.id3 != 0)
                  return r.name3;
              switch (r.source1) {
              case 107: return QStringLiteral("Anfangsbilanz");
              case 108: return QStringLiteral("Restwert Fördermittel");
              case 109: return QStringLiteral("Beiträge");
              default: return r.name3;
              }
          }),
          EveryRecord()},
         1},
        {105, 0, QStringLiteral(" ORDER BY SOURCE_1, ID_1"), underGesamt(QStringLiteral("Auflösungen")),
         {{[](const TRec& r) { return QString::number(r.source1); },
           [](const TRec& r) {
               return r.source1 == 110 ? QStringLiteral("Fördermittel")
                      : r.source1 == 111 ? QStringLiteral("Beiträge")
                                         : r.name3;
           }},
          EveryRecord()},
         -1},
        {151, 0, QStringLiteral(" ORDER BY ID_3, SOURCE_1, ID_1"), underGesamt(QStringLiteral("Zinsen Fremdkapital")),
         {byId3Source1([](const TRec& r) {
              return r.id3 == 0 && r.source1 == 152 ? QStringLiteral("Kreditzinsen") : r.name3;
          }),
          EveryRecord()},
         1},
    };
    try {
        for (const Section& s : sections) {
            QStringList lines{QStringLiteral("SELECT * FROM DD.DB"), QStringLiteral(" WHERE (SOURCE_0 = :SOURCE_0)")};
            std::vector<std::pair<QString, std::int32_t>> params{{QStringLiteral("SOURCE_0"), s.source0}};
            // A source1 of 0 leaves the condition out and thereby takes in the records of each
            // SOURCE_1.
            if (s.source1) {
                lines << QStringLiteral(" AND (SOURCE_1 = :SOURCE_1)");
                params.emplace_back(QStringLiteral("SOURCE_1"), s.source1);
            }
            lines << QStringLiteral(" AND (ID_2 = :ID_2)") << QStringLiteral(" AND (VARI = :VARI)") << s.order;
            params.emplace_back(QStringLiteral("ID_2"), node);
            params.emplace_back(QStringLiteral("VARI"), slot);
            const Extended sign = s.sign;
            runner.Run(table, lines, params, s.levels, [sign](const TRec&) { return sign; }, s.base, &bar);
            bar.StepBy(1);
        }
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return nullptr;
    }
    table = Finish(std::move(table), runner.Placement());
    if (!table)
        return NothingFor(text);
    return table;
}

// ------------------------------------------------------------ free queries

std::unique_ptr<TKumuFeld> TTableDrillDown::RunFreeQuery(const TFreeQuery& query)
{
    const std::uint8_t flags = query.SumFlags();
    std::vector<TLevel> levels;
    if (flags & kSumKeys) {
        const auto key = [flags](const TRec& r) {
            QString k;
            const std::pair<std::uint8_t, std::int32_t> keys[] = {
                {kSumSource0, r.source0}, {kSumSource1, r.source1}, {kSumId1, r.id1}, {kSumId2, r.id2}, {kSumId3, r.id3}};
            // The slash after each number keeps ids apart: 1 and 23 give 1/23/, while 12 and 3
            // give 12/3/. Grouping follows the order of the records, so the query's text has to
            // sort by the chosen fields to get one row per key.
            for (const auto& [bit, value] : keys)
                if (flags & bit)
                    k += QString::number(value) + QLatin1Char('/');
            return k;
        };
        // NAME_1 wins over NAME_3 when both bits are set, and NAME_2 is used when neither is.
        const auto caption = [flags](const TRec& r) {
            if (flags & kSumName1)
                return r.name1;
            if (flags & kSumName3)
                return r.name3;
            return r.name2;
        };
        levels.push_back({key, caption});
    }
    levels.push_back(EveryRecord());

    TRunner runner(VariantPlacement(m_vari, m_drillDown), m_vari, m_drillDown);
    std::unique_ptr<TKumuFeld> table;
    {
        db::Query q(m_drillDown.TvrBase());
        q.SetReadOnly(true);
        q.SetSql(query.Text());
        // The parameters go in by their kind; one of unknown kind is null.
        for (const TQueryParam& p : query.Params()) {
            if (p.kind == TQueryParam::Integer)
                q.SetParam(p.name, p.integer);
            else if (p.kind == TQueryParam::String)
                q.SetParam(p.name, p.text);
            else
                q.SetParam(p.name, db::Value());
        }
        q.Open();
        const int count = q.RecordCount();
        // An empty result gives no table and no message; an exception from the query is not caught
        // here either and goes on to the caller, unlike in the drills.
        if (count <= 0)
            return nullptr;
        TBarForm bar;
        bar.SetCaption(QStringLiteral("TIVARO"));
        bar.SetMessage(QStringLiteral("Erzeuge Informationen..."));
        bar.SetMax(count);
        if (count < 500)
            bar.SetStepDelay(10);
        bar.Show();
        table = runner.NewTable();
        TNode* under = GesamtRow(*table);
        std::vector<std::pair<QString, TNode*>> path;
        qint64 index = 0;
        for (q.First(); !q.Eof(); q.Next()) {
            const TRec r = ReadRecord(q, index++);
            std::size_t level = 0;
            // No test against levels.size() is needed: the last level's key is the record index, 0
            // then 1 then 2, so the comparison stops there at the latest. For the same reason path
            // is never empty when its last row is used.
            while (level < path.size() && path[level].first == levels[level].key(r))
                ++level;
            path.resize(level);
            for (; level < levels.size(); ++level) {
                TNode* parent = level == 0 ? under : path.back().second;
                path.emplace_back(levels[level].key(r), AddChild(*table, parent, levels[level].caption(r)));
            }
            Place(*table, path.back().second, r, 1, runner.Placement());
            bar.StepBy(1);
        }
        q.Close();
    }
    return Finish(std::move(table), runner.Placement());
}

bool TTableDrillDown::ShowQueryDialog()
{
    return platform::Ui().Edit(QStringLiteral("TfrmDD"), *this);
}

// ------------------------------------------------------------ TFreeQuery

TFreeQuery::TFreeQuery()
{
    Reset();
}

QStringList TFreeQuery::InitialLines()
{
    return {QStringLiteral("SELECT * FROM DD.DB"), QStringLiteral(" WHERE (VARI = :VARI)")};
}

void TFreeQuery::SetText(const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    SetLines(t.split(QLatin1Char('\n')));
}

void TFreeQuery::SetLines(const QStringList& lines)
{
    // Set first, because the names are searched in the new text.
    m_lines = lines;
    // Gathered in a separate list, since FindParam still has to search the old one. A parameter
    // named VARI keeps its kind and value when the new text writes it as vari; a name gone from
    // the text loses them.
    std::vector<TQueryParam> params;
    for (const QString& name : db::FindParamNames(Text())) {
        TQueryParam p;
        p.name = name;
        if (const TQueryParam* old = FindParam(name)) {
            p.kind = old->kind;
            p.integer = old->integer;
            p.text = old->text;
        }
        params.push_back(p);
    }
    m_params = std::move(params);
}

// The pointer leads into m_params and is valid until the next SetLines replaces the list; null for
// an unknown name.
TQueryParam* TFreeQuery::FindParam(const QString& name)
{
    for (TQueryParam& p : m_params)
        if (p.name.compare(name, Qt::CaseInsensitive) == 0)
            return &p;
    return nullptr;
}

int CheckedSumBoxes(std::uint8_t flags)
{
    return std::popcount(unsigned(flags & kSumKeys));
}

QByteArray TFreeQuery::ToBytes() const
{
    QByteArray bytes;
    // Counts come before their entries, and a parameter's kind before its value: an integer takes
    // 8 bytes, one of unknown kind just 4. Names are left out, because reading finds them again in
    // the text and assigns the values by position. FromBytes has to be changed along with this
    // order.
    platform::BinaryWriter w(bytes);
    w.WriteI32(std::int32_t(m_lines.size()));
    for (const QString& line : m_lines)
        w.WriteLongString(line);
    w.WriteI32(std::int32_t(m_params.size()));
    for (const TQueryParam& p : m_params) {
        w.WriteI32(p.kind);
        if (p.kind == TQueryParam::Integer)
            w.WriteI32(p.integer);
        else if (p.kind == TQueryParam::String)
            w.WriteLongString(p.text);
    }
    w.WriteI32(CheckedSumBoxes(m_sumFlags));
    w.WriteU8(m_sumFlags);
    return bytes;
}

namespace {

[[noreturn]] void BadSqlFile()
{
    throw platform::EInOutError(QStringLiteral("Die Datei ist keine gültige SQL-Abfrage (*.sql)."));
}

} // namespace

TFreeQuery TFreeQuery::FromBytes(const QByteArray& bytes)
{
    if (bytes.size() > kSqlFileMaxBytes)
        BadSqlFile();
    TFreeQuery read;
    try {
        platform::BinaryReader r(bytes);
        // Every line takes at least its length field, every parameter its kind.
        const std::int32_t lineCount = r.ReadI32();
        // The count is checked against the bytes left before the loop uses it: with 40 bytes
        // remaining, more than 10 lines cannot be there.
        if (lineCount < 0 || lineCount > kSqlMaxLines || lineCount > r.Remaining() / 4)
            BadSqlFile();
        QStringList lines;
        for (std::int32_t i = 0; i < lineCount; ++i) {
            // The length is read ahead, checked, and the position set back, because ReadLongString
            // reads the length again itself. Remaining is taken after the length field, so it
            // covers the text alone.
            const qint64 at = r.Pos();
            const std::int32_t length = r.ReadI32();
            if (length < 0 || length > kSqlMaxLineLength || length > r.Remaining())
                BadSqlFile();
            r.Seek(at);
            lines << r.ReadLongString();
        }
        read.SetLines(lines);
        const std::int32_t paramCount = r.ReadI32();
        if (paramCount < 0 || paramCount > r.Remaining() / 4)
            BadSqlFile();
        std::vector<TQueryParam> params;
        for (std::int32_t i = 0; i < paramCount; ++i) {
            TQueryParam p;
            const std::int32_t kind = r.ReadI32();
            if (kind == TQueryParam::Integer) {
                p.integer = r.ReadI32();
            } else if (kind == TQueryParam::String) {
                const qint64 at = r.Pos();
                const std::int32_t length = r.ReadI32();
                if (length < 0 || length > kSqlMaxLineLength || length > r.Remaining())
                    BadSqlFile();
                r.Seek(at);
                p.text = r.ReadLongString();
            } else if (kind != TQueryParam::Unknown) {
                BadSqlFile();
            }
            p.kind = TQueryParam::Kind(kind);
            params.push_back(p);
        }
        const std::int32_t checked = r.ReadI32();
        const std::uint8_t flags = r.ReadU8();
        // The box count must fit the flags, and no byte may be left over.
        if (checked != CheckedSumBoxes(flags) || !r.AtEnd())
            BadSqlFile();
        // The values by position; a file from a text that names more
        // parameters than ours keeps the rest to itself.
        for (std::size_t i = 0; i < read.m_params.size() && i < params.size(); ++i) {
            read.m_params[i].kind = params[i].kind;
            read.m_params[i].integer = params[i].integer;
            read.m_params[i].text = params[i].text;
        }
        read.m_sumFlags = flags;
    } catch (const platform::EInOutError&) {
        // A short read and a failed check above end in the same message.
        BadSqlFile();
    }
    return read;
}

void TFreeQuery::SaveToFile(const QString& path) const
{
    platform::WriteFileBytes(path, ToBytes());
}

void TFreeQuery::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw platform::EInOutError(platform::FileReadErrorText(path));
    if (file.size() > kSqlFileMaxBytes)
        BadSqlFile();
    // One byte more than allowed is asked for, so a file that grew after the size test is still
    // refused by FromBytes. The assignment comes last: a bad file throws before it and leaves the
    // present query as it was.
    const QByteArray bytes = file.read(kSqlFileMaxBytes + 1);
    *this = FromBytes(bytes);
}

} // namespace calc
