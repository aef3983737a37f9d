// The subsidy and contribution dialogs: fields reach the item, the
// liquidity check box, the contribution's kind pages and payment shares,
// the balance rate of its own or from the defaults, the allocation page
// (a vanished target, a kind changed), Cancel and write protection.

#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/beitrag.h"
#include "finance/fmbeproperties.h"
#include "finance/foerder.h"
#include "finance/ui/beitragdlg.h"
#include "finance/ui/foerderdlg.h"
#include "finance/ui/umlagepage.h"
#include "model/ui/realedit.h"
#include "model/tree.h"
#include "structure/ktgroups.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "structure/paramlist.h"
#include "structure/references.h"

#include "financeuitest.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>

using namespace finance;
using namespace financeuitest;

namespace {

// Runs the subsidy and contribution dialogs against items taken from the project's own database. A
// test gets its item from NewItem, drives the dialog by widget names and then reads the item back,
// so the path under check runs from typed text through the dialog's value into the item. Where OK
// or Cancel decides, EditWith returns whether the edit was taken; where the open dialog itself is
// examined, a test builds the form and ends it with reject or a button. Database, project, watcher
// and the scripted answers in m_ui come from the base class.
class FoerderDlgTest : public FinanceDlgTest {
protected:
    // The kind chooses what the database creates and T only how the pointer is read, so the two
    // must name the same class: TFoerder::kKind with TFoerder, TBeitrag::kKind with TBeitrag.
    // Nothing checks the cast at run time. The name "Zuschuss" and the amount 10000 are the values
    // later tests expect to find unchanged after a refused or cancelled edit.
    template <class T>
    std::unique_ptr<T> NewItem(int kind)
    {
        // The kind has to be set before NewItem, which takes no argument and creates an item of
        // the database's current kind.
        Db().SetKind(kind);
        std::unique_ptr<TVorgabenObject> item = Db().NewItem();
        // Ownership moves through release into the typed pointer, so exactly one unique_ptr owns
        // the item at the end.
        std::unique_ptr<T> typed(static_cast<T*>(item.release()));
        typed->SetName(QStringLiteral("Zuschuss"));
        typed->SetAmount(10000);
        // Creating and filling the item may already have marked the project. Clearing comes last,
        // so that Flags() later shows just what the dialog reported.
        testsupport::ClearWatchFlags(Watcher());
        return typed;
    }
};

TEST_F(FoerderDlgTest, SubsidyOkWritesTheFieldsAndTheLiquidityFlag)
{
    auto subsidy = NewItem<TFoerder>(TFoerder::kKind);
    // A new subsidy carries the flag, as the next test shows by opening one untouched, so it is
    // taken away here to make the dialog offer the box.
    subsidy->SetLiquidityEffective(false);
    EXPECT_TRUE(EditWith(*subsidy, [](QWidget& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Fördermittel"));
        Type(d, "edtName", QStringLiteral("Landeszuschuss"));
        // The unit is chosen before the amount is typed, so 12,5 is read as 12.5 thousand and
        // stored as 12500. The percent entry at index 0 puts thousands at index 2 in this list.
        Choose(d, "cboCurrency", 2); // thousands
        Type(d, "edtHeight", QStringLiteral("12,5"));
        // Months are counted on from January, so 3/2003 must come back as kJan2003 + 2.
        Type(d, "edtDate", QStringLiteral("3/2003"));
        ShowPage(d, "tbsOptions");
        // The rate is looked up below this page and not below the dialog, because the allocation
        // page also names its percentage field edtPcnt and a search from the top could find that
        // one.
        auto* options = Get<QWidget>(d, "tbsOptions");
        // Without the flag the box is offered, unchecked.
        auto* liqui = Get<QCheckBox>(d, "chkLiqui");
        EXPECT_TRUE(liqui->isVisibleTo(&d));
        EXPECT_FALSE(liqui->isChecked());
        Click(d, "chkLiqui");
        // The rate only with the user-defined release.
        auto* rate = Get<QLineEdit>(*options, "edtPcnt");
        EXPECT_FALSE(rate->isEnabled());
        // The release at a rate of one's own is what enables the field, so this click must come
        // before the 20 is typed.
        Click(d, "rboUser");
        EXPECT_TRUE(rate->isEnabled());
        Type(*options, "edtPcnt", QStringLiteral("20"));
        Choose(d, "cboBilanz", 0);
        Click(d, "btnOK");
    }));
    EXPECT_EQ(subsidy->GetName(), QStringLiteral("Landeszuschuss"));
    EXPECT_EQ(subsidy->GetAmount(), 12500);
    EXPECT_EQ(subsidy->GetUnit(), 2);
    EXPECT_EQ(subsidy->GetStartMonth(), kJan2003 + 2);
    EXPECT_TRUE(subsidy->IsLiquidityEffective());
    EXPECT_EQ(subsidy->GetReleaseBasis(), TFoerder::kAtRate);
    // The cast drops the digits beyond double precision; where long double is wider, a long double
    // 0.2 would not equal the double literal 0.2. The 20 typed as percent is stored as the
    // fraction 0.2.
    EXPECT_EQ(double(subsidy->GetReleaseRate()), 0.2);
    EXPECT_EQ(subsidy->GetStoredBalanceTreatment(), TFoerder::kReserve);
    // The comparison is for equality, so a missing flag fails as well as an additional one.
    EXPECT_EQ(Flags(), model::kRecalcRequired | model::kDataChanged);
}

TEST_F(FoerderDlgTest, SubsidyWithTheLiquidityFlagHidesTheBoxAndShowsTheDefaultTreatment)
{
    // The default is set before the form is built, since the entry for "as in the defaults" spells
    // out the treatment valid at that moment. Setting it before NewItem also lets the flag
    // clearing there cover this change.
    Project().FMBEProperties().SetSubsidyBalanceOption(0);
    auto subsidy = NewItem<TFoerder>(TFoerder::kKind);
    TfrmFoerder dialog(*subsidy);
    uitest::ShowActive(dialog);
    EXPECT_FALSE(Get<QCheckBox>(dialog, "chkLiqui")->isVisibleTo(&dialog));
    EXPECT_EQ(Get<QComboBox>(dialog, "cboBilanz")->itemText(2),
              QStringLiteral("wie in der Vorgabe, aktuell : Zweckgeb. Rücklage"));
    // With no investment linked the label shows a fixed text instead of staying empty.
    EXPECT_EQ(Get<QLabel>(dialog, "lblInvest")->text(), QStringLiteral("- nicht zugewiesen -"));
    dialog.reject();
}

// A subsidy of 25 % of the asset "Presse" in the cost centre "Fertigung",
// picked with "Durchsuchen..." while "über Investition" is chosen: the asset
// is the investment and the allocation's target, and OK gives the asset the
// share 0.25 of its investment cost.
TEST_F(FoerderDlgTest, InvestmentPickedThroughTheAssetDialogIsLinkedAndTheTarget)
{
    structure::TStrukt& centres = Project().Strukt(structure::StructureKind::KST);
    // The asset needs a cost centre to live in. Its id is kept because the register addresses
    // groups by it, and its name later appears in the dialog's labels.
    const std::int32_t kst = structure::NodeDataOf(centres.AddChildNode(centres.Root(), QStringLiteral("Fertigung")))->GetId();
    TAbus& register_ = Project().AssetRegister();
    const auto& loaded = register_.LoadGroups(kst, false);
    // An assertion and not an expectation, because front() on an empty list would be undefined.
    ASSERT_EQ(loaded.size(), 1u);
    TAbuItem* asset = register_.NewAsset(*loaded.front(), *register_.AddGroup(kst, nullptr));
    asset->SetName(QStringLiteral("Presse"));
    // The id is all that is kept of the asset: after FreeGroups the test never touches the pointer
    // again and loads the asset afresh by this id.
    const std::int32_t assetId = asset->GetID();
    register_.SaveChanges();
    register_.FreeGroups();
    // The handler stands in for the asset dialog: it writes the pick into the request and returns
    // true as a confirmed choice would. The incoming -1 means that no investment is linked yet,
    // and the caption carries the item's name. The id is captured by value, so the handler depends
    // on no local of the test.
    m_ui->RegisterEditor(kAbuPickEditorKind, [assetId](TAbuPickRequest& request) {
        EXPECT_EQ(request.caption, QStringLiteral("Fördermittel: Zuschuss"));
        EXPECT_EQ(request.assetId, -1);
        EXPECT_NE(request.assets, nullptr);
        request.assetId = assetId;
        return true;
    });
    auto subsidy = NewItem<TFoerder>(TFoerder::kKind);
    EXPECT_TRUE(EditWith(*subsidy, [](QWidget& d) {
        // Percent has to be in force before the 25 is typed, so that the number means a share of
        // the investment and not an amount of money.
        Choose(d, "cboCurrency", 0); // percent
        Type(d, "edtHeight", QStringLiteral("25"));
        ShowPage(d, "tbsUmlage");
        // The allocation kind is set before the search. That is the case under test: one pick must
        // fill the investment and the allocation's target together.
        Choose(d, "cboUmlage", 4);
        ShowPage(d, "tbsInvest");
        Click(d, "btnSearchInvest");
        EXPECT_EQ(Get<QLabel>(d, "lblKST")->text(), QStringLiteral("Fertigung"));
        EXPECT_EQ(Get<QLabel>(d, "lblInvest")->text(), QStringLiteral("Presse"));
        EXPECT_EQ(Get<QLabel>(d, "lblUmlage")->text(), QStringLiteral("Fertigung\\Presse"));
        Click(d, "btnOK");
    }));
    EXPECT_EQ(subsidy->GetInvestment(), assetId);
    EXPECT_EQ(subsidy->GetUmlage().kind, kVorgabenUmlageInvestment);
    EXPECT_EQ(subsidy->GetUmlage().targetId, assetId);
    // The share is written on the asset's side when OK links the two, so it is read from the
    // register and not from the subsidy: 25 percent gives 0.25.
    EXPECT_EQ(double(register_.LoadItem(assetId)->GetFoerderanteil(1)), 0.25);
}

TEST_F(FoerderDlgTest, ContributionKindSwitchesPagesAndSharesAreCappedAtTheWhole)
{
    auto contribution = NewItem<TBeitrag>(TBeitrag::kKind);
    // The start month is fixed because the labels of the payment shares are derived from it:
    // January 2002 puts the second one at 1/2003, a year later.
    contribution->SetStartMonth(kJan2002);
    TfrmBeitrag dialog(*contribution);
    uitest::ShowActive(dialog);
    auto* pages = Get<QTabWidget>(dialog, "pcoMain");
    // Asks whether the tab is offered at all, not whether its page is in front, so the answer does
    // not depend on the page last shown.
    auto visible = [&](const char* name) { return pages->isTabVisible(pages->indexOf(Get<QWidget>(dialog, name))); };
    EXPECT_TRUE(visible("tbsFest"));
    EXPECT_FALSE(visible("tbsParam"));
    EXPECT_EQ(Get<QLabel>(dialog, "pnlPeriod2")->text(), QStringLiteral("1/2003"));

    ShowPage(dialog, "tbsFest");
    Type(dialog, "edtPeriod1", QStringLiteral("50"));
    Type(dialog, "edtPeriod2", QStringLiteral("20"));
    // The shares may reach 100 percent at most: 50 and 20 leave 30, so the 60 typed here is cut to
    // 30 and the field shows the cut value.
    Type(dialog, "edtPeriod3", QStringLiteral("60"));
    EXPECT_EQ(Get<QLineEdit>(dialog, "edtPeriod3")->text(), QStringLiteral("30,00"));
    // The dialog edits its value only; the item learns of it with OK.
    EXPECT_EQ(double(contribution->GetShare(2)), 0);

    // Index 1 is the contribution per parameter. The switch comes after the shares are typed, so
    // the check after OK also proves that they survive a change of kind.
    Choose(dialog, "cboArt", 1);
    EXPECT_FALSE(visible("tbsFest"));
    EXPECT_TRUE(visible("tbsParam"));
    // The options panel must sit on the page of the chosen kind; left on the fixed page it would
    // be hidden together with that page.
    EXPECT_EQ(Get<QWidget>(dialog, "pnlOptions")->parentWidget(), Get<QWidget>(dialog, "tbsParam"));
    // Widget names count from 1 and the captions from 0: pnlPeriod1 reads "Periode 0" and
    // pnlPeriod5 "Periode 4". The temporary byte array behind constData lives to the end of the
    // full expression, long enough for the lookup.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Get<QLabel>(dialog, QStringLiteral("pnlPeriod%1").arg(i + 1).toLatin1().constData())->text(),
                  QStringLiteral("Periode %1").arg(i));
    Click(dialog, "btnOK");
    // Shares are indexed from 0, so index 2 is the third field, with the capped 30 percent and not
    // the 60 typed.
    EXPECT_EQ(double(contribution->GetShare(2)), 0.3);
    EXPECT_EQ(contribution->GetContributionKind(), TBeitrag::kPerParameter);
}

