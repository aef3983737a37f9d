/*
 * Checks the parameter tables against files built byte by byte, so that the stored form is pinned
 * down independently of the code that writes it. The byte helpers at the top put together whole
 * tables, which tests load, evaluate, save again and compare as hex text. EvaluateCell and the
 * fake global parameters stand in for the node contents and the global table that formulas reach
 * through handles. The later tests work on live tables and follow use counts, ids, dimension
 * elements, dialogs and the watcher's change flags. They share a fixture with one watcher and one
 * time horizon, and tables are built from both.
 */
#include "structure/paramlist.h"

#include "model/alea.h"
#include "platform/db/database.h"
#include "model/horizon.h"
#include "model/interpreter.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/counters.h"
#include "structure/structurebytes.h"
#include "structure/structuretest.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>

#include <map>

using namespace structure;
using platform::Extended;
using testsupport::Bytes;
using testsupport::Hex;
using structuretest::I16;
using structuretest::I32;
using structuretest::Long;
using structuretest::SourceRec;
using structuretest::ZDFile;
using structuretest::kR0;
using structuretest::kR1000;
using structuretest::kX0;
using structuretest::kX10;

namespace {

// ------------------------------------------------------------ bytes by hand

// A length byte and the characters in a block of the given size.
QByteArray Short(const QByteArray& text, int block)
{
    // The block is zero-filled first, so the bytes behind the text are fixed and files can be
    // compared whole. The text may have at most block - 1 characters: replacing equal lengths
    // keeps the block size, while a longer text would make the block grow and shift the fields
    // behind it.
    QByteArray bytes(block, '\0');
    bytes[0] = char(text.size());
    bytes.replace(1, text.size(), text);
    return bytes;
}

// A parameter record of 107 bytes.
QByteArray ParamRecord(int flags, int id, int position, const QByteArray& name, int category,
                       const QByteArray& shortName, const QByteArray& unit, int useCount)
{
    // The leading I32 is the used-cell count, so the record adds up to 4 + 1 + 4 + 2 + 51 + 1 + 21
    // + 21 + 2 = 107 bytes. The use count therefore sits at offset 105, which the damaged-file
    // test relies on.
    return I32(0) + Bytes({flags}) + I32(id) + I16(position) + Short(name, 51) + Bytes({category})
           + Short(shortName, 21) + Short(unit, 21) + I16(useCount);
}

// The column part of a file with one column: the column count, then the column's used cells, its
// id 0 and its name behind a length of four bytes. Without the count that is 4 + 4 + 4 + 8 = 20
// bytes.
QByteArray StandardColumn()
{
    return I32(1) + I32(0) + I32(0) + Long("Standard");
}

// A filled cell: presence 1, CellEmpty 0, the mode, the formula record, the
// time dynamics.
QByteArray Cell(int mode, const QByteArray& formula, const QByteArray& zd)
{
    // The formula record has a fixed size of 1022 bytes and its size is written before it. The
    // time dynamics thus start 3 + 4 + 1022 bytes into the cell, whichever mode the cell is in.
    return Bytes({1, 0, mode}) + I32(1022) + SourceRec(formula) + zd;
}

// ------------------------------------------------------------ helpers

using structuretest::Formula;
using structuretest::Ref;

// Name and unit are set before the table takes the parameter over. The returned pointer belongs to
// the table and is dead once the parameter is deleted there.
TParam* AddNamed(TParamList& table, const QString& name, const QString& unit = {})
{
    auto param = table.NewParam();
    param->SetName(name);
    param->SetUnitName(unit);
    return table.AddParam(std::move(param));
}

// A global parameter as the tables see it.
struct TFakeGlobal : TReferable {
    std::int32_t id = 0;
    std::int32_t count = 0;
    Extended value = 0;
    std::int32_t GetUseCount() const override { return count; }
    // Negative counts are held at 0, as TParam does, so a test sees 0 and not a negative number if
    // a reference is given up twice.
    void SetUseCount(std::int32_t n) override { count = n < 0 ? 0 : n; }
};

// The lookup works in both directions: loading turns a stored id into the object, saving turns the
// object back into its id. The pointers are not owned, so the fakes must outlive the table that
// uses them.
struct TFakeGlobals : TGlobalParamLookup {
    std::vector<TFakeGlobal*> items;
    TReferable* FindGlobalParam(std::int32_t id) const override
    {
        for (TFakeGlobal* g : items)
            if (g->id == id)
                return g;
        return nullptr;
    }
    std::optional<std::int32_t> GlobalParamId(const TReferable* item) const override
    {
        for (TFakeGlobal* g : items)
            if (g == item)
                return g->id;
        // No value means that the object is not a global parameter of this list; id 0 could not
        // say that, since it is a valid id.
        return std::nullopt;
    }
};

// Evaluates a table cell as a node's contents would: a time dynamics gives its
// values, a calculation rule is run with every reference resolved through its
// handle: a parameter of the table in the same column, or a global parameter.
std::unique_ptr<model::TRealList> EvaluateCell(TParamList& table, int row, int column)
{
    // Row and column must exist, because GetCell gives null outside the table and the result is
    // used unchecked.
    TTabObject* cell = table.GetCell(row, column);
    if (cell->GetCellMode() == 1)
        return std::make_unique<model::TRealList>(cell->GetZD().Values());
    model::TInterpreter interpreter;
    // References are resolved by recursion: for Umsatz in the three-parameter file the interpreter
    // asks for Preis, whose own evaluation asks for Menge. Nothing stops a circle, so the formulas
    // given here must not refer back to themselves.
    interpreter.OnGetSeries = [&](std::int32_t handle) -> std::unique_ptr<model::TRealList> {
        TReferable* item = model::Handles().ResolveAs<TReferable>(handle);
        const int position = table.IndexOf(item);
        // IndexOf is asked first, so a parameter of this table is evaluated from its cell in the
        // same column. An object from elsewhere gives a negative position and falls through to the
        // global parameters.
        if (position >= 0)
            return EvaluateCell(table, position, column);
        if (auto* global = dynamic_cast<TFakeGlobal*>(item)) {
            auto series = std::make_unique<model::TRealList>(5);
            series->Fill(global->value);
            return series;
        }
        // A handle that resolves to nothing ends here as well, since the cast of a null pointer
        // gives null. The interpreter then counts the reference as 0.
        return nullptr;
    };
    interpreter.SetSource(cell->GetFormula());
    return interpreter.Evaluate(5);
}

class ParamListTest : public ::testing::Test {
protected:
    // Must stay in front of m_time, which takes the watcher in its constructor; members are built
    // in the order of their declaration.
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher}; // five periods
};

