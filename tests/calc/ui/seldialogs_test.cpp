// The selection dialogs of a table window, driven through their named
// controls: row labels typed on several pages (and on OK without leaving the
// field) reach the table, Cancel leaves it alone; the period kinds offered
// follow the data; the variant check marks read back by index.

#include "calc/ui/seldialogs.h"

#include "calc/kumufeld.h"
#include "platform/ui/userwin.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

using namespace calc;

namespace {

class SelDialogsTest : public ::testing::Test {
protected:
    SelDialogsTest()
    {
        QStandardPaths::setTestModeEnabled(true);
        platform::ui::TUserWin::SetAssistantEnabled(false);
    }
    ~SelDialogsTest() override { platform::ui::TUserWin::SetAssistantEnabled(true); }

    // A free table whose rows are labelled "Zeile 1" .. "Zeile n".
    static std::unique_ptr<TKumuFeld> Table(int rows)
    {
        auto table = TKumuFeld::CreateSize(2, rows);
        for (int r = 1; r <= rows; ++r)
            table->SetText(r, 0, QStringLiteral("Zeile %1").arg(r));
        return table;
    }
    static QStringList Labels(const TKumuFeld& table)
    {
        QStringList labels;
        for (int r = 1; r <= table.GetRowCount(); ++r)
            labels << table.GetText(r, 0);
        return labels;
    }

    template <class T> static T* Get(QWidget& dialog, const QString& name)
    {
        T* child = dialog.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
    static void Show(QWidget& dialog)
    {
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dialog));
    }
    // Types into a new-label field; the field keeps the focus.
    static void Type(QWidget& dialog, int pair, const QString& text)
    {
        auto* field = Get<QLineEdit>(dialog, QStringLiteral("edtNew%1").arg(pair));
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, text);
    }
};

TEST_F(SelDialogsTest, TwelveRowsScrollAndEveryTypedLabelReachesTheTable)
{
    auto table = Table(12);
    TfrmTabRows dialog;
    dialog.SetTable(table.get());
    Show(dialog);

    auto* scroll = Get<QScrollBar>(dialog, QStringLiteral("scrVert"));
    EXPECT_TRUE(scroll->isEnabled());
    EXPECT_EQ(scroll->minimum(), 0);
    EXPECT_EQ(scroll->maximum(), 2);
    EXPECT_EQ(Get<QLineEdit>(dialog, QStringLiteral("edtOld10"))->text(), QStringLiteral("Zeile 10"));
    EXPECT_TRUE(Get<QLineEdit>(dialog, QStringLiteral("edtOld1"))->isReadOnly());

    // Page one: a label left by moving to the next field, and one still
    // being typed when the page scrolls.
    Type(dialog, 1, QStringLiteral("Umsatz"));
    Type(dialog, 4, QStringLiteral("Kosten"));
    scroll->setValue(2);
    EXPECT_EQ(dialog.TopRow(), 2);
    EXPECT_EQ(Get<QLineEdit>(dialog, QStringLiteral("edtOld1"))->text(), QStringLiteral("Zeile 3"));
    EXPECT_EQ(Get<QLineEdit>(dialog, QStringLiteral("edtNew2"))->text(), QStringLiteral("Kosten"));
    EXPECT_EQ(Get<QLineEdit>(dialog, QStringLiteral("edtOld10"))->text(), QStringLiteral("Zeile 12"));

    // Page two: the last label is typed and OK pressed without leaving it.
    Type(dialog, 5, QStringLiteral("Mitte"));
    Type(dialog, 10, QStringLiteral("Ende"));
    ASSERT_TRUE(Get<QLineEdit>(dialog, QStringLiteral("edtNew10"))->hasFocus());
    Get<QPushButton>(dialog, QStringLiteral("btnOK"))->click(); // the focus stays in the field

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    QStringList expected;
    for (int r = 1; r <= 12; ++r)
        expected << QStringLiteral("Zeile %1").arg(r);
    expected[0] = QStringLiteral("Umsatz");
    expected[3] = QStringLiteral("Kosten");
    expected[6] = QStringLiteral("Mitte");
    expected[11] = QStringLiteral("Ende");
    EXPECT_EQ(Labels(*table), expected);
}

