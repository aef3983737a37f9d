/*
 * Checks how key figures are stored, grouped, evaluated and shown as a table, on a small model
 * with three periods. A test builds formulas as text with references to model objects, gives them
 * to the list, and compares saved bytes, use counts, calculated series or table rows with values
 * worked out by hand. The fixture shares one model, one result registry, one group list and one
 * key-figure list between these steps. Groups ask for their name through a scripted user
 * interface, so an answer has to be queued before a group is made. Where a formula is to find a
 * report row, the test puts the report table into the registry before it evaluates.
 */
#include "calc/run/keyfigures.h"

#include "calc/calcform.h"
#include "calc/kumufeld.h"
#include "calc/run/calctable.h"
#include "calc/vari.h"
#include "model/handles.h"
#include "model/horizon.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/references.h"
#include "structure/structurebytes.h"
#include "structure/structuretest.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace calc;
using namespace structuretest;
using testsupport::Hex;

namespace {

// A kind-6 value from its two halves.
std::int32_t Encode(int high, int low)
{
    // Both halves pass through an unsigned 16-bit type, so the sign bits of a negative low half do
    // not spill over the high half. Encode(-12, -3) gives 0xFFF4FFFD, which is -720899 as a signed
    // number, and Encode(57, 0) gives 3735552.
    return std::int32_t((std::uint32_t(std::uint16_t(high)) << 16) | std::uint16_t(low));
}

// One key-figure record of the file, worked out from the layout.
QByteArray Record(int id, const QByteArray& name, const QByteArray& shortName, const QByteArray& unit, int uses,
                  int group, const QByteArray& formula)
{
    // A text is a four-byte length followed by its characters, so the place of the later fields
    // depends on the names. The 1022 is the size of the formula record behind it; a file that says
    // 1021 or 1023 there is refused.
    return I32(id) + Long(name) + Long(shortName) + Long(unit) + I32(uses) + I32(group) + I32(1022)
           + SourceRec(formula);
}

QByteArray Group(int id, int members, const QByteArray& name)
{
    // The member count is written before the name, but it is only a claim of the file: loading
    // counts the members again from the key figures.
    return I32(id) + I32(members) + Long(name);
}

// The rows of a table as "caption" with two blanks per level below the top.
std::vector<std::string> Rows(const TKumuFeld& table)
{
    std::vector<std::string> rows;
    // Rows count from 1, because row 0 carries the column titles. A top-level node has level 0 and
    // gets no blanks, a key figure below a group heading gets two.
    for (int row = 1; row <= table.GetRowCount(); ++row) {
        const model::TNode* node = table.GetRowNode(row);
        rows.push_back(std::string(2 * std::size_t(node->GetLevel()), ' ') + node->GetCaption().toStdString());
    }
    return rows;
}

V RowValues(const TKumuFeld& table, int row, std::initializer_list<int> columns)
{
    // Cells come back in the order in which the columns are asked for, converted to double so that
    // they compare with plain numbers.
    V values;
    for (int column : columns)
        values.push_back(double(table.GetValue(row, column)));
    return values;
}

// The table windows of the user interface: what they were asked to show.
struct TShownTables : structure::ITableWindows {
    struct Shown {
        int kind;
        QString title;
        std::vector<std::string> rows;
        std::vector<TTitleObject> groups;
    };
    std::vector<Shown> shown;
    bool CanShowTables() const override { return true; }
    void ShowTable(int kind, const QString& title, std::unique_ptr<TKumuFeld> table) override
    {
        // The empty group list marks a call that came without period headings, which lets a test
        // tell the two methods apart by the record alone.
        shown.push_back(Shown{kind, title, Rows(*table), {}});
    }
    void ShowTableWithGroupTitles(int kind, const QString& title, std::unique_ptr<TKumuFeld> table,
                                  const std::vector<TTitleObject>& groups) override
    {
        shown.push_back(Shown{kind, title, Rows(*table), groups});
    }
};

// Holds the objects that one test works on. The model comes from the base class and so outlives
// the members here, which is why a pointer that the model was given into this class has to be
// taken back before they are destroyed.
class KeyFigureTest : public ModelFixture {
protected:
    KeyFigureTest() : registry(m_model), list(m_model, registry)
    {
        // Three periods are the reason why the expected series have three values. The flags are
        // cleared as the last step, so that what a test later reads from the watcher comes from
        // its own edits and not from this setup.
        m_model.Time().SetPeriodCount(3);
        m_model.SetAssetBooking(&assets);
        list.SetGroups(&groups);
        // The tests put the report results they read into the list by hand.
        registry.Results().Clear();
        testsupport::ClearWatchFlags(Watcher());
    }

