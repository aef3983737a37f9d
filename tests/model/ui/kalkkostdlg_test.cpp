#include "model/ui/kalkkostdlg.h"

#include "model/kalkkost.h"
#include "model/ui/realedit.h"
#include "model/ui/zdform.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"
#include "uitest.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>

using namespace model;
using uitest::Child;

namespace {

class KalkKostDlgTest : public ::testing::Test {
protected:
    KalkKostDlgTest()
    {
        uitest::UseTestFolders();
        testsupport::ClearWatchFlags(m_watcher);
    }

    TKalkKostDlg& Open()
    {
        m_dialog = std::make_unique<TKalkKostDlg>(m_kk);
        uitest::ShowActive(*m_dialog);
        return *m_dialog;
    }

    template <class T>
    T* Get(const char* name) { return Child<T>(*m_dialog, name); }

    void Type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    int Flags() { return m_watcher.Flags(); }

    // On the indicator: a radio takes clicks on its indicator and text only.
    static void Check(QWidget& window, const char* name)
    {
        auto* radio = Child<QRadioButton>(window, name);
        QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
    }
    void Check(const char* name) { Check(*m_dialog, name); }

    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};
    TKalkKost m_kk{m_watcher, m_time};
    std::unique_ptr<TKalkKostDlg> m_dialog;
};

TEST_F(KalkKostDlgTest, OpensOnTheObjectsValuesAndOkWithoutChangesReportsNothing)
{
    // A fraction with more digits than the field shows, as a loaded project
    // may hold; it must survive an OK on the unchanged field.
    m_kk.SetBasis(kBasisReplacement);
    m_kk.SetPriceIncrease(0.031234L);
    m_kk.SetInterestMethod(kInterestMeanValue);
    m_kk.SetInterestDate(kInterestDateStart);
    const Extended stored = m_kk.GetPriceIncrease();
    testsupport::ClearWatchFlags(m_watcher);

    TKalkKostDlg& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Vorgaben kalkulatorische Kosten"));
    EXPECT_TRUE(Get<QRadioButton>("WBRadio")->isChecked());
    EXPECT_EQ(Get<TRealEdit>("PriceEdit")->text(), QStringLiteral("3,12"));
    EXPECT_TRUE(Get<TRealEdit>("PriceEdit")->isEnabled());
    EXPECT_TRUE(Get<QRadioButton>("MWZinsRadio")->isChecked());
    EXPECT_FALSE(Get<QComboBox>("cboZinsDate")->isEnabled()) << "mean-value interest has no date";
    EXPECT_EQ(Get<QComboBox>("cboZinsDate")->currentIndex(), 0);

    // Through the field and out again without typing.
    Get<TRealEdit>("PriceEdit")->setFocus();
    QTest::keyClick(Get<TRealEdit>("PriceEdit"), Qt::Key_Tab);
    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_kk.GetPriceIncrease(), stored);
    EXPECT_EQ(Flags(), 0);
}

// The price field follows the basis, the date the method. Enter in the field
// is OK, with what it holds.
TEST_F(KalkKostDlgTest, ControlsFollowTheirChoiceAndEnterStoresEverything)
{
    TKalkKostDlg& dialog = Open();
    auto* price = Get<TRealEdit>("PriceEdit");
    EXPECT_TRUE(Get<QRadioButton>("AKRadio")->isChecked());
    for (const char* name : {"PriceLabel", "PercentLabel"})
        EXPECT_FALSE(Get<QLabel>(name)->isEnabled()) << name;
    EXPECT_FALSE(price->isEnabled());
    EXPECT_TRUE(Get<QComboBox>("cboZinsDate")->isEnabled());

    Check("WBRadio");
    EXPECT_TRUE(price->isEnabled());
    EXPECT_TRUE(Get<QLabel>("PriceLabel")->isEnabled());
    Check("AKRadio");
    EXPECT_FALSE(price->isEnabled());

    Get<QTabWidget>("PageControl")->setCurrentIndex(1);
    Get<QComboBox>("cboZinsDate")->setCurrentIndex(0);
    Check("MWZinsRadio");
    EXPECT_FALSE(Get<QComboBox>("cboZinsDate")->isEnabled());
    EXPECT_FALSE(Get<QLabel>("ZinsDateLabel")->isEnabled());
    Check("RWZinsRadio");
    EXPECT_TRUE(Get<QComboBox>("cboZinsDate")->isEnabled());

    Get<QTabWidget>("PageControl")->setCurrentIndex(0);
    Check("WBRadio");
    Type(price, QStringLiteral("2,5"));
    // Four values differ; they are one edit, marked once.
    QSignalSpy status(&m_watcher, &shell::TWatchIt::statusChanged);
    QSignalSpy changed(&m_kk, &TOptionObject::changed);
    QTest::keyClick(price, Qt::Key_Return);
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_kk.GetBasis(), kBasisReplacement);
    EXPECT_EQ(m_kk.GetPriceIncrease(), platform::RoundToReal48(0.025L));
    EXPECT_EQ(m_kk.GetInterestMethod(), kInterestResidualValue);
    EXPECT_EQ(m_kk.GetInterestDate(), kInterestDateStart);
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
}

