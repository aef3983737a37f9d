// The asset register dialog "Anlagenbuchhaltung" driven as a user drives
// it: an asset edited on its pages, applied, saved with the project and read
// back; a group changed and copied into another cost centre; the variants
// check list on a project whose variant slots have a gap; the residual value
// of a disposal; Cancel; and a protected project.
//
// The model: a yearly horizon 2002 to 2004, the leaf cost centres
// "Werkstatt" and "Lager"; in "Werkstatt" the group "Maschinen" with the
// asset "Fräse": 12000, bought 1/2002, commissioned 3/2002, 24 months.

#include "finance/ui/anlagendlg.h"

#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/abuadapter.h"
#include "finance/aburuntest.h"
#include "finance/abus.h"
#include "model/ui/fieldhint.h"
#include "model/ui/uitest.h"
#include "platform/numberformat.h"
#include "platform/scriptedui.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "structure/kstinhalt.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QStackedWidget>
#include <QAction>
#include <QMap>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

// Failure messages show texts as texts.
static void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

using namespace finance;
using aburuntest::Month;
using aburuntest::TAsset;
using aburuntest::TGroup;
using uitest::Child;

namespace {

class AnlagenDlgTest : public ::testing::Test {
protected:
    AnlagenDlgTest()
    {
        uitest::UseTestFolders();
        platform::ui::TUserWin::SetAssistantEnabled(false);
        MakeProject();
    }
    ~AnlagenDlgTest() override
    {
        m_dialog.reset();
        m_adapters.reset();
        m_project.reset();
        platform::ui::TUserWin::SetAssistantEnabled(true);
    }

    void MakeProject()
    {
        m_dialog.reset();
        m_adapters.reset();
        m_project.reset();
        m_folder = std::make_unique<testsupport::TempFolder>();
        m_project = calc::CreateModelObjects(m_folder->Path(), 3);
        structure::TStrukt& kst = m_project->Strukt(structure::StructureKind::KST);
        m_werkstatt = AddCostCentre(kst, QStringLiteral("Werkstatt"));
        m_lager = AddCostCentre(kst, QStringLiteral("Lager"));
        testsupport::ClearWatchFlags(m_project->Watcher());
    }

    std::int32_t AddCostCentre(structure::TStrukt& kst, const QString& name)
    {
        model::TNode* node = kst.AddChildNode(kst.Root(), name);
        structure::TKSTInhalt contents(*m_project, node);
        contents.SetArt(structure::kKSTMain);
        contents.SetUmlageArt(0);
        contents.Commit();
        return structure::NodeDataOf(node)->GetId();
    }

    // "Maschinen" in "Werkstatt" with "Fräse"; answers the asset's id.
    std::int32_t AddFraese(std::array<bool, 5> variants = {true, true, true, true, true})
    {
        TGroup group(QStringLiteral("Maschinen"), m_werkstatt, {0, -1, 0, -1}, variants);
        const std::int32_t id =
            aburuntest::AddGroup(Abus(), group, {TAsset(QString::fromUtf8("Fräse"), 12000, Month(1, 2002), Month(3, 2002), 24)})[0];
        testsupport::ClearWatchFlags(m_project->Watcher());
        return id;
    }

    TAbus& Abus() { return m_project->AssetRegister(); }

    // The dialog as the adapters' ShowDialog opens it, but not modal.
    TAnlagenDlg& Open()
    {
        m_adapters = std::make_unique<TAssetAdapters>(Abus(), Abus().Model());
        m_adapters->Load();
        m_dialog = std::make_unique<TAnlagenDlg>(*m_adapters);
        uitest::ShowActive(*m_dialog);
        return *m_dialog;
    }

    // The rows of the tree that show the text.
    static QModelIndexList Rows(QTreeView& tree, const QString& text)
    {
        return tree.model()->match(tree.model()->index(0, 0), Qt::DisplayRole, text, -1,
                                   Qt::MatchExactly | Qt::MatchRecursive);
    }

    static QModelIndex Node(QTreeView& tree, const QString& text)
    {
        const QModelIndexList found = Rows(tree, text);
        EXPECT_FALSE(found.isEmpty()) << text.toStdString();
        return found.value(0);
    }

    // A click on the node's text, as the user selects it.
    static void ClickNode(QTreeView& tree, const QString& text)
    {
        ASSERT_NE(tree.model(), nullptr) << text.toStdString();
        const QModelIndexList found = tree.model()->match(tree.model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                          Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_FALSE(found.isEmpty()) << text.toStdString();
        tree.scrollTo(found.first());
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualRect(found.first()).center());
    }

    static void ShowPage(QWidget& dialog, const char* page)
    {
        Child<QTabWidget>(dialog, "PageControl")->setCurrentWidget(Child<QWidget>(dialog, page));
    }

