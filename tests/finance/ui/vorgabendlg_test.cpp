// The item list dialog of the transaction database: ids handed out and
// consumed, delete with its question, the variants of an item, the list
// written back however it closes, write protection, and the warning that
// slides in and blinks.

#include "finance/kkkredit.h"
#include "finance/ui/vorgabendlg.h"

#include "financeuitest.h"

#include "platform/files.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <QTreeWidget>

using namespace finance;
using namespace financeuitest;

namespace {

// Drives the modal list dialog on credits stored in the table of a test project. A test stores its
// items, registers a WhenModal callback and then calls ShowListDialog, which blocks while the
// callback works inside the open dialog; dialogs opened from the list get a nested callback in the
// same way. Each callback has to be registered before the call or click that blocks. Afterwards
// the table is loaded again and the watch flags are compared. ShowListDialog gives true after
// btnClose and false after the close box or Escape, but changes are stored in either case.
class VorgabenDlgTest : public FinanceDlgTest {
protected:
    // Two credits "A" and "B" in the table.
    void TwoCredits()
    {
        // SetKind selects the table that LoadItems, NewItem and SaveItems work on, so it has to
        // come first.
        Db().SetKind(TKKKredit::kKind);
        TVorgabenDB::TItems& items = Db().LoadItems();
        for (const char* name : {"A", "B"}) {
            items.push_back(Db().NewItem());
            items.back()->SetName(QString::fromLatin1(name));
        }
        Db().SaveItems();
        // Storing the two credits may itself set flags; from here on they reflect only what the
        // dialog does.
        testsupport::ClearWatchFlags(Watcher());
    }
    // Loads the table afresh, so a test sees what was stored and not what the dialog held in
    // memory. The names are collected before FreeItems releases the items.
    QStringList Names()
    {
        QStringList names;
        Db().SetKind(TKKKredit::kKind);
        for (const auto& item : Db().LoadItems())
            names << item->GetName();
        Db().FreeItems();
        return names;
    }
    static QTreeWidget& Rows(QWidget& list) { return *Get<QTreeWidget>(list, "lvwList"); }
};

TEST_F(VorgabenDlgTest, CancelledNewItemConsumesItsIdAndTheListStaysEmpty)
{
    // Reading the next id does not use it up. If it did, the check after the dialog would find 2
    // and not 1.
    EXPECT_EQ(Db().NextID(TKKKredit::kKind), 0);
    uitest::WhenModal([](QWidget& list) {
        Activate(list);
        EXPECT_EQ(list.windowTitle(), QStringLiteral("Liste Kontokorrentkredite"));
        EXPECT_FALSE(Get<QPushButton>(list, "btnEdit")->isEnabled());
        EXPECT_FALSE(Get<QPushButton>(list, "btnDelete")->isEnabled());
        // Registered before the click on btnNew, because that click returns only once the dialog
        // of the new item has been closed.
        uitest::WhenModal([](QWidget& d) { Click(d, "btnCancel"); });
        Click(list, "btnNew");
        EXPECT_EQ(Rows(list).topLevelItemCount(), 0);
        list.close();
    });
    EXPECT_FALSE(ShowListDialog(Db(), TKKKredit::kKind));
    // Creating the item took id 0 and cancelling did not give it back, so ids may have gaps.
    EXPECT_EQ(Db().NextID(TKKKredit::kKind), 1);
    EXPECT_TRUE(Names().isEmpty());
    // The used id alone does not count as a change of the project.
    EXPECT_EQ(Flags(), 0);
}

// The list of an empty table is disabled; the first item added must bring
// it and the buttons that act on the selected row back.
TEST_F(VorgabenDlgTest, FirstItemOfAnEmptyListCanBeChangedAtOnce)
{
    uitest::WhenModal([](QWidget& list) {
        Activate(list);
        EXPECT_FALSE(Rows(list).isEnabled());
        uitest::WhenModal([](QWidget& d) {
            Activate(d); // the list behind it is inactive now
            Type(d, "NameEdit", QStringLiteral("Hausbank"));
            Click(d, "btnOK");
        });
        Click(list, "btnNew");
        Activate(list);
        // Gives pending events a moment to run before the rows and buttons are read.
        QTest::qWait(20);
        ASSERT_EQ(Rows(list).topLevelItemCount(), 1);
        EXPECT_TRUE(Rows(list).isEnabled());
        // The buttons below act on the selected row, so the new row has to be selected without a
        // click by the user.
        EXPECT_TRUE(Rows(list).topLevelItem(0)->isSelected());
        for (const char* name : {"btnDelete", "btnEdit", "btnVari"})
            EXPECT_TRUE(Get<QPushButton>(list, name)->isEnabled()) << name;
        Click(list, "btnClose");
    });
    EXPECT_TRUE(ShowListDialog(Db(), TKKKredit::kKind));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("Hausbank")});
}

