#include "calc/ui/variform.h"

#include "calc/vari.h"
#include "model/horizon.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace calc;
using testsupport::ClearWatchFlags;

namespace {

// A project with the variants "Ist", "Plan" and "Zwei" (slots 0 to 2), "Plan"
// shown; the third is made through the menu's input box.
class VariFormTest : public ::testing::Test {
protected:
    VariFormTest()
    {
        m_vari = std::make_unique<TVari>(m_folder.Path(), m_watcher, m_time);
        m_ui->inputs.push_back(QStringLiteral("Zwei"));
        EXPECT_TRUE(m_vari->NewVariant());
        ClearWatchFlags(m_watcher);
    }

    // The dialog in calculation mode on the project, shown and active.
    TVariForm& Open(bool calcMode = true)
    {
        m_form = std::make_unique<TVariForm>();
        m_form->SetCalcMode(calcMode);
        m_form->SetVari(*m_vari);
        Show(*m_form);
        return *m_form;
    }

    static void Show(QWidget& window)
    {
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    template <class T>
    static T* Get(QWidget& window, const char* name)
    {
        T* child = window.findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    template <class T>
    T* Get(const char* name) { return Get<T>(*m_form, name); }

    QListWidget* Box() { return Get<QListWidget>("VariBox"); }

    // A click on the check box of an entry of the list.
    static void ClickEntry(QListWidget* box, int row)
    {
        QListWidgetItem* item = box->item(row);
        ASSERT_NE(item, nullptr) << row;
        QStyleOptionViewItem option;
        option.initFrom(box->viewport());
        option.rect = box->visualItemRect(item);
        option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
        option.text = item->text();
        option.checkState = item->checkState();
        const QRect check = box->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, box);
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, check.center());
    }

    static std::vector<bool> Checks(QListWidget* box)
    {
        std::vector<bool> checks;
        for (int row = 0; row < box->count(); ++row)
            checks.push_back(box->item(row)->checkState() == Qt::Checked);
        return checks;
    }

    static QStringList Names(QListWidget* box)
    {
        QStringList names;
        for (int row = 0; row < box->count(); ++row)
            names << box->item(row)->text();
        return names;
    }

    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};
    std::unique_ptr<TVari> m_vari;
    std::unique_ptr<TVariForm> m_form;
};