    // Types over the field's content and leaves it with Tab.
    static void Type(QWidget& dialog, const char* name, const QString& text)
    {
        auto* edit = Child<QLineEdit>(dialog, name);
        ASSERT_NE(edit, nullptr);
        ASSERT_TRUE(edit->isEnabled()) << name;
        Activate(dialog);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    // Clicks and keys reach a dialog only while it is the active window.
    static void Activate(QWidget& dialog)
    {
        if (QApplication::activeWindow() != dialog.window()) {
            dialog.window()->activateWindow();
            QApplication::setActiveWindow(dialog.window());
        }
    }

    static void Click(QWidget& dialog, const char* name)
    {
        auto* button = Child<QAbstractButton>(dialog, name);
        ASSERT_NE(button, nullptr);
        Activate(dialog);
        EXPECT_TRUE(button->isEnabled()) << name;
        if (qobject_cast<QCheckBox*>(button))
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        else
            QTest::mouseClick(button, Qt::LeftButton);
    }

    // Types a percentage into the payment grid's editor and commits it.
    static void TypePayment(QWidget& dialog, int row, const QString& text)
    {
        auto* grid = Child<QTableWidget>(dialog, "sgZahlung");
        grid->setCurrentCell(row, 1);
        Activate(dialog);
        grid->editItem(grid->item(row, 1));
        QLineEdit* editor = nullptr;
        for (QLineEdit* open : grid->findChildren<QLineEdit*>(QStringLiteral("sgZahlungEditor")))
            if (open->isVisible())
                editor = open;
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), grid->item(row, 1)->text().remove(QLatin1Char('%')).trimmed());
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        QApplication::processEvents(); // the view commits Enter queued
    }

    static QString Cell(QWidget& dialog, int row, int column)
    {
        return Child<QTableWidget>(dialog, "sgZahlung")->item(row, column)->text();
    }

    // Every file of the working folder with a hash of its content.
    QMap<QString, QByteArray> FolderState()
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

    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<testsupport::TempFolder> m_folder;
    testsupport::TempFolder m_archiveFolder;
    std::unique_ptr<calc::TProject> m_project;
    std::unique_ptr<TAssetAdapters> m_adapters;
    std::unique_ptr<TAnlagenDlg> m_dialog;
    std::int32_t m_werkstatt = 0;
    std::int32_t m_lager = 0;
};

// The main path: the asset's pages, the payment grid, "Übernehmen", OK, and
// the project saved and read back.
TEST_F(AnlagenDlgTest, AnAssetEditedOnItsPagesIsAppliedSavedAndReadBack)
{
    const std::int32_t id = AddFraese();
    bool seen = false;
    uitest::WhenModal([&](QWidget& window) {
        seen = true;
        auto& dialog = dynamic_cast<TAnlagenDlg&>(window);
        auto* tree = Child<QTreeView>(dialog, "tvKST");
        auto* list = Child<QTreeWidget>(dialog, "lvAnlagen");
        auto* pages = Child<QTabWidget>(dialog, "PageControl");
        auto* apply = Child<QPushButton>(dialog, "btnUebernehmen");
        EXPECT_FALSE(apply->isEnabled());

        // A leaf cost centre lists its groups.
        ClickNode(*tree, QStringLiteral("Werkstatt"));
        EXPECT_EQ(dialog.PageModeNow(), TAnlagenDlg::kPageLeaf);
        EXPECT_EQ(list->headerItem()->text(0), QStringLiteral("Gruppe"));
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Maschinen"));

        // The group lists its assets; the asset shows its pages.
        ClickNode(*tree, QStringLiteral("Maschinen"));
        EXPECT_EQ(dialog.PageModeNow(), TAnlagenDlg::kPageGroup);
        ASSERT_EQ(list->topLevelItemCount(), 1);
        EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("12.000,00"));
        ClickNode(*list, QString::fromUtf8("Fräse"));
        EXPECT_EQ(dialog.PageModeNow(), TAnlagenDlg::kPageAsset);
        EXPECT_TRUE(pages->isTabVisible(1));
        EXPECT_FALSE(pages->isTabVisible(5));
        EXPECT_EQ(Child<QLabel>(dialog, "lblName")->text(), QStringLiteral(" Anlagenname :"));
        EXPECT_EQ(Child<QLineEdit>(dialog, "teInbetriebnahme")->text(), QStringLiteral("3/2002"));

        ShowPage(dialog, "tsZugang");
        Type(dialog, "redtInvest", QStringLiteral("24000"));
        Type(dialog, "redtEigenleistung", QStringLiteral("4000"));
        EXPECT_TRUE(apply->isEnabled());
        // The grid pays out the investment less own work.
        EXPECT_EQ(Cell(dialog, 0, 1), QStringLiteral(" 100 %"));
        EXPECT_EQ(Cell(dialog, 0, 2).section(QLatin1Char(' '), 1, 1), QStringLiteral("20.000,00"));
        EXPECT_EQ(Cell(dialog, 1, 0), QStringLiteral(" 01.2003"));
        TypePayment(dialog, 0, QStringLiteral("70"));
        EXPECT_EQ(Child<QLabel>(dialog, "lblOffen")->text(), QStringLiteral("( noch 30 % )"));
        // Row 2 takes what is left, and the amount stays on the same base.
        TypePayment(dialog, 1, QStringLiteral("30"));
        EXPECT_EQ(Cell(dialog, 1, 1), QStringLiteral(" 30 %"));
        EXPECT_EQ(Cell(dialog, 1, 2).section(QLatin1Char(' '), 1, 1), QStringLiteral("6.000,00"));
        EXPECT_EQ(Child<QLabel>(dialog, "lblOffen")->text(), QStringLiteral("( noch 0 % )"));

        ShowPage(dialog, "tsAbschreibung");
        Type(dialog, "edtPreissteigerung", QStringLiteral("2,5"));
        Type(dialog, "edtNutzung", QStringLiteral("36"));
        Click(dialog, "btnUebernehmen");
        EXPECT_FALSE(apply->isEnabled());
        EXPECT_FALSE(dialog.HasPendingChanges());

        // After the apply: the name and "ohne Zahlung", then OK.
        Type(dialog, "edtName", QStringLiteral("Bohrer"));
        EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("Bohrer"));
        ShowPage(dialog, "tsZugang");
        Click(dialog, "cbOhneZahlung");
        EXPECT_EQ(Child<QLabel>(dialog, "lblInvest")->text(), QStringLiteral("Restbuchwert "));
        EXPECT_FALSE(Child<QTableWidget>(dialog, "sgZahlung")->isVisible());
        Click(dialog, "btnOK");
        if (dialog.isVisible()) {
            ADD_FAILURE() << "OK schliesst nicht";
            dialog.reject();
        }
    });
    EXPECT_TRUE(ShowAnlagenDialog(Abus(), nullptr));
    ASSERT_TRUE(seen);
    EXPECT_TRUE(m_project->Watcher().GetDataChanged());

    auto check = [&](const char* when) {
        const std::unique_ptr<TAbuItem> asset = Abus().LoadItem(id);
        ASSERT_TRUE(asset) << when;
        EXPECT_EQ(asset->GetName(), QStringLiteral("Bohrer")) << when;
        EXPECT_EQ(double(asset->GetInvest()), 24000) << when;
        EXPECT_EQ(double(asset->GetEigenleistung()), 4000) << when;
        EXPECT_EQ(asset->GetZahlung(0), 70) << when;
        EXPECT_EQ(asset->GetZahlung(1), 30) << when;
        EXPECT_DOUBLE_EQ(double(asset->GetPreissteigerung()), 0.025) << when;
        EXPECT_EQ(asset->GetNutzungsdauer(), 36) << when;
        EXPECT_TRUE(asset->IsOhneZahlung()) << when;
        EXPECT_EQ(asset->GetKST(), m_werkstatt) << when;
    };
    check("nach OK");

    Abus().SaveToArchive();
    const QString archive = m_archiveFolder.Path() + QLatin1Char('/') + kAbuArchiveName;
    ASSERT_TRUE(QFile::copy(Abus().GetArchiveFileName(), archive));
    MakeProject();
    ASSERT_TRUE(QFile::copy(archive, Abus().GetArchiveFileName()));
    Abus().LoadFromArchive();
    check("neu gelesen");
}