// ------------------------------------------------------------ file form

TEST_F(ParamListTest, NewTableSavedAtOnce)
{
    // A table without parameters already has the column "Standard" with id 0. The header therefore
    // holds 0 as the next parameter id, 1 as the next column id and 0 parameters.
    TKTParamList table(m_watcher, m_time);
    EXPECT_EQ(Hex(table.SaveToBytes()), Hex(I32(0) + I32(1) + I32(0) + StandardColumn()));
}

// Two parameters; the second's cell refers to the first.
QByteArray TwoParamFile()
{
    // The header is the next parameter id, the next column id and the parameter count. In a stored
    // formula "#10#" is made of 1 for a parameter of the own table and the id 0, here Menge. Menge
    // has use count 1 for that reference, and flags 0x06 are the default 0x04 plus 0x02 for money
    // related.
    return I32(2) + I32(1) + I32(2)
           + ParamRecord(0x04, 0, 0, "Menge", 0, "M", "Stk", 1)
           + ParamRecord(0x06, 1, 1, "Preis", 1, "P", "EUR/Stk", 0)
           + StandardColumn()
           + Cell(1, "", ZDFile(kX10))
           + Cell(0, "#10#(T)*2", ZDFile(kX0));
}

TEST_F(ParamListTest, FileWorkedOutByHand)
{
    TKTParamList table(m_watcher, m_time);
    TParam* menge = AddNamed(table, QStringLiteral("Menge"), QStringLiteral("Stk"));
    menge->SetShortName(QStringLiteral("M"));
    TParam* preis = AddNamed(table, QStringLiteral("Preis"), QStringLiteral("EUR/Stk"));
    preis->SetShortName(QStringLiteral("P"));
    preis->SetCategory(1);
    preis->SetMoneyRelated(true);
    TTabObject* first = table.GetCell(0, 0);
    first->SetCellEmpty(0);
    // The mode is not set for this cell: a new cell starts in mode 1, the time course, which is
    // what the expected file holds.
    first->GetZD().Values().Fill(10);
    TTabObject* second = table.GetCell(1, 0);
    second->SetCellEmpty(0);
    second->SetCellMode(0);
    // Ref gives the reference in its live form, built on the handle. Setting the formula raises
    // Menge's use count at once, and saving translates the handle to the id form "#10#".
    second->SetFormula(Formula(Ref(menge) + QStringLiteral("(T)*2")));
    EXPECT_EQ(menge->GetUseCount(), 1);
    EXPECT_EQ(Hex(table.SaveToBytes()), Hex(TwoParamFile()));

    TKTParamList loaded(m_watcher, m_time);
    loaded.LoadFromBytes(TwoParamFile());
    ASSERT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.GetParam(0)->GetCaption(), QStringLiteral("Menge [Stk]"));
    EXPECT_EQ(loaded.GetParam(1)->GetFlags(), 0x06);
    EXPECT_EQ(loaded.GetParam(1)->GetPosition(), 1);
    EXPECT_EQ(loaded.GetParam(0)->GetUseCount(), 1); // as stored, not recounted
    EXPECT_NE(dynamic_cast<TKTParam*>(loaded.GetParam(0)), nullptr);
    // The loaded table has parameters of its own with other handles, so the formula is compared
    // with a Ref to the loaded Menge and not with the text in the first table.
    EXPECT_EQ(loaded.GetCell(1, 0)->GetFormula().formula, Ref(loaded.GetParam(0)) + QStringLiteral("(T)*2"));
    EXPECT_EQ(loaded.GetCell(1, 0)->GetStatusText(), QStringLiteral("bebucht"));
    EXPECT_EQ(loaded.GetCell(1, 0)->GetOwner(), &loaded);
    EXPECT_EQ(loaded.GetNextParamId(), 2);
    EXPECT_EQ(Hex(loaded.SaveToBytes()), Hex(TwoParamFile()));
}

