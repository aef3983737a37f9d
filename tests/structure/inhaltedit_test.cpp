/*
 * Checks the logic behind the dialogs that edit a node's contents, run without windows: the choice
 * of an apportionment target, the configuration of parameter cells and the editing of one cell. A
 * TUmlageEdit or a set of cell values is a working copy that can be changed freely; use counts,
 * stored data and change marks move when the copy is handed to the contents through SetUmlage or
 * Apply. The fixture builds two small trees with one parameter each, and scripted editors answer
 * the pick lists. Many tests open the contents of the node again to see what was really stored.
 */
#include "structure/inhaltedit.h"

#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/nodepicker.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/references.h"
#include "structure/structuretest.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using namespace structure;
using namespace structuretest;

// Cost units "Stuhl" (11) and "Tisch" (12) under the root; cost centres
// "Dreherei" (11) and "Lager" (12); the cost-unit parameter "Menge", the
// cost-centre parameter "Fläche" with a second column "Plan", and the group
// "Gruppe A" (id 3) beside "Standard".
class InhaltEditTest : public ModelFixture {
protected:
    // The order of creation fixes the ids that the tests use as plain numbers: the first child of
    // each root gets 11 and the second 12.
    void SetUp() override
    {
        m_stuhl = KT().AddChildNode(KT().Root(), QStringLiteral("Stuhl"));
        m_tisch = KT().AddChildNode(KT().Root(), QStringLiteral("Tisch"));
        m_dreherei = KST().AddChildNode(KST().Root(), QStringLiteral("Dreherei"));
        m_lager = KST().AddChildNode(KST().Root(), QStringLiteral("Lager"));
        m_menge = AddParam(m_model.KTParams(), QStringLiteral("Menge"));
        m_flaeche = AddParam(m_model.KSTParams(), QString::fromUtf8("Fläche"));
        // Only the cost-centre table gets a second column. The cell tests need it to tell the
        // types mode from the mode that uses the first column alone.
        m_model.KSTParams().AddColumn(QStringLiteral("Plan"));
        // NewGroupe asks for a name, and this prepared input answers it, so the line must come
        // before the call.
        m_ui->inputs = {QStringLiteral("Gruppe A")};
        QString name;
        m_model.KTGroups().NewGroupe(name);
        // A failed check here skips the test body, so a change in how ids are given shows up at
        // this point and not as puzzling results in the tests that use 12 and 3.
        ASSERT_EQ(IdOf(m_tisch), 12);
        ASSERT_EQ(m_model.KTGroups().GetGroupe(1)->GetId(), 3);
    }

    // Opens the editor on a record that belongs to no node, so no use count is involved. With leaf
    // set, the constructor may replace a record that is not valid; without it the record stays as
    // given.
    TUmlageEdit Open(std::uint8_t kind, std::uint8_t option, std::uint8_t recordKind, std::int32_t target,
                     bool leaf = true)
    {
        TUmlageInfo record;
        record.kind = recordKind;
        record.targetId = target;
        return TUmlageEdit(m_model, kind, option, record, leaf);
    }
    // The pick lists answer with the position.
    void AnswerList(int position)
    {
        // The callback runs long after this method has returned, so the position is captured by
        // value. The captions are collected as well, since they show which of the lists was
        // opened.
        m_ui->RegisterEditor(kListSearchEditorKind, [position, this](TListSearchRequest& request) {
            m_listCaptions << request.caption;
            request.selected = position;
            return true;
        });
    }
    void AnswerTree(int position)
    {
        // The position counts the entries of the picker, where entry 0 stands for no target, and
        // not the nodes of the tree.
        m_ui->RegisterEditor(kTreePickEditorKind, [position](TTreePickRequest& request) {
            request.selected = position;
            return true;
        });
    }

    platform::ScriptedUiGuard m_ui;
    QStringList m_listCaptions;
    model::TNode* m_stuhl = nullptr;
    model::TNode* m_tisch = nullptr;
    model::TNode* m_dreherei = nullptr;
    model::TNode* m_lager = nullptr;
    TParam* m_menge = nullptr;
    TParam* m_flaeche = nullptr;
};