// A contribution per parameter: the list offers the cost-unit parameters
// and OK keeps the chosen one with a use.
TEST_F(FoerderDlgTest, ContributionPerParameterTakesTheChosenParameter)
{
    structure::TKTParamList& params = Project().KTParams();
    for (const char* name : {"Einwohner", "Anschlüsse"}) {
        structure::TParam* param = params.AddParam(params.NewParam());
        // The names are read as UTF-8 because of the umlaut in the second one; Latin-1 would split
        // it into two characters and the comparison with the list entry would fail.
        param->SetName(QString::fromUtf8(name));
    }
    // The parameter added last is the one picked below, both here and in the list, which relies on
    // the list keeping the order of the parameters.
    const structure::TParam* chosen = params.GetParam(params.Count() - 1);
    // The count is taken beforehand, so the test states a difference of one and does not depend on
    // the parameter starting with none.
    const std::int32_t usesBefore = chosen->GetUseCount();
    auto contribution = NewItem<TBeitrag>(TBeitrag::kKind);
    EXPECT_TRUE(EditWith(*contribution, [&params](QWidget& d) {
        Choose(d, "cboArt", 1);
        auto* box = Get<QComboBox>(d, "cboParam");
        ASSERT_EQ(box->count(), params.Count());
        // No parameter is preselected: a new contribution has none, and the list must not suggest
        // the first entry as if it had been chosen.
        EXPECT_EQ(box->currentIndex(), -1);
        EXPECT_EQ(box->itemText(box->count() - 1), QStringLiteral("Anschlüsse"));
        box->setCurrentIndex(box->count() - 1);
        ShowPage(d, "tbsParam");
        Type(d, "edtHeightParam", QStringLiteral("12"));
        Click(d, "btnOK");
    }));
    EXPECT_EQ(contribution->GetContributionKind(), TBeitrag::kPerParameter);
    EXPECT_EQ(contribution->GetParameter(), chosen->GetId());
    // The 12 replaces the 10000 set by NewItem, so the amount field of the parameter page writes
    // the same amount as the fixed page does.
    EXPECT_EQ(contribution->GetAmount(), 12);
    EXPECT_EQ(chosen->GetUseCount(), usesBefore + 1);
}

