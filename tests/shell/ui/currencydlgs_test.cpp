/*
 * Follows a change of currency from the settings dialog through the dialogs behind it. Choosing
 * another currency there opens the change dialog, whose OK makes the new currency current and
 * opens the list of units; cancelling that list brings the old currency back. The reconversion
 * dialog is opened directly and refuses a target equal to its source. The fixture connects the
 * dialogs to the settings dialog before a test runs, and the tests reach them through
 * CurrencyDialogs().
 */
#include "shell/ui/currencydlgs.h"

#include "calc/run/project.h"
#include "model/currency.h"
#include "platform/scriptedui.h"
#include "shell/ui/propertydlg.h"
#include "shell/settings.h"
#include "structure/paramlist.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace shell {
namespace {

// Each test starts with DM as the current currency and one parameter measured in km, whose id is
// kept in m_km to find its check box later.
class CurrencyDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_project = calc::CreateModelObjects(m_folder.Path());
        m_project->CurrencyTab().SetEuroDefaults(); // DM current
        structure::TParam* p = m_project->KTParams().AddParam(m_project->KTParams().NewParam());
        p->SetName(QStringLiteral("Strecke"));
        p->SetUnitName(QStringLiteral("km"));
        m_km = p->GetId();
        TPropertyDlgContext context;
        context.currencyTab = &m_project->CurrencyTab();
        m_settings = std::make_unique<TPropertyDlg>(m_project->PropertyObject(), context);
        ConnectCurrencyDialogs(*m_settings);
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    void TearDown() override
    {
        // Released from user to used: the currency dialogs are connected to the settings dialog,
        // and that one holds a pointer to the project's currency table.
        FreeCurrencyDialogs();
        m_settings.reset();
        m_project.reset();
    }
    QString Current() const { return m_project->CurrencyTab().GetName(m_project->CurrencyTab().GetCurrent()); }
    // Setting the index in code is enough to start the change, but Qt signals it only when the
    // index differs, which holds here because DM is current.
    void ChooseEuro() { m_settings->CurrencyList()->setCurrentIndex(CurrencyIndex(m_project->CurrencyTab(), model::kEuroSign)); }

    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_folder;
    std::unique_ptr<calc::TProject> m_project;
    std::unique_ptr<TPropertyDlg> m_settings;
    std::int32_t m_km = -1;
};

TEST_F(CurrencyDialogsTest, UnmappedUnitIsTickedByTypingTheNewCurrency)
{
    ChooseEuro();
    TCurrencyDialogs& d = CurrencyDialogs();
    ASSERT_TRUE(d.change->isVisible());
    EXPECT_TRUE(d.change->Warning()->toPlainText().contains(QStringLiteral("von DM auf ")));
    QTest::mouseClick(d.change->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    EXPECT_EQ(Current(), model::kEuroSign);
    ASSERT_TRUE(d.list->isVisible());
    // The name of the check box ends in the parameter's id, so the row is found without relying on
    // its position.
    auto* check = d.list->findChild<QCheckBox*>(QStringLiteral("chk_1_%1").arg(m_km));
    ASSERT_TRUE(check);
    EXPECT_FALSE(check->isChecked());
    // The box starts unticked because the km unit has no counterpart yet. The click brings up the
    // editor, and once a unit with the new currency is entered the box is ticked and the unit
    // stored.
    check->click();
    auto* editor = d.list->findChild<QLineEdit*>(QStringLiteral("UnitEditor"));
    ASSERT_TRUE(editor && editor->isVisible());
    editor->setText(model::kEuroSign + QStringLiteral("/km"));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(d.list->Change()->CostUnitParams().NewUnit(m_km), model::kEuroSign + QStringLiteral("/km"));
    QTest::mouseClick(d.list->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
}

TEST_F(CurrencyDialogsTest, CancelOfTheListRestoresTheOldCurrency)
{
    ChooseEuro();
    TCurrencyDialogs& d = CurrencyDialogs();
    QTest::mouseClick(d.change->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    // The currency has already changed when the list appears, so cancelling has to undo it, in the
    // project as well as in the settings dialog's selection.
    ASSERT_EQ(Current(), model::kEuroSign);
    QTest::mouseClick(d.list->findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    EXPECT_EQ(Current(), QStringLiteral("DM"));
    EXPECT_EQ(m_settings->CurrencyList()->currentText(), QStringLiteral("DM"));
    EXPECT_FALSE(d.list->isVisible());
}

TEST_F(CurrencyDialogsTest, ReconversionFromTheCurrentCurrencyIsRefused)
{
    TCurrencyDialogs& d = CurrencyDialogs();
    d.reconvert->ShowFor(*m_settings);
    // The answer is queued before the click because the message box asks for it while the click is
    // being handled.
    m_ui->answers.push_back(platform::MbOk);
    QTest::mouseClick(d.reconvert->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text, QStringLiteral("Die Zielwährung ist mit der Quellwährung identisch !"));
    EXPECT_EQ(m_ui->messages[0].title, QStringLiteral("Umrechnungsproblem"));
    // The refusal leaves the dialog open for another choice, and the list of units doesn't appear.
    EXPECT_TRUE(d.reconvert->isVisible());
    EXPECT_FALSE(d.list->isVisible());
    d.reconvert->hide();
}

} // namespace
} // namespace shell
