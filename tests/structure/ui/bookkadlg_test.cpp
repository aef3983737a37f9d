/*
 * Drives the booking dialogs of a cost unit and of a cost centre with simulated clicks and keys,
 * then compares the widgets and the model behind them. Each test calls Open(), which builds a
 * contents object for one node, puts the matching dialog on top of it and clears the watch flags.
 * The helpers then find widgets by object name in that dialog, so they need Open() to have run.
 * Entries stay inside the dialog until OK; Item() reads from the model's cubes what was really
 * written.
 */
#include "structure/ui/bookkadlg.h"

#include "model/alea.h"
#include "model/horizon.h"
#include "model/ui/realedit.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/bookentries.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/nodepicker.h"
#include "structure/structuretest.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

using namespace structure;
using namespace structuretest;
using uitest::Child;

namespace {

// Cost units "Kostenträger" (10) with the leaf "Stuhl" (11), cost centres
// "Kostenstellen" (10) with "Dreherei" (11) and "Lager" (12); the direct
// accounts "Material" and "Löhne" and the structure account "Miete".
class BookKADlgTest : public ModelFixture {
protected:
  // The order of the calls matters. "Dreherei" before "Lager" decides their ids and their rows in
  // the target picker, and "Material" before "Löhne" decides rows 0 and 1 of the account list,
  // which the tests use as literals.
  void SetUp() override {
    uitest::UseTestFolders();
    m_model.Time().SetPeriodCount(2);
    KT().Root()->SetCaption(QString::fromUtf8("Kostenträger"));
    m_stuhl = KT().AddChildNode(KT().Root(), QStringLiteral("Stuhl"));
    KST().Root()->SetCaption(QStringLiteral("Kostenstellen"));
    m_dreherei = KST().AddChildNode(KST().Root(), QStringLiteral("Dreherei"));
    m_lager = KST().AddChildNode(KST().Root(), QStringLiteral("Lager"));
    m_material = AddAccount(kKADirect, QStringLiteral("Material"));
    m_loehne = AddAccount(kKADirect, QString::fromUtf8("Löhne"));
    m_miete = AddAccount(kKAStructure, QStringLiteral("Miete"));
  }
  // The dialog was built on *m_contents, so it is destroyed before it.
  void TearDown() override {
    m_dialog.reset();
    m_contents.reset();
  }

  // Walks from the root of the account tree by caption, first to the branch of the kind and then
  // to its "Kosten" child. Any kind other than kKADirect lands in the structure branch. The id is
  // returned instead of the node because the cubes are addressed by node id and account id.
  std::int32_t AddAccount(int kind, const QString &name) {
    model::TNode *branch = ChildNamed(
        ChildNamed(KA().Root(),
                   QString::fromUtf8(kind == kKADirect
                                         ? "direkte Kosten/Erlöse"
                                         : "Strukturkosten/-erlöse")),
        QStringLiteral("Kosten"));
    return IdOf(KA().AddChildNode(branch, name));
  }

  // The booking dialog of the cost unit "Stuhl" or of the cost centre
  // "Dreherei", shown and filled as the node dialogs do it.
  TfrmBookKA &Open(bool costUnit, bool withApportionment = true) {
    if (costUnit) {
      m_contents = std::make_unique<TKTInhalt>(m_model, m_stuhl);
      m_dialog = std::make_unique<TfrmBookKT>(nullptr, *m_contents,
                                              QStringLiteral("Stuhl"));
    } else {
      m_contents = std::make_unique<TKSTInhalt>(m_model, m_dreherei);
      m_dialog = std::make_unique<TfrmBookKST>(nullptr, *m_contents,
                                               QStringLiteral("Dreherei"));
    }
    m_dialog->SetApportionmentVisible(withApportionment);
    m_dialog->FillForNode();
    uitest::ShowActive(*m_dialog);
    // Making the nodes and accounts changed the project; the dialog has not
    // yet.
    testsupport::ClearWatchFlags(Watcher());
    return *m_dialog;
  }

  template <class T> T *Get(const char *name) {
    return Child<T>(*m_dialog, name);
  }
  // Here n is the place on the screen, 1 to 8, and not the period offset. The edit shows the
  // offset scroll value + n - 1, so with the bar at 17 edit 8 stands for offset 24.
  model::TIntEdit *Share(int n) {
    return Get<model::TIntEdit>(QStringLiteral("edtPcnt%1").arg(n).toLatin1());
  }
  QString Panel(int n) {
    return Get<QLabel>(QStringLiteral("pnlPcnt%1").arg(n).toLatin1())->text();
  }