// A price typed under replacement values is still stored after switching back
// to acquisition values.
TEST_F(KalkKostDlgTest, DisabledPriceIsStoredToo)
{
    Open();
    Check("WBRadio");
    Type(Get<TRealEdit>("PriceEdit"), QStringLiteral("4,5"));
    Check("AKRadio");
    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);
    EXPECT_EQ(m_kk.GetBasis(), kBasisAcquisition);
    EXPECT_EQ(m_kk.GetPriceIncrease(), platform::RoundToReal48(0.045L));
}

// The rates are edited on a copy in the time-dynamics dialog: a cancelled
// round keeps the copy, a confirmed one replaces it, and only the dialog's OK
// stores it.
TEST_F(KalkKostDlgTest, InterestRatesGoThroughTheTimeDynamicsDialog)
{
    TKalkKostDlg& dialog = Open();
    QString caption;
    bool formulaPage = true;
    auto changeFirstValue = [&](bool confirm) {
        uitest::WhenModal([&, confirm](QWidget& window) {
            uitest::ShowActive(window);
            auto* form = qobject_cast<TZDForm*>(&window);
            ASSERT_NE(form, nullptr);
            caption = form->windowTitle();
            formulaPage = Child<QTabWidget>(*form, "pcoMain")->isTabVisible(1);
            auto* value = Child<TRealEdit>(*form, "Val0Edit");
            value->setFocus();
            value->selectAll();
            QTest::keyClicks(value, QStringLiteral("7"));
            QTest::keyClick(value, Qt::Key_Tab);
            QTest::mouseClick(Child<QPushButton>(*form, confirm ? "btnOK" : "btnCancel"), Qt::LeftButton);
        });
        Get<QTabWidget>("PageControl")->setCurrentIndex(1);
        QTest::mouseClick(Get<QPushButton>("btnZins"), Qt::LeftButton);
        // The window manager's part: the dialog is active again, and its
        // buttons come back with that.
        uitest::ShowActive(dialog);
        QTRY_VERIFY(Get<QPushButton>("btnZins")->isEnabled());
    };

    changeFirstValue(false);
    EXPECT_EQ(caption, QStringLiteral("kalkulatorische Zinsen"));
    EXPECT_FALSE(formulaPage);
    EXPECT_TRUE(dialog.EditedRates().Equals(&m_kk.GetInterestRates()));

    changeFirstValue(true);
    EXPECT_EQ(dialog.EditedRates().GetItem(3), Extended(7));
    EXPECT_EQ(m_kk.GetInterestRate(3), Extended(5) / 100) << "nothing is stored before OK";
    EXPECT_EQ(Flags(), 0);

    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);
    EXPECT_EQ(m_kk.GetInterestRate(3), Extended(7) / 100);
    EXPECT_EQ(Flags(), shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged);
}

TEST_F(KalkKostDlgTest, CancelAndRefusedPriceChangeNothing)
{
    // A price beyond what the file's 6-byte real holds: the field refuses it
    // with its message and shows the price as before; not even the basis
    // chosen with it is stored, and the dialog stays open.
    TKalkKostDlg& dialog = Open();
    Check("WBRadio");
    const QString typed(45, QLatin1Char('9'));
    Type(Get<TRealEdit>("PriceEdit"), typed);
    QTest::keyClick(Get<TRealEdit>("PriceEdit"), Qt::Key_Return);
    EXPECT_EQ(m_ui->MessageTexts(),
              QStringList{QStringLiteral("\"%1\" liegt außerhalb des Zahlenbereichs (höchstens ±1,7E+38).").arg(typed)});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Get<TRealEdit>("PriceEdit")->text(), QStringLiteral("3,00"));
    EXPECT_EQ(m_kk.GetBasis(), kBasisAcquisition);

    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(m_kk.GetBasis(), kBasisAcquisition);
    EXPECT_EQ(m_kk.GetPriceIncrease(), platform::RoundToReal48(0.03L));
    EXPECT_EQ(Flags(), 0);

    // The object's own rule holds for whatever reaches it besides the dialog.
    TKalkKost::TValue value = m_kk.Values();
    value.priceIncrease = 1e39L;
    EXPECT_EQ(m_kk.Apply(value).message, QStringLiteral("Die Preissteigerung ist zu groß."));
    EXPECT_EQ(Flags(), 0);
}