// ------------------------------------------------------------ apportionment

TEST_F(InhaltEditTest, OpeningALeafKeepsValidRecordsAndTurnsTheRestIntoRuleZero)
{
    // The want fields hold the record expected right after opening, before any selection or pick
    // is made.
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::int32_t target;
        std::uint8_t wantKind;
        std::int32_t wantTarget;
        QString text;
    };
    // Kind none has two meanings, told apart by the target: 0 is a record that nobody set and
    // becomes rule 0, while -1 is the user's choice of no target and stays. A target that no
    // longer exists, such as node 99 or group 7, falls back to rule 0 too, as do rules above 2.
    const std::vector<Case> cases = {
        {"never set (all zero)", kUmlageNone, 0, kUmlageRule, 0, UmlageRuleText(0)},
        {"chosen none", kUmlageNone, -1, kUmlageNone, -1, QString()},
        {"cost unit", kUmlageCostUnit, 12, kUmlageCostUnit, 12, QStringLiteral("Tisch")},
        {"cost unit gone", kUmlageCostUnit, 99, kUmlageRule, 0, UmlageRuleText(0)},
        {"cost-unit parameter", kUmlageKTParam, m_menge->GetId(), kUmlageKTParam, m_menge->GetId(),
         QStringLiteral("Menge")},
        {"group", kUmlageKTGroup, 3, kUmlageKTGroup, 3, QStringLiteral("Gruppe A")},
        {"group gone", kUmlageKTGroup, 7, kUmlageRule, 0, UmlageRuleText(0)},
        {"rule 2", kUmlageRule, 2, kUmlageRule, 2, UmlageRuleText(2)},
        {"rule above 2", kUmlageRule, 3, kUmlageRule, 0, UmlageRuleText(0)},
        {"unknown kind 4", 4, 0, kUmlageRule, 0, UmlageRuleText(0)},
    };
    for (const Case& c : cases) {
        const TUmlageEdit edit = Open(kKSTMain, 0, c.kind, c.target);
        EXPECT_EQ(edit.Record().kind, c.wantKind) << c.name;
        EXPECT_EQ(edit.Record().targetId, c.wantTarget) << c.name;
        EXPECT_EQ(edit.TargetText(), c.text) << c.name;
    }
    // A branch shows what it holds and changes nothing.
    EXPECT_EQ(Open(kKSTMain, 0, kUmlageCostUnit, 99, false).Record().kind, kUmlageCostUnit);
}

// What OK stores is what reopening shows: the rule for a record nobody set,
// and the user's " - Keiner - " as kind 0.
TEST_F(InhaltEditTest, NoApportionmentChosenByTheUserSurvivesOkAndReopening)
{
    auto contents = std::make_unique<TKSTInhalt>(m_model, m_dreherei);
    TUmlageInfo zero;
    contents->Object()->SetUmlage(zero); // kind 0, target 0: a record nobody set
    contents->Commit();

    // Drops the present contents object and reads the node again, so what the editor shows comes
    // from the committed data and not from values still in memory.
    auto reopen = [&] {
        contents = std::make_unique<TKSTInhalt>(m_model, m_dreherei);
        return TUmlageEdit(m_model, contents->GetArt(), contents->GetUmlageArt(), contents->GetUmlage(), true);
    };
    TUmlageEdit edit = reopen();
    // The replacement happens in the editor only. The node keeps its zero record until SetUmlage
    // and Commit store the rule.
    EXPECT_EQ(edit.Record().kind, kUmlageRule);
    contents->SetUmlage(edit.Record());
    contents->Commit();
    EXPECT_EQ(reopen().Record().kind, kUmlageRule) << "the rule is stored on OK";

    edit = reopen();
    edit.SetSelection(1, true);
    AnswerTree(0); // " - Keiner - "
    ASSERT_TRUE(edit.Pick());
    EXPECT_EQ(edit.Record().kind, kUmlageNone);
    // The -1 is what keeps this choice alive: with target 0 the record would look like one that
    // nobody set, and reopening would turn it into rule 0.
    EXPECT_EQ(edit.Record().targetId, -1);
    EXPECT_EQ(edit.TargetText(), QString());
    contents->SetUmlage(edit.Record());
    contents->Commit();

    // Kind none does not say by itself where it was chosen, so reopening has to place it on the
    // cost-unit entry, the one whose picker offers it.
    const TUmlageEdit again = reopen();
    EXPECT_EQ(again.Record().kind, kUmlageNone);
    EXPECT_EQ(again.Record().targetId, -1);
    EXPECT_EQ(again.Selection(), 1) << "shown where it was chosen: \"auf Kostenträger ...\"";
}

