// The asset dialog "Anlagendaten" and the group dialog, driven as a user
// drives them: an asset entered through the dialogs, saved with the project,
// read back and calculated; a group's useful-life change; edits in two cost
// centres that "Abbrechen" drops and OK applies as one change; amounts that
// cannot be read; and a protected project that shows everything and changes
// nothing.
//
// The model: a yearly horizon 2002 to 2004, the cost centre "Werkstatt".
// The asset "Fräse": 12000, bought and commissioned 1/2002, 24 months, paid
// at once: 500 depreciation a month, so report 0 shows 6000 at the end of
// 2002 and 0 at the end of 2003; report 5 shows the payment of 12000 in
// 2002.

#include "finance/ui/abudlg.h"
#include "finance/ui/abugroupdlg.h"
#include "finance/ui/umlagepage.h"

#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/aburuntest.h"
#include "finance/abus.h"
#include "model/currency.h"
#include "model/kalkkost.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "structure/kstinhalt.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace finance;
using aburuntest::Month;
using aburuntest::TAsset;
using aburuntest::TGroup;
using uitest::Child;

namespace {

using V = std::vector<double>;

class AbuDialogTest : public ::testing::Test {
protected:
    AbuDialogTest()
    {
        uitest::UseTestFolders();
        platform::ui::TUserWin::SetAssistantEnabled(false);
        MakeProject();
    }
    ~AbuDialogTest() override
    {
        m_project.reset();
        platform::ui::TUserWin::SetAssistantEnabled(true);
    }

    void MakeProject()
    {
        m_project.reset();
        m_folder = std::make_unique<testsupport::TempFolder>();
        m_project = calc::CreateModelObjects(m_folder->Path(), 3);
        m_project->KalkKost().SetInterestMethod(0);
        structure::TStrukt& kst = m_project->Strukt(structure::StructureKind::KST);
        m_werkstatt = kst.AddChildNode(kst.Root(), QStringLiteral("Werkstatt"));
        structure::TKSTInhalt contents(*m_project, m_werkstatt);
        contents.SetArt(structure::kKSTMain);
        contents.SetUmlageArt(0);
        contents.Commit();
        m_project->Vari().SetCalcSet(std::uint8_t(1u << 1));
        m_project->Vari().NormalizeCalcSet();
        testsupport::ClearWatchFlags(m_project->Watcher());
    }

    TAbus& Abus() { return m_project->AssetRegister(); }
    std::int32_t Werkstatt() const { return structure::NodeDataOf(m_werkstatt)->GetId(); }

    // A value typed into the grid's value cell, as the cell's editor commits
    // it.
    static void TypeCell(QTableWidget& grid, int row, const QString& text)
    {
        grid.setCurrentCell(row, 1);
        EXPECT_TRUE(grid.item(row, 1)->flags() & Qt::ItemIsEditable) << row;
        grid.item(row, 1)->setText(text);
    }

    // A value typed into the cell's own editor, opened with F2; the editor
    // stays open.
    static void TypeInEditor(QTableWidget& grid, int row, const QString& text)
    {
        grid.setCurrentCell(row, 1);
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(grid.isAncestorOf(editor));
        editor->selectAll();
        QTest::keyClicks(editor, text);
    }