TEST_F(FoerderDlgTest, ContributionBalanceRateOwnOrFromTheDefaults)
{
    // The default is set before the dialog opens, which then shows it as 4,00 in a read-only
    // field.
    Project().FMBEProperties().SetContributionBalanceRate(0.04L);
    auto contribution = NewItem<TBeitrag>(TBeitrag::kKind);
    EXPECT_TRUE(EditWith(*contribution, [](QWidget& d) {
        auto* rate = Get<QLineEdit>(d, "edtBilanz");
        EXPECT_TRUE(rate->isReadOnly());
        EXPECT_EQ(rate->text(), QStringLiteral("4,00"));
        // Index 0 stands for a rate of the contribution's own and unlocks the field; the 7 typed
        // afterwards is stored as 0.07.
        Choose(d, "cboBilanz", 0);
        EXPECT_FALSE(rate->isReadOnly());
        ShowPage(d, "tbsBilanz");
        Type(d, "edtBilanz", QStringLiteral("7"));
        Choose(d, "cboBeitragBilanz", 1);
        Click(d, "btnOK");
    }));
    EXPECT_EQ(double(contribution->GetStoredBalanceRate()), 0.07);
    EXPECT_EQ(contribution->GetStoredBalanceTreatment(), 1);
    // The second edit starts from the stored rate of 7 percent and goes back to the default.
    EXPECT_TRUE(EditWith(*contribution, [](QWidget& d) {
        Choose(d, "cboBilanz", 1);
        Click(d, "btnOK");
    }));
    // -1 marks that the contribution has no rate of its own. The 4 percent of the defaults are not
    // copied into it.
    EXPECT_EQ(contribution->GetStoredBalanceRate(), -1);
}