TEST_F(VorgabenDlgTest, DeleteAsksFirstAndTheListIsWrittenBackOnTheCloseBox)
{
    TwoCredits();
    // The answers are used in order: the first click on btnDelete gets No, the second gets Yes.
    m_ui->answers = {platform::MbNo, platform::MbYes};
    uitest::WhenModal([](QWidget& list) {
        Activate(list);
        QTreeWidget& rows = Rows(list);
        ASSERT_EQ(rows.topLevelItemCount(), 2);
        // Row 1 is B. The second row is used so that the selection visibly has to move after the
        // deletion, to the remaining row A.
        rows.setCurrentItem(rows.topLevelItem(1));
        Click(list, "btnDelete"); // "Nein"
        EXPECT_EQ(rows.topLevelItemCount(), 2);
        Click(list, "btnDelete"); // "Ja"
        ASSERT_EQ(rows.topLevelItemCount(), 1);
        EXPECT_EQ(rows.topLevelItem(0)->text(0), QStringLiteral("A"));
        // The first row is selected again.
        EXPECT_TRUE(Get<QPushButton>(list, "btnEdit")->isEnabled());
        list.close();
    });
    // False only tells how the dialog was closed. The deletion is stored all the same, as the
    // names read back below show.
    EXPECT_FALSE(ShowListDialog(Db(), TKKKredit::kKind));
    ASSERT_EQ(m_ui->messages.size(), 2u);
    EXPECT_EQ(m_ui->messages[0].text, QStringLiteral("Soll \"B\" gelöscht werden?"));
    EXPECT_EQ(Names(), QStringList{QStringLiteral("A")});
    EXPECT_EQ(Flags(), model::kRecalcRequired | model::kDataChanged);
}

TEST_F(VorgabenDlgTest, VariantsOfAnItemAreChosenInTheVariantDialog)
{
    TwoCredits();
    uitest::WhenModal([](QWidget& list) {
        Activate(list);
        QTreeWidget& rows = Rows(list);
        // Column 3 shows the variants an item belongs to. A new item starts in Plan alone.
        EXPECT_EQ(rows.topLevelItem(0)->text(3), QStringLiteral("Plan"));
        uitest::WhenModal([](QWidget& variants) {
            auto* box = Get<QListWidget>(variants, "VariBox");
            for (int i = 0; i < box->count(); ++i)
                box->item(i)->setCheckState(Qt::Checked);
            Click(variants, "btnOK");
        });
        Click(list, "btnVari");
        EXPECT_EQ(rows.topLevelItem(0)->text(3), QStringLiteral("Ist | Plan"));
        Click(list, "btnClose");
    });
    EXPECT_TRUE(ShowListDialog(Db(), TKKKredit::kKind));
    Db().SetKind(TKKKredit::kKind);
    // This is a reference into the loaded items, so it has to be evaluated before FreeItems.
    const TVorgabenObject::TVariants& variants = Db().LoadItems().front()->GetVariants();
    EXPECT_TRUE(variants[0] && variants[1]);
    Db().FreeItems();
    EXPECT_EQ(Flags(), model::kRecalcRequired | model::kDataChanged);
}