// Three parameters over one column: Menge a time course of 10; Preis =
// Menge * 2 + T; Umsatz = Preis + Menge + the global parameter 7 (value 5).
QByteArray ThreeParamFile()
{
    // The use counts fit the formulas: Menge is named by two cells, Preis by one, Umsatz by none.
    // The third formula mixes both kinds of reference: "#11#" is the own parameter with id 1,
    // "#27#" the global parameter with id 7.
    return I32(3) + I32(1) + I32(3)
           + ParamRecord(0x04, 0, 0, "Menge", 0, "", "", 2)
           + ParamRecord(0x04, 1, 1, "Preis", 0, "", "", 1)
           + ParamRecord(0x04, 2, 2, "Umsatz", 0, "", "", 0)
           + StandardColumn()
           + Cell(1, "", ZDFile(kX10))
           + Cell(0, "#10#(T)*2+T", ZDFile(kX0))
           + Cell(0, "#11#(T)+#10#(T)+#27#(T)", ZDFile(kX0));
}

TEST_F(ParamListTest, FormulasReferringToEachOtherEvaluate)
{
    TFakeGlobal global;
    global.id = 7;
    global.value = 5;
    global.count = 1;
    TFakeGlobals globals;
    globals.items = {&global};

    TKTParamList table(m_watcher, m_time);
    // The lookup has to be set before loading, because "#27#" is turned into a handle while the
    // file is read.
    table.SetGlobalParams(&globals);
    table.LoadFromBytes(ThreeParamFile());
    const auto preis = EvaluateCell(table, 1, 0);
    const auto umsatz = EvaluateCell(table, 2, 0);
    for (int t = 0; t < 5; ++t) {
        // T counts from 0, so Preis is 10 * 2 + t: 20 in the first period and 24 in the fifth.
        // Umsatz adds 10 and 5 to that, which gives 35 to 39.
        EXPECT_EQ(preis->GetItem(t), 20 + t) << t;
        EXPECT_EQ(umsatz->GetItem(t), (20 + t) + 10 + 5) << t;
    }
    EXPECT_EQ(global.count, 1); // loading does not recount
    EXPECT_EQ(Hex(table.SaveToBytes()), Hex(ThreeParamFile()));

    // The global parameter gone: its reference reads as nothing and is saved
    // as "#0#".
    globals.items.clear();
    // A second table is needed, since the first one has already resolved its reference to a
    // handle.
    TKTParamList without(m_watcher, m_time);
    without.SetGlobalParams(&globals);
    without.LoadFromBytes(ThreeParamFile());
    // Period 0 without the global value: Preis 20 plus Menge 10 plus nothing.
    EXPECT_EQ(EvaluateCell(without, 2, 0)->GetItem(0), 30);
    EXPECT_TRUE(without.GetCell(2, 0)->GetFormula().formula.endsWith(QStringLiteral("#0#(T)")));
}