// The allocation page: a group chosen by its list takes a use; a target
// that is gone shows as none; changing the kind clears the target.
TEST_F(FoerderDlgTest, AllocationPageTakesAGroupAndDropsAVanishedTarget)
{
    structure::TKTGroupes& groups = Project().KTGroups();
    // NewGroupe asks for a name, and the queued input answers, so it has to be queued before the
    // call.
    m_ui->inputs.push_back(QStringLiteral("Wasser"));
    QString name;
    ASSERT_TRUE(groups.NewGroupe(name));
    // The new group is the last in the list. From here on it is addressed by id, since an index
    // can shift when groups are deleted.
    const std::int32_t groupId = groups.GetGroupe(groups.Count() - 1)->GetId();
    const std::int32_t usesBefore = groups.FindGroupeById(groupId)->GetUseCount();
    // The pick list answers with the new group.
    m_ui->RegisterEditor(structure::kListSearchEditorKind, [](structure::TListSearchRequest& request) {
        // The entry is found by its text, so the order in which the dialog lists the groups does
        // not matter.
        request.selected = int(request.items.indexOf(QStringLiteral("Wasser")));
        return true;
    });
    auto contribution = NewItem<TBeitrag>(TBeitrag::kKind);
    EXPECT_TRUE(EditWith(*contribution, [](QWidget& d) {
        ShowPage(d, "tbsUmlage");
        // Index 3 is the allocation to a group; it must be chosen first, because the search button
        // looks for a target of the current kind.
        Choose(d, "cboUmlage", 3);
        Click(d, "btnSearch");
        EXPECT_EQ(Get<QLabel>(d, "lblUmlage")->text(), QStringLiteral("Wasser"));
        Type(d, "edtPcnt", QStringLiteral("25"));
        Click(d, "btnOK");
    }));
    EXPECT_EQ(contribution->GetUmlage().kind, kVorgabenUmlageGroup);
    EXPECT_EQ(contribution->GetUmlage().targetId, groupId);
    EXPECT_EQ(double(contribution->GetUmlage().percentage), 0.25);
    EXPECT_EQ(groups.FindGroupeById(groupId)->GetUseCount(), usesBefore + 1);

    // The kind changed in the list clears the target; Cancel keeps the item.
    TfrmBeitrag dialog(*contribution);
    uitest::ShowActive(dialog);
    // An id means nothing under another kind, so the target shown is emptied as soon as the kind
    // changes. The reject then leaves the stored target alone.
    Choose(dialog, "cboUmlage", 1);
    EXPECT_TRUE(Get<QLabel>(dialog, "lblUmlage")->text().isEmpty());
    dialog.reject();
    EXPECT_EQ(contribution->GetUmlage().targetId, groupId);

    // A target that is gone opens as "keine Umlage".
    contribution->Detach();
    // Detach gives back the one use taken with OK, so the count is where it began before the group
    // is deleted.
    EXPECT_EQ(groups.FindGroupeById(groupId)->GetUseCount(), usesBefore);
    ASSERT_TRUE(groups.DeleteGroupe(groups.IndexOfId(groupId)));
    TfrmBeitrag reopened(*contribution);
    // The form is only constructed here, never shown, so the constructor alone has to settle on
    // "no allocation" for the missing target.
    EXPECT_EQ(Get<QComboBox>(reopened, "cboUmlage")->currentIndex(), 0);
}