TEST_F(VorgabenDlgTest, WriteProtectedProjectOffersNoChangeAndLeavesTheTable)
{
    TwoCredits();
    // Set only after TwoCredits has stored its items, so that the protection applies to the dialog
    // and not to the setup.
    Watcher().SetWriteAllowed(false);
    uitest::WhenModal([](QWidget& list) {
        Activate(list);
        EXPECT_EQ(Rows(list).topLevelItemCount(), 2);
        for (const char* name : {"btnNew", "btnDelete", "btnEdit", "btnVari"})
            EXPECT_FALSE(Get<QPushButton>(list, name)->isEnabled()) << name;
        // A double click shows the item, without OK.
        uitest::WhenModal([](QWidget& credit) {
            EXPECT_EQ(Get<QLineEdit>(credit, "NameEdit")->text(), QStringLiteral("A"));
            EXPECT_FALSE(Get<QPushButton>(credit, "btnOK")->isEnabled());
            Click(credit, "btnCancel");
        });
        QTreeWidget& rows = Rows(list);
        // With btnEdit disabled, the double click is the remaining way to view an item. The signal
        // is emitted directly, and the call returns once the callback above has cancelled the
        // credit dialog.
        emit rows.itemDoubleClicked(rows.topLevelItem(0), 0);
        Click(list, "btnClose");
    });
    EXPECT_TRUE(ShowListDialog(Db(), TKKKredit::kKind));
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(Flags(), 0);
}

