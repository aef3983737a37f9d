// The dialog "Auswertungen von den Drill-Down-Informationen": its controls,
// the memo that makes the query's parameters, the sum choices, the ".sql"
// files through the file dialogs, and "Ausführen" with its table.

#include "calc/ui/drilldowndlg.h"

#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/vari.h"
#include "platform/db/database.h"
#include "platform/scriptedui.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace calc;

namespace {

// The members build on each other from top to bottom: the horizon takes the watcher, the variants
// and the store take both, and m_drill takes the variants and the store. m_form stands last so
// that the dialog is destroyed first, while the m_drill it was made from still exists. Keep this
// order when adding members.
class DrillDownDlgTest : public ::testing::Test {
protected:
    DrillDownDlgTest() { m_form = std::make_unique<TfrmDD>(m_drill); }

    template <class T>
    T* Get(const char* name)
    {
        // The search needs both name and type to match, so a control that was given another widget
        // class counts as missing too. ASSERT_NE cannot stand in a function that returns a value,
        // so the name is reported and null goes back to the caller.
        T* child = m_form->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    QPlainTextEdit* Memo() { return Get<QPlainTextEdit>("mmoSQL"); }
    QListWidget* Params() { return Get<QListWidget>("lbxParams"); }
    QStringList ParamNames()
    {
        // Read in row order, so comparing with a list also checks the order of the parameters, not
        // only which ones there are.
        QStringList names;
        for (int row = 0; row < Params()->count(); ++row)
            names << Params()->item(row)->text();
        return names;
    }
    void Click(const char* name) { QTest::mouseClick(Get<QPushButton>(name), Qt::LeftButton); }
    void SelectParam(int row)
    {
        // Qt reports a row change only when the row really changes; selecting the row that is
        // already current triggers nothing in the dialog.
        Params()->setCurrentRow(row);
    }
    void EnterValue(const QString& text)
    {
        QLineEdit* edit = Get<QLineEdit>("edtValue");
        // setText alone does not emit editingFinished, which Qt sends on Enter or when the focus
        // leaves. The signal is therefore emitted by hand, so that the dialog takes the text over
        // as it would from a user.
        edit->setText(text);
        emit edit->editingFinished();
    }

    testsupport::TempBase m_folder;
    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watcher;
    model::TTime m_horizon{m_watcher};
    TVari m_vari{QString(), m_watcher, m_horizon};
    TDrillDown m_store{m_watcher, m_horizon, &m_folder.Base()};
    TTableDrillDown m_drill{m_vari, m_store};
    std::unique_ptr<TfrmDD> m_form;
};

TEST_F(DrillDownDlgTest, ShowsEveryControlWithItsStart)
{
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Auswertungen von den Drill-Down-Informationen"));
    EXPECT_TRUE(Get<QRadioButton>("rboKA")->isChecked());
    EXPECT_EQ(Get<QRadioButton>("rboKST")->text(), QStringLiteral("Erst Kostenträger bzw. Kostenstellen,"));
    // Calls whose result is dropped, here and for the buttons below, are checks too: Get reports a
    // control that is missing.
    Get<QLabel>("imgKA");
    Get<QLabel>("imgKST");
    EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("SELECT * FROM DD.DB\n WHERE (VARI = :VARI)"));
    EXPECT_EQ(ParamNames(), QStringList{"VARI"});
    EXPECT_EQ(Get<QComboBox>("cboDataType")->count(), 2);
    for (const char* name : {"chkSOURCE_0", "chkSOURCE_1", "chkID_1", "chkID_2", "chkID_3"})
        EXPECT_FALSE(Get<QCheckBox>(name)->isChecked()) << name;
    EXPECT_FALSE(Get<QComboBox>("cboNames")->isEnabled());
    // The choice of names depends on the sum boxes: it is disabled while none is checked, and one
    // checked ID box is enough to enable it and its label.
    Get<QCheckBox>("chkID_2")->setChecked(true);
    EXPECT_TRUE(Get<QComboBox>("cboNames")->isEnabled());
    EXPECT_TRUE(Get<QLabel>("lblNames")->isEnabled());
    for (const char* name : {"btnNew", "btnLoad", "btnSave", "btnExecute", "btnOK", "btnCancel", "btnHelp"})
        Get<QPushButton>(name);
    EXPECT_GE(m_form->minimumWidth(), 507);
    EXPECT_GE(m_form->minimumHeight(), 316);
}

TEST_F(DrillDownDlgTest, ThePicturesChooseTheSortOrderAndOkStoresIt)
{
    // A click on the picture has to check the radio button beside it, but the choice stays in the
    // dialog: SortOrder is still 0 here and becomes 1 only with OK.
    QTest::mouseClick(Get<QLabel>("imgKST"), Qt::LeftButton);
    EXPECT_TRUE(Get<QRadioButton>("rboKST")->isChecked());
    EXPECT_EQ(m_drill.SortOrder, 0);
    Click("btnOK");
    EXPECT_EQ(m_form->result(), QDialog::Accepted);
    EXPECT_EQ(m_drill.SortOrder, 1);

    // A second dialog on the same m_drill must start from the stored order 1. Its controls are
    // searched directly because Get looks only in m_form. Choosing the other picture and then
    // cancelling has to leave the 1 in place.
    TfrmDD again(m_drill);
    EXPECT_TRUE(again.findChild<QRadioButton*>(QStringLiteral("rboKST"))->isChecked());
    QTest::mouseClick(again.findChild<QLabel*>(QStringLiteral("imgKA")), Qt::LeftButton);
    QTest::mouseClick(again.findChild<QPushButton*>(QStringLiteral("btnCancel")), Qt::LeftButton);
    EXPECT_EQ(m_drill.SortOrder, 1);
}

TEST_F(DrillDownDlgTest, TheMemoMakesTheParametersAndNeuStartsOver)
{
    // The kind is chosen before the value is entered, because the dialog reads the text according
    // to the kind. setCurrentIndex does not emit activated, which Qt keeps for a choice by the
    // user, so the test emits it.
    SelectParam(0);
    Get<QComboBox>("cboDataType")->setCurrentIndex(0);
    emit Get<QComboBox>("cboDataType")->activated(0);
    EnterValue(QStringLiteral("3"));
    // An ASSERT, since the next lines index into the list and must not run on an empty one.
    ASSERT_EQ(m_form->Query().Params().size(), 1u);
    EXPECT_EQ(m_form->Query().Params()[0].kind, TQueryParam::Integer);
    EXPECT_EQ(m_form->Query().Params()[0].integer, 3);

    // Three parameters replace the one. Names are matched without regard to case: "VARI" with the
    // integer 3 lives on as "vari", although it moves from row 0 to row 1, while "ID" and "N" are
    // new and start without a kind.
    Memo()->setPlainText(QStringLiteral("SELECT * FROM DD.DB WHERE (ID_1 = :ID) AND (VARI = :vari) AND (NAME_1 = :N)"));
    EXPECT_EQ(ParamNames(), (QStringList{"ID", "vari", "N"}));
    // A parameter that stays keeps its value.
    SelectParam(1);
    EXPECT_EQ(Get<QComboBox>("cboDataType")->currentText(), QStringLiteral("Integer"));
    EXPECT_EQ(Get<QLineEdit>("edtValue")->text(), QStringLiteral("3"));
    SelectParam(0);
    EXPECT_EQ(Get<QComboBox>("cboDataType")->currentIndex(), -1);
    // A value of no kind is a text; a bad integer is refused with a message.
    SelectParam(2);
    EnterValue(QStringLiteral("Fräse"));
    EXPECT_EQ(m_form->Query().Params()[2].kind, TQueryParam::String);
    EXPECT_EQ(m_form->Query().Params()[2].text, QStringLiteral("Fräse"));
    SelectParam(1);
    EnterValue(QStringLiteral("drei"));
    // The refused text must not disturb what was there: the value is still the 3 entered before
    // the memo changed.
    EXPECT_EQ(m_form->Query().Params()[1].integer, 3);
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Error);