TEST_F(InhaltEditTest, AdministrationAndSalesOfferNoChoiceAndKeepTheirRecord)
{
    // The editor is opened with option 2 and a valid cost unit. The record passes through
    // untouched and hidden, but the option to store is 0, because these kinds have no option list.
    for (std::uint8_t kind : {kKSTAdministration, kKSTSales}) {
        const TUmlageEdit edit = Open(kind, 2, kUmlageCostUnit, 11);
        EXPECT_EQ(edit.Record().kind, kUmlageCostUnit);
        EXPECT_EQ(edit.Record().targetId, 11);
        EXPECT_FALSE(edit.ChoiceVisible());
        EXPECT_FALSE(edit.PickEnabled());
        EXPECT_EQ(edit.ChoiceLabel(), QString());
        EXPECT_EQ(edit.TargetText(), QString());
        EXPECT_EQ(edit.OptionToStore(), 0);
    }
}

TEST_F(InhaltEditTest, MainCostCentreSelectionWithoutPickIsNotAssignedAndRuleZero)
{
    // The option passed in is 0, yet entry 1 is selected: for a main cost centre the kind of the
    // record decides, and a cost unit belongs to entry 1.
    TUmlageEdit edit = Open(kKSTMain, 0, kUmlageCostUnit, 12);
    EXPECT_EQ(edit.ChoiceLabel(), QStringLiteral("Strukturkostenumlage auf Kostenträger"));
    EXPECT_EQ(edit.Choices().size(), 4);
    EXPECT_EQ(edit.Selection(), 1);

    // Changing the selection gives up cost unit 12 at once. Until something is picked, the text
    // says that nothing is assigned while the record is already rule 0, so leaving now stores a
    // valid record and not the old target.
    edit.SetSelection(2, true); // "nach Kostenträgerparameter ..."
    EXPECT_EQ(edit.TargetText(), kNotAssignedText);
    EXPECT_EQ(edit.Record().kind, kUmlageRule);
    EXPECT_EQ(edit.Record().targetId, 0);
    EXPECT_EQ(edit.PickKind(), TUmlageEdit::TPick::KTParam);
    EXPECT_EQ(edit.OptionToStore(), 2);

    // The record has been rule 0 since the previous step. Under the entry for rules it is a real
    // choice, so its text appears without a pick.
    edit.SetSelection(0, true); // "über BAB ..."
    EXPECT_EQ(edit.TargetText(), UmlageRuleText(0));
    EXPECT_EQ(edit.PickKind(), TUmlageEdit::TPick::Rule);
}