// A list that nothing changed leaves its table file as it was: an item's
// dialog cancelled or confirmed without a change, the list closed.
TEST_F(VorgabenDlgTest, ListClosedWithoutAChangeLeavesItsTableFile)
{
    TwoCredits();
    // The case of the file name on disk may differ from TableName, which matters on file systems
    // that distinguish case.
    const QString table =
        platform::FindFileIgnoringCase(Project().WorkFolder(), TVorgabenDB::TableName(TKKKredit::kKind));
    ASSERT_FALSE(table.isEmpty());
    // A time far in the past makes any later write noticeable, even where the file system records
    // times only coarsely.
    const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
    {
        // Qt sets a file time only on an open file. ReadWrite without Truncate keeps the content,
        // and the block closes the file before the dialog needs it.
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
    }
    uitest::WhenModal([](QWidget& list) {
        Activate(list);
        // The two edits cover different paths: here a changed name is discarded by btnCancel, and
        // below btnOK confirms values that were not touched.
        uitest::WhenModal([](QWidget& credit) {
            Type(credit, "NameEdit", QStringLiteral("anders"));
            Click(credit, "btnCancel");
        });
        Click(list, "btnEdit");
        uitest::WhenModal([](QWidget& credit) { Click(credit, "btnOK"); });
        Click(list, "btnEdit");
        QTest::keyClick(&list, Qt::Key_Escape);
    });
    EXPECT_FALSE(ShowListDialog(Db(), TKKKredit::kKind));
    EXPECT_EQ(QFileInfo(table).lastModified(), old);
    EXPECT_EQ(Names(), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(Flags(), 0);
}

// An item stored breaking a rule shows in red with the rule as its tip; its
// dialog asks for the correction at OK, and the corrected item is plain.
TEST_F(VorgabenDlgTest, ItemThatBreaksARuleIsMarkedUntilCorrected)
{
    Db().SetKind(TKKKredit::kKind);
    TVorgabenDB::TItems& items = Db().LoadItems();
    items.push_back(Db().NewItem());
    items.back()->SetName(QStringLiteral("Giro"));
    items.back()->SetAmount(100);
    // A draw of 500 against an amount of 100 breaks the rule. Setting it on the item directly gets
    // around the check that the credit dialog makes at OK.
    static_cast<TKKKredit&>(*items.back()).SetInitialDraw(500);
    Db().SaveItems();
    testsupport::ClearWatchFlags(Watcher());
    const QString rule = QStringLiteral("Der zu Projektbeginn bereits aufgenommene Betrag darf die Kreditlinie "
                                        "nicht übersteigen.");
    uitest::WhenModal([this, rule](QWidget& list) {
        Activate(list);
        // The same row pointer is used again after the edit, so the list has to update the row in
        // place and not rebuild it.
        QTreeWidgetItem* row = Rows(list).topLevelItem(0);
        EXPECT_EQ(row->foreground(0).color(), QColor(Qt::red));
        EXPECT_EQ(row->toolTip(0), rule);
        uitest::WhenModal([this, rule](QWidget& credit) {
            // The first OK is refused: the dialog stays open, reports the rule once and puts the
            // focus on the field to be corrected. With 50, which is within 100, the second OK goes
            // through.
            Click(credit, "btnOK");
            EXPECT_TRUE(credit.isVisible());
            EXPECT_EQ(m_ui->MessageTexts(), QStringList{rule});
            EXPECT_EQ(QApplication::focusWidget(), Get<QWidget>(credit, "edtBegin"));
            Type(credit, "edtBegin", QStringLiteral("50"));
            Click(credit, "btnOK");
        });
        Click(list, "btnEdit");
        EXPECT_NE(row->foreground(0).color(), QColor(Qt::red));
        EXPECT_TRUE(row->toolTip(0).isEmpty());
        Click(list, "btnClose");
    });
    EXPECT_TRUE(ShowListDialog(Db(), TKKKredit::kKind));
    Db().SetKind(TKKKredit::kKind);
    EXPECT_EQ(static_cast<TKKKredit&>(*Db().LoadItems().front()).GetInitialDraw(), 50);
    Db().FreeItems();
    EXPECT_EQ(Flags(), model::kRecalcRequired | model::kDataChanged);
}

TEST_F(VorgabenDlgTest, WarningSlidesInThenBlinksUntilClicked)
{
    Db().SetKind(TKKKredit::kKind);
    // The dialog is created directly and not through ShowListDialog, so the test can reach its
    // timer and state. SetKind has to come first, because the warning text depends on the kind.
    TfrmVDB dialog(Db());
    uitest::ShowActive(dialog);
    auto* label = Get<QLabel>(dialog, "lblWarning");
    auto* image = Get<QLabel>(dialog, "Image");
    EXPECT_EQ(label->text(), QStringLiteral("ACHTUNG! Hier erfaßte Kontokorrentkredite dürfen nicht gleichzeitig auch "
                                            "in der Anfangsbilanz erfaßt werden!"));
    QTimer* timer = dialog.WarningTimer();
    EXPECT_EQ(timer->interval(), 65);
    // The ticks are triggered by hand, since 500 of them at 65 ms would take over half a minute.
    // The limit turns a slide that gets stuck into a failed check. timeout is a private signal in
    // Qt, hence the call by name.
    for (int i = 0; i < 500 && dialog.WarningState() < 2; ++i)
        QMetaObject::invokeMethod(timer, "timeout");
    ASSERT_EQ(dialog.WarningState(), 2);
    EXPECT_EQ(image->x(), 4);
    EXPECT_EQ(label->x(), image->x() + image->width() + 5);
    EXPECT_EQ(timer->interval(), 2500);
    // Every line of it shows, beside the picture and clear of the buttons,
    // at the dialog's smallest size as at a larger one.
    auto* area = Get<QWidget>(dialog, "pnlWarning");
    // The wrapped text needs more height the narrower the label is, so the smallest size is the
    // critical one.
    for (const QSize size : {dialog.minimumSize(), QSize(900, 420)}) {
        SCOPED_TRACE(size.width());
        dialog.resize(size);
        QApplication::processEvents();
        EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        // QRect::right() is the last column inside the rectangle: in an area 200 wide, a label may
        // reach column 199 at most. The same holds for bottom() below.
        EXPECT_LE(label->geometry().right(), area->width() - 1);
        EXPECT_LE(label->geometry().bottom(), area->height() - 1);
        EXPECT_LT(area->geometry().right(), Get<QPushButton>(dialog, "btnClose")->geometry().left());
    }
    // One timer does the blinking by changing its own interval: the text shows for 2500 ms, is
    // hidden for 500 ms and then shows again.
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(timer->interval(), 500);
    QMetaObject::invokeMethod(timer, "timeout");
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(timer->interval(), 2500);
    // The click ends the blinking for good, and the warning has to remain readable.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(image->isVisible());
    dialog.reject();
    // The items are freed only after the dialog that works on them has been closed.
    Db().FreeItems();
}

} // namespace