// The calculation set {0, 2} with the deviation in percent comes up as the
// user left it; choosing the amount and pressing Enter stores it.
TEST_F(VariFormTest, ShowsTheCalculationSetAndStoresTheChoiceOnEnter)
{
    m_vari->SetCalcSet(0x25);
    m_vari->SetColumnsPerPeriod(3);
    ClearWatchFlags(m_watcher);
    Open();

    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Varianten"));
    EXPECT_EQ(Get<QLabel>("lblVariBox")->text(), QStringLiteral("zu berechnende &Varianten :"));
    EXPECT_EQ(Get<QLabel>("lblVariBox")->buddy(), Box());
    EXPECT_EQ(Names(Box()), QStringList({"Ist", "Plan", "Zwei"}));
    EXPECT_EQ(Checks(Box()), std::vector<bool>({true, false, true}));
    EXPECT_EQ(Box()->currentRow(), 0);
    auto* pcnt = Get<QCheckBox>("PcntCheck");
    EXPECT_EQ(pcnt->text(), QStringLiteral("&Abweichung berechnen"));
    EXPECT_TRUE(pcnt->isEnabled());
    EXPECT_TRUE(pcnt->isChecked());
    EXPECT_TRUE(Get<QGroupBox>("rgoPcnt")->isEnabled());
    auto* percent = Get<QRadioButton>("rgoPcntPercent");
    auto* amount = Get<QRadioButton>("rgoPcntAmount");
    EXPECT_EQ(percent->text(), QStringLiteral("Abweichung in &Prozent"));
    EXPECT_EQ(amount->text(), QStringLiteral("Abweichung als &Betrag"));
    EXPECT_TRUE(percent->isChecked());
    EXPECT_EQ(Get<QPushButton>("btnOK")->text(), QStringLiteral("OK"));
    EXPECT_EQ(Get<QPushButton>("btnCancel")->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(Get<QPushButton>("btnhelp")->text(), QStringLiteral("&Hilfe"));

    QTest::mouseClick(amount, Qt::LeftButton);
    EXPECT_TRUE(amount->isChecked());
    Box()->setFocus();
    QTest::keyClick(Box(), Qt::Key_Return);
    EXPECT_EQ(m_form->result(), QDialog::Accepted);
    EXPECT_EQ(m_vari->GetCalcSet(), 0x45);
    EXPECT_EQ(m_vari->GetColumnsPerPeriod(), 3);
    EXPECT_TRUE(m_watcher.GetNeedsRecalc());
    EXPECT_TRUE(m_watcher.GetDataChanged());
}

// Clicks on the list's check boxes, then OK: what the dialog shows after the
// clicks and what OK stores.
struct ClickCase {
    const char* name;
    std::uint8_t startSet;
    std::vector<int> clickedRows;
    bool checkDeviation; // click PcntCheck after the rows
    std::vector<bool> checks;
    bool pcntEnabled;
    bool pcntChecked;
    bool groupEnabled;
    std::uint8_t storedSet;
    int columns;
};

void PrintTo(const ClickCase& c, std::ostream* os)
{
    *os << c.name;
}

class VariFormClicks : public VariFormTest, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(VariFormClicks, ChecksFollowTheRulesAndOkStoresThem)
{
    const ClickCase& c = GetParam();
    m_vari->SetCalcSet(c.startSet);
    ClearWatchFlags(m_watcher);
    Open();
    for (int row : c.clickedRows)
        ClickEntry(Box(), row);
    if (c.checkDeviation)
        QTest::mouseClick(Get<QCheckBox>("PcntCheck"), Qt::LeftButton);

    EXPECT_EQ(Checks(Box()), c.checks);
    EXPECT_EQ(Get<QCheckBox>("PcntCheck")->isEnabled(), c.pcntEnabled);
    EXPECT_EQ(Get<QCheckBox>("PcntCheck")->isChecked(), c.pcntChecked);
    EXPECT_EQ(Get<QGroupBox>("rgoPcnt")->isEnabled(), c.groupEnabled);

    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);
    EXPECT_EQ(m_form->result(), QDialog::Accepted);
    EXPECT_EQ(m_vari->GetCalcSet(), c.storedSet);
    EXPECT_EQ(m_vari->GetColumnsPerPeriod(), c.columns);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VariFormClicks,
    ::testing::Values(
        // A third variant takes the deviation away; OK drops its bit.
        ClickCase{"ThirdCheckDropsTheDeviation", 0x43, {2}, false, {true, true, true}, false, false, false, 0x07, 3},
        // Back to two: the deviation can be chosen again, but is not chosen.
        ClickCase{"BackToTwoOffersTheDeviation", 0x07, {1}, false, {true, false, true}, true, false, false, 0x05, 2},
        ClickCase{"CheckingTheDeviationEnablesTheGroup", 0x07, {1}, true, {true, false, true}, true, true, true,
                  0x45, 3},
        // Unchecking the only variant checks the current one ("Plan") again.
        ClickCase{"TheLastCheckCannotGo", 0x01, {0}, false, {false, true, false}, false, false, false, 0x02, 1},
        // Nothing of the set shown checks the current variant from the start.
        ClickCase{"AnEmptySetShowsTheCurrent", 0x00, {}, false, {false, true, false}, false, false, false, 0x02, 1},
        // One of two unchecked: the deviation goes with it.
        ClickCase{"OneOfTwoTakesTheDeviation", 0x23, {0}, false, {false, true, false}, false, false, false, 0x02,
                  1}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return std::string(info.param.name); });

TEST_F(VariFormTest, CancelAndEscapeChangeNothing)
{
    m_vari->SetCalcSet(0x03);
    m_vari->SetColumnsPerPeriod(2);
    ClearWatchFlags(m_watcher);
    for (bool escape : {false, true}) {
        Open();
        ClickEntry(Box(), 2);
        QTest::mouseClick(Get<QRadioButton>("rgoPcntAmount"), Qt::LeftButton);
        if (escape)
            QTest::keyClick(Box(), Qt::Key_Escape);
        else
            QTest::mouseClick(Get<QPushButton>("btnCancel"), Qt::LeftButton);
        EXPECT_EQ(m_form->result(), QDialog::Rejected) << escape;
        EXPECT_EQ(m_vari->GetCalcSet(), 0x03) << escape;
        EXPECT_EQ(m_vari->GetColumnsPerPeriod(), 2) << escape;
        EXPECT_FALSE(m_watcher.GetDataChanged()) << escape;
        EXPECT_FALSE(m_watcher.GetNeedsRecalc()) << escape;
    }
}