// Each selection of each kind picks its own list and stores its own kind.
TEST_F(InhaltEditTest, PickersStoreKindAndTarget)
{
    struct Case {
        std::uint8_t kind;
        int selection;
        QString caption;
        std::uint8_t wantKind;
        std::int32_t wantTarget;
        QString text;
    };
    // The stored target is the id of the picked entry, not its position: position 0 of the groups
    // is Standard, which has id 2. The same selection 2 offers cost-unit parameters for a main
    // cost centre and cost-centre parameters for an auxiliary one.
    const std::vector<Case> cases = {
        {kKSTMain, 0, QString::fromUtf8("Verteilungsart auswählen"), kUmlageRule, 0, UmlageRuleText(0)},
        {kKSTMain, 2, QString::fromUtf8("Kostenträgerparameter auswählen"), kUmlageKTParam, m_menge->GetId(),
         QStringLiteral("Menge")},
        {kKSTMain, 3, QString::fromUtf8("Kostenträgergruppe auswählen"), kUmlageKTGroup, 2,
         QStringLiteral("Standard")},
        {kKSTGeneral, 1, QString::fromUtf8("Verteilungsart auswählen"), kUmlageRule, 0, UmlageRuleText(0)},
        {kKSTAuxiliary, 2, QString::fromUtf8("Kostenstellenparameter auswählen"), kUmlageKSTParam,
         m_flaeche->GetId(), QString::fromUtf8("Fläche")},
    };
    AnswerList(0);
    for (const Case& c : cases) {
        m_listCaptions.clear();
        // The editor starts from rule 1, so an expected rule 0 cannot simply be the record it was
        // opened with.
        TUmlageEdit edit = Open(c.kind, 0, kUmlageRule, 1);
        edit.SetSelection(c.selection, true);
        ASSERT_TRUE(edit.Pick()) << c.caption.toStdString();
        EXPECT_EQ(m_listCaptions, QStringList{c.caption});
        EXPECT_EQ(edit.Record().kind, c.wantKind) << c.caption.toStdString();
        EXPECT_EQ(edit.Record().targetId, c.wantTarget) << c.caption.toStdString();
        EXPECT_EQ(edit.TargetText(), c.text) << c.caption.toStdString();
    }

    // The cost-unit picker: entry 0 is " - Keiner - ", entry n the node at n - 1.
    TUmlageEdit edit = Open(kKSTMain, 0, kUmlageRule, 0);
    edit.SetSelection(1, true);
    // Entry 3 is the node at position 2 in pre-order: root 0, Stuhl 1, Tisch 2. That gives the id
    // 12.
    AnswerTree(3);
    ASSERT_TRUE(edit.Pick());
    EXPECT_EQ(edit.Record().kind, kUmlageCostUnit);
    EXPECT_EQ(edit.Record().targetId, 12);
    EXPECT_EQ(edit.TargetText(), QStringLiteral("Tisch"));
}

TEST_F(InhaltEditTest, GeneralCostCentreOptionsAndTheRememberedOption)
{
    // Unlike for a main cost centre, the option passed in is what fits here: option 2 is the entry
    // for cost-centre parameters, and the record holds one.
    TUmlageEdit edit = Open(kKSTGeneral, 2, kUmlageKSTParam, m_flaeche->GetId());
    EXPECT_EQ(edit.ChoiceLabel(), QStringLiteral("Strukturkostenumlage auf Kostenstellen"));
    EXPECT_EQ(edit.Selection(), 2);
    EXPECT_EQ(edit.TargetText(), QString::fromUtf8("Fläche"));

    // Entry 0 offers nothing to pick, so the text is empty and the button is off even though a
    // parameter was assigned before.
    edit.SetSelection(0, true);
    EXPECT_EQ(edit.TargetText(), QString());
    EXPECT_FALSE(edit.PickEnabled());
    edit.SetSelection(1, true); // the record becomes a rule
    EXPECT_EQ(edit.Record().kind, kUmlageRule);
    EXPECT_EQ(edit.Record().targetId, 0);
    EXPECT_TRUE(edit.PickEnabled());

    // The record is rule 0 by now, which a main cost centre shows as entry 0. This switch does not
    // overwrite the remembered option 1, so the next change of kind can bring it back.
    edit.SetKind(kKSTMain);
    EXPECT_EQ(edit.Selection(), 0) << "kind 2 shows the record";
    edit.SetKind(kKSTAuxiliary);
    EXPECT_EQ(edit.Selection(), 1) << "the user's last option comes back";
}