TEST_F(ParamListTest, DamagedFileLoadsNothing)
{
    TFakeGlobal global;
    global.id = 7;
    TFakeGlobals globals;
    globals.items = {&global};

    TKTParamList table(m_watcher, m_time);
    table.SetGlobalParams(&globals);
    AddNamed(table, QStringLiteral("Alt"));
    table.GetCell(0, 0);
    // The table holds something else before the loads, so a load that replaced a part of it before
    // failing would show up in the comparison.
    const QByteArray before = table.SaveToBytes();
    const QByteArray good = ThreeParamFile();
    // Offset of the column count: 12 header bytes and three records of 107 bytes give 333. The
    // cells begin behind that count and the 20 bytes of the one column, at 357.
    const int columns = 12 + 3 * 107;
    const int cells = columns + 4 + 20;

    // Checks both halves of a refused load: the exception, and a table that still saves to the
    // same bytes. Loading must therefore read and check the complete input before it touches the
    // table.
    const auto expectRefused = [&](const QByteArray& bytes, const char* what) {
        EXPECT_THROW(table.LoadFromBytes(bytes), platform::EInOutError) << what;
        EXPECT_TRUE(table.SaveToBytes() == before) << what;
    };
    // Goes through each length from the empty file up to one byte short of the whole, so every
    // field boundary and the middle of every field is hit.
    for (int length = 0; length < good.size(); ++length)
        expectRefused(good.left(length), "cut short");

    struct Patch {
        int offset;
        QByteArray bytes;
        const char* what;
    };
    // Offsets into the good file. 8 is the parameter count and 12 the used cells of the first
    // record; from the column count it is 4 bytes to the column's used cells and 12 to its name
    // length. In the first cell the formula size stands behind three bytes, and the time dynamics
    // begin behind the 1022 bytes of the formula.
    const Patch patches[] = {
        {8, I32(0x7FFFFFFF), "parameter count"},
        {8, I32(-1), "negative parameter count"},
        {columns, I32(0x10000), "column count"},
        {columns, I32(-2), "negative column count"},
        {columns + 12, I32(9999), "column name length"},
        {cells + 3, I32(1021), "short formula record"},
        {cells + 3, I32(0x10000), "formula record beyond the end"},
        {cells + 7 + 1022 + 38, I32(40000), "value count of the time dynamics"},
        {12, I32(0x7FFFFFFF), "used cells at the top of int32"},
        {12, I32(kMaxStoredCount + 1), "used cells above the cap"},
        {12 + 105, I16(-1), "negative use count"},
        {columns + 4, I32(0x7FFFFFFF), "used cells of the column at the top of int32"},
    };
    // Each patch goes into a fresh copy and replaces as many bytes as it brings. The file keeps
    // its length, so a refusal comes from the changed value and not from a shifted end.
    for (const Patch& patch : patches)
        expectRefused(QByteArray(good).replace(patch.offset, patch.bytes.size(), patch.bytes), patch.what);

    testsupport::TempFolder folder;
    table.SetFolder(folder.Path());
    // Has to come before SaveToFile: the folder is still empty, so this is the case of the missing
    // file, which must also leave the table as it was.
    EXPECT_THROW(table.LoadFromFile(), platform::EInOutError);
    EXPECT_EQ(Hex(table.SaveToBytes()), Hex(before));
    table.SaveToFile();
    EXPECT_EQ(Hex(testsupport::ReadAll(folder.File(QStringLiteral("KTPARAMS.PRM")))), Hex(before));
    EXPECT_EQ(TKSTParamList(m_watcher, m_time).GetFileName(), QStringLiteral("KSTPARAM.PRM"));
}