    Click("btnNew");
    EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("SELECT * FROM DD.DB\n WHERE (VARI = :VARI)"));
    EXPECT_EQ(ParamNames(), QStringList{"VARI"});
}

TEST_F(DrillDownDlgTest, SaveAndLoadGoThroughTheFileDialogs)
{
    // Query text, parameter value, a sum box and the name choice are each set away from the start,
    // so that the file has something of every sort to carry.
    Memo()->setPlainText(QStringLiteral("SELECT * FROM DD.DB\n WHERE (SOURCE_0 = :S)"));
    SelectParam(0);
    Get<QComboBox>("cboDataType")->setCurrentIndex(0);
    emit Get<QComboBox>("cboDataType")->activated(0);
    EnterValue(QStringLiteral("8"));
    Get<QCheckBox>("chkSOURCE_1")->setChecked(true);
    Get<QComboBox>("cboNames")->setCurrentIndex(2);

    const QString path = m_folder.File(QStringLiteral("a.sql"));
    // The scripted file name has to be queued before the click, because the whole path through the
    // file dialog runs before Click returns.
    m_ui->fileNames.push_back(path);
    Click("btnSave");
    ASSERT_TRUE(QFile::exists(path));
    // These bytes are kept to prove below that the refused overwrite left the file untouched.
    const QByteArray saved = testsupport::ReadAll(path);

    // Saving over it asks; No keeps the file.
    Memo()->setPlainText(QStringLiteral("SELECT 1"));
    m_ui->fileNames.push_back(path);
    // This save needs two prepared replies, the path for the file dialog and the "No" for the
    // question that follows it.
    m_ui->answers.push_back(platform::MbNo);
    Click("btnSave");
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text,
              QStringLiteral("Die Datei \"") + path + QStringLiteral("\" existiert bereits.\rSoll sie überschrieben werden?"));
    EXPECT_EQ(testsupport::ReadAll(path), saved);

    // Unchecked so that only loading can bring it back. The memo holds "SELECT 1" at this point,
    // which has no parameter, so the value 8 read further down can come only from the file.
    Get<QCheckBox>("chkSOURCE_1")->setChecked(false);
    m_ui->fileNames.push_back(path);
    Click("btnLoad");
    EXPECT_EQ(Memo()->toPlainText(), QStringLiteral("SELECT * FROM DD.DB\n WHERE (SOURCE_0 = :S)"));
    EXPECT_EQ(ParamNames(), QStringList{"S"});
    SelectParam(0);
    EXPECT_EQ(Get<QLineEdit>("edtValue")->text(), QStringLiteral("8"));
    EXPECT_TRUE(Get<QCheckBox>("chkSOURCE_1")->isChecked());
    EXPECT_EQ(Get<QComboBox>("cboNames")->currentText(), QStringLiteral("NAME_3"));

    // A file that is no query: a message, the dialog as it was.
    testsupport::WriteAll(path, QByteArray("\xff\xff\xff\x7f", 4));
    m_ui->fileNames.push_back(path);
    // The overwrite question is still in the list; without clearing, the count below would be 2
    // instead of 1.
    m_ui->messages.clear();
    Click("btnLoad");
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(ParamNames(), QStringList{"S"});
}