// The working copy moves no count; OK's SetUmlage moves it from the old
// target to the new one.
TEST_F(InhaltEditTest, UseCountsMoveOnlyWhenTheChoiceIsStored)
{
    TKSTInhalt contents(m_model, m_dreherei);
    TUmlageInfo record;
    record.kind = kUmlageCostUnit;
    record.targetId = 12;
    // SetUmlage counts the new target at once, without waiting for a Commit, so Tisch starts the
    // test with one use.
    contents.SetUmlage(record);
    TNodeData* tisch = NodeDataOf(m_tisch);
    TKTGroupe* group = m_model.KTGroups().GetGroupe(1);
    ASSERT_EQ(tisch->GetUseCount(), 1);

    TUmlageEdit edit(m_model, kKSTMain, 0, contents.GetUmlage(), true);
    // Entry 3 is the cost-unit group, and position 1 of its list is Gruppe A, the group whose
    // count is watched.
    edit.SetSelection(3, true);
    AnswerList(1);
    ASSERT_TRUE(edit.Pick());
    EXPECT_EQ(tisch->GetUseCount(), 1);
    EXPECT_EQ(group->GetUseCount(), 0);

    // One call does both halves of the move: Tisch goes from 1 to 0 and the group from 0 to 1.
    // Counting in the editor as well would book the group twice.
    contents.SetUmlage(edit.Record());
    EXPECT_EQ(tisch->GetUseCount(), 0);
    EXPECT_EQ(group->GetUseCount(), 1);
}

TEST_F(InhaltEditTest, NodeAtPositionWalksThePreOrder)
{
    // Polster is created last but sits below Stuhl, so it takes position 2 and pushes Tisch to 3.
    // Positions follow the tree and not the ids, and one past the end or below zero gives null.
    model::TNode* polster = KT().AddChildNode(m_stuhl, QStringLiteral("Polster"));
    const model::TTree& tree = KT().Tree();
    EXPECT_EQ(NodeAtPosition(tree, 0), KT().Root());
    EXPECT_EQ(NodeAtPosition(tree, 1), m_stuhl);
    EXPECT_EQ(NodeAtPosition(tree, 2), polster);
    EXPECT_EQ(NodeAtPosition(tree, 3), m_tisch);
    EXPECT_EQ(NodeAtPosition(tree, 4), nullptr);
    EXPECT_EQ(NodeAtPosition(tree, -1), nullptr);
}

// ------------------------------------------------------------ cells

TEST_F(InhaltEditTest, ConfigurationOutsideTheTypesModeUsesTheFirstColumnOnly)
{
    TKSTInhalt contents(m_model, m_dreherei);
    TCellValues cells = contents.CellValues();
    // The numbers are one parameter row and two columns. An entry of the configuration is true
    // where the row or the column has a used cell, and here there is none yet.
    TCellConfig config = ConfigFromCells(cells, 1, 2);
    ASSERT_EQ(config.params, std::vector<bool>{false});
    ASSERT_EQ(config.columns, (std::vector<bool>{false, false}));

    config.params = {true};
    // Both column flags are still false at this point. Outside the types mode they are ignored,
    // and checking the parameter is enough to use column 0.
    EXPECT_TRUE(ApplyConfig(cells, config, false));
    EXPECT_TRUE(cells[0][0].exists && cells[0][0].used);
    EXPECT_FALSE(cells[0][1].exists);
    EXPECT_EQ(m_flaeche->GetUsedCells(), 0) << "the dialog's copy moves no count";
    EXPECT_EQ(contents.GetItem(0, 0), nullptr) << "nor the node's items";

    // In the types mode the checked columns count, the first one too.
    config = ConfigFromCells(cells, 1, 2);
    // Leaving column 0 unchecked must clear the cell that the step before had set, so the use
    // moves from column 0 to column 1.
    config.columns = {false, true};
    EXPECT_TRUE(ApplyConfig(cells, config, true));
    EXPECT_FALSE(cells[0][0].used);
    EXPECT_TRUE(cells[0][1].used);
    EXPECT_FALSE(ApplyConfig(cells, config, true)) << "the same configuration changes nothing";

    // The result lists the indexes of rows and columns with at least one used cell, so the single
    // cell (0, 1) gives row 0 and column 1.
    const TCellsInUse used = CellsInUse(cells);
    EXPECT_EQ(used.rows, std::vector<int>{0});
    EXPECT_EQ(used.columns, std::vector<int>{1});
}