// OK holds a subsidy and a contribution to their rules: without a name or
// with a negative amount the dialog stays open with the message and the
// field in front.
TEST_F(FoerderDlgTest, OkRefusesAnItemWithoutNameOrWithANegativeAmount)
{
    // Each row names the page and the field to spoil, the text to type and the message expected.
    // The page matters twice: the field must be in front to take the keys, and the focus has to
    // return to it.
    const struct {
        const char* name;
        int kind;
        const char* page;
        const char* field;
        const char* typed;
        const char* message;
    } cases[] = {
        {"subsidy without name", TFoerder::kKind, "tbsData", "edtName", "", "Bitte geben Sie eine Bezeichnung ein."},
        {"negative subsidy", TFoerder::kKind, "tbsData", "edtHeight", "-5", "Der Förderbetrag darf nicht negativ sein."},
        {"contribution without name", TBeitrag::kKind, "tbsGeneral", "edtName", "",
         "Bitte geben Sie eine Bezeichnung ein."},
        {"negative contribution", TBeitrag::kKind, "tbsFest", "edtHeightFest", "-5",
         "Die Beitragshöhe darf nicht negativ sein."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The messages of the previous case are dropped because the list is compared as a whole
        // with a single text.
        m_ui->messages.clear();
        std::unique_ptr<TVorgabenObject> item;
        // The class is a template argument and fixed at compile time, so the kind held in the
        // table needs a branch to pick it.
        if (c.kind == TFoerder::kKind)
            item = NewItem<TFoerder>(c.kind);
        else
            item = NewItem<TBeitrag>(c.kind);
        EXPECT_FALSE(EditWith(*item, [&](QWidget& d) {
            ShowPage(d, c.page);
            auto* field = Get<QLineEdit>(d, c.field);
            field->setFocus();
            // Selecting the whole text and deleting it empties the field even when nothing is
            // typed afterwards, as in the rows without a name, where keyClicks sends no key.
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Delete);
            QTest::keyClicks(field, QString::fromLatin1(c.typed));
            // Tab commits the entry and moves the focus away. The focus check after OK therefore
            // proves that the dialog brought the field back to the front.
            QTest::keyClick(field, Qt::Key_Tab);
            Click(d, "btnOK");
            EXPECT_TRUE(d.isVisible());
            EXPECT_EQ(m_ui->MessageTexts(), QStringList{QString::fromUtf8(c.message)});
            EXPECT_EQ(QApplication::focusWidget(), field);
            // The refused dialog is still open and has to be ended; Cancel is also why EditWith
            // must return false.
            Click(d, "btnCancel");
        }));
        EXPECT_EQ(item->GetName(), QStringLiteral("Zuschuss"));
        EXPECT_EQ(item->GetAmount(), 10000);
    }
}