TEST_F(SelDialogsTest, FourRowsShowFourPairsAndNoScrolling)
{
    auto table = Table(4);
    TfrmTabRows dialog;
    dialog.SetTable(table.get());
    Show(dialog);
    EXPECT_FALSE(Get<QScrollBar>(dialog, QStringLiteral("scrVert"))->isEnabled());
    for (int pair = 1; pair <= 10; ++pair) {
        SCOPED_TRACE(pair);
        EXPECT_EQ(Get<QLineEdit>(dialog, QStringLiteral("edtOld%1").arg(pair))->isVisible(), pair <= 4);
        EXPECT_EQ(Get<QLineEdit>(dialog, QStringLiteral("edtNew%1").arg(pair))->isVisible(), pair <= 4);
    }
    EXPECT_EQ(Get<QLineEdit>(dialog, QStringLiteral("edtNew4"))->text(), QStringLiteral("Zeile 4"));
}

TEST_F(SelDialogsTest, CancelLeavesTheTableAlone)
{
    auto table = Table(3);
    TfrmTabRows dialog;
    dialog.SetTable(table.get());
    Show(dialog);
    Type(dialog, 1, QStringLiteral("neu"));
    Type(dialog, 2, QStringLiteral("auch neu"));
    QTest::mouseClick(Get<QPushButton>(dialog, QStringLiteral("btnCancel")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Labels(*table), (QStringList{"Zeile 1", "Zeile 2", "Zeile 3"}));
}

TEST_F(SelDialogsTest, PeriodKindsNoFinerThanTheData)
{
    const struct {
        int finest;
        int shown;
        int expected; // the kind checked afterwards
    } cases[] = {
        {2, 2, 2}, // quarterly data shown by quarter
        {2, 0, 0},
        {3, 3, 3},
        {0, 0, 0},
        {1, 3, 1}, // a kind finer than the data moves to the finest allowed
    };
    const char* names[] = {"rboYear", "rboHalfYear", "rboQuartal", "rboMonth"};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "finest " << c.finest << " shown " << c.shown);
        TfrmSelPeri dialog;
        EXPECT_EQ(dialog.GetPeriodKind(), 0);
        dialog.SetFinestKind(c.finest);
        dialog.SetPeriodKind(c.shown);
        EXPECT_EQ(dialog.GetPeriodKind(), c.expected);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Get<QRadioButton>(dialog, QLatin1String(names[k]))->isEnabled(), k <= c.finest) << names[k];
    }

    // The user's choice comes back on OK.
    TfrmSelPeri dialog;
    dialog.SetFinestKind(3);
    dialog.SetPeriodKind(0);
    Show(dialog);
    auto* halfYear = Get<QRadioButton>(dialog, QStringLiteral("rboHalfYear"));
    QTest::mouseClick(halfYear, Qt::LeftButton, {}, QPoint(8, halfYear->height() / 2)); // on the circle
    QTest::mouseClick(Get<QPushButton>(dialog, QStringLiteral("btnOK")), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetPeriodKind(), 1);
}

TEST_F(SelDialogsTest, VariantCheckMarksByIndex)
{
    TfrmVariCheck dialog;
    dialog.AddVariant(QStringLiteral("Plan"), true);
    dialog.AddVariant(QStringLiteral("Ist"), false);
    auto* list = Get<QListWidget>(dialog, QStringLiteral("lbxVari"));
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("Ist"));
    list->item(1)->setCheckState(Qt::Checked);
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(dialog.IsChecked(0));
    EXPECT_TRUE(dialog.IsChecked(1));
    EXPECT_FALSE(dialog.IsChecked(-1));
    EXPECT_FALSE(dialog.IsChecked(2));
}

} // namespace