// The option is an entry of the option list of the kind it is stored with:
// three for kinds 0 and 1, four for kind 2 (the last "auf
// Kostenträgergruppe ..."), none for kinds 3 and 4, which store 0. A
// refused value changes nothing.
TEST_F(InhaltEditTest, TheOptionIsAnEntryOfTheKindsOptionList)
{
    struct Case {
        std::uint8_t kind;
        std::uint8_t option;
        bool taken;
    };
    // The pairs sit on the limits of each list: 2 is the last entry for the kinds with three, 3
    // for the kind with four, and 0 is the only value for the kinds without a list.
    const Case cases[] = {
        {kKSTGeneral, 2, true},        {kKSTGeneral, 3, false},  {kKSTAuxiliary, 2, true},
        {kKSTAuxiliary, 3, false},     {kKSTMain, 3, true},      {kKSTMain, 4, false},
        {kKSTAdministration, 0, true}, {kKSTAdministration, 1, false}, {kKSTSales, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << "/" << int(c.option));
        TKSTInhalt contents(m_model, m_dreherei);
        // All cases work on the same node and accepted ones stay stored, so the comparison value
        // is read anew for each case.
        const TKSTInhalt::TValue before = contents.Values();
        TKSTInhalt::TValue value = before;
        value.kind = c.kind;
        value.option = c.option;
        const auto result = contents.Apply(value);
        EXPECT_EQ(result.Ok(), c.taken);
        // Apply stores without a separate Commit. A second contents object reads the node, so a
        // refused value is checked against the stored data and not against the object that refused
        // it.
        const TKSTInhalt stored(m_model, m_dreherei);
        if (c.taken) {
            EXPECT_EQ(stored.GetArt(), c.kind);
            EXPECT_EQ(stored.GetUmlageArt(), c.option);
        } else {
            EXPECT_EQ(result.message, QStringLiteral("Diese Umlage gibt es nicht."));
            EXPECT_EQ(result.field, TKSTField::Option);
            EXPECT_TRUE(stored.Values() == before);
        }
    }

    // A pair as it was loaded passes unchanged: a branch's dialog hands it
    // back with a new name.
    TKSTInhalt contents(m_model, m_lager);
    // Setting kind and option on the object directly goes around the check in Apply and gives the
    // node a pair, sales with option 2, that could not be newly chosen.
    contents.Object()->SetKind(kKSTSales);
    contents.Object()->SetOption(2);
    TKSTInhalt::TValue value = contents.Values();
    value.name = QStringLiteral("Lager Nord");
    // The check applies to a changed pair. If it also covered the old one, a node with such data
    // could not even be renamed.
    EXPECT_TRUE(contents.Apply(value).Ok());
    EXPECT_EQ(m_lager->GetCaption(), QStringLiteral("Lager Nord"));
}