TEST_F(FoerderDlgTest, CancelRestoresEitherItemAndWriteProtectionRefusesOk)
{
    auto subsidy = NewItem<TFoerder>(TFoerder::kKind);
    auto contribution = NewItem<TBeitrag>(TBeitrag::kKind);
    // The saved bytes are compared as a whole, so a change in any stored field shows up without a
    // getter for each.
    const QByteArray subsidyBefore = subsidy->SaveToBlob();
    const QByteArray contributionBefore = contribution->SaveToBlob();
    EXPECT_FALSE(EditWith(*subsidy, [](QWidget& d) {
        Type(d, "edtName", QStringLiteral("anders"));
        Choose(d, "cboCurrency", 0);
        Type(d, "edtHeight", QStringLiteral("40"));
        Click(d, "btnCancel");
    }));
    EXPECT_FALSE(EditWith(*contribution, [](QWidget& d) {
        Type(d, "edtName", QStringLiteral("anders"));
        Choose(d, "cboArt", 1);
        Choose(d, "cboBilanz", 0);
        Click(d, "btnCancel");
    }));
    // The contribution's list boxes were changed too, so the equality covers choices as well as
    // typed text.
    EXPECT_EQ(subsidy->SaveToBlob(), subsidyBefore);
    EXPECT_EQ(contribution->SaveToBlob(), contributionBefore);
    EXPECT_EQ(Flags(), 0);

    // The protection is switched on after both items exist and the cancelled edits have been
    // checked.
    Watcher().SetWriteAllowed(false);
    // The casts give both pointers the common base type that the initializer list of the loop
    // needs.
    for (model::TOptionObject* item : {static_cast<model::TOptionObject*>(subsidy.get()),
                                       static_cast<model::TOptionObject*>(contribution.get())}) {
        EXPECT_FALSE(EditWith(*item, [](QWidget& d) {
            EXPECT_FALSE(Get<QPushButton>(d, "btnOK")->isEnabled());
            EXPECT_FALSE(Get<QPushButton>(d, "btnKT")->isEnabled());
            Type(d, "edtName", QStringLiteral("geschuetzt"));
            // A disabled button ignores the click, so the dialog stays open and the following
            // Cancel ends it. If OK still worked here, EditWith would return true and the bytes
            // would differ.
            Click(d, "btnOK");
            Click(d, "btnCancel");
        }));
    }
    EXPECT_EQ(subsidy->SaveToBlob(), subsidyBefore);
    EXPECT_EQ(contribution->SaveToBlob(), contributionBefore);
    EXPECT_EQ(Flags(), 0);
}

} // namespace