TEST_F(ParamListTest, StoredCountsAtTheirLimits)
{
    // A used-cell count that went below 0 in an older file reads as none; a
    // use count at the top of its 16 bits loads, but cannot grow.
    const QByteArray file = I32(1) + I32(1) + I32(1) + ParamRecord(0x04, 0, 0, "Menge", 0, "", "", 0x7FFF)
                            + I32(1) + I32(-3) + I32(0) + Long("Standard") + Bytes({0});
    // Offset 12 is the first field of the first record, its used-cell count. The column's count is
    // already -3 in the file, so one load covers both places.
    QByteArray negativeCells = file;
    negativeCells.replace(12, 4, I32(-2));
    TKTParamList table(m_watcher, m_time);
    table.LoadFromBytes(negativeCells);
    TParam* menge = table.GetParam(0);
    EXPECT_EQ(menge->GetUsedCells(), 0);
    EXPECT_EQ(table.GetProperty(0)->usedCells, 0);
    EXPECT_EQ(menge->GetUseCount(), 0x7FFF);
    // The stored field is a signed 16-bit number, so 32767 + 1 could not be saved. The change
    // throws and leaves the old count standing.
    EXPECT_THROW(menge->ChangeUseCount(+1), platform::EOverflow);
    EXPECT_EQ(menge->GetUseCount(), 0x7FFF);
    EXPECT_FALSE(table.DeleteParam(0));

    // The two ends are treated differently: a count above the cap throws, the cap itself is
    // accepted, and a negative count becomes 0 without an error.
    EXPECT_THROW(menge->SetUsedCells(kMaxStoredCount + 1), platform::EOverflow);
    menge->SetUsedCells(kMaxStoredCount);
    EXPECT_EQ(menge->GetUsedCells(), kMaxStoredCount);
    menge->SetUsedCells(-5);
    EXPECT_EQ(menge->GetUsedCells(), 0);
}

// ------------------------------------------------------------ ids and use counts

TEST_F(ParamListTest, IdsComeFromTheCounters)
{
    TKSTParamList table(m_watcher, m_time);
    EXPECT_EQ(AddNamed(table, QStringLiteral("a"))->GetId(), 0);
    EXPECT_EQ(AddNamed(table, QStringLiteral("b"))->GetId(), 1);
    table.AddColumn(QStringLiteral("Typ 2"));
    EXPECT_EQ(table.GetProperty(1)->columnId, 1);
    EXPECT_TRUE(table.DeleteParam(0));
    // The id of the deleted parameter is not given out again: after 0 and 1 the next is 2, though
    // only one parameter is left. Saved formulas name parameters by id, so a reused id would point
    // them at the wrong one.
    EXPECT_EQ(AddNamed(table, QStringLiteral("c"))->GetId(), 2);
    EXPECT_EQ(table.GetParam(0)->GetName(), QStringLiteral("b"));
    EXPECT_EQ(table.GetParam(0)->GetPosition(), 0);
    EXPECT_EQ(table.FindParamById(2), table.GetParam(1));
    EXPECT_EQ(table.FindParamById(0), nullptr);
    // DeleteParam takes a position, not an id. A parameter with id 2 exists here, but it stands at
    // position 1, so position 2 is out of range.
    EXPECT_FALSE(table.DeleteParam(2));
    EXPECT_FALSE(table.DeleteParam(-1));
}

TEST_F(ParamListTest, ParameterInUseCannotBeDeleted)
{
    TKTParamList table(m_watcher, m_time);
    TParam* menge = AddNamed(table, QStringLiteral("Menge"));
    TParam* preis = AddNamed(table, QStringLiteral("Preis"));
    TTabObject* cell = table.GetCell(1, 0);
    // Menge is named twice but counted once: the use count is the number of formulas that refer to
    // a parameter, not the number of places.
    cell->SetFormula(Formula(Ref(menge) + QStringLiteral("(T)*") + Ref(menge) + QStringLiteral("(T)")));
    EXPECT_EQ(menge->GetUseCount(), 1);
    cell->SetFormula(Formula(Ref(menge) + QStringLiteral("(T)*") + Ref(menge) + QStringLiteral("(T)")));
    EXPECT_EQ(menge->GetUseCount(), 1); // an equal formula changes nothing
    EXPECT_FALSE(table.DeleteParam(0));
    EXPECT_EQ(table.Count(), 2);
    // Emptying the formula gives the reference up, and with the count back at 0 the same
    // DeleteParam call succeeds.
    cell->SetFormula(model::TSourceRec{});
    EXPECT_EQ(menge->GetUseCount(), 0);
    EXPECT_TRUE(table.DeleteParam(0));
    EXPECT_EQ(table.GetParam(0), preis);
}