// A group's data, and the group copied into the other cost centre; the
// cost centre that has it already is left alone.
TEST_F(AnlagenDlgTest, AGroupIsChangedAndCopiedIntoAnotherCostCentre)
{
    const std::int32_t assetId = AddFraese();
    TAnlagenDlg& dialog = Open();
    auto* tree = Child<QTreeView>(dialog, "tvKST");
    ClickNode(*tree, QStringLiteral("Maschinen"));
    ASSERT_EQ(dialog.PageModeNow(), TAnlagenDlg::kPageGroup);
    const QPersistentModelIndex selected(tree->currentIndex());
    QSignalSpy resets(tree->model(), &QAbstractItemModel::modelReset);
    EXPECT_EQ(Child<QLabel>(dialog, "lblName")->text(), QStringLiteral(" Gruppenname :"));
    ShowPage(dialog, "tsGruppe");
    Type(dialog, "edtNutzungGruppe", QStringLiteral("60"));
    Click(dialog, "lblNutzungsdauerGruppe");
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtNutzungGruppe")->text(), QStringLiteral("5"));
    Type(dialog, "edtNutzungGruppe", QStringLiteral("4,5")); // years
    Click(dialog, "lblNutzungsdauerGruppe");
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtNutzungGruppe")->text(), QStringLiteral("54"));
    // No life at all is refused.
    Type(dialog, "edtNutzungGruppe", QStringLiteral("0"));
    ASSERT_FALSE(m_ui->messages.empty());
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtNutzungGruppe")->text(), QStringLiteral("54"));
    auto* afa = Child<QComboBox>(dialog, "cbAbschreibungsartGruppe");
    afa->setCurrentIndex(1);
    emit afa->activated(1);

    auto* centres = Child<QListWidget>(dialog, "cblKostenstellen");
    ASSERT_EQ(centres->count(), 2);
    EXPECT_EQ(centres->item(0)->text(), QStringLiteral("Werkstatt"));
    EXPECT_EQ(centres->item(0)->checkState(), Qt::Checked);
    EXPECT_FALSE(centres->item(0)->flags() & Qt::ItemIsEnabled);
    Click(dialog, "btnAlleAuswaehlen");
    EXPECT_EQ(centres->item(1)->checkState(), Qt::Checked);
    m_ui->answers.push_back(platform::MbNo);
    Click(dialog, "btnAnlegen");
    EXPECT_EQ(centres->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(centres->item(0)->checkState(), Qt::Checked);
    centres->item(1)->setCheckState(Qt::Checked);
    m_ui->answers.push_back(platform::MbYes);
    Click(dialog, "btnAnlegen");
    EXPECT_EQ(Rows(*tree, QStringLiteral("Maschinen")).size(), 2);
    // The copy comes as a row of its own; the group selected stays so.
    EXPECT_EQ(tree->currentIndex(), QModelIndex(selected));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtName")->text(), QStringLiteral("Maschinen"));
    Activate(dialog);
    EXPECT_TRUE(Child<QPushButton>(dialog, "btnUebernehmen")->isEnabled());
    Click(dialog, "btnOK");
    EXPECT_FALSE(dialog.isVisible());

    TAssetAdapters stored(Abus(), Abus().Model());
    stored.Load();
    for (std::int32_t kst : {m_werkstatt, m_lager}) {
        const std::vector<TAnlageGruppeItem*> groups = stored.Groups().GroupsOfKST(kst);
        ASSERT_EQ(groups.size(), 1u) << kst;
        EXPECT_EQ(groups[0]->Name, QStringLiteral("Maschinen"));
        EXPECT_EQ(groups[0]->Nutzungsdauer, 54);
        EXPECT_EQ(groups[0]->AfaIndex, 1);
    }
    // The group's asset keeps its own life and cost centre.
    EXPECT_EQ(Abus().LoadItem(assetId)->GetNutzungsdauer(), 24);
    EXPECT_EQ(Abus().LoadItem(assetId)->GetKST(), m_werkstatt);
}

// The check list shows the variants in use and binds each to its slot: with
// "Ist", "Plan" and "Drei" in slots 0, 1 and 3, "Drei" is bit 3.
TEST_F(AnlagenDlgTest, TheVariantsCheckListMapsEntriesToTheirSlots)
{
    calc::TVari& vari = m_project->Vari();
    m_ui->inputs.push_back(QStringLiteral("Zwei"));
    ASSERT_TRUE(vari.NewVariant());
    m_ui->inputs.push_back(QStringLiteral("Drei"));
    ASSERT_TRUE(vari.NewVariant());
    m_ui->answers.push_back(platform::MbYes);
    ASSERT_TRUE(vari.DeleteVariant(2));
    ASSERT_EQ(vari.IndexToNumber(2), 3);
    AddFraese({false, true, false, false, false});

    TAnlagenDlg& dialog = Open();
    ClickNode(*Child<QTreeView>(dialog, "tvKST"), QStringLiteral("Maschinen"));
    auto* variants = Child<QListWidget>(dialog, "cblVarianten");
    ASSERT_EQ(variants->count(), 3);
    EXPECT_EQ(variants->item(2)->text(), QStringLiteral("Drei"));
    const Qt::CheckState shown[] = {Qt::Unchecked, Qt::Checked, Qt::Unchecked};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(variants->item(i)->checkState(), shown[i]) << i;
    variants->item(2)->setCheckState(Qt::Checked); // as a click on its box
    variants->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(dialog.CurrentGroup().Varianten, 0b01000);
    Click(dialog, "btnUebernehmen");

    TAssetAdapters stored(Abus(), Abus().Model());
    stored.Load();
    const std::vector<TAnlageGruppeItem*> groups = stored.Groups().GroupsOfKST(m_werkstatt);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0]->Varianten, 0b01000);
}