  // Types the value into the edit and leaves it for the next one.
  void TypeShare(int n, const QString &text) {
    // Selecting all first lets the typed digits replace the old share instead of being added to
    // it.
    model::TIntEdit *edit = Share(n);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    // The edit after the eighth is the first again: 8 % 8 + 1 = 1, while 1 % 8 + 1 = 2. Losing the
    // focus ends the entry, so the texts checked afterwards are the capped ones.
    Share(n % 8 + 1)->setFocus();
  }
  void Press(const char *button) {
    QTest::mouseClick(Get<QPushButton>(button), Qt::LeftButton);
  }
  // Sets the state on the list item directly, without a mouse click, so it also works where the
  // dialog is going to refuse the change.
  void Check(int row, bool on) {
    Get<QListWidget>("cblKA")->item(row)->setCheckState(on ? Qt::Checked
                                                           : Qt::Unchecked);
  }
  // Gives null when nothing is stored under the two ids or when the stored object is no TKAItem.
  // The caller gets a clone of its own, which stays valid after the reference held in "stored" is
  // gone.
  std::unique_ptr<TKAItem> Item(TCube cube, std::int32_t node,
                                std::int32_t account) {
    model::TAleaObjectRef stored(
        m_model.Cube(cube).GetObject({node, account}, false));
    const auto *item = dynamic_cast<const TKAItem *>(stored.get());
    return item ? std::unique_ptr<TKAItem>(
                      static_cast<TKAItem *>(item->Clone().release()))
                : nullptr;
  }

  model::TNode *m_stuhl = nullptr;
  model::TNode *m_dreherei = nullptr;
  model::TNode *m_lager = nullptr;
  std::int32_t m_material = 0;
  std::int32_t m_loehne = 0;
  std::int32_t m_miete = 0;
  platform::ScriptedUiGuard m_ui;
  // Declared before m_dialog, so that members destroyed in reverse order also take the dialog down
  // first.
  std::unique_ptr<TTabInhalt> m_contents;
  std::unique_ptr<TfrmBookKA> m_dialog;
};

TEST_F(BookKADlgTest, ShowsTheAccountsAndTheChoicesOfTheNodeKind) {
  Open(true);
  EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("Stuhl"));
  EXPECT_EQ(Get<QLabel>("lblKA")->text(),
            QString::fromUtf8("bebuchbare direkte Kosten/Erlöse :"));
  auto *list = Get<QListWidget>("cblKA");
  // Just the two direct accounts are offered to a cost unit; "Miete" is a structure account and
  // belongs to the list of the cost centre.
  ASSERT_EQ(list->count(), 2);
  EXPECT_EQ(list->item(1)->text(), QString::fromUtf8("K : Löhne"));
  EXPECT_EQ(list->currentRow(), 0);
  EXPECT_EQ(Get<QLabel>("lblKST")->text(),
            QString::fromUtf8("auf Kostenstellen verteilen über :"));
  auto *choice = Get<QComboBox>("cboUmlage");
  ASSERT_EQ(choice->count(), 3);
  EXPECT_EQ(choice->itemText(0), QStringLiteral(" - nicht verteilen -"));
  EXPECT_EQ(choice->currentIndex(), 0);
  // With " - nicht verteilen -" chosen there is no target to pick.
  EXPECT_FALSE(Get<QPushButton>("btnUmlage")->isEnabled());
  EXPECT_EQ(Get<QPushButton>("btnBook")->text(),
            QStringLiteral("markierte Kostenart be&buchen..."));
  EXPECT_EQ(Get<QLabel>("lblGesamt")->text(), QStringLiteral("100"));

  Open(false);
  EXPECT_EQ(Get<QLabel>("lblKA")->text(),
            QStringLiteral("bebuchbare Strukturkosten/-erlöse :"));
  EXPECT_EQ(Get<QLabel>("lblKST")->text(),
            QString::fromUtf8("auf Kostenträger umlegen über :"));
  EXPECT_EQ(Get<QComboBox>("cboUmlage")->count(), 5);
  EXPECT_EQ(Get<QComboBox>("cboUmlage")->currentIndex(), 4)
      << "a new item apportions as the cost centre";

  // A cost centre that is no "Hauptkostenstelle": no apportionment at all.
  Open(false, false);
  // Open() has already shown the dialog, so an invisible child here was really hidden; in a window
  // not yet shown every child would report the same.
  EXPECT_FALSE(Get<QComboBox>("cboUmlage")->isVisible());
  EXPECT_FALSE(Get<QPushButton>("btnUmlage")->isVisible());
  EXPECT_FALSE(Get<QLabel>("lblKST")->isVisible());
}

