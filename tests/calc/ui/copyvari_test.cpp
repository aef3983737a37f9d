/*
 * Drives the copy-variant dialog through its own widgets and checks what reaches the caller's
 * request. The fixture builds a variant store, takes a copy request from it and binds that request
 * to the form; the tests then find widgets by object name, click them, and read either the form's
 * getters or the request. The request changes once OK has been confirmed in the warning box, while
 * both ways of cancelling tested here leave it as it was. Prompts are answered from the scripted
 * UI's queues, so a test pushes its answer before the action that asks for it.
 */
#include "calc/ui/copyvari.h"

#include "calc/vari.h"
#include "model/horizon.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace calc;

namespace {

// The variants "Ist", "Plan" and "Zwei" (slots 0 to 2), "Plan" shown; a
// horizon of four periods.
class CopyVariTest : public ::testing::Test {
protected:
    CopyVariTest()
    {
        m_vari = std::make_unique<TVari>(m_folder.Path(), m_watcher, m_time);
        // NewVariant asks for the name through the scripted UI, so the answer has to be queued
        // first.
        m_ui->inputs.push_back(QStringLiteral("Zwei"));
        EXPECT_TRUE(m_vari->NewVariant());
        // Made after the third variant exists, so that "Zwei" can be offered as a source. The four
        // names become the rows of the period list.
        m_request = m_vari->MakeCopyRequest({"2001", "2002", "2003", "2004"});
        m_form = std::make_unique<TfrmCopyVari>();
        m_form->SetRequest(m_request);
        testsupport::ClearWatchFlags(m_watcher);
    }
    // Looks the widget up by object name. A miss is recorded as a non-fatal failure and null is
    // still returned, so a caller that needs a clean stop asserts on the result.
    template <class T>
    T* Get(const char* name)
    {
        T* child = m_form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QListWidget* Periods() { return Get<QListWidget>("cbxPeriods"); }
    // One flag per row in list order. A partially checked row would read as false.
    std::vector<bool> Checks()
    {
        std::vector<bool> checks;
        for (int row = 0; row < Periods()->count(); ++row)
            checks.push_back(Periods()->item(row)->checkState() == Qt::Checked);
        return checks;
    }

    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watcher;
    model::TTime m_time{m_watcher};
    std::unique_ptr<TVari> m_vari;
    // The form writes the confirmed choices into this very object, so it is declared before m_form
    // and thus destroyed after it.
    TVariCopyRequest m_request;
    std::unique_ptr<TfrmCopyVari> m_form;
};

TEST_F(CopyVariTest, ShowsEveryOtherVariantAndEverythingOn)
{
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Variante kopieren"));
    auto* pages = Get<QTabWidget>("pgcCopyVari");
    ASSERT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("Varianten und Perioden"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("Kostenträger und Kostenstellen"));
    EXPECT_EQ(pages->tabText(2), QStringLiteral("Vorgangsdatenbank"));

    auto* varis = Get<QListWidget>("lbxVaris");
    ASSERT_EQ(varis->count(), 2);
    EXPECT_EQ(varis->item(0)->text(), QStringLiteral("Ist"));
    EXPECT_EQ(varis->item(1)->text(), QStringLiteral("Zwei"));
    EXPECT_EQ(varis->currentRow(), 0);
    // Row 0 is preselected, so the caption already names "Ist" as the source; the target is the
    // variant shown, "Plan".
    EXPECT_EQ(Get<QGroupBox>("gboVaris")->title(), QStringLiteral("Variante Ist in Variante Plan kopieren"));
    EXPECT_EQ(Get<QGroupBox>("gboPeriods")->title(), QStringLiteral(" zu kopierende Perioden auswählen "));
    EXPECT_EQ(Periods()->item(3)->text(), QStringLiteral("2004"));
    EXPECT_EQ(Checks(), std::vector<bool>(4, true));
    EXPECT_EQ(Get<QPushButton>("btnAllOn")->text(), QStringLiteral("alle Perioden an"));
    EXPECT_EQ(Get<QPushButton>("btnAllOff")->text(), QStringLiteral("alle Perioden aus"));

    struct Check {
        const char* name;
        const char* caption;
    } const checks[] = {
        {"chkKTConfig", "Konfiguration der Kostenträger übernehmen"},
        {"chkKTBooks", "Bebuchung der Kostenträger übernehmen"},
        {"chkKSTConfig", "Konfiguration der Kostenstellen übernehmen"},
        {"chkKSTBooks", "Bebuchung der Kostenstellen übernehmen"},
        {"chkAbu", "Anlagegüter"},
        {"chkBeitrag", "Beiträge"},
        {"chkFoerder", "Fördermittel"},
        {"chkKredit", "Kredite"},
    };
    for (const Check& c : checks) {
        auto* box = Get<QCheckBox>(c.name);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromUtf8(c.caption)) << c.name;
        EXPECT_TRUE(box->isChecked()) << c.name;
    }
    // Each check box fills one byte of the option word with 1 or 0: both boxes on give 0x0001 +
    // 0x0100 = 0x0101. The four transaction boxes fill a 32-bit word the same way.
    EXPECT_EQ(m_form->GetKTOptions(), 0x0101);
    EXPECT_EQ(m_form->GetKSTOptions(), 0x0101);
    EXPECT_EQ(m_form->GetTransactionOptions(), 0x01010101u);
    EXPECT_EQ(Get<QPushButton>("btnCancel")->text(), QStringLiteral("Abbrechen"));
    EXPECT_EQ(Get<QPushButton>("btnhelp")->text(), QStringLiteral("&Hilfe"));
}

// The second entry is the variant at position 2 ("Plan" at 1 is skipped).
TEST_F(CopyVariTest, SelectionSetsTheCaptionAndKeepsThePosition)
{
    auto* varis = Get<QListWidget>("lbxVaris");
    varis->setCurrentRow(1);
    EXPECT_EQ(Get<QGroupBox>("gboVaris")->title(), QStringLiteral("Variante Zwei in Variante Plan kopieren"));
    EXPECT_EQ(m_form->GetSourceIndex(), 2);
    // With no row selected the result is -1, because 0 is a real position, that of "Ist".
    varis->setCurrentRow(-1);
    EXPECT_EQ(m_form->GetSourceIndex(), -1);
}

TEST_F(CopyVariTest, OkAsksAndRecordsTheChoice)
{
    Get<QListWidget>("lbxVaris")->setCurrentRow(1);
    // Switching all off and then on shows that both buttons reach all four rows, since the list
    // starts out fully checked.
    QTest::mouseClick(Get<QPushButton>("btnAllOff"), Qt::LeftButton);
    EXPECT_EQ(Checks(), std::vector<bool>(4, false));
    QTest::mouseClick(Get<QPushButton>("btnAllOn"), Qt::LeftButton);
    EXPECT_EQ(Checks(), std::vector<bool>(4, true));
    Periods()->item(0)->setCheckState(Qt::Unchecked);
    Get<QCheckBox>("chkKSTBooks")->setChecked(false);
    Get<QCheckBox>("chkFoerder")->setChecked(false);
    // OK opens the warning within the click, so its answer must be waiting before the click is
    // sent.
    m_ui->answers.push_back(platform::MbOk);

    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);