// 330 nines in the rates' "1. Wert" are no number: the message, the field
// shows the value before, and OK in both dialogs keeps every rate as it was
// instead of storing 0,00 in every period.
TEST_F(KalkKostDlgTest, ARefusedFirstRateKeepsTheRates)
{
    TKalkKostDlg& dialog = Open();
    const QString nines(330, QLatin1Char('9'));
    QString shownAfter;
    uitest::WhenModal([&](QWidget& window) {
        uitest::ShowActive(window);
        auto* value = Child<TRealEdit>(window, "Val0Edit");
        value->setFocus();
        value->selectAll();
        QTest::keyClicks(value, nines);
        QTest::keyClick(value, Qt::Key_Tab);
        shownAfter = value->text();
        QTest::mouseClick(Child<QPushButton>(window, "btnOK"), Qt::LeftButton);
    });
    Get<QTabWidget>("PageControl")->setCurrentIndex(1);
    QTest::mouseClick(Get<QPushButton>("btnZins"), Qt::LeftButton);
    uitest::ShowActive(dialog);
    QTRY_VERIFY(Get<QPushButton>("btnOK")->isEnabled());
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("\"%1\" ist kein gültiges Zahlenformat.").arg(nines)});
    EXPECT_EQ(shownAfter, QStringLiteral("5,00"));
    EXPECT_TRUE(dialog.EditedRates().Equals(&m_kk.GetInterestRates()));

    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    for (int period = 0; period < m_time.GetPeriodCount(); ++period)
        EXPECT_EQ(m_kk.GetInterestRate(period), Extended(5) / 100) << period;
    EXPECT_EQ(Flags(), 0);
}

// Escape while a rate is typed into its row ends that row's edit only: the
// row shows its rate again and the dialog stays open. The next Escape
// cancels it, and the rates are as they were.
TEST_F(KalkKostDlgTest, EscapeInARateRowEndsTheRowsEditOnly)
{
    TKalkKostDlg& dialog = Open();
    bool openAfterFirst = false;
    QString shownAfterFirst;
    bool openAfterSecond = true;
    uitest::WhenModal([&](QWidget& window) {
        uitest::ShowActive(window);
        auto* row = Child<TRealEdit>(window, "Year1Edit");
        row->setFocus();
        row->selectAll();
        QTest::keyClicks(row, QStringLiteral("7"));
        QTest::keyClick(row, Qt::Key_Escape);
        openAfterFirst = window.isVisible();
        shownAfterFirst = row->text();
        if (window.isVisible())
            QTest::keyClick(row, Qt::Key_Escape);
        openAfterSecond = window.isVisible();
        if (window.isVisible())
            QTest::mouseClick(Child<QPushButton>(window, "btnCancel"), Qt::LeftButton);
    });
    Get<QTabWidget>("PageControl")->setCurrentIndex(1);
    QTest::mouseClick(Get<QPushButton>("btnZins"), Qt::LeftButton);
    EXPECT_TRUE(openAfterFirst);
    EXPECT_EQ(shownAfterFirst, QStringLiteral("5,00"));
    EXPECT_FALSE(openAfterSecond);
    EXPECT_TRUE(dialog.EditedRates().Equals(&m_kk.GetInterestRates()));
    EXPECT_EQ(Flags(), 0);
}

// TKalkKost::Edit reaches the dialog through the registry; on a protected
// project the caption says so, OK is disabled and Enter stores nothing.
TEST_F(KalkKostDlgTest, EditOpensTheDialogReadOnlyOnAProtectedProject)
{
    RegisterKalkKostDlg(m_ui.ui());
    m_watcher.SetWriteAllowed(false);
    QString caption;
    bool okEnabled = true;
    uitest::WhenModal([&](QWidget& window) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        caption = window.windowTitle();
        okEnabled = Child<QPushButton>(window, "btnOK")->isEnabled();
        Check(window, "WBRadio");
        QTest::keyClick(&window, Qt::Key_Return);
        QTest::keyClick(&window, Qt::Key_Escape);
    });
    EXPECT_FALSE(m_kk.Edit());
    EXPECT_EQ(caption, QStringLiteral("!  -  Vorgaben kalkulatorische Kosten  -  !"));
    EXPECT_FALSE(okEnabled);
    EXPECT_EQ(m_kk.GetBasis(), kBasisAcquisition);

    m_watcher.SetWriteAllowed(true);
    uitest::WhenModal([](QWidget& window) {
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        Check(window, "WBRadio");
        QTest::mouseClick(Child<QPushButton>(window, "btnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(m_kk.Edit());
    EXPECT_EQ(m_kk.GetBasis(), kBasisReplacement);
}

} // namespace