TEST_F(ParamListTest, ReleasedCellsGiveUpTheirReferences)
{
    // Declared before the table, so it is destroyed after it and outlives the cells that refer to
    // it. No lookup is set: a live formula reaches the global parameter through its handle alone.
    TFakeGlobal global;
    TKTParamList table(m_watcher, m_time);
    TParam* menge = AddNamed(table, QStringLiteral("Menge"));
    AddNamed(table, QStringLiteral("Preis"));
    table.AddColumn(QStringLiteral("Typ 2"));
    const QString both = Ref(menge) + QStringLiteral("(T)+") + Ref(&global) + QStringLiteral("(T)");

    // Deleting a column releases its cells.
    table.GetCell(1, 1)->SetFormula(Formula(both));
    EXPECT_EQ(menge->GetUseCount(), 1);
    EXPECT_EQ(global.count, 1);
    table.DeleteColumn(1);
    EXPECT_EQ(menge->GetUseCount(), 0);
    EXPECT_EQ(global.count, 0);
    // A column outside the table is ignored.
    table.DeleteColumn(5);
    EXPECT_EQ(table.GetPropertyCount(), 1);

    // Replacing a cell releases the one it replaces.
    table.GetCell(1, 0)->SetFormula(Formula(both));
    // Built outside the table, so it needs the period count given and has no owner until SetCell
    // takes it over. Afterwards the old cell's references to both are gone and the new cell's one
    // to the global parameter remains.
    auto replacement = std::make_unique<TTabObject>(m_time.GetPeriodCount());
    replacement->SetFormula(Formula(Ref(&global) + QStringLiteral("(T)")));
    table.SetCell(1, 0, std::move(replacement));
    EXPECT_EQ(menge->GetUseCount(), 0);
    EXPECT_EQ(global.count, 1);
    EXPECT_EQ(table.PeekCell(1, 0)->GetOwner(), &table);

    // Deleting a parameter releases its row.
    EXPECT_TRUE(table.DeleteParam(1));
    EXPECT_EQ(global.count, 0);
}

TEST_F(ParamListTest, SwappedParametersKeepTheirReferencesThroughSaveAndLoad)
{
    TKTParamList table(m_watcher, m_time);
    AddNamed(table, QStringLiteral("A"));
    TParam* b = AddNamed(table, QStringLiteral("B"));
    AddNamed(table, QStringLiteral("C"));
    table.GetCell(2, 0)->SetFormula(Formula(Ref(b) + QStringLiteral("(T)")));
    // B moves to position 0 but keeps its id 1. The formula is saved as "#11#" by id, so after
    // loading it still finds B; a reference by position would now reach A.
    table.ExchangeParams(0, 1);
    EXPECT_EQ(table.GetParam(0), b);
    EXPECT_EQ(b->GetPosition(), 0);
    EXPECT_EQ(table.GetCell(0, 0)->GetRow(), 0);
    // Exchanging a parameter with itself or with a position outside the table changes nothing.
    table.ExchangeParams(1, 1);
    table.ExchangeParams(1, 7);

    TKTParamList loaded(m_watcher, m_time);
    loaded.LoadFromBytes(table.SaveToBytes());
    TParam* loadedB = loaded.GetParam(0);
    EXPECT_EQ(loadedB->GetName(), QStringLiteral("B"));
    EXPECT_EQ(loaded.GetCell(2, 0)->GetFormula().formula, Ref(loadedB) + QStringLiteral("(T)"));
    EXPECT_EQ(loadedB->GetUseCount(), 1);
}

// ------------------------------------------------------------ parameters