    ASSERT_EQ(m_ui->messages.size(), 1u);
    // The comparison is exact: the three blanks after the source name and the \r\n breaks count
    // too.
    EXPECT_EQ(m_ui->messages[0].text,
              QString::fromUtf8("ACHTUNG !\r\nSie kopieren alle Einträge von der Variante Zwei   \r\n"
                                "in die momentan verwendete Variante [Plan]\r\nMöchten Sie fortfahren?"));
    EXPECT_EQ(m_ui->messages[0].buttons, platform::MbOk | platform::MbCancel);
    EXPECT_EQ(m_form->result(), QDialog::Accepted);
    EXPECT_EQ(m_request.sourcePosition, 2);
    EXPECT_EQ(m_request.periods, (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(m_request.PeriodMode(), 1);
    EXPECT_EQ(m_request.ktOptions, 0x0101);
    // Clearing chkKSTBooks empties the second byte, 0x0101 to 0x0001. Clearing chkFoerder likewise
    // empties the third byte of the transaction word, 0x01010101 to 0x01000101.
    EXPECT_EQ(m_request.kstOptions, 0x0001);
    EXPECT_EQ(m_request.transactionOptions, 0x01000101u);
}

TEST_F(CopyVariTest, CancelInTheWarningClosesAndRecordsNothing)
{
    // Source, periods and options are all moved away from the request's initial values, so a
    // choice written despite the cancel would show up below.
    Get<QListWidget>("lbxVaris")->setCurrentRow(1);
    QTest::mouseClick(Get<QPushButton>("btnAllOff"), Qt::LeftButton);
    Get<QCheckBox>("chkKredit")->setChecked(false);
    m_ui->answers.push_back(platform::MbCancel);

    QTest::mouseClick(Get<QPushButton>("btnOK"), Qt::LeftButton);

    EXPECT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_form->result(), QDialog::Rejected);
    EXPECT_EQ(m_request.sourcePosition, 0);
    EXPECT_EQ(m_request.periods, std::vector<bool>(4, true));
    EXPECT_EQ(m_request.transactionOptions, 0x01010101u);
}

TEST_F(CopyVariTest, ProtectedProjectCannotConfirm)
{
    // The dialog follows the open project's permission.
    testsupport::TempFolder work;
    // The permission is withdrawn before the form is created; the fixture's own form already
    // existed by then, so this test builds another.
    structure::TPlanModel project(work.Path());
    project.Watcher().SetWriteAllowed(false);
    TfrmCopyVari form;
    form.SetRequest(m_request);
    auto* ok = form.findChild<QPushButton*>(QStringLiteral("btnOK"));
    ASSERT_NE(ok, nullptr);
    EXPECT_FALSE(ok->isEnabled());
}

// The registered editor: Escape cancels the dialog, and the request stays.
TEST_F(CopyVariTest, RegisteredEditorCancelsWithEscape)
{
    RegisterCopyVariForm(m_ui.ui());
    // Edit blocks while the dialog is open, so the key press is queued beforehand and delivered by
    // the dialog's event loop.
    QTimer::singleShot(0, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            QTest::keyClick(dialog, Qt::Key_Escape);
    });
    TVariCopyRequest request = m_vari->MakeCopyRequest({"2001"});
    EXPECT_FALSE(m_ui->Edit(QStringLiteral("TfrmCopyVari"), request));
    EXPECT_EQ(request.sourcePosition, 0);
    // Escape leaves without the warning that OK raises, so no answer is queued here.
    EXPECT_TRUE(m_ui->messages.empty());
}

} // namespace