TEST_F(BookKADlgTest, SharesAreTypedScrolledAndCapped) {
  Open(true);
  auto *scroll = Get<QScrollBar>("scrPcnt");
  // Eight edits look onto the 25 offsets 0 to 24, so the last scroll position is 25 - 8 = 17 and
  // one page moves by a full set of edits.
  EXPECT_EQ(scroll->minimum(), 0);
  EXPECT_EQ(scroll->maximum(), 17);
  EXPECT_EQ(scroll->pageStep(), 8);
  EXPECT_EQ(Panel(1), QStringLiteral("0"));
  EXPECT_EQ(Panel(8), QStringLiteral("+7"));

  // The shares of one account may not exceed 100 together: after 60 only 40 are left, so the typed
  // 70 is cut to 40.
  TypeShare(1, QStringLiteral("60"));
  TypeShare(2, QStringLiteral("70"));
  EXPECT_EQ(Share(2)->text(), QStringLiteral("40"));
  EXPECT_EQ(Get<QLabel>("lblGesamt")->text(), QStringLiteral("100"));

  scroll->setValue(17);
  EXPECT_EQ(Panel(1), QStringLiteral("+17"));
  EXPECT_EQ(Panel(8), QStringLiteral("+24"));
  TypeShare(8, QStringLiteral("5")); // nothing left to spread
  EXPECT_EQ(Share(8)->text(), QStringLiteral("0"));
  scroll->setValue(0);
  // Lowering offset 1 from 40 to 30 frees 10, so the 25 typed at offset 24 is cut to 10: 60 + 30 +
  // 10 = 100. The cap therefore counts offsets that are scrolled out of sight.
  TypeShare(2, QStringLiteral("30"));
  scroll->setValue(17);
  TypeShare(8, QStringLiteral("25"));
  EXPECT_EQ(Share(8)->text(), QStringLiteral("10"));

  // Another account and back: each keeps its own shares.
  m_dialog->SelectEntry(1);
  EXPECT_EQ(Get<QLabel>("lblGesamt")->text(), QStringLiteral("100"));
  m_dialog->SelectEntry(0);
  // The bar was last at 17; back at 0, edits 1 and 2 stand for offsets 0 and 1 again.
  scroll->setValue(0);
  EXPECT_EQ(Share(1)->text(), QStringLiteral("60"));
  EXPECT_EQ(Share(2)->text(), QStringLiteral("30"));

  Press("btnOK");
  EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
  const auto item = Item(kEKCube, 11, m_material);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->GetPaymentShare(0), 60);
  EXPECT_EQ(item->GetPaymentShare(1), 30);
  EXPECT_EQ(item->GetPaymentShare(24), 10);
  // "Löhne" was selected on the way, so selecting an account does not count as changing it.
  EXPECT_EQ(Item(kEKCube, 11, m_loehne), nullptr)
      << "an untouched account is not written";
}

TEST_F(BookKADlgTest, CheckAndTargetAreWrittenOnOk) {
  // Answers the target picker in place of a user; it has to be registered before btnUmlage is
  // pressed.
  m_ui->RegisterEditor(kTreePickEditorKind, [](TTreePickRequest &request) {
    request.selected = 3; // " - Keine - ", Kostenstellen, Dreherei, Lager
    return true;
  });
  Open(true);
  Check(1, true);
  m_dialog->SelectEntry(1);
  auto *choice = Get<QComboBox>("cboUmlage");
  choice->setCurrentIndex(1);
  // Choosing the kind of apportionment sets no target yet; the label says so until the picker has
  // returned a node.
  EXPECT_EQ(Get<QLabel>("lblUmlage")->text(),
            QStringLiteral("nicht zugewiesen"));
  ASSERT_TRUE(Get<QPushButton>("btnUmlage")->isEnabled());
  Press("btnUmlage");
  EXPECT_EQ(Get<QLabel>("lblUmlage")->text(), QStringLiteral("Lager"));
  EXPECT_EQ(choice->currentIndex(), 1);
  // Selecting another account and coming back shows the target again.
  m_dialog->SelectEntry(0);
  EXPECT_EQ(choice->currentIndex(), 0);
  EXPECT_EQ(Get<QLabel>("lblUmlage")->text(), QString());
  m_dialog->SelectEntry(1);
  EXPECT_EQ(Get<QLabel>("lblUmlage")->text(), QStringLiteral("Lager"));

  Press("btnOK");
  const auto item = Item(kEKCube, 11, m_loehne);
  ASSERT_TRUE(item);
  EXPECT_TRUE(item->IsUsed());
  EXPECT_EQ(item->GetKind(), kBookNode);
  EXPECT_EQ(item->GetTargetId(), IdOf(m_lager));
  // Writing the item also registers it as a user of its target node and its account, which the two
  // counts show.
  EXPECT_EQ(NodeDataOf(m_lager)->GetUseCount(), 1);
  EXPECT_EQ(m_model.Accounts().GetUsedCount(kKADirect), 1);
  EXPECT_TRUE(Watcher().GetDataChanged());
}