    // Makes a key figure in the shared list; group -1 means that it belongs to no group. The
    // result of NewKeyFigure is used unchecked, so this helper needs a project that allows
    // writing: in a protected one NewKeyFigure answers null.
    TKZ* Add(const QString& name, const QString& formula = QString(), std::int32_t group = -1)
    {
        TKZ* keyFigure = list.NewKeyFigure();
        keyFigure->SetName(name);
        keyFigure->SetFormula(formula);
        keyFigure->SetGroup(group);
        return keyFigure;
    }

    TKZGroupe* NewGroup(const QString& name)
    {
        // The name is queued first because NewGroup takes it from the next scripted answer.
        // Without this order the call would find no answer to its question.
        ui->inputs.push_back(name);
        return groups.NewGroup();
    }

    // A reference to an encoded value, read in the current period.
    QString Value(std::int32_t value) { return RefT(model::Handles().Resolve(list.EncodedValueHandle(value))); }

    // A table of the standard reports with a column per period and pass.
    std::unique_ptr<TKumuFeld> ReportTable()
    {
        auto table = std::make_unique<TKumuFeld>();
        // The titles depend on the calculation set, so a test that wants several variants has to
        // change the set before it asks for a table.
        m_model.Vari().SetColumnTitles(*table);
        return table;
    }

    // The model still points to the asset object of this fixture, which is about to be destroyed,
    // so the pointer is withdrawn first.
    ~KeyFigureTest() override { m_model.SetAssetBooking(nullptr); }