// The residual value at the disposal month: commissioned 3/2002, 24 months,
// 12000, so 500 a month.
TEST_F(AnlagenDlgTest, TheResidualValueFollowsTheDisposalMonth)
{
    AddFraese();
    TAnlagenDlg& dialog = Open();
    ClickNode(*Child<QTreeView>(dialog, "tvKST"), QStringLiteral("Maschinen"));
    ClickNode(*Child<QTreeWidget>(dialog, "lvAnlagen"), QString::fromUtf8("Fräse"));
    ShowPage(dialog, "tsAbschreibung");
    auto* afa = Child<QComboBox>(dialog, "cbAbschreibungsart");
    afa->setCurrentIndex(0);
    emit afa->activated(0); // "linear"
    auto* rest = Child<QLabel>(dialog, "lblRestDatum");
    EXPECT_FALSE(Child<QLineEdit>(dialog, "teAbgang")->isEnabled());
    EXPECT_EQ(rest->text(), QStringLiteral("0,00"));
    Click(dialog, "cbAbgang");
    struct Case {
        const char* month;
        const char* value;
    };
    const Case cases[] = {
        {"1/2002", "12.000,00"}, // before the commissioning
        {"3/2002", "12.000,00"},
        {"9/2002", "9.000,00"},
        {"3/2004", "0,00"},      // the end of the life
        {"6/2004", "0,00"},      // after it
    };
    for (const Case& c : cases) {
        Type(dialog, "teAbgang", QString::fromLatin1(c.month));
        EXPECT_EQ(rest->text(), QString::fromUtf8(c.value)) << c.month;
    }
    // Without depreciation the whole investment remains.
    afa->setCurrentIndex(1);
    emit afa->activated(1);
    EXPECT_EQ(rest->text(), QStringLiteral("12.000,00"));
    EXPECT_TRUE(dialog.EditedAsset().VorzeitigerAbgang);
    EXPECT_EQ(dialog.EditedAsset().Abgang, QDate(2004, 6, 1));
}