TEST_F(VariFormTest, AReadOnlyProjectShowsTheMarksAndStillChoosesWhatToCalculate)
{
    // The calculation set is no data of the project: a protected project may
    // choose it. An item's variant set is data: its OK stays off.
    m_watcher.SetWriteAllowed(false);
    Open();
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("!  -  Varianten  -  !"));
    auto* ok = Get<QPushButton>("btnOK");
    EXPECT_TRUE(ok->isEnabled());
    ClickEntry(Box(), 1);
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_FALSE(m_form->isVisible());
    EXPECT_EQ(m_vari->GetCalcSet() & 0x03, 0x03);
    EXPECT_FALSE(m_watcher.GetDataChanged());

    Open(false);
    EXPECT_FALSE(Get<QPushButton>("btnOK")->isEnabled());
}

// An item's variants: the caller hands the five flags in and reads them back;
// nothing of the calculation shows and the project is not touched.
TEST_F(VariFormTest, ItemModePicksAVariantSetAndWritesNothing)
{
    m_vari->SetCalcSet(0x23); // must not show
    ClearWatchFlags(m_watcher);
    Open(false);
    // Slot 3 is not used: its flag is not listed and reads back false.
    m_form->SetVariantSet({true, false, true, true, false});

    EXPECT_EQ(Get<QLabel>("lblVariBox")->text(), QStringLiteral("Varianten auswählen"));
    EXPECT_FALSE(Get<QCheckBox>("PcntCheck")->isVisible());
    EXPECT_FALSE(Get<QGroupBox>("rgoPcnt")->isVisible());
    EXPECT_EQ(Names(Box()), QStringList({"Ist", "Plan", "Zwei"}));
    EXPECT_EQ(Checks(Box()), std::vector<bool>({true, false, true}));

    // No calculation rule here: every check may go.
    ClickEntry(Box(), 0);
    ClickEntry(Box(), 2);
    EXPECT_EQ(Checks(Box()), std::vector<bool>({false, false, false}));
    ClickEntry(Box(), 1);
    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);
    EXPECT_EQ(m_form->result(), QDialog::Accepted);
    EXPECT_EQ(m_form->GetVariantSet(), TVariArray({false, true, false, false, false}));
    EXPECT_EQ(m_vari->GetCalcSet(), 0x23);
    EXPECT_FALSE(m_watcher.GetDataChanged());
}

// The menu's command opens the registered dialog on the project's variants,
// including one made just before in the input box.
TEST_F(VariFormTest, TheCommandOpensTheRegisteredDialog)
{
    RegisterVariForm(m_ui.ui());
    m_ui->inputs.push_back(QStringLiteral("Drei"));
    ASSERT_TRUE(m_vari->NewVariant());

    const auto whenModal = [](std::function<void(TVariForm&)> act) {
        QTimer::singleShot(0, qApp, [act] {
            auto* form = qobject_cast<TVariForm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            act(*form);
        });
    };
    QStringList shown;
    whenModal([&](TVariForm& form) {
        shown = Names(Get<QListWidget>(form, "VariBox"));
        ClickEntry(Get<QListWidget>(form, "VariBox"), 3);
        QTest::mouseClick(Get<QPushButton>(form, "btnCancel"), Qt::LeftButton);
    });
    EXPECT_FALSE(m_vari->EditCalcVariants());
    EXPECT_EQ(shown, QStringList({"Ist", "Plan", "Zwei", "Drei"}));
    EXPECT_EQ(m_vari->GetCalcSet(), 0x01);

    whenModal([&](TVariForm& form) {
        ClickEntry(Get<QListWidget>(form, "VariBox"), 3);
        QTest::mouseClick(Get<QPushButton>(form, "btnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(m_vari->EditCalcVariants());
    EXPECT_EQ(m_vari->GetCalcSet(), 0x09);
    EXPECT_EQ(m_vari->GetColumnsPerPeriod(), 2);
}

} // namespace