    platform::ScriptedUiGuard ui;
    TNoAssets assets;
    TCalcTable registry;
    // Declared before the list that is given its address: members are destroyed in reverse order,
    // so the groups are still there while the list goes.
    TKZGroupeList groups{m_model.Watcher()};
    TKZList list;
};

// ------------------------------------------------------------ file

TEST_F(KeyFigureTest, FileBytesOfOneKeyFigureInOneGroup)
{
    // The first group gets id 0 and the first key figure id 1, and both numbers appear in the
    // expected bytes. The reference to table code 57 is stored as kind 6 followed by 57 * 65536 =
    // 3735552, hence "#63735552#".
    TKZGroupe* bilanz = NewGroup(QStringLiteral("Bilanz"));
    TKZ* kz = Add(QStringLiteral("Eigenkapital"), QStringLiteral("2*") + Value(57 << 16), bilanz->GetId());
    kz->SetShortName(QStringLiteral("EK"));
    kz->SetUnit(QStringLiteral("%"));

    const QByteArray expected = I32(2) + I32(1) + Record(1, "Eigenkapital", "EK", "%", 0, 0, "2*#63735552#(T)")
                                + I32(1) + I32(1) + Group(0, 1, "Bilanz");
    EXPECT_EQ(Hex(list.SaveToBytes()), Hex(expected));

    // The counts of a file are recounted: a file that claims 9 uses and 7
    // members reads as the list above, which writes the true numbers.
    const QByteArray claimed = I32(2) + I32(1) + Record(1, "Eigenkapital", "EK", "%", 9, 0, "2*#63735552#(T)")
                               + I32(1) + I32(1) + Group(0, 7, "Bilanz");
    // A second list with its own groups, so that nothing left over in the first one can make the
    // loaded counts look right.
    TKZGroupeList loadedGroups(Watcher());
    TKZList loaded(m_model, registry);
    loaded.SetGroups(&loadedGroups);
    loaded.LoadFromBytes(claimed);
    ASSERT_EQ(loaded.Count(), 1);
    EXPECT_EQ(loaded.GetItem(0)->GetDisplayName(), QStringLiteral("Eigenkapital [%]"));
    EXPECT_EQ(loadedGroups.GetItem(0)->GetMemberCount(), 1);
    EXPECT_EQ(Hex(loaded.SaveToBytes()), Hex(expected));
}

TEST_F(KeyFigureTest, SaveAndLoadKeepFormulasGroupsIdsAndCounts)
{
    structure::TGlobalParamList& globals = m_model.GlobalParams();
    structure::TGlobalParam* inflation = globals.AddParam(std::make_unique<structure::TGlobalParam>(globals));
    // One object of several kinds is needed, as the stored reference starts with a digit for the
    // kind. "Stück" takes id 0 among the cost-unit parameters, so "Menge" is stored under a later
    // id.
    structure::TParam* flaeche = AddParam(m_model.KSTParams(), QStringLiteral("Fläche"));
    AddParam(m_model.KTParams(), QStringLiteral("Stück"));
    structure::TParam* menge = AddParam(m_model.KTParams(), QStringLiteral("Menge"));
    model::TNode* material = KA().AddChildNode(KA().FindNodeById(13), QStringLiteral("Material"));
    const std::int32_t materialId = IdOf(material);

    TKZGroupe* first = NewGroup(QStringLiteral("Rentabilität"));
    TKZGroupe* second = NewGroup(QStringLiteral("Liquidität"));
    TKZ* a = Add(QStringLiteral("A"), QStringLiteral("1"), second->GetId());
    // Later key figures may be named before they are read back.
    TKZ* c = Add(QStringLiteral("C"));
    // A occurs twice, so that deleting it later has to empty two places in one formula. C exists
    // already but has no formula yet; it refers back to B further down, which makes the two name
    // each other.
    TKZ* b = Add(QStringLiteral("B"),
                 RefT(a) + QStringLiteral("+") + RefT(a) + QStringLiteral("*") + RefT(inflation) + QStringLiteral("+")
                     + RefT(flaeche) + QStringLiteral("+") + RefT(menge) + QStringLiteral("+")
                     + RefT(structure::NodeDataOf(material)) + QStringLiteral("+") + Value(Encode(-12, -3))
                     + QStringLiteral("+") + RefT(c),
                 first->GetId());
    // C was created before B, so its record names a key figure that the loader has not reached
    // when it reads C. The reference still has to resolve after loading.
    c->SetFormula(RefT(b));
    list.Delete(list.IndexOf(a)); // the id of A stays used
    a = Add(QStringLiteral("A2"), QString(), second->GetId());
    b->SetFormula(b->GetFormula() + QStringLiteral("+") + RefT(a));
    // Only the new A2 counts here, since the two old occurrences in B name a deleted object. B is
    // used once, by C.
    EXPECT_EQ(a->GetUseCount(), 1);
    EXPECT_EQ(b->GetUseCount(), 1);

    const QByteArray bytes = list.SaveToBytes();
    // Deleted A reads "#0#"; everything else by kind and id.
    const QString stored = QStringLiteral("#0#(T)+#0#(T)*#2%1#(T)+#3%2#(T)+#4%3#(T)+#5%4#(T)+#6%5#(T)+#1%6#(T)+#1%7#(T)")
                               .arg(inflation->GetId())
                               .arg(flaeche->GetId())
                               .arg(menge->GetId())
                               .arg(materialId)
                               .arg(Encode(-12, -3))
                               .arg(c->GetId())
                               .arg(a->GetId());
    EXPECT_TRUE(bytes.contains(stored.toLatin1())) << stored.toStdString();

    TKZGroupeList loadedGroups(Watcher());
    TKZList loaded(m_model, registry);
    loaded.SetGroups(&loadedGroups);
    loaded.LoadFromBytes(bytes);
    // Saving the loaded list again must give the same bytes, which covers ids, order and recounted
    // uses at once. The id counter is compared as well, because the deleted A leaves a gap that
    // the number of key figures would not show.
    EXPECT_EQ(Hex(loaded.SaveToBytes()), Hex(bytes));
    ASSERT_EQ(loaded.Count(), 3);
    EXPECT_EQ(loaded.GetNextId(), list.GetNextId());
    const TKZ* loadedB = loaded.FindById(b->GetId());
    const TKZ* loadedC = loaded.FindById(c->GetId());
    ASSERT_TRUE(loadedB && loadedC);
    EXPECT_EQ(loadedB->GetGroup(), first->GetId());
    EXPECT_EQ(loadedB->GetUseCount(), 1);
    EXPECT_EQ(loaded.FindById(a->GetId())->GetUseCount(), 1);
    EXPECT_EQ(loadedGroups.FindById(second->GetId())->GetMemberCount(), 1);
    EXPECT_EQ(loadedGroups.GetNextGroupId(), 2);

    // The loaded formulas name the model's objects and the loaded key figures.
    const std::vector<structure::TReferable*> named = structure::ReferencedItems(loadedB->GetFormula());
    // Compared by address, not by name. Parameters and accounts are those of the shared model,
    // while key figures must be the objects of the loaded list; a formula still bound to the first
    // list would fail here. The two "#0#" places name nothing and add no item.
    const std::vector<structure::TReferable*> expectedItems = {
        inflation, flaeche, menge, structure::NodeDataOf(material),
        dynamic_cast<structure::TReferable*>(model::Handles().Resolve(loaded.EncodedValueHandle(Encode(-12, -3)))),
        const_cast<TKZ*>(loadedC), loaded.FindById(a->GetId())};
    EXPECT_EQ(named, expectedItems);
}

TEST_F(KeyFigureTest, UsesMoveOncePerOccurrenceAndNotForSelf)
{
    // Follows the use count of A: 2 for two occurrences, 1 after B's formula is replaced, still 1
    // when A names itself, and 0 once B is deleted.
    TKZ* a = Add(QStringLiteral("A"));
    TKZ* b = Add(QStringLiteral("B"), RefT(a) + QStringLiteral("+") + RefT(a));
    EXPECT_EQ(a->GetUseCount(), 2);
    b->SetFormula(RefT(a) + QStringLiteral("*2"));
    EXPECT_EQ(a->GetUseCount(), 1);
    a->SetFormula(RefT(a) + QStringLiteral("+1"));
    EXPECT_EQ(a->GetUseCount(), 1);
    list.Delete(list.IndexOf(b));
    EXPECT_EQ(a->GetUseCount(), 0);
    EXPECT_EQ(list.Count(), 1);
    // Editing key figures marks the project as changed, but does not ask for a new calculation of
    // the reports.
    EXPECT_TRUE(Watcher().GetDataChanged());
    EXPECT_FALSE(Watcher().GetNeedsRecalc());
}

TEST_F(KeyFigureTest, ProtectedProjectChangesNothing)
{
    TKZ* a = Add(QStringLiteral("A"), QStringLiteral("1"));
    TKZGroupe* group = NewGroup(QStringLiteral("G"));
    // Write protection is tied to the lifetime of this object, so it is lifted even if the test is
    // left early. A test that went on with writing forbidden could not tell a refused edit from a
    // lost one.
    struct TProtected {
        explicit TProtected(shell::TWatchIt& watcher) : watcher(watcher) { watcher.SetWriteAllowed(false); }
        ~TProtected() { watcher.SetWriteAllowed(true); }
        shell::TWatchIt& watcher;
    };
    auto protection = std::make_unique<TProtected>(Watcher());
    a->SetName(QStringLiteral("B"));
    a->SetFormula(QStringLiteral("2"));
    a->SetGroup(group->GetId());
    list.Delete(0);
    EXPECT_EQ(list.NewKeyFigure(), nullptr);
    EXPECT_EQ(groups.NewGroup(), nullptr);
    // The one prompt is from the group made before the protection. A refused NewGroup must return
    // before it asks the user for a name.
    EXPECT_EQ(ui->prompts.size(), 1);
    protection.reset();
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(a->GetName(), QStringLiteral("A"));
    EXPECT_EQ(a->GetFormula(), QStringLiteral("1"));
    EXPECT_EQ(a->GetGroup(), -1);
    EXPECT_EQ(groups.Count(), 1);
}

TEST_F(KeyFigureTest, ReferencesToMissingItemsReadZeroAndSaveAsNothing)
{
    // Key figure 99 does not exist; kind 9 names nothing; "#6-65536#" is the
    // table code -1.
    const QByteArray bytes = I32(2) + I32(1) + Record(1, "X", "", "", 0, -1, "#199#(T)+#93#(T)+#6-65536#(T)+3") + I32(0)
                             + I32(0);
    list.LoadFromBytes(bytes);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(Values(list.GetItem(0)->Calculate()), (V{3, 3, 3}));
    // The two references that name no item are saved as "#0#". The third keeps its number, because
    // an encoded value can be held for a code without a report row.
    EXPECT_TRUE(list.SaveToBytes().contains("#0#(T)+#0#(T)+#6-65536#(T)+3"));
}

TEST_F(KeyFigureTest, HostileFilesChangeNothing)
{
    TKZGroupe* group = NewGroup(QStringLiteral("G"));
    Add(QStringLiteral("A"), QStringLiteral("1"), group->GetId());
    const QByteArray before = list.SaveToBytes();

    const QByteArray good = I32(2) + I32(1) + Record(1, "X", "", "", 0, 0, "1") + I32(1) + I32(1) + Group(0, 1, "G");
    // Offsets into the valid file. The header takes 8 bytes. The id (4), the name "X" (4 + 1), two
    // empty texts, the uses and the group (4 each) put the formula size at 33; its own 4 bytes and
    // the 1022 after it put the groups at 1059.
    const int recordAt = 8;
    const int formulaSizeAt = recordAt + 4 + 5 + 4 + 4 + 4 + 4;
    const int groupsAt = recordAt + 4 + 5 + 4 + 4 + 4 + 4 + 4 + 1022;
    // Overwrites four bytes in a copy, so that a case differs from the valid file in one number
    // only and fails for that reason.
    const auto patched = [&](int at, std::int64_t value) {
        QByteArray bytes = good;
        bytes.replace(at, 4, I32(value));
        return bytes;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    std::vector<Case> cases = {
        {"count beyond the bytes", patched(4, 2)},
        {"huge count", patched(4, 0x7FFFFFFF)},
        {"negative count", patched(4, -1)},
        {"name longer than the file", patched(recordAt + 4, 0x7FFFFFFF)},
        {"formula record too short", patched(formulaSizeAt, 1021)},
        {"formula record too long", patched(formulaSizeAt, 1023)},
        {"huge group count", patched(groupsAt + 4, 0x7FFFFFFF)},
        {"negative group count", patched(groupsAt + 4, -1)},
        {"group without id", patched(groupsAt + 8, -1)},
        {"group name longer than the file", patched(groupsAt + 16, 2)},
    };
    // Tries every shorter length, from the empty file up to one byte less than the whole, so a cut
    // inside any field has to be noticed.
    for (int size = 0; size < good.size(); ++size)
        cases.push_back({"cut short", good.left(size)});

    for (const Case& c : cases) {
        EXPECT_THROW(list.LoadFromBytes(c.bytes), platform::EInOutError) << c.what << " " << c.bytes.size();
        // Loading is all or nothing: after the exception the list still saves the bytes it had
        // before, groups included.
        EXPECT_EQ(list.SaveToBytes(), before) << c.what;
    }
    EXPECT_THROW(list.LoadFromFile(m_folder.File(QStringLiteral("fehlt.knz"))), platform::EInOutError);
    EXPECT_EQ(list.SaveToBytes(), before);

    // A text length of 0 or below is the empty text, not damage.
    list.LoadFromBytes(patched(recordAt + 4, -5).remove(recordAt + 8, 1));
    EXPECT_EQ(list.GetItem(0)->GetName(), QString());
}

TEST_F(KeyFigureTest, FileRoundTripThroughTheFolder)
{
    Add(QStringLiteral("A"), QStringLiteral("T+1"));
    list.SetDirectory(m_folder.Path());
    EXPECT_EQ(list.GetFileName(), m_folder.File(QStringLiteral("KZLST.LST")));
    list.SaveToFile();
    const QByteArray saved = list.SaveToBytes();
    // Clear also sets the id counter to 0, so equal bytes after loading show that the counter came
    // back from the file and not from memory.
    list.Clear();
    EXPECT_EQ(list.GetNextId(), 0);
    list.LoadFromFile();
    EXPECT_EQ(list.SaveToBytes(), saved);
}

// ------------------------------------------------------------ groups

TEST_F(KeyFigureTest, GroupWithMembersCannotBeDeleted)
{
    TKZGroupe* first = NewGroup(QStringLiteral("Erste"));
    TKZGroupe* second = NewGroup(QStringLiteral("Zweite"));
    EXPECT_EQ(ui->prompts, (QStringList{QStringLiteral("Neue Kennzahlengruppe: Bezeichnung der Kennzahlengruppe :"),
                                        QStringLiteral("Neue Kennzahlengruppe: Bezeichnung der Kennzahlengruppe :")}));
    TKZ* a = Add(QStringLiteral("A"), QString(), first->GetId());
    // Deletion is refused while a member is left. Moving A lowers one count and raises the other,
    // and only then can the first group go.
    EXPECT_FALSE(groups.Delete(0));
    a->SetGroup(second->GetId());
    EXPECT_EQ(first->GetMemberCount(), 0);
    EXPECT_EQ(second->GetMemberCount(), 1);
    EXPECT_TRUE(groups.Delete(0));
    ASSERT_EQ(groups.Count(), 1);
    EXPECT_EQ(groups.GetItem(0)->GetName(), QStringLiteral("Zweite"));

    ui->inputs.push_back(QStringLiteral("Andere"));
    EXPECT_TRUE(groups.GetItem(0)->Rename());
    EXPECT_EQ(groups.GetItem(0)->GetName(), QStringLiteral("Andere"));
    // An input without a value is a prompt that gives no name; no group is made then.
    ui->inputs.push_back(std::nullopt);
    EXPECT_EQ(groups.NewGroup(), nullptr);
}

// ------------------------------------------------------------ evaluation

TEST_F(KeyFigureTest, SelfReferencesReadNothing)
{
    TKZ* self = Add(QStringLiteral("Selbst"));
    self->SetFormula(RefT(self) + QStringLiteral("+1"));
    TKZ* a = Add(QStringLiteral("A"));
    TKZ* b = Add(QStringLiteral("B"), RefT(a) + QStringLiteral("+10"));
    a->SetFormula(RefT(b) + QStringLiteral("+1"));

    // A reference that leads back to a key figure still being worked out reads as nothing, so
    // "self + 1" gives 1 instead of running forever. For A, B gives 0 + 10 = 10 and A becomes 11.
    // B then answers 10 as well, and not 11 + 10 = 21, so the order of these calls matters.
    EXPECT_EQ(Values(self->Calculate()), (V{1, 1, 1}));
    // A is asked first: B reads A as nothing.
    EXPECT_EQ(Values(a->Calculate()), (V{11, 11, 11}));
    EXPECT_EQ(Values(b->Calculate()), (V{10, 10, 10}));
}

TEST_F(KeyFigureTest, LongChainsEvaluate)
{
    // T runs 0, 1, 2 over the periods, and 2999 further key figures add 1 to the one before, which
    // gives 2999, 3000 and 3001. Evaluation has to follow the whole chain from its last link.
    TKZ* previous = Add(QStringLiteral("0"), QStringLiteral("T"));
    for (int i = 1; i < 3000; ++i)
        previous = Add(QString::number(i), RefT(previous) + QStringLiteral("+1"));
    EXPECT_EQ(Values(previous->Calculate()), (V{2999, 3000, 3001}));
}

TEST_F(KeyFigureTest, TableCodeReadsTheReportRowWithEveryRowOpen)
{
    auto planbilanz = ReportTable();
    model::TNode* aktiva = planbilanz->AddRow(0, QStringLiteral("Aktiva"));
    planbilanz->AddRow(aktiva->GetNumber(), QStringLiteral("Anlagen"));
    planbilanz->AddRow(0, QStringLiteral("Passiva"));
    for (int column = 1; column <= 3; ++column) {
        planbilanz->SetValue(1, column, 10 * column);
        planbilanz->SetValue(2, column, column);
        planbilanz->SetValue(3, column, 99);
    }
    // Closing "Aktiva" hides "Anlagen". If the rows were counted as displayed, row 2 would be
    // "Passiva" and code 58 would read 99; the expected 1, 2, 3 shows that it is counted with the
    // node open. The node must be closed again afterwards.
    aktiva->SetExpanded(false);
    // The registry gets a plain pointer and the test stays the owner, so the table has to live
    // until the last evaluation.
    registry.Results().Add(3, planbilanz.get());

    Add(QStringLiteral("EK"), QStringLiteral("2*") + Value(57 << 16));
    Add(QStringLiteral("Anlagen"), Value(58 << 16));
    const auto table = list.BuildTable(false);
    EXPECT_EQ(Rows(*table), (std::vector<std::string>{"EK [ - ]", "Anlagen [ - ]"}));
    EXPECT_EQ(RowValues(*table, 1, {1, 2, 3}), (V{20, 40, 60}));
    EXPECT_EQ(RowValues(*table, 2, {1, 2, 3}), (V{1, 2, 3}));
    EXPECT_FALSE(aktiva->GetExpanded());
}

TEST_F(KeyFigureTest, TableCodesNameTheirReportRows)
{
    struct Case {
        int code, report, row;
    };
    // Codes run through the reports in blocks, and the row is the code less the first code of its
    // block plus 1. Code 36 in the block from 15 is row 22, code 83 in the block from 57 is row
    // 27. Report 0 is a real one, so codes outside 1 to 97 answer -1.
    for (const Case& c : {Case{1, 7, 1}, Case{14, 7, 14}, Case{15, 9, 1}, Case{36, 9, 22}, Case{37, 4, 1},
                          Case{57, 3, 1}, Case{83, 3, 27}, Case{84, 6, 1}, Case{87, 6, 4}, Case{88, 10, 1},
                          Case{89, 11, 1}, Case{90, 5, 1}, Case{91, 12, 1}, Case{92, 13, 1}, Case{94, 13, 3},
                          Case{95, 14, 1}, Case{96, 15, 1}, Case{97, 0, 1}, Case{0, -1, 0}, Case{98, -1, 0}}) {
        const TKeyFigureTableRow where = KeyFigureTableRow(c.code);
        EXPECT_EQ(where.report, c.report) << c.code;
        EXPECT_EQ(where.row, c.row) << c.code;
    }
}

TEST_F(KeyFigureTest, ReferencesReadTheirItems)
{
    structure::TGlobalParamList& globals = m_model.GlobalParams();
    auto param = std::make_unique<structure::TGlobalParam>(globals);
    param->SetZD(TimeCourse({1, 2, 3}));
    structure::TGlobalParam* global = globals.AddParam(std::move(param));

    AddParam(m_model.KSTParams(), QStringLiteral("Leer"));
    structure::TParam* flaeche = AddParam(m_model.KSTParams(), QStringLiteral("Fläche"));
    // Parameter id 0 cannot be encoded: low 0 is a table code.
    AddParam(m_model.KTParams(), QStringLiteral("Leer"));
    structure::TParam* menge = AddParam(m_model.KTParams(), QStringLiteral("Menge"));
    model::TNode* produkt = KT().AddChildNode(KT().Root(), QStringLiteral("Produkt"));
    const std::int32_t produktId = IdOf(produkt);
    // Node 10 is the root, whose values a bare parameter reference reads. The product gets other
    // numbers, so reading the wrong node would show.
    Store(m_model.Cube(structure::kKSTResuCube), {10, flaeche->GetId(), 0}, {4, 5, 6});
    Store(m_model.Cube(structure::kKTResuCube), {10, menge->GetId(), 0}, {7, 8, 9});
    Store(m_model.Cube(structure::kKTResuCube), {produktId, menge->GetId(), 0}, {1, 2, 1});

    model::TNode* umsatz = KA().AddChildNode(KA().FindNodeById(12), QStringLiteral("Umsatz"));
    model::TNode* miete = KA().AddChildNode(KA().FindNodeById(16), QStringLiteral("Miete"));
    model::TNode* ertrag = KA().AddChildNode(KA().FindNodeById(15), QStringLiteral("Ertrag"));
    Store(m_model.Cube(structure::kEKResuCube), {10, IdOf(umsatz)}, {100, 200, 300});
    Store(m_model.Cube(structure::kGKResuCube), {10, IdOf(miete)}, {5, 5, 5});
    Store(m_model.Cube(structure::kGKResuCube), {10, IdOf(ertrag)}, {3, 3, 3});

    struct Case {
        const char* what;
        QString formula;
        V expected;
    };
    // In an encoded value a positive high half is a cost unit and a negative one a cost centre; a
    // positive low half is a parameter and a negative one an account. Encode(-10, -IdOf(miete)) is
    // thus an account at cost centre 10. Revenues are stored as positive numbers and read with the
    // opposite sign.
    const std::vector<Case> cases = {
        {"global parameter", RefT(global), {1, 2, 3}},
        {"cost-centre parameter at the root", RefT(flaeche), {4, 5, 6}},
        {"cost-unit parameter at the root", RefT(menge), {7, 8, 9}},
        {"direct revenue account, negated", RefT(structure::NodeDataOf(umsatz)), {-100, -200, -300}},
        {"structure cost account", RefT(structure::NodeDataOf(miete)), {5, 5, 5}},
        {"account tree node without account", RefT(structure::NodeDataOf(KA().FindNodeById(12))), {0, 0, 0}},
        {"parameter of a cost unit", Value(Encode(produktId, menge->GetId())), {1, 2, 1}},
        {"parameter of a cost centre", Value(Encode(-10, flaeche->GetId())), {4, 5, 6}},
        {"parameter of a missing node", Value(Encode(99, menge->GetId())), {0, 0, 0}},
        {"overhead account of a cost centre", Value(Encode(-10, -IdOf(miete))), {5, 5, 5}},
        {"overhead revenue of a cost centre, negated", Value(Encode(-10, -IdOf(ertrag))), {-3, -3, -3}},
        {"cost-unit values without a cube", Value(Encode(produktId, -1)), {0, 0, 0}},
        {"report row without its table", Value(57 << 16), {0, 0, 0}},
    };
    for (const Case& c : cases) {
        TKZ* keyFigure = Add(QString::fromUtf8(c.what), c.formula);
        EXPECT_EQ(Values(keyFigure->Calculate()), c.expected) << c.what;
    }
}

// ------------------------------------------------------------ the table

TEST_F(KeyFigureTest, TableGroupsItsRows)
{
    struct Case {
        const char* what;
        std::function<void()> build;
        std::vector<std::string> rows;
    };
    // Headings appear only when a group has members. A group without any is left out, and key
    // figures without a known group, such as group id 42, are collected at the end. An empty unit
    // is shown as " - ".
    const std::vector<Case> cases = {
        {"only key figures without a group",
         [&] {
             Add(QStringLiteral("A"));
             list.GetItem(0)->SetUnit(QStringLiteral("%"));
             Add(QStringLiteral("B"));
         },
         {"A [%]", "B [ - ]"}},
        {"groups first, then the others",
         [&] {
             TKZGroupe* empty = NewGroup(QStringLiteral("Leer"));
             TKZGroupe* g = NewGroup(QStringLiteral("G"));
             Add(QStringLiteral("A"));
             Add(QStringLiteral("B"), QString(), g->GetId());
             Add(QStringLiteral("C"), QString(), g->GetId());
             (void)empty;
         },
         {"G", "  B [ - ]", "  C [ - ]", "Sonstige Kennzahlen", "  A [ - ]"}},
        {"a group id that names no group",
         [&] {
             TKZGroupe* g = NewGroup(QStringLiteral("G"));
             Add(QStringLiteral("A"), QString(), g->GetId());
             Add(QStringLiteral("B"), QString(), 42);
         },
         {"G", "  A [ - ]", "Sonstige Kennzahlen", "  B [ - ]"}},
    };
    for (const Case& c : cases) {
        // The builders run here and not when the cases are listed, so each starts from empty
        // lists. Key figures go first, so that none is left naming a cleared group.
        list.Clear();
        groups.Clear();
        c.build();
        EXPECT_EQ(Rows(*list.BuildTable(false)), c.rows) << c.what;
    }
}

TEST_F(KeyFigureTest, TableFillsEveryVariantAndTheDeviation)
{
    TVari& vari = m_model.Vari();
    vari.SetCalcSet(0x03 | kCalcSetPercent);
    vari.NormalizeCalcSet();
    ASSERT_EQ(vari.GetColumnsPerPeriod(), 3);
    testsupport::ClearWatchFlags(Watcher());

    // Period blocks of three columns: "Ist", "Plan", deviation.
    auto planbilanz = ReportTable();
    planbilanz->AddRow(0, QStringLiteral("Summe"));
    for (int period = 0; period < 3; ++period) {
        planbilanz->SetValue(1, period * 3 + 1, 10);
        // The second variant has 15, 10, 15 against 10 in the first. Doubled by the formula this
        // is 20 and 30 in the first period, a deviation of 10 / 20 = 50 percent, and 20 and 20 in
        // the second, a deviation of 0.
        planbilanz->SetValue(1, period * 3 + 2, period == 1 ? 10 : 15);
    }
    registry.Results().Add(3, planbilanz.get());
    TKZGroupe* group = NewGroup(QStringLiteral("G"));
    Add(QStringLiteral("EK"), QStringLiteral("2*") + Value(57 << 16), group->GetId());

    const auto table = list.BuildTable(true);
    // Building the table evaluates the formulas once per variant; slot 1 has to be the current one
    // when it is done.
    EXPECT_EQ(vari.GetCurrentSlot(), 1);
    ASSERT_EQ(Rows(*table), (std::vector<std::string>{"G", "  EK [ - ]"}));
    EXPECT_EQ(RowValues(*table, 2, {1, 2, 3, 4, 5, 6}), (V{20, 30, 50, 20, 20, 0}));
    EXPECT_EQ(RowValues(*table, 1, {1, 2, 3}), (V{0, 0, 0}));
    EXPECT_EQ(table->GetText(0, 1), QStringLiteral("Ist"));
}

TEST_F(KeyFigureTest, ShowTableNeedsTheTableWindows)
{
    Add(QStringLiteral("A"), QStringLiteral("1"));
    // No table windows were given to the model, so the call raises instead of dropping the table
    // silently.
    EXPECT_THROW(list.ShowTable(QString()), ECalcException);
}

TEST_F(KeyFigureTest, ShowTableShowsTheCalculatedTable)
{
    TShownTables windows;
    m_model.SetTableWindows(&windows);
    registry.SetCalculated(1, true);

    list.ShowTable(QString()); // no key figures, no table
    Add(QStringLiteral("A"), QStringLiteral("1"));
    list.ShowTable(QString());
    list.ShowTable(QStringLiteral("Mein Titel"));
    // With two variants each period spans its two columns, as in the reports.
    m_model.Vari().SetCalcSet(0x03);
    m_model.Vari().NormalizeCalcSet();
    // Marked again after the change of the calculation set, so that the next ShowTable also finds
    // the registry calculated.
    registry.SetCalculated(1, true);
    list.ShowTable(QString());
    // The windows object is local to this test while the model lives on, so the pointer is taken
    // back before the checks, which may leave the test early.
    m_model.SetTableWindows(nullptr);

    ASSERT_EQ(windows.shown.size(), 3u);
    EXPECT_EQ(windows.shown[0].kind, 18);
    EXPECT_EQ(windows.shown[0].title, QStringLiteral("Kennzahlen"));
    EXPECT_EQ(windows.shown[0].rows, (std::vector<std::string>{"A [ - ]"}));
    EXPECT_TRUE(windows.shown[0].groups.empty());
    EXPECT_EQ(windows.shown[1].title, QStringLiteral("Mein Titel"));
    const std::vector<TTitleObject>& groups = windows.shown[2].groups;
    ASSERT_EQ(groups.size(), 3u);
    // Period p, counted from 0, spans the columns 2p + 1 to 2p + 2: 1 to 2 for the first and 5 to
    // 6 for the third.
    EXPECT_EQ(groups[0].First, 1);
    EXPECT_EQ(groups[0].Last, 2);
    EXPECT_EQ(groups[2].First, 5);
    EXPECT_EQ(groups[2].Last, 6);
    EXPECT_EQ(groups[2].Text, m_model.Time().PeriodToText(2, true));
    EXPECT_FALSE(Watcher().GetNeedsRecalc());
}

} // namespace