TEST_F(BookKADlgTest, CancelWritesNothing) {
  m_ui->RegisterEditor(kTreePickEditorKind, [](TTreePickRequest &request) {
    request.selected = 1;
    return true;
  });
  Open(false);
  Check(0, true);
  TypeShare(1, QStringLiteral("50"));
  Get<QComboBox>("cboUmlage")->setCurrentIndex(1);
  Press("btnUmlage");
  EXPECT_EQ(Get<QLabel>("lblUmlage")->text(),
            QString::fromUtf8("Kostenträger"));
  Press("btnCancel");

  EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
  // The check, the share and the target were all entered above, and none of them may leave a trace
  // in the cube, the use counts or the node.
  EXPECT_EQ(Item(kGKCube, 11, m_miete), nullptr);
  EXPECT_EQ(NodeDataOf(KT().Root())->GetUseCount(), 0);
  EXPECT_EQ(m_model.Accounts().GetUsedCount(kKAStructure), 0);
  EXPECT_FALSE(NodeDataOf(m_dreherei)->HasAttribute(31));
  EXPECT_FALSE(Watcher().GetDataChanged());
}

TEST_F(BookKADlgTest, WriteProtectedProjectRefusesEveryEdit) {
  Watcher().SetWriteAllowed(false);
  Open(true);
  EXPECT_TRUE(m_dialog->windowTitle().startsWith(QStringLiteral("!  -  ")));
  EXPECT_FALSE(Get<QPushButton>("btnOK")->isEnabled());
  EXPECT_FALSE(Get<QComboBox>("cboUmlage")->isEnabled());
  EXPECT_TRUE(Share(1)->isReadOnly());
  // The list item itself still accepts the new state; it is the dialog that has to put it back.
  Check(0, true);
  EXPECT_EQ(Get<QListWidget>("cblKA")->item(0)->checkState(), Qt::Unchecked)
      << "the check is set back";
  m_dialog->accept(); // what OK would do if it could be pressed
  EXPECT_EQ(Item(kEKCube, 11, m_material), nullptr);
  EXPECT_FALSE(Watcher().GetDataChanged());
}

TEST_F(BookKADlgTest, BookButtonEditsTheNodesTimeDynamicsOfTheAccount) {
  Open(true);
  QString title;
  QString info;
  // Must be set up before btnBook is pressed, because the click returns only once the modal form
  // has closed. The handler runs meanwhile, so it may fill the locals by reference.
  uitest::WhenModal([&](QWidget &window) {
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    title = window.windowTitle();
    // A plain findChild, since a missing label then leaves info empty and the comparison below
    // fails instead of a null pointer being read.
    if (auto *label =
            window.findChild<QLabel *>(QStringLiteral("additionalInfo")))
      info = label->text();
    // Values from the time dynamics, with a value of its own, so that the
    // curve is no longer the account's.
    QTest::mouseClick(Child<QRadioButton>(window, "ZDRadio"), Qt::LeftButton);
    auto *year = Child<model::TRealEdit>(window, "Year1Edit");
    year->setFocus();
    year->selectAll();
    QTest::keyClicks(year, QStringLiteral("5"));
    year->LeaveField(); // leaving the row
    QTest::mouseClick(Child<QPushButton>(window, "btnOK"), Qt::LeftButton);
  });
  Press("btnBook");
  EXPECT_TRUE(title.startsWith(QStringLiteral("Stuhl -- K : Material")))
      << title.toStdString();
  EXPECT_EQ(info, QStringLiteral("Materialbezogenes Konto"))
      << "new accounts of the branch are material accounts";
  // The node had no curve of its own: it now has the one confirmed.
  EXPECT_TRUE(m_dialog->Entries().Entry(0).changed);
  EXPECT_TRUE(m_dialog->Entries().Entry(0).zdMode);
  uitest::ShowActive(*m_dialog); // back from the modal form
  Press("btnOK");
  ASSERT_EQ(m_dialog->result(), QDialog::Accepted);
  // The curve is kept in a cube apart from the booking item, under the same pair of node and
  // account id.
  model::TAleaObjectRef stored(
      m_model.Cube(kEKZDCube).GetObject({11, m_material}, false));
  const auto *zd = dynamic_cast<const model::TAleaZD *>(stored.get());
  ASSERT_NE(zd, nullptr);
  EXPECT_FALSE(zd->ZD().Values().IsZero());
  EXPECT_FALSE(Item(kEKCube, 11, m_material)->IsGlobal());
}

} // namespace
