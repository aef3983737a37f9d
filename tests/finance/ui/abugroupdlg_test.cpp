// The group dialog "Anlagengruppe" as a user drives it: the apportionment in
// the shared allocation control, held to the group's rules; the typed life
// read in its unit, a refusal saying what is wrong; and a new life
// that the assets of every cost centre follow, written by the register's
// Apply as one change, or that none follow when the question is cancelled.
//
// The model: the leaf cost centres "Werkstatt" and "Lager".

#include "finance/ui/abugroupdlg.h"

#include "calc/run/project.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "model/ui/uitest.h"
#include "platform/scriptedui.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace finance;
using uitest::Child;

namespace {

class AbuGroupDialogTest : public ::testing::Test {
protected:
    AbuGroupDialogTest()
    {
        uitest::UseTestFolders();
        platform::ui::TUserWin::SetAssistantEnabled(false);
        m_project = calc::CreateModelObjects(m_folder.Path(), 3);
        structure::TStrukt& kst = m_project->Strukt(structure::StructureKind::KST);
        m_werkstatt = structure::NodeDataOf(kst.AddChildNode(kst.Root(), QStringLiteral("Werkstatt")))->GetId();
        m_lager = structure::NodeDataOf(kst.AddChildNode(kst.Root(), QStringLiteral("Lager")))->GetId();
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    ~AbuGroupDialogTest() override
    {
        m_project.reset();
        platform::ui::TUserWin::SetAssistantEnabled(true);
    }

    TAbus& Abus() { return m_project->AssetRegister(); }

    // A modal window that came up over another one is made the active one
    // before its buttons are clicked.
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

    // The group "Maschinen" of the cost centre (or of all) with a life of 36
    // months, with one asset in each cost centre given; the asset ids.
    std::vector<std::int32_t> StoreGroup(std::int32_t kst, std::initializer_list<std::int32_t> assetsIn)
    {
        Abus().OpenItemQuery();
        Abus().LoadGroups(kKSTAll, false);
        TAbuGroupe* group = Abus().AddGroup(kst, nullptr);
        group->SetName(QStringLiteral("Maschinen"));
        group->SetNutzungsdauer(36);
        m_group = group->GetID();
        std::vector<std::int32_t> ids;
        for (std::int32_t in : assetsIn)
            for (const auto& entry : Abus().Loaded())
                if (entry->GetID() == in)
                    ids.push_back(Abus().NewAsset(*entry, *group)->GetID());
        Abus().SaveChanges();
        Abus().FreeGroups();
        testsupport::ClearWatchFlags(m_project->Watcher());
        return ids;
    }

    // What the group dialog edits of the stored group, shown on the cost
    // centre.
    TAbuGroupEdit StoredGroup(std::int32_t kst)
    {
        const TAbusValues value = Abus().Values(kst);
        for (const TRegisterGroup& group : value.groups)
            if (group.id == m_group)
                return {group.id, false, kst, group.value};
        ADD_FAILURE() << "no group " << m_group;
        return {};
    }

    platform::ScriptedUiGuard m_ui;
    testsupport::TempFolder m_folder;
    std::unique_ptr<calc::TProject> m_project;
    std::int32_t m_werkstatt = 0;
    std::int32_t m_lager = 0;
    std::int32_t m_group = -1;
};

// "über Kostenstelle" needs no target: chosen in the list it is the group's
// kind, and shown again; a share above 100 % is refused on its page.
TEST_F(AbuGroupDialogTest, TheApportionmentIsEditedInTheAllocationControl)
{
    StoreGroup(m_werkstatt, {});
    TAbuGroupEdit group = StoredGroup(m_werkstatt);
    {
        TfrmAbuGroupe dialog(*m_project);
        dialog.SetGroup(group);
        uitest::ShowActive(dialog);
        Child<QComboBox>(dialog, "cboUmlage")->setCurrentIndex(4);
        auto* share = Child<QLineEdit>(dialog, "edtPcnt");
        share->setText(QStringLiteral("150"));
        Click(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_ui->MessageTexts().back(),
                  QStringLiteral("Der Anteil auf den Kostenträger muss zwischen 0 und 100 % liegen."));
        EXPECT_EQ(Child<QTabWidget>(dialog, "pcoMain")->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
        EXPECT_EQ(dialog.Edited().value.umlage.kind, 0);
        share->setText(QStringLiteral("40"));
        Click(dialog, "btnOK");
        EXPECT_FALSE(dialog.isVisible());
        group = dialog.Edited();
    }
    EXPECT_EQ(group.value.umlage.kind, kUmlageUeberKostenstelle);
    EXPECT_EQ(group.value.umlage.targetId, -1);
    EXPECT_DOUBLE_EQ(double(group.value.umlage.percentage), 0.4);
    // The dialog edits a value: the stored group is as it was.
    EXPECT_EQ(StoredGroup(m_werkstatt).value.umlage.kind, 0);

    TfrmAbuGroupe again(*m_project);
    again.SetGroup(group);
    EXPECT_EQ(Child<QComboBox>(again, "cboUmlage")->currentIndex(), 4);
}

// A group of all cost centres: the question cancelled, no asset follows;
// "in allen Kostenstellen" chosen, the group's OK only answers so and writes
// nothing; the register's Apply then gives the group's assets in every cost
// centre the life as one change, and applied again finds nothing to do.
TEST_F(AbuGroupDialogTest, EveryCostCentresAssetsFollowWithTheRegistersApply)
{
    const std::vector<std::int32_t> ids = StoreGroup(kKSTAll, {m_werkstatt, m_lager});
    ASSERT_EQ(ids.size(), 2u);
    QSignalSpy status(&m_project->Watcher(), &shell::TWatchIt::statusChanged);
    const auto newLife = [&](const QString& months, const char* answer, bool allCostCentres) {
        TAbuGroupEdit edit = StoredGroup(m_werkstatt);
        uitest::WhenModal([&, months, answer, allCostCentres](QWidget& window) {
            Child<QLineEdit>(window, "redtUseTime")->setText(months);
            uitest::WhenModal([answer, allCostCentres](QWidget& question) {
                Child<QRadioButton>(question, allCostCentres ? "rbAllKST" : "rbThisKST")->setChecked(true);
                Click(question, answer);
            });
            Click(window, "btnOK");
        });
        EXPECT_TRUE(EditAbuGroup(*m_project, edit));
        return edit;
    };

    TAbuGroupEdit edit = newLife(QStringLiteral("48"), "btnCancel", true);
    EXPECT_EQ(edit.lifeChangeMode, 0);
    EXPECT_EQ(edit.value.nutzungsdauer, 48);
    edit = newLife(QStringLiteral("60"), "btnOK", true);
    EXPECT_EQ(edit.lifeChangeMode, 2);
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(Abus().LoadItem(ids[0])->GetNutzungsdauer(), 36);
    EXPECT_EQ(Abus().LoadItem(ids[1])->GetNutzungsdauer(), 36);

    // As the register dialog takes the answer: the group and the assets it
    // shows; the Lager is not read.
    TAbusValues value = Abus().Values(m_werkstatt);
    value.Group(m_group)->value = edit.value;
    value.Group(m_group)->lifeChangeMode = edit.lifeChangeMode;
    for (TRegisterAsset& asset : value.CostCentre(m_werkstatt)->assets)
        asset.value.nutzungsdauer = 60;
    EXPECT_TRUE(Abus().Apply(value).changed);
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(Abus().LoadItem(ids[0])->GetNutzungsdauer(), 60);
    EXPECT_EQ(Abus().LoadItem(ids[1])->GetNutzungsdauer(), 60);
    EXPECT_EQ(StoredGroup(m_lager).value.nutzungsdauer, 60);
    const auto again = Abus().Apply(value);
    EXPECT_TRUE(again.Ok());
    EXPECT_FALSE(again.changed);
    EXPECT_EQ(status.count(), 1);
}

// The life as typed, read in the unit shown: a text that is no number is
// told so in the number fields' words, a number that gives no life of 1 to
// kMaxAssetLife months keeps the rules' words, and months are whole. After a
// refusal the dialog stays open and the group keeps its life of 36 months.
TEST_F(AbuGroupDialogTest, TheTypedLifeIsReadInItsUnitAndARefusalSaysWhy)
{
    const QString noLife = QStringLiteral("Bitte geben Sie eine Nutzungsdauer größer als 0 ein.");
    struct Case {
        int unit; // the steps down the unit list: Monate, Jahre, % Afa/Jahr
        const char* text;
        std::int32_t months; // 0: refused
        QString message;
    };
    const Case cases[] = {
        {0, "48", 48, {}},
        {0, "1.000", 1000, {}},
        {0, "1.5", 0, QStringLiteral("\"1.5\" ist kein gültiges Zahlenformat.")},
        {0, "abc", 0, QStringLiteral("\"abc\" ist kein gültiges Zahlenformat.")},
        {0, "1,5", 0, QStringLiteral("Bitte geben Sie die Nutzungsdauer in ganzen Monaten ein.")},
        {0, "0", 0, noLife},
        {0, "-12", 0, noLife},
        {0, "", 0, noLife},
        {0, "1.200.001", 0, noLife},
        {1, "1,5", 18, {}},
        {1, "1.5", 0, QStringLiteral("\"1.5\" ist kein gültiges Zahlenformat.")},
        {1, "0,04", 0, noLife}, // half a month
        {2, "25", 48, {}},
        {2, "0", 0, noLife},
        {2, "0,00001", 0, noLife}, // beyond the longest life
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.unit) + " \"" + c.text + "\"");
        m_ui->messages.clear();
        TAbuGroupEdit group{7, true, m_werkstatt, {}};
        group.value.name = QStringLiteral("Maschinen");
        group.value.kst = m_werkstatt;
        group.value.nutzungsdauer = 36;
        TfrmAbuGroupe dialog(*m_project);
        dialog.SetGroup(group);
        uitest::ShowActive(dialog);
        QTabBar* tabs = Child<QTabWidget>(dialog, "pcoMain")->tabBar();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        auto* unit = Child<QComboBox>(dialog, "cbNDEinheit");
        unit->setFocus();
        for (int step = 0; step < c.unit; ++step)
            QTest::keyClick(unit, Qt::Key_Down);
        ASSERT_EQ(unit->currentIndex(), c.unit);
        auto* life = Child<QLineEdit>(dialog, "redtUseTime");
        QTest::mouseClick(life, Qt::LeftButton);
        QTest::keyClick(life, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(life, Qt::Key_Backspace);
        QTest::keyClicks(life, QString::fromUtf8(c.text));
        Click(dialog, "btnOK");
        if (c.months > 0) {
            EXPECT_FALSE(dialog.isVisible());
            EXPECT_EQ(dialog.Edited().value.nutzungsdauer, c.months);
            EXPECT_TRUE(m_ui->messages.empty()) << m_ui->MessageTexts().join('|').toStdString();
            continue;
        }
        EXPECT_TRUE(dialog.isVisible());
        // Leaving the field reads it as well: the same words, never others.
        const QStringList messages = m_ui->MessageTexts();
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_EQ(messages.count(c.message), messages.size()) << messages.join('|').toStdString();
        EXPECT_EQ(dialog.LifeMonths(), 36);
        EXPECT_EQ(dialog.Edited().value.nutzungsdauer, 36);
        EXPECT_EQ(life, QApplication::focusWidget()) << "the field to correct has the focus";
    }
}

} // namespace