TEST_F(DrillDownDlgTest, AusfuehrenClosesWithTheQueryAndItsTableOpens)
{
    // This query has no parameter, so it can be executed without entering a value first.
    Memo()->setPlainText(QStringLiteral("SELECT * FROM DD.DB"));
    Get<QCheckBox>("chkID_2")->setChecked(true);
    Get<QComboBox>("cboNames")->setCurrentIndex(0);
    Click("btnExecute");
    // The dialog ends with a result of its own, distinct from the one for OK, and leaves text and
    // sum flags in the FreeQuery of m_drill. ExecuteFreeQuery below works from that same object.
    EXPECT_EQ(m_form->result(), TfrmDD::kExecute);
    EXPECT_EQ(m_drill.FreeQuery().Text(), QStringLiteral("SELECT * FROM DD.DB"));
    // The checked ID_2 box and the first entry of the name list arrive as two flags combined in
    // one value.
    EXPECT_EQ(m_drill.FreeQuery().SumFlags(), kSumId2 | kSumName1);

    // The query over a collected "DD.DB" gives the table the opener gets.
    m_store.SetOptions(kDrillDownStandard, true);
    m_store.SetCollecting(true);
    m_store.Clear();
    m_store.BeginVariant(1);
    // A single record is collected, so the table has one thing to show. Summing with the first
    // name makes "Fräse", not "Maschinen", the name expected in row 2.
    m_store.AddValue(8, 5, 0, {QStringLiteral("Fräse"), QStringLiteral("Maschinen")}, {1, 2}, 5);
    m_store.Flush();
    m_store.SetCollecting(false);

    std::unique_ptr<TKumuFeld> opened;
    // The opener receives ownership of the table; moving it into the local pointer keeps it alive
    // after the command returns.
    ExecuteFreeQuery(m_drill, [&opened](std::unique_ptr<TKumuFeld> table) { opened = std::move(table); });
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->GetRowCount(), 3);
    EXPECT_EQ(opened->GetRowObject(2)->GetName(), QStringLiteral("Fräse"));
    EXPECT_EQ(double(opened->GetValue(1, 1)), 5.0);

    // The engine's refusal ends the command with its message.
    m_drill.FreeQuery().SetText(QStringLiteral("DELETE FROM DD.DB"));
    // Emptied first, so that a null pointer afterwards shows that the opener was not called for
    // the refused query.
    opened.reset();
    ExecuteFreeQuery(m_drill, [&opened](std::unique_ptr<TKumuFeld> table) { opened = std::move(table); });
    EXPECT_FALSE(opened);
    ASSERT_FALSE(m_ui->messages.empty());
    EXPECT_EQ(m_ui->messages.back().kind, platform::MsgKind::Error);

}

} // namespace