// The asset's pages refuse what its rules forbid and say at the field why
// an entry went back, without a box: a commissioning or a disposal before
// the addition, a text that is no month, a letter in the costs.
TEST_F(AnlagenDlgTest, FieldsSayWhyTheyRefuseAnEntry)
{
    AddFraese();
    TAnlagenDlg& dialog = Open();
    ClickNode(*Child<QTreeView>(dialog, "tvKST"), QStringLiteral("Maschinen"));
    ClickNode(*Child<QTreeWidget>(dialog, "lvAnlagen"), QString::fromUtf8("Fräse"));
    const TAnlageItem& asset = dialog.EditedAsset();
    const char* const beforeAddition = "Die Inbetriebnahme darf nicht vor dem Zugang liegen.";
    const struct {
        const char* page;
        const char* field;
        const char* typed;
        const char* hint;
    } cases[] = {
        {"tsZugang", "teInbetriebnahme", "12/2001", beforeAddition},
        {"tsZugang", "teZugang", "6/2002", beforeAddition},
        {"tsZugang", "teZugang", "xyz", "\"xyz\" ist kein gültiges Datum."},
        {"tsAbschreibung", "edtNutzung", "zwei", "\"zwei\" ist kein gültiges Zahlenformat."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ShowPage(dialog, c.page);
        Type(dialog, c.field, QString::fromLatin1(c.typed));
        QApplication::processEvents();
        EXPECT_EQ(model::FieldHintText(Child<QLineEdit>(dialog, c.field)), QString::fromUtf8(c.hint));
        EXPECT_EQ(asset.Investdatum, QDate(2002, 1, 1));
        EXPECT_EQ(asset.Inbetriebnahme, QDate(2002, 3, 1));
        EXPECT_EQ(asset.Nutzungsdauer, 24);
    }
    // A disposal before the addition, once one is planned.
    ShowPage(dialog, "tsAbschreibung");
    Click(dialog, "cbAbgang");
    Type(dialog, "teAbgang", QStringLiteral("6/2001"));
    QApplication::processEvents();
    EXPECT_EQ(model::FieldHintText(Child<QLineEdit>(dialog, "teAbgang")),
              QStringLiteral("Der Abgang darf nicht vor dem Zugang liegen."));
    EXPECT_NE(asset.Abgang, QDate(2001, 6, 1));

    ShowPage(dialog, "tsZugang");
    auto* invest = Child<QLineEdit>(dialog, "redtInvest");
    invest->setFocus();
    invest->end(false);
    QTest::keyClick(invest, Qt::Key_A);
    QApplication::processEvents();
    EXPECT_EQ(model::FieldHintText(invest), QStringLiteral("\"12.000,00a\" ist kein gültiges Zahlenformat."));
    Type(dialog, "redtInvest", QStringLiteral("-100"));
    QApplication::processEvents();
    EXPECT_EQ(model::FieldHintText(invest), QStringLiteral("Die Investitionssumme darf nicht negativ sein."));
    EXPECT_EQ(asset.Invest, 12000);
    EXPECT_EQ(invest->text(), QStringLiteral("12.000,00"));
    EXPECT_TRUE(m_ui->messages.empty());
}

// What the asset's rules forbid is refused with their words at the field,
// never cut to what they allow: the payments beyond 100 % together, a price
// increase outside 0 to 100 %, a life beyond 1200000 months. The field shows
// what the asset keeps.
TEST_F(AnlagenDlgTest, ValuesBeyondTheRulesAreRefusedNotCut)
{
    AddFraese();
    TAnlagenDlg& dialog = Open();
    ClickNode(*Child<QTreeView>(dialog, "tvKST"), QStringLiteral("Maschinen"));
    ClickNode(*Child<QTreeWidget>(dialog, "lvAnlagen"), QString::fromUtf8("Fräse"));
    const TAnlageItem before = dialog.EditedAsset();
    const char* const payments = "Die Zahlungen dürfen zusammen höchstens 100 % betragen.";
    const char* const price = "Die Preissteigerung muss zwischen 0 und 100 % liegen.";
    const struct {
        const char* page;
        const char* field; // the payment grid for payments
        int row;
        const char* typed;
        const char* hint;
    } cases[] = {
        {"tsZugang", "sgZahlung", 1, "60", payments},
        {"tsZugang", "sgZahlung", 0, "101", payments},
        {"tsAbschreibung", "edtPreissteigerung", 0, "150", price},
        {"tsAbschreibung", "edtPreissteigerung", 0, "-5", price},
        {"tsAbschreibung", "edtNutzung", 0, "2000000", "Die Nutzungsdauer muss zwischen 0 und 1200000 Monaten liegen."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ShowPage(dialog, c.page);
        const bool grid = QByteArray(c.field) == "sgZahlung";
        if (grid)
            TypePayment(dialog, c.row, QString::fromUtf8(c.typed));
        else
            Type(dialog, c.field, QString::fromUtf8(c.typed));
        QApplication::processEvents();
        EXPECT_EQ(model::FieldHintText(Child<QWidget>(dialog, c.field)), QString::fromUtf8(c.hint));
        const TAnlageItem& asset = dialog.EditedAsset();
        for (int row = 0; row < TAnlageItem::kPaymentPeriods; ++row)
            EXPECT_EQ(asset.GetZahlung(row), before.GetZahlung(row)) << row;
        EXPECT_EQ(asset.Preissteigerung, before.Preissteigerung);
        EXPECT_EQ(asset.Nutzungsdauer, before.Nutzungsdauer);
        if (grid) {
            EXPECT_EQ(Cell(dialog, c.row, 1), QStringLiteral(" %1 %").arg(std::lround(double(before.GetZahlung(c.row)))));
        } else if (QByteArray(c.field) == "edtPreissteigerung") {
            EXPECT_EQ(Child<QLineEdit>(dialog, c.field)->text(), platform::FormatNumber(before.Preissteigerung, 1));
        }
    }
}

// The allocation page writes the group's record in the register's terms:
// "auf Kostenträger ..." is kind 1 with the node's id as target, the rest
// goes to the checked cost unit, and 40 % stay means a share of 0.6.
TEST_F(AnlagenDlgTest, TheAllocationPageWritesTheGroupsApportionment)
{
    structure::TStrukt& units = m_project->Strukt(structure::StructureKind::KT);
    const std::int32_t a = structure::NodeDataOf(units.AddChildNode(units.Root(), QStringLiteral("A")))->GetId();
    const std::int32_t b = structure::NodeDataOf(units.AddChildNode(units.Root(), QStringLiteral("B")))->GetId();
    AddFraese();
    TAnlagenDlg& dialog = Open();
    ClickNode(*Child<QTreeView>(dialog, "tvKST"), QStringLiteral("Maschinen"));
    ShowPage(dialog, "tsUmlage");
    Type(dialog, "edtUmlage", QStringLiteral("40"));
    auto* kind = Child<QComboBox>(dialog, "cbUmlage");
    kind->setCurrentIndex(1);
    emit kind->activated(1);
    ClickNode(*Child<QTreeView>(dialog, "tvUmlage"), QStringLiteral("A"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblUmlage")->text(), QStringLiteral("A"));
    EXPECT_FALSE(Child<QTreeView>(dialog, "tvKT")->isEnabled());
    Click(dialog, "cbKT");
    // A cost unit added while the dialog is open is there to be chosen.
    const std::int32_t c = structure::NodeDataOf(units.AddChildNode(units.Root(), QStringLiteral("C")))->GetId();
    ClickNode(*Child<QTreeView>(dialog, "tvKT"), QStringLiteral("C"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblKT")->text(), QStringLiteral("C"));
    ClickNode(*Child<QTreeView>(dialog, "tvKT"), QStringLiteral("B"));
    EXPECT_EQ(Child<QLabel>(dialog, "lblKT")->text(), QStringLiteral("B"));
    Click(dialog, "btnOK");

    structure::TUmlageInfo stored{};
    Abus().OpenItemQuery();
    Abus().LoadGroups(m_werkstatt, false);
    for (const auto& entry : Abus().Loaded())
        for (int g = 0; g < entry->GroupCount(); ++g)
            if (entry->Group(g)->GetName() == QStringLiteral("Maschinen"))
                stored = entry->Group(g)->GetUmlage();
    Abus().FreeGroups();
    Abus().CloseItemQuery();
    EXPECT_EQ(stored.kind, 1);
    EXPECT_EQ(stored.targetId, a);
    EXPECT_EQ(stored.ktNodeId, b);
    EXPECT_NE(stored.ktNodeId, c);
    EXPECT_DOUBLE_EQ(double(stored.percentage), 0.6);
}

// "über Kostenstelle" goes to the group's own cost centre at once, and
// shows it so when the group is shown again.
TEST_F(AnlagenDlgTest, TheAllocationOverTheCostCentreTakesTheGroupsCostCentre)
{
    AddFraese();
    {
        TAnlagenDlg& dialog = Open();
        ClickNode(*Child<QTreeView>(dialog, "tvKST"), QStringLiteral("Maschinen"));
        ShowPage(dialog, "tsUmlage");
        auto* kind = Child<QComboBox>(dialog, "cbUmlage");
        kind->setCurrentIndex(4);
        emit kind->activated(4);
        EXPECT_EQ(Child<QLabel>(dialog, "lblUmlage")->text(), QStringLiteral("Werkstatt"));
        EXPECT_FALSE(Child<QTreeView>(dialog, "tvUmlage")->isEnabled());
        EXPECT_EQ(dialog.CurrentGroup().UmlageArt, kAdUmlageKostenstelle);
        EXPECT_EQ(dialog.CurrentGroup().UmlageZiel, m_werkstatt);
        Click(dialog, "btnOK");
        EXPECT_FALSE(dialog.isVisible());
    }
    m_dialog.reset();
    TAnlagenDlg& dialog = Open();
    ClickNode(*Child<QTreeView>(dialog, "tvKST"), QStringLiteral("Maschinen"));
    EXPECT_EQ(Child<QComboBox>(dialog, "cbUmlage")->currentIndex(), 4);
    EXPECT_EQ(Child<QLabel>(dialog, "lblUmlage")->text(), QStringLiteral("Werkstatt"));
}

// A group renamed in the group list is renamed in the tree too; a double
// click on its row then selects its tree node and lists its assets.
TEST_F(AnlagenDlgTest, AGroupRenamedInTheListIsRenamedEverywhere)
{
    AddFraese();
    TAnlagenDlg& dialog = Open();
    auto* tree = Child<QTreeView>(dialog, "tvKST");
    auto* list = Child<QTreeWidget>(dialog, "lvAnlagen");
    ClickNode(*tree, QStringLiteral("Werkstatt"));
    ASSERT_EQ(list->topLevelItemCount(), 1);
    QTreeWidgetItem* row = list->topLevelItem(0);
    ASSERT_TRUE(row->flags() & Qt::ItemIsEditable);
    row->setText(0, QStringLiteral("Anlagen")); // as the label editor commits it
    EXPECT_EQ(Child<QLineEdit>(dialog, "edtName")->text(), QStringLiteral("Anlagen"));
    EXPECT_TRUE(Rows(*tree, QStringLiteral("Maschinen")).isEmpty());
    ASSERT_TRUE(Node(*tree, QStringLiteral("Anlagen")).isValid());
    EXPECT_TRUE(Child<QPushButton>(dialog, "btnUebernehmen")->isEnabled());

    const QPoint at = list->visualItemRect(row).center();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(tree->currentIndex(), Node(*tree, QStringLiteral("Anlagen")));
    EXPECT_EQ(dialog.ListModeNow(), TAnlagenDlg::kListAssets);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QString::fromUtf8("Fräse"));
    Click(dialog, "btnUebernehmen");

    TAssetAdapters stored(Abus(), Abus().Model());
    stored.Load();
    ASSERT_EQ(stored.Groups().GroupsOfKST(m_werkstatt).size(), 1u);
    EXPECT_EQ(stored.Groups().GroupsOfKST(m_werkstatt)[0]->Name, QStringLiteral("Anlagen"));
}

// "Ansicht" shows the same rows as icons or a list; a click there selects
// as in the report view.
TEST_F(AnlagenDlgTest, TheListsViewStylesShowAndSelectTheSameRows)
{
    AddFraese();
    TAnlagenDlg& dialog = Open();
    ClickNode(*Child<QTreeView>(dialog, "tvKST"), QStringLiteral("Maschinen"));
    auto* stack = Child<QStackedWidget>(dialog, "ListStack");
    auto* icons = Child<QListView>(dialog, "lvSymbole");
    for (const char* style : {"mnuGrosseSymbole", "mnuKleineSymbole", "mnuListe"}) {
        Child<QAction>(dialog, style)->trigger();
        EXPECT_EQ(stack->currentWidget(), icons) << style;
    }
    const QModelIndex first = icons->model()->index(0, 0);
    EXPECT_EQ(first.data().toString(), QString::fromUtf8("Fräse"));
    QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, icons->visualRect(first).center());
    EXPECT_EQ(dialog.PageModeNow(), TAnlagenDlg::kPageAsset);
    EXPECT_EQ(dialog.EditedAsset().Name, QString::fromUtf8("Fräse"));
    Child<QAction>(dialog, "mnuDetails")->trigger();
    EXPECT_EQ(stack->currentWidget(), Child<QTreeWidget>(dialog, "lvAnlagen"));
}

// What lies in the Papierkorb (an asset deleted in "Anlagedaten") is not
// shown and goes for good with the next apply.
TEST_F(AnlagenDlgTest, ApplyingEmptiesThePapierkorb)
{
    const std::int32_t id = AddFraese();
    Abus().OpenItemQuery();
    Abus().LoadGroups(m_werkstatt, false);
    for (const auto& entry : Abus().Loaded())
        for (int g = 0; g < entry->GroupCount(); ++g)
            for (const auto& asset : entry->Group(g)->Items())
                asset->SetDeleted(true);
    Abus().SaveChanges();
    Abus().FreeGroups();
    Abus().CloseItemQuery();
    ASSERT_TRUE(Abus().LoadItem(id));
    ASSERT_EQ(Abus().LoadItem(id)->GetKST(), kKSTZwischenablage);

    TAnlagenDlg& dialog = Open();
    ClickNode(*Child<QTreeView>(dialog, "tvKST"), QStringLiteral("Maschinen"));
    EXPECT_EQ(Child<QTreeWidget>(dialog, "lvAnlagen")->topLevelItemCount(), 0);
    Type(dialog, "edtName", QStringLiteral("Anlagen"));
    Click(dialog, "btnUebernehmen");
    EXPECT_FALSE(Abus().LoadItem(id));
}

TEST_F(AnlagenDlgTest, CancelWritesNothing)
{
    const std::int32_t id = AddFraese();
    const QMap<QString, QByteArray> before = FolderState();
    uitest::WhenModal([&](QWidget& window) {
        auto& dialog = dynamic_cast<TAnlagenDlg&>(window);
        ClickNode(*Child<QTreeView>(dialog, "tvKST"), QStringLiteral("Maschinen"));
        ClickNode(*Child<QTreeWidget>(dialog, "lvAnlagen"), QString::fromUtf8("Fräse"));
        ShowPage(dialog, "tsZugang");
        Type(dialog, "redtInvest", QStringLiteral("1"));
        EXPECT_TRUE(dialog.HasPendingChanges());
        Click(dialog, "btnCancel");
    });
    EXPECT_FALSE(ShowAnlagenDialog(Abus(), nullptr));
    EXPECT_EQ(double(Abus().LoadItem(id)->GetInvest()), 12000);
    EXPECT_EQ(FolderState(), before);
}

// "Übernehmen" with an asset and a group changed is one change, marked
// once; an asset read from the project with its commissioning before its
// addition keeps a change of another field on its page, but "Übernehmen"
// refuses it with the rule's message at the field, writes nothing and
// keeps the dialog open, until the month is mended.
TEST_F(AnlagenDlgTest, ApplyingIsOneChangeAndHoldsEveryAssetToItsRules)
{
    TGroup group(QStringLiteral("Maschinen"), m_werkstatt, {0, -1, 0, -1}, {true, true, true, true, true});
    const std::vector<std::int32_t> ids = aburuntest::AddGroup(
        Abus(), group,
        {TAsset(QString::fromUtf8("Fräse"), 12000, Month(1, 2002), Month(3, 2002), 24),
         TAsset(QStringLiteral("Presse"), 5000, Month(6, 2002), Month(2, 2002), 24)});
    testsupport::ClearWatchFlags(m_project->Watcher());
    const QMap<QString, QByteArray> before = FolderState();
    TAnlagenDlg& dialog = Open();
    QSignalSpy status(&m_project->Watcher(), &shell::TWatchIt::statusChanged);
    auto* tree = Child<QTreeView>(dialog, "tvKST");
    auto* list = Child<QTreeWidget>(dialog, "lvAnlagen");
    ClickNode(*tree, QStringLiteral("Maschinen"));
    ShowPage(dialog, "tsGruppe");
    Type(dialog, "edtPreissteigerungGruppe", QStringLiteral("4"));
    ClickNode(*list, QString::fromUtf8("Fräse"));
    ShowPage(dialog, "tsZugang");
    Type(dialog, "redtInvest", QStringLiteral("13000"));
    ClickNode(*list, QStringLiteral("Presse"));
    Type(dialog, "redtInvest", QStringLiteral("6000"));
    EXPECT_EQ(dialog.EditedAsset().Invest, 6000);
    ShowPage(dialog, "tsAbschreibung");

    EXPECT_FALSE(dialog.Apply());
    QApplication::processEvents();
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("Die Inbetriebnahme darf nicht vor dem Zugang liegen.")});
    EXPECT_EQ(Child<QTabWidget>(dialog, "PageControl")->currentWidget(), Child<QWidget>(dialog, "tsZugang"));
    EXPECT_EQ(dialog.EditedAsset().Name, QStringLiteral("Presse"));
    EXPECT_TRUE(dialog.HasPendingChanges());
    EXPECT_EQ(FolderState(), before);
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(m_project->Watcher().Flags(), 0);

    Type(dialog, "teInbetriebnahme", QStringLiteral("7/2002"));
    EXPECT_TRUE(dialog.Apply());
    EXPECT_FALSE(dialog.HasPendingChanges());
    EXPECT_EQ(status.count(), 1);
    EXPECT_TRUE(m_project->Watcher().GetDataChanged());
    EXPECT_TRUE(m_project->Watcher().GetNeedsRecalc());
    EXPECT_EQ(double(Abus().LoadItem(ids[0])->GetInvest()), 13000);
    const std::unique_ptr<TAbuItem> presse = Abus().LoadItem(ids[1]);
    EXPECT_EQ(double(presse->GetInvest()), 6000);
    EXPECT_EQ(presse->GetInbetriebnahme(), Month(7, 2002));
}

// A protected project shows the data and takes no change: the fields and
// check lists are disabled, OK and "Übernehmen" too, and applying writes
// nothing into the working folder.
TEST_F(AnlagenDlgTest, AProtectedProjectShowsTheDataAndRefusesEveryChange)
{
    const std::int32_t id = AddFraese();
    m_project->Watcher().SetWriteAllowed(false);
    const QMap<QString, QByteArray> before = FolderState();
    {
        TAnlagenDlg& dialog = Open();
        auto* tree = Child<QTreeView>(dialog, "tvKST");
        ClickNode(*tree, QStringLiteral("Maschinen"));
        EXPECT_EQ(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_FALSE(Node(*tree, QStringLiteral("Maschinen")).flags() & Qt::ItemIsEditable);
        for (const char* name :
             {"cblKostenstellen", "cblVarianten", "edtNutzungGruppe", "btnAnlegen", "edtName", "edtUmlage", "cbKT"})
            EXPECT_FALSE(Child<QWidget>(dialog, name)->isEnabled()) << name;
        auto* list = Child<QTreeWidget>(dialog, "lvAnlagen");
        ClickNode(*list, QString::fromUtf8("Fräse"));
        EXPECT_EQ(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_EQ(Child<QLineEdit>(dialog, "redtInvest")->text(), QStringLiteral("12.000,00"));
        for (const char* name : {"redtInvest", "teZugang", "cbOhneZahlung", "btnOK", "btnUebernehmen"})
            EXPECT_FALSE(Child<QWidget>(dialog, name)->isEnabled()) << name;
        EXPECT_EQ(Child<QTableWidget>(dialog, "sgZahlung")->editTriggers(), QAbstractItemView::NoEditTriggers);
        EXPECT_TRUE(Child<QPushButton>(dialog, "btnCancel")->isEnabled());
        dialog.Apply();
        EXPECT_FALSE(dialog.HasPendingChanges());
        dialog.reject();
    }
    m_dialog.reset();
    m_adapters.reset();
    EXPECT_EQ(FolderState(), before);
    m_project->Watcher().SetWriteAllowed(true);
    EXPECT_EQ(double(Abus().LoadItem(id)->GetInvest()), 12000);
    EXPECT_FALSE(m_project->Watcher().GetDataChanged());
}

} // namespace