    // A modal window that came up over another one is made the active one,
    // as the window system does, before its buttons are clicked.
    static void Click(QWidget& window, const char* name)
    {
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        (void)QTest::qWaitForWindowActive(&window, 2000);
        auto* button = Child<QPushButton>(window, name);
        if (!button)
            return;
        EXPECT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // The row of the tree showing the text; invalid when none does.
    static QModelIndex Node(QTreeView& tree, const QString& text)
    {
        return tree.model()
            ->match(tree.model()->index(0, 0), Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive)
            .value(0);
    }

    static void Choose(QTreeView& tree, const QString& text)
    {
        const QModelIndex node = Node(tree, text);
        EXPECT_TRUE(node.isValid()) << text.toStdString();
        tree.setCurrentIndex(node);
    }

    // Every file of the working folder with a hash of its content.
    QMap<QString, QByteArray> FolderState() const
    {
        QMap<QString, QByteArray> state;
        QDirIterator it(m_project->WorkFolder(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                state.insert(path, QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
        }
        return state;
    }

    // The asset "A" (1200, added and commissioned 1/2002, 12 months) in the
    // group "G" of the Werkstatt; its id.
    std::int32_t AddAssetA()
    {
        return aburuntest::AddGroup(Abus(), TGroup(QStringLiteral("G"), Werkstatt()),
                                    {TAsset(QStringLiteral("A"), 1200, Month(1, 2002), Month(1, 2002), 12)})[0];
    }

    // The dialog shown on the Werkstatt with "A" selected; its grid.
    QTableWidget* ShowAssetA(TfrmAbu& dialog)
    {
        dialog.SetContext(Werkstatt());
        uitest::ShowActive(dialog);
        Choose(*Child<QTreeView>(dialog, "tvwInvName"), QStringLiteral("A"));
        return Child<QTableWidget>(dialog, "ItemGrid");
    }

    V Named(int report, const QString& name)
    {
        calc::TKumuFeld* table = m_project->CalcTable().Results().Table(report);
        V values;
        if (!table)
            return values;
        const QString unit = model::AppendCurrencyUnit(QString(), m_project->CurrencyUnit());
        for (int row = 1; row <= table->GetRowCount(); ++row) {
            QString rowName = table->GetRowObject(row)->GetName();
            if (rowName.endsWith(unit))
                rowName.chop(unit.size());
            if (rowName != name)
                continue;
            const int columns = m_project->Vari().GetColumnsPerPeriod() * 3;
            for (int column = 1; column <= columns; ++column)
                values.push_back(double(table->GetValue(row, column)));
        }
        return values;
    }

    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<testsupport::TempFolder> m_folder;
    testsupport::TempFolder m_archiveFolder;
    std::unique_ptr<calc::TProject> m_project;
    model::TNode* m_werkstatt = nullptr;
};

TEST_F(AbuDialogTest, AnAssetEnteredInTheDialogIsSavedReadBackAndCalculated)
{
    bool groupDialogSeen = false;
    uitest::WhenModal([&](QWidget& window) {
        auto& dialog = dynamic_cast<TfrmAbu&>(window);
        // The cost centre from the picker.
        Click(dialog, "btnTreeView");
        auto* picker = Child<QTreeView>(dialog, "TreeView");
        const QModelIndex werkstatt = picker->model()->match(picker->model()->index(0, 0), Qt::DisplayRole,
                                                             QStringLiteral("Werkstatt"), 1,
                                                             Qt::MatchExactly | Qt::MatchRecursive)
                                          .value(0);
        if (!werkstatt.isValid()) {
            ADD_FAILURE() << "Werkstatt fehlt";
            dialog.reject();
            return;
        }
        QTest::mouseClick(picker->viewport(), Qt::LeftButton, {}, picker->visualRect(werkstatt).center());
        EXPECT_EQ(dialog.Context(), Werkstatt());

        // A new group "Maschinen", linear.
        uitest::WhenModal([&](QWidget& groupWindow) {
            groupDialogSeen = true;
            auto* name = Child<QLineEdit>(groupWindow, "edtGrpName");
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("Maschinen"));
            Child<QComboBox>(groupWindow, "cboAfa")->setCurrentIndex(1);
            Click(groupWindow, "btnOK");
        });
        Click(dialog, "btnNewGrp");
        auto* tree = Child<QTreeView>(dialog, "tvwInvName");
        Choose(*tree, QStringLiteral("Maschinen"));

        // A new asset, named in the tree and filled in the grid.
        Click(dialog, "btnNewInvest");
        const QModelIndex asset = tree->currentIndex();
        if (!asset.isValid() || asset.parent() != Node(*tree, QStringLiteral("Maschinen"))) {
            ADD_FAILURE() << "keine neue Anlage";
            dialog.reject();
            return;
        }
        EXPECT_TRUE(asset.flags() & Qt::ItemIsEditable);
        // As the label editor commits it.
        EXPECT_TRUE(tree->model()->setData(asset, QString::fromUtf8("Fräse")));
        EXPECT_EQ(asset.data().toString(), QString::fromUtf8("Fräse"));

        auto* grid = Child<QTableWidget>(dialog, "ItemGrid");
        TypeCell(*grid, TfrmAbu::kRowInvest, QStringLiteral("12.000"));
        TypeCell(*grid, TfrmAbu::kRowZugang, QStringLiteral("1/2002"));
        TypeCell(*grid, TfrmAbu::kRowInbetrieb, QStringLiteral("1/2002"));
        TypeCell(*grid, TfrmAbu::kRowLife, QStringLiteral("24"));
        TypeCell(*grid, TfrmAbu::kRowFirstPayment, QStringLiteral("100"));
        Click(dialog, "btnOK");
        if (dialog.isVisible()) {
            ADD_FAILURE() << "OK schliesst nicht";
            dialog.reject();
        }
    });
    EXPECT_TRUE(ShowAbuDialog(Abus(), nullptr));
    EXPECT_TRUE(groupDialogSeen);
    EXPECT_TRUE(m_project->Watcher().GetDataChanged());

    // Saved with the project and read into a fresh one.
    Abus().SaveToArchive();
    const QString archive = m_archiveFolder.Path() + QLatin1Char('/') + kAbuArchiveName;
    ASSERT_TRUE(QFile::copy(Abus().GetArchiveFileName(), archive));
    MakeProject();
    ASSERT_TRUE(QFile::copy(archive, Abus().GetArchiveFileName()));
    Abus().LoadFromArchive();

    m_project->CalcTable().RecalculationRequired();
    ASSERT_TRUE(m_project->CalcTable().CalculateTable(calc::kReportBAB));
    EXPECT_EQ(Named(calc::kReportAnlagevermoegen, QString::fromUtf8("Fräse")), (V{6000, 0, 0}));
    EXPECT_EQ(Named(calc::kReportAnlagevermoegen, QStringLiteral("GESAMT")), (V{6000, 0, 0}));
    EXPECT_EQ(Named(calc::kReportInvestitionsplan, QString::fromUtf8("Fräse")), (V{12000, 0, 0}));
    EXPECT_EQ(Named(calc::kReportInvestitionsplan, QStringLiteral("GESAMT")), (V{12000, 0, 0}));
}

// Life correction, the residual value, and cancelling writes nothing.
TEST_F(AbuDialogTest, ShortLivesAreCorrectedAndCancelWritesNothing)
{
    const std::int32_t id = AddAssetA();
    TfrmAbu dialog(Abus());
    QTableWidget* grid = ShowAssetA(dialog);
    EXPECT_EQ(grid->item(TfrmAbu::kRowInvest, 1)->text(), QStringLiteral("1.200,00"));
    TypeCell(*grid, TfrmAbu::kRowLife, QStringLiteral("4"));
    TypeCell(*grid, TfrmAbu::kRowInbetrieb, QStringLiteral("12/2001"));
    // Commissioning never lies before the addition.
    EXPECT_EQ(grid->item(TfrmAbu::kRowInbetrieb, 1)->text(), QStringLiteral("1/2002"));

    // Residual value at 6/2002 with 12 months: 1200 - 6 x 100.
    TypeCell(*grid, TfrmAbu::kRowLife, QStringLiteral("12"));
    Child<QLineEdit>(dialog, "edtDate")->setText(QStringLiteral("6/2002"));
    Click(dialog, "btnRBW");
    EXPECT_EQ(Child<QLabel>(dialog, "lblRBW")->text(), QStringLiteral("600,00"));

    TypeCell(*grid, TfrmAbu::kRowLife, QStringLiteral("4"));
    dialog.StoreCurrentAsset();
    ASSERT_FALSE(m_ui->messages.empty());
    EXPECT_TRUE(m_ui->messages.back().text.contains(QStringLiteral("mindestens 6 Monate")));
    EXPECT_EQ(grid->item(TfrmAbu::kRowLife, 1)->text(), QStringLiteral("6"));

    Click(dialog, "btnCancel");
    EXPECT_EQ(Abus().LoadItem(id)->GetNutzungsdauer(), 12);
}

// OK applies the grid to the asset as its value: a negative investment
// breaks its rule, so the user hears why, the dialog stays open, and the
// asset keeps what it had; a disposal planned before the addition likewise.
TEST_F(AbuDialogTest, OkHoldsTheAssetToItsRules)
{
    const std::int32_t id = AddAssetA();
    TfrmAbu dialog(Abus());
    QTableWidget* grid = ShowAssetA(dialog);
    TypeCell(*grid, TfrmAbu::kRowInvest, QStringLiteral("-5"));
    Click(dialog, "btnOK");
    ASSERT_FALSE(m_ui->messages.empty());
    EXPECT_EQ(m_ui->messages.back().text, QStringLiteral("Die Investitionssumme darf nicht negativ sein."));
    EXPECT_TRUE(dialog.isVisible());

    TypeCell(*grid, TfrmAbu::kRowInvest, QStringLiteral("1500"));
    Child<QCheckBox>(dialog, "chkAbgang")->setChecked(true);
    Child<QLineEdit>(dialog, "edtDate")->setText(QStringLiteral("6/2001"));
    Click(dialog, "btnOK");
    EXPECT_EQ(m_ui->messages.back().text, QStringLiteral("Der Abgang darf nicht vor dem Zugang liegen."));
    EXPECT_TRUE(dialog.isVisible());
    Child<QLineEdit>(dialog, "edtDate")->setText(QStringLiteral("6/2003"));
    Click(dialog, "btnOK");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(double(Abus().LoadItem(id)->GetInvest()), 1500);
}

// Proceeds that cannot be read ("1234.56" is no German number) are refused
// on OK, the dialog stays open and the asset keeps what it had; written the
// German way they are taken.
TEST_F(AbuDialogTest, UnreadableProceedsAreRefusedOnOk)
{
    const std::int32_t id = AddAssetA();
    TfrmAbu dialog(Abus());
    ShowAssetA(dialog);
    Child<QCheckBox>(dialog, "chkAbgang")->setChecked(true);
    Child<QLineEdit>(dialog, "edtDate")->setText(QStringLiteral("6/2002"));
    Child<QLineEdit>(dialog, "edtAbgang")->setText(QStringLiteral("1234.56"));
    Click(dialog, "btnOK");
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("\"1234.56\" ist kein gültiges Zahlenformat.")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(double(Abus().LoadItem(id)->GetAbgang().erloes), 0);

    Child<QLineEdit>(dialog, "edtAbgang")->setText(QStringLiteral("1.234,56"));
    Click(dialog, "btnOK");
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(Abus().LoadItem(id)->GetAbgang().erloes, Extended(1234.56));
}

// Edits in two cost centres: an asset renamed and one deleted, the group's
// apportionment changed, another cost centre chosen and an asset's cost
// changed there. "Abbrechen" leaves the register, its tables and the change
// mark as they were; OK applies all of it as one change.
TEST_F(AbuDialogTest, EditsInTwoCostCentresAreDroppedByCancelAndAppliedOnceByOk)
{
    structure::TStrukt& kst = m_project->Strukt(structure::StructureKind::KST);
    const std::int32_t lager =
        structure::NodeDataOf(kst.AddChildNode(kst.Root(), QStringLiteral("Lager")))->GetId();
    const std::vector<std::int32_t> werkstatt =
        aburuntest::AddGroup(Abus(), TGroup(QStringLiteral("G"), Werkstatt()),
                             {TAsset(QStringLiteral("A"), 1200, Month(1, 2002), Month(1, 2002), 12),
                              TAsset(QStringLiteral("B"), 600, Month(1, 2002), Month(1, 2002), 12)});
    const std::int32_t c = aburuntest::AddGroup(Abus(), TGroup(QStringLiteral("H"), lager),
                                                {TAsset(QStringLiteral("C"), 300, Month(1, 2002), Month(1, 2002), 12)})[0];
    testsupport::ClearWatchFlags(m_project->Watcher());
    const auto umlageOfG = [&] {
        for (const TRegisterGroup& group : Abus().Values(Werkstatt()).groups)
            if (group.value.name == QStringLiteral("G"))
                return group.value.umlage.kind;
        return std::uint8_t(255);
    };

    const auto editAndClose = [&](const char* button) {
        uitest::WhenModal([&, button](QWidget& window) {
            auto& dialog = dynamic_cast<TfrmAbu&>(window);
            auto* tree = Child<QTreeView>(dialog, "tvwInvName");
            Choose(*tree, QStringLiteral("A"));
            EXPECT_TRUE(tree->model()->setData(tree->currentIndex(), QString::fromUtf8("Fräse")));
            Choose(*tree, QStringLiteral("B"));
            Click(dialog, "btnDelInvest");
            EXPECT_FALSE(Node(*tree, QStringLiteral("B")).isValid());
            Choose(*tree, QStringLiteral("G"));
            uitest::WhenModal([](QWidget& group) {
                Child<QComboBox>(group, "cboUmlage")->setCurrentIndex(4);
                Child<QLineEdit>(group, "edtPcnt")->setText(QStringLiteral("40"));
                Click(group, "btnOK");
            });
            Click(dialog, "btnChangeGrp");
            dialog.ChooseCostCentre(lager);
            Choose(*tree, QStringLiteral("C"));
            TypeCell(*Child<QTableWidget>(dialog, "ItemGrid"), TfrmAbu::kRowInvest, QStringLiteral("999"));
            // Back in the Werkstatt, its edits are still there.
            dialog.ChooseCostCentre(Werkstatt());
            EXPECT_TRUE(Node(*tree, QString::fromUtf8("Fräse")).isValid());
            EXPECT_FALSE(Node(*tree, QStringLiteral("B")).isValid());
            Click(dialog, button);
        });
        return ShowAbuDialog(Abus(), nullptr, Werkstatt());
    };

    const QMap<QString, QByteArray> before = FolderState();
    QSignalSpy status(&m_project->Watcher(), &shell::TWatchIt::statusChanged);
    EXPECT_FALSE(editAndClose("btnCancel"));
    EXPECT_EQ(FolderState(), before);
    EXPECT_EQ(m_project->Watcher().Flags(), 0);
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(Abus().LoadItem(werkstatt[0])->GetName(), QStringLiteral("A"));
    EXPECT_EQ(Abus().LoadItem(werkstatt[1])->GetKST(), Werkstatt());
    EXPECT_EQ(double(Abus().LoadItem(c)->GetInvest()), 300);
    EXPECT_EQ(umlageOfG(), 0);

    EXPECT_TRUE(editAndClose("btnOK"));
    EXPECT_EQ(status.count(), 1);
    EXPECT_TRUE(m_project->Watcher().GetDataChanged());
    EXPECT_EQ(Abus().LoadItem(werkstatt[0])->GetName(), QString::fromUtf8("Fräse"));
    EXPECT_EQ(Abus().LoadItem(werkstatt[1])->GetKST(), kKSTZwischenablage); // in the Papierkorb
    EXPECT_EQ(double(Abus().LoadItem(c)->GetInvest()), 999);
    EXPECT_EQ(umlageOfG(), kUmlageUeberKostenstelle);
}

// A cell that cannot be read is refused at once in the program's words: it
// shows the asset's value again, and OK stores nothing.
TEST_F(AbuDialogTest, AnUnreadableCellIsRefusedAndTheOldValueKept)
{
    const std::int32_t id = AddAssetA();
    testsupport::ClearWatchFlags(m_project->Watcher());
    const struct {
        int row;
        const char* typed;
        const char* message;
        const char* shown;
    } cases[] = {
        {TfrmAbu::kRowInvest, "50000 EUR", "\"50000 EUR\" ist kein gültiges Zahlenformat.", "1.200,00"},
        {TfrmAbu::kRowInvest, "0,abc", "\"0,abc\" ist kein gültiges Zahlenformat.", "1.200,00"},
        {TfrmAbu::kRowInvest, "1234.56", "\"1234.56\" ist kein gültiges Zahlenformat.", "1.200,00"},
        {TfrmAbu::kRowZugang, "Mai", "\"Mai\" ist kein gültiges Datum.", "1/2002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        m_ui->messages.clear();
        TfrmAbu dialog(Abus());
        QTableWidget* grid = ShowAssetA(dialog);
        TypeCell(*grid, c.row, QString::fromUtf8(c.typed));
        QCoreApplication::processEvents();
        EXPECT_EQ(m_ui->MessageTexts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_EQ(grid->item(c.row, 1)->text(), QString::fromUtf8(c.shown));
        Click(dialog, "btnOK");
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(double(Abus().LoadItem(id)->GetInvest()), 1200);
        EXPECT_EQ(m_project->Watcher().Flags(), 0);
    }
}

// OK pressed while a cell holds a typed text, without Enter: a click that
// takes the focus from the cell's editor, or a press that leaves the editor
// open. OK refuses what Enter refuses, in the same words, and the dialog
// stays open with the asset's value; a readable amount is taken.
TEST_F(AbuDialogTest, OkWithoutEnterRefusesAnUnreadableCellAsEnterDoes)
{
    const std::int32_t id = AddAssetA();
    testsupport::ClearWatchFlags(m_project->Watcher());
    const struct {
        const char* typed;
        bool click;
        const char* message;
    } cases[] = {
        {"50000 EUR", true, "\"50000 EUR\" ist kein gültiges Zahlenformat."},
        {"50000 EUR", false, "\"50000 EUR\" ist kein gültiges Zahlenformat."},
        {"1500", false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.click ? " clicked" : " pressed"));
        m_ui->messages.clear();
        TfrmAbu dialog(Abus());
        QTableWidget* grid = ShowAssetA(dialog);
        TypeInEditor(*grid, TfrmAbu::kRowInvest, QString::fromUtf8(c.typed));
        auto* ok = Child<QPushButton>(dialog, "btnOK");
        if (c.click)
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            QTest::keyClick(ok, Qt::Key_Space);
        // Told once, not again when the events go on.
        QCoreApplication::processEvents();
        if (!c.message) {
            EXPECT_TRUE(m_ui->messages.empty());
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(double(Abus().LoadItem(id)->GetInvest()), 1500);
            continue;
        }
        EXPECT_EQ(m_ui->MessageTexts(), QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(grid->item(TfrmAbu::kRowInvest, 1)->text(), QStringLiteral("1.200,00"));
        EXPECT_EQ(double(Abus().LoadItem(id)->GetInvest()), 1200);
        EXPECT_EQ(m_project->Watcher().Flags(), 0);
    }
}

TEST_F(AbuDialogTest, AGroupsNewLifeMovesItsAssetsAndNoOthers)
{
    const std::vector<std::int32_t> mine =
        aburuntest::AddGroup(Abus(), TGroup(QStringLiteral("Maschinen"), Werkstatt()),
                             {TAsset(QStringLiteral("A"), 1, Month(1, 2002), Month(1, 2002), 36),
                              TAsset(QStringLiteral("B"), 1, Month(1, 2002), Month(1, 2002), 48)});
    const std::int32_t other = aburuntest::AddGroup(Abus(), TGroup(QStringLiteral("Rest"), Werkstatt()),
                                                    {TAsset(QStringLiteral("C"), 1, Month(1, 2002), Month(1, 2002), 36)})[0];

    uitest::WhenModal([&](QWidget& window) {
        auto& dialog = dynamic_cast<TfrmAbu&>(window);
        Choose(*Child<QTreeView>(dialog, "tvwInvName"), QStringLiteral("Maschinen"));
        uitest::WhenModal([&](QWidget& groupWindow) {
            auto* life = Child<QLineEdit>(groupWindow, "redtUseTime");
            life->setText(QStringLiteral("5"));
            auto* unit = Child<QComboBox>(groupWindow, "cbNDEinheit");
            unit->setCurrentIndex(1);
            emit unit->activated(1); // 5 read as months, shown in years
            EXPECT_TRUE(life->text().startsWith(QStringLiteral("0,4166"))) << life->text().toStdString();
            life->setText(QStringLiteral("5"));
            Click(groupWindow, "btnOK");
        });
        m_ui->answers.push_back(platform::MbYes); // the assets follow
        Click(dialog, "btnChangeGrp");
        Click(dialog, "btnOK");
    });
    EXPECT_TRUE(ShowAbuDialog(Abus(), nullptr, Werkstatt()));
    EXPECT_EQ(Abus().LoadItem(mine[0])->GetNutzungsdauer(), 60);
    EXPECT_EQ(Abus().LoadItem(mine[1])->GetNutzungsdauer(), 60);
    EXPECT_EQ(Abus().LoadItem(other)->GetNutzungsdauer(), 36);
}

// A life of 0 is refused before anything changes; the empty name too.
TEST_F(AbuDialogTest, TheGroupDialogRefusesNoLifeAndNoName)
{
    TAbuGroupEdit group;
    group.contextKst = Werkstatt();
    group.value = Abus().NewGroupValue(Werkstatt());
    group.value.name = QStringLiteral("G");
    TfrmAbuGroupe dialog(*m_project);
    dialog.SetGroup(group);
    uitest::ShowActive(dialog);
    auto* life = Child<QLineEdit>(dialog, "redtUseTime");
    auto* unit = Child<QComboBox>(dialog, "cbNDEinheit");
    unit->setCurrentIndex(2);
    emit unit->activated(2);
    EXPECT_EQ(life->text(), QStringLiteral("10"));
    life->setText(QStringLiteral("0"));
    Click(dialog, "btnOK");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.Edited().value.nutzungsdauer, 120);
    ASSERT_FALSE(m_ui->messages.empty());

    life->setText(QStringLiteral("25"));
    Child<QLineEdit>(dialog, "edtGrpName")->clear();
    EXPECT_FALSE(Child<QPushButton>(dialog, "btnOK")->isEnabled());
    Child<QLineEdit>(dialog, "edtGrpName")->setText(QStringLiteral("H"));
    Click(dialog, "btnOK");
    EXPECT_EQ(dialog.Edited().value.nutzungsdauer, 48); // 25 % a year
    EXPECT_EQ(dialog.Edited().value.name, QStringLiteral("H"));
}

TEST_F(AbuDialogTest, AProtectedProjectShowsTheAssetsAndChangesNothing)
{
    const std::int32_t id = aburuntest::AddGroup(Abus(), TGroup(QStringLiteral("G"), Werkstatt()),
                                                 {TAsset(QStringLiteral("A"), 1200, Month(1, 2002), Month(1, 2002), 12)})[0];
    testsupport::ClearWatchFlags(m_project->Watcher());
    m_project->Watcher().SetWriteAllowed(false);
    {
        TfrmAbu dialog(Abus());
        dialog.SetContext(Werkstatt());
        uitest::ShowActive(dialog);
        auto* tree = Child<QTreeView>(dialog, "tvwInvName");
        Choose(*tree, QStringLiteral("A"));
        auto* grid = Child<QTableWidget>(dialog, "ItemGrid");
        EXPECT_EQ(grid->item(TfrmAbu::kRowInvest, 1)->text(), QStringLiteral("1.200,00"));
        EXPECT_EQ(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        for (const char* name : {"btnOK", "btnNewInvest", "btnDelInvest", "btnNewGrp", "btnChangeGrp", "btnDelGrp"})
            EXPECT_FALSE(Child<QPushButton>(dialog, name)->isEnabled()) << name;
        grid->item(TfrmAbu::kRowInvest, 1)->setText(QStringLiteral("5"));
        EXPECT_FALSE(tree->model()->setData(tree->currentIndex(), QStringLiteral("B")));
        dialog.StoreCurrentAsset();
        EXPECT_EQ(dialog.Value(), Abus().Values(Werkstatt()));

        TfrmAbuGroupe groupDialog(*m_project);
        groupDialog.SetGroup(TAbuGroupEdit{});
        EXPECT_FALSE(Child<QPushButton>(groupDialog, "btnOK")->isEnabled());
    }
    m_project->Watcher().SetWriteAllowed(true);
    EXPECT_EQ(double(Abus().LoadItem(id)->GetInvest()), 1200);
    EXPECT_FALSE(m_project->Watcher().GetDataChanged());
}

// The picker of the financing dialogs: the dialog in pick mode opens on the
// cost centre of the preset asset and answers the asset chosen there;
// cancelled, it answers nothing and the preset stays.
TEST_F(AbuDialogTest, ThePickerOpensOnThePresetAssetsCostCentreAndAnswersTheChosenOne)
{
    const std::vector<std::int32_t> ids =
        aburuntest::AddGroup(Abus(), TGroup(QStringLiteral("G"), Werkstatt()),
                             {TAsset(QStringLiteral("A"), 1200, Month(1, 2002), Month(1, 2002), 12),
                              TAsset(QStringLiteral("B"), 600, Month(1, 2002), Month(1, 2002), 12)});
    RegisterAbuPick(m_ui.ui());
    ASSERT_TRUE(CanPickAssets());

    TAbuPickRequest request;
    request.assets = &Abus();
    request.assetId = ids[0];
    request.caption = QStringLiteral("Fördermittel: Land");
    uitest::WhenModal([&](QWidget& window) {
        auto& dialog = dynamic_cast<TfrmAbu&>(window);
        EXPECT_EQ(dialog.Context(), Werkstatt());
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Fördermittel: Land"));
        EXPECT_EQ(Child<QPushButton>(dialog, "btnOK")->text(), QStringLiteral("Übernehmen"));
        Choose(*Child<QTreeView>(dialog, "tvwInvName"), QStringLiteral("B"));
        Click(dialog, "btnOK");
    });
    EXPECT_TRUE(PickAsset(request));
    EXPECT_EQ(request.assetId, ids[1]);

    uitest::WhenModal([&](QWidget& window) {
        EXPECT_EQ(dynamic_cast<TfrmAbu&>(window).Context(), Werkstatt());
        Click(window, "btnCancel");
    });
    EXPECT_FALSE(PickAsset(request));
    EXPECT_EQ(request.assetId, ids[1]);

    // Without a preset asset it opens on the Zwischenablage.
    request.assetId = -1;
    uitest::WhenModal([&](QWidget& window) {
        EXPECT_EQ(dynamic_cast<TfrmAbu&>(window).Context(), kKSTZwischenablage);
        Click(window, "btnCancel");
    });
    EXPECT_FALSE(PickAsset(request));
}

} // namespace