TEST_F(ParamListTest, SettersCutCompareAndReport)
{
    TKTParam param(m_watcher);
    EXPECT_EQ(param.GetFlags(), 0x04);
    EXPECT_EQ(param.GetId(), -1);
    EXPECT_EQ(param.GetPosition(), -1);
    EXPECT_EQ(param.GetCaption(), QStringLiteral(" [ - ]"));

    param.SetName(QString(60, QLatin1Char('x')));
    // 50 characters are what the 51-byte block of the record can hold behind its length byte; in
    // the same way the short name is cut to 20 for its block of 21.
    EXPECT_EQ(param.GetName(), QString(50, QLatin1Char('x')));
    EXPECT_TRUE(m_watcher.GetNeedsRecalc());
    testsupport::ClearWatchFlags(m_watcher);
    param.SetName(QString(55, QLatin1Char('x'))); // cut to the same name
    // 5 is not taken as a category: nothing is reported and the category is still 0 at the end of
    // the test. The next call sets a flag that is on by default, so it changes nothing either.
    param.SetCategory(5);
    param.SetShowInTables(true);
    EXPECT_EQ(m_watcher.Flags(), 0);

    param.SetMoneyRelated(true);
    // Money related marks the data as changed without asking for a new calculation, unlike the two
    // flags set next.
    EXPECT_FALSE(m_watcher.GetNeedsRecalc());
    EXPECT_TRUE(m_watcher.GetDataChanged());
    param.SetRound(true);
    param.SetAlwaysCalculate(true);
    EXPECT_TRUE(m_watcher.GetNeedsRecalc());
    // The default 0x04, 0x02 for money related, and 0x08 and 0x10 from the last two setters.
    EXPECT_EQ(param.GetFlags(), 0x1E);
    param.SetUseCount(-3);
    EXPECT_EQ(param.GetUseCount(), 0);
    param.SetShortName(QString(25, QLatin1Char('k')));
    EXPECT_EQ(param.GetShortName().size(), 20);

    // A protected project keeps its parameters as they are.
    testsupport::ClearWatchFlags(m_watcher);
    m_watcher.SetWriteAllowed(false);
    param.SetName(QStringLiteral("Geschützt"));
    param.SetCategory(1);
    param.SetRound(false);
    m_watcher.SetWriteAllowed(true);
    EXPECT_EQ(param.GetName(), QString(50, QLatin1Char('x')));
    EXPECT_EQ(param.GetCategory(), 0);
    EXPECT_EQ(param.GetFlags(), 0x1E);
    EXPECT_EQ(m_watcher.Flags(), 0);
}

TEST_F(ParamListTest, DimensionElementsFollowParametersAndColumns)
{
    testsupport::TempBase folder;
    auto dims = std::make_shared<model::TDimensionList>();
    for (const char* name : {"KT", "PARAM", "PROP"})
        dims->AddDimension(QString::fromLatin1(name));
    dims->AddElement(dims->NewElement(QStringLiteral("KT"), 10, QStringLiteral("Kostenträger")).get());
    // The table has its first column before it knows the dimension list, so the element for column
    // 0 is put in by hand. The elements checked below come from AddNamed and AddColumn.
    dims->AddElement(dims->NewElement(QStringLiteral("PROP"), 0, QStringLiteral("Standard")).get());

    model::TAlea cube;
    cube.SetBase(&folder.Base());
    cube.SetTableName(QStringLiteral("KTTAB.DB"));
    cube.SetPath(folder.Path());
    cube.SetDimensionList(dims);
    cube.SetCellType(model::kCellObject);
    cube.SetObjectClass(std::make_unique<model::TAleaRealList>(m_time.GetPeriodCount()));
    cube.SetCapacity(10);

    TKTParamList table(m_watcher, m_time);
    // List and cube have to be set before parameters are added, so that the new ids enter the
    // dimensions and SetObject finds its coordinates.
    table.SetDimensionList(dims);
    table.SetItemCube(&cube);
    AddNamed(table, QStringLiteral("Menge"));
    AddNamed(table, QStringLiteral("Preis"));
    table.AddColumn(QStringLiteral("Typ 2"));
    EXPECT_TRUE(dims->HasElement(QStringLiteral("PARAM"), 0));
    EXPECT_TRUE(dims->HasElement(QStringLiteral("PARAM"), 1));
    EXPECT_TRUE(dims->HasElement(QStringLiteral("PROP"), 1));

    model::TAleaRealList item(model::TRealList(5));
    item.SetItem(0, 3);
    // The coordinates are node, parameter id and column id: node 10, Preis, "Typ 2". GetNodeItems
    // returns them by parameter and then column, with null where the cube holds nothing.
    cube.SetObject({10, 1, 1}, &item);
    const TParamList::TNodeItems items = table.GetNodeItems(10);
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(items[1].size(), 2u);
    EXPECT_EQ(items[0][0], nullptr);
    EXPECT_EQ(items[1][0], nullptr);
    ASSERT_NE(items[1][1], nullptr);
    EXPECT_TRUE(items[1][1]->Equals(&item));

    EXPECT_TRUE(table.DeleteParam(1));
    EXPECT_FALSE(dims->HasElement(QStringLiteral("PARAM"), 1));
    // Deleting the parameter takes its element out of the dimension and its objects out of the
    // cube.
    EXPECT_EQ(model::TAleaObjectRef(cube.GetObject({10, 1, 1}, false)), nullptr);
    table.DeleteColumn(1);
    EXPECT_FALSE(dims->HasElement(QStringLiteral("PROP"), 1));
    EXPECT_TRUE(TKTParamList(m_watcher, m_time).GetNodeItems(10).empty());
    cube.Clear();
}