// The cells reach the node through the Apply of its value: the counts of the
// table move then, once, and the change is marked once.
TEST_F(InhaltEditTest, AppliedCellsMoveTheCountsAndMarkOnce)
{
    TKSTInhalt contents(m_model, m_dreherei);
    // The node starts with column 1 in use. The configuration below asks for column 0 instead, so
    // one cell is given up and one is taken in the same Apply.
    contents.SetCellUsed(0, 1, true);
    contents.Commit();
    testsupport::ClearWatchFlags(Watcher());

    TKSTInhalt::TValue value = contents.Values();
    ApplyConfig(value.cells, TCellConfig{{true}, {true, false}}, true);
    // The spy is created after the preparation and the clearing of the flags, so it counts only
    // the signals that Apply causes.
    QSignalSpy status(&Watcher(), &shell::TWatchIt::statusChanged);
    const auto result = contents.Apply(value);
    EXPECT_TRUE(result.Ok() && result.changed);
    // The parameter still has one used cell, since one was added and one removed. The column
    // counters show the move: column 0 goes from 0 to 1 and column 1 from 1 to 0.
    EXPECT_EQ(m_flaeche->GetUsedCells(), 1);
    EXPECT_EQ(m_model.KSTParams().GetProperty(0)->usedCells, 1);
    EXPECT_EQ(m_model.KSTParams().GetProperty(1)->usedCells, 0);
    EXPECT_EQ(Watcher().Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
    // Two cells changed and two flags were set, but listeners hear of it once.
    EXPECT_EQ(status.count(), 1);

    TKSTInhalt stored(m_model, m_dreherei);
    EXPECT_TRUE(stored.GetItem(0, 0)->IsUsed());
    // A cell that is no longer used may have lost its item or still have an unused one. Both count
    // as the same state, so either is accepted.
    const TTabItem* dropped = stored.GetItem(0, 1);
    EXPECT_TRUE(!dropped || !dropped->IsUsed());
    EXPECT_TRUE(stored.CellValues() == value.cells);
    // The same value once more is no change, although the unused cell's item
    // is gone from the store.
    EXPECT_FALSE(stored.Apply(value).changed);
    EXPECT_EQ(status.count(), 1);

    // On a protected project nothing moves.
    testsupport::ClearWatchFlags(Watcher());
    Watcher().SetWriteAllowed(false);
    TKSTInhalt::TValue again = stored.Values();
    // The value asks for no used cell at all, so if the refusal came after the counting had begun,
    // the counts would drop to 0.
    ApplyConfig(again.cells, TCellConfig{{false}, {false, false}}, true);
    EXPECT_TRUE(TKSTInhalt(m_model, m_dreherei).Apply(again).refused);
    EXPECT_EQ(m_flaeche->GetUsedCells(), 1);
    EXPECT_EQ(m_model.KSTParams().GetProperty(0)->usedCells, 1);
    EXPECT_EQ(Watcher().Flags(), 0);
}

TEST_F(InhaltEditTest, CellEditTakesOwnOrGlobalTimeDynamicsAndTheModeOverride)
{
    {
        // Prepares the node with one used cell in a contents object of its own, which is gone
        // before the test opens the node again.
        TKSTInhalt contents(m_model, m_dreherei);
        contents.SetCellUsed(0, 0, true);
        contents.Commit();
    }
    TKSTInhalt contents(m_model, m_dreherei);
    const TParamList* params = &m_model.KSTParams();
    TCellValues cells = contents.CellValues();
    // A reference into the copied cells, so the edits below show up in CellText and go along when
    // the cells are applied at the end.
    TCellValue& cell = cells[0][0];
    ASSERT_TRUE(cell.global);
    EXPECT_FALSE(cell.zd.has_value());
    EXPECT_EQ(CellText(cells, params, 0, 0), QStringLiteral("global"));
    // A cell without item shows the table cell's state.
    EXPECT_EQ(CellText(cells, params, 0, 1), QStringLiteral("leer"));
    // Clearing the empty state of the table cell changes the text although the node still has no
    // item there, so the text is looked up in the table and not in the copied value.
    m_model.KSTParams().GetCell(0, 1)->SetCellEmpty(0);
    EXPECT_EQ(CellText(cells, params, 0, 1), QStringLiteral("global"));
    const bool tableMode = TableZDMode(params, 0, 0);
    EXPECT_TRUE(tableMode);
    EXPECT_TRUE(CellZDMode(cell, tableMode)) << "a cell that follows the table shows its mode";

    const model::TZD course = TimeCourse({3, 4});
    // The answer consists of the global flag, the course and the mode. The result tells whether
    // the cell changed, which is why the same answer returns false the second time.
    EXPECT_TRUE(ApplyCellEdit(cell, tableMode, {false, &course, true}));
    ASSERT_TRUE(cell.zd.has_value());
    EXPECT_TRUE(cell.zd->Equals(&course));
    EXPECT_FALSE(cell.global);
    EXPECT_TRUE(cell.modeLocal) << "an own curve overrides the table";
    EXPECT_EQ(CellText(cells, params, 0, 0), QStringLiteral("firnu"));
    EXPECT_FALSE(ApplyCellEdit(cell, tableMode, {false, &course, true})) << "the same curve changes nothing";

    // With the global flag set the course in the answer is ignored: the own curve is dropped, and
    // as the mode equals that of the table, the override goes as well.
    EXPECT_TRUE(ApplyCellEdit(cell, tableMode, {true, &course, true}));
    EXPECT_FALSE(cell.zd.has_value());
    EXPECT_TRUE(cell.global);
    EXPECT_FALSE(cell.modeLocal);
    EXPECT_FALSE(ApplyCellEdit(cell, tableMode, {true, &course, true})) << "an unchanged answer";

    // A mode other than the table's overrides it, global or not.
    EXPECT_TRUE(ApplyCellEdit(cell, tableMode, {true, &course, false}));
    EXPECT_TRUE(cell.modeLocal);
    EXPECT_FALSE(cell.zdMode);

    // Only the Apply stores the own curve; reopened, the value holds it.
    ApplyCellEdit(cell, tableMode, {false, &course, true});
    EXPECT_FALSE(contents.CellValues()[0][0].zd.has_value()) << "the node is untouched so far";
    TKSTInhalt::TValue value = contents.Values();
    value.cells = cells;
    ASSERT_TRUE(contents.Apply(value).Ok());
    const TKSTInhalt reopened(m_model, m_dreherei);
    const TCellValue stored = reopened.CellValues()[0][0];
    ASSERT_TRUE(stored.zd.has_value());
    EXPECT_TRUE(stored.zd->Equals(&course));
    EXPECT_TRUE(stored == cell);
    // The cell was already in use before its curve was edited, so applying it must not count it a
    // second time.
    EXPECT_EQ(m_flaeche->GetUsedCells(), 1);
}

TEST(InhaltEditTexts, InformationLabel)
{
    // The texts are compared character by character, line breaks and spelling included. With
    // neither parameters nor a configuration, the message about missing parameters is the one
    // shown, as there is nothing to configure before they exist.
    EXPECT_EQ(CellViewInfoText(true, true, true), QString());
    EXPECT_EQ(CellViewInfoText(true, false, true),
              QString::fromUtf8("Die Kostentstelle wurde noch nicht oder unzureichend konfiguriert. \n\n"
                                "Klicken Sie hierfür auf die Schaltfläche \"konfigurieren\"."));
    EXPECT_EQ(CellViewInfoText(false, false, false),
              QString::fromUtf8("Es wurden noch keine Parameterdefiniert. \n\n"
                                "Schließen Sie dazu diesen Dialog und wählen Sie aus dem Menü \"Vorgaben\"\n"
                                "den Menüpunkt \"Kostenträger --> Parameter definieren\"."));
}

// The opening balance is asked for only after a booking that changed data.
TEST_F(InhaltEditTest, OpeningBalanceIsAskedForOnlyAfterADataChange)
{
    QSignalSpy asked(&m_model, &TPlanModel::openingBalanceUpdateWanted);
    // Sets the starting point of a booking. Building the fixture also changed data, and without
    // the reset that could pass for a change made by the booking.
    Watcher().ResetChangeMark();
    EXPECT_FALSE(UpdateOpeningBalanceAfterBooking(m_model, nullptr));
    Watcher().MarkChanged(shell::ChangeKind::DataOnly);
    // The second argument travels with the signal as its first value, so receivers can tell who
    // asked. The count of 1 also proves that the earlier call, which returned false, sent nothing.
    EXPECT_TRUE(UpdateOpeningBalanceAfterBooking(m_model, &m_model));
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).value<const QObject*>(), &m_model);
}

} // namespace