TEST_F(ParamListTest, OperandsPickListAndDialogs)
{
    platform::ScriptedUiGuard ui;
    TKTParamList table(m_watcher, m_time);
    TParam* menge = AddNamed(table, QStringLiteral("Menge"));
    TParam* preis = AddNamed(table, QStringLiteral("Preis"));

    // The argument is the row being edited, and that row is left out: for row 0, Menge, only Preis
    // is offered.
    const TReferenceList operands = table.GetReferenceList(0);
    ASSERT_EQ(operands.size(), 1u);
    EXPECT_EQ(operands[0].prefix, QStringLiteral("KT : "));
    EXPECT_EQ(operands[0].text, QStringLiteral("Preis"));
    EXPECT_EQ(operands[0].reference, preis->Handle());
    // The list passed in is kept and added to. This table is empty, so the one operand handed over
    // comes back; -1 leaves no row out.
    EXPECT_EQ(TKSTParamList(m_watcher, m_time).GetReferenceList(-1, operands).size(), 1u);
    EXPECT_TRUE(TParamList(m_watcher, m_time).GetReferenceList(-1).empty());

    ui->RegisterEditor(kListSearchEditorKind, [](TListSearchRequest& edited) {
        edited.selected = 1;
        return true;
    });
    EXPECT_EQ(table.SelectParam(QStringLiteral("Parameter")), 1);
    // With nothing to choose from the result is -1, even though the scripted editor would answer
    // with row 1.
    EXPECT_EQ(TKTParamList(m_watcher, m_time).SelectParam(QStringLiteral("Parameter")), -1);

    TParam* edited = nullptr;
    ui->RegisterEditor(QStringLiteral("TfrmKTParam"), [&](TParam& param) {
        edited = &param;
        return true;
    });
    EXPECT_TRUE(menge->Edit());
    EXPECT_EQ(edited, menge);
    // Only the editor for "TfrmKTParam" is registered, so a TKSTParam finds none and Edit reports
    // false.
    EXPECT_FALSE(TKSTParam(m_watcher).Edit());

    // The table dialog comes back once after the change of the types mode.
    int rounds = 0;
    ui->RegisterEditor(QStringLiteral("TfrmKTTab"), [&](TEditTableRequest& request) {
        // The increment comes before the comparison, so modeChange is true in round 1 and false in
        // round 2, which ends the loop.
        request.modeChange = ++rounds == 1;
        if (rounds == 2)
            request.table->Watcher().Change([&] { request.table->AddColumn(QStringLiteral("Winter")); });
        return false;
    });
    // The result is true although the editor returned false both times; the column was added in
    // the second round.
    EXPECT_TRUE(table.EditTable());
    EXPECT_EQ(rounds, 2);
    EXPECT_TRUE(m_watcher.GetNeedsRecalc());
    EXPECT_TRUE(m_watcher.GetDataChanged());
    EXPECT_FALSE(TKSTParamList(m_watcher, m_time).EditTable());
}

TEST_F(ParamListTest, CellsFollowTheHorizon)
{
    TKTParamList table(m_watcher, m_time);
    AddNamed(table, QStringLiteral("Menge"));
    TTabObject* cell = table.GetCell(0, 0);
    EXPECT_EQ(cell->GetStatusText(), QStringLiteral("leer"));
    EXPECT_EQ(table.GetCell(0, 1), nullptr);
    EXPECT_EQ(table.GetCell(1, 0), nullptr);
    cell->GetZD().Values().Fill(4);
    table.AdaptPeriods(0, 5, 7);
    EXPECT_EQ(cell->GetZD().Count(), 7);
    // The two new periods take over the value 4 of the existing ones instead of starting at 0.
    EXPECT_EQ(cell->GetZD().GetItem(6), 4);
    table.ClearAll();
    EXPECT_EQ(table.Count(), 0);
    // ClearAll removes the columns too, so not even "Standard" is left, unlike in a new table.
    EXPECT_EQ(table.GetPropertyCount(), 0);
}

} // namespace
