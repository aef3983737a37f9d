// The stock dialog driven through its controls by TRHBList::EditArticles:
// what reaches the table on OK and "Zuweisen" and what Cancel takes back,
// the results of the pick mode, and a write-protected project.

#include "structure/ui/rhbdlg.h"

#include "model/horizon.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/stock.h"
#include "structure/structuretest.h"

#include "model/ui/realedit.h"
#include "model/ui/uitest.h"

#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>

using namespace structure;
using uitest::Child;

namespace {

class RHBDlgTest : public structuretest::ModelFixture {
protected:
    RHBDlgTest()
    {
        uitest::UseTestFolders();
        m_model.Time().SetPeriodCount(3);
        RegisterRHBDlg(m_ui.ui());
    }

    TRHBList& List() { return m_model.RHBList(); }

    // Mehl and Zucker, written; the list is left unloaded, as the program
    // keeps it between dialogs.
    void TwoArticles()
    {
        m_ui->inputs = {QStringLiteral("Mehl"), QStringLiteral("Zucker")};
        ASSERT_TRUE(List().NewArticle());
        ASSERT_TRUE(List().NewArticle());
        List().ConfirmEdits();
        m_mehl = List().GetArticleId(0);
        m_zucker = List().GetArticleId(1);
        List().ClearArticles(false);
        testsupport::ClearWatchFlags(Watcher());
    }

    // The names and ids in the table.
    std::vector<std::pair<QString, std::int32_t>> Stored()
    {
        List().LoadFromTable();
        std::vector<std::pair<QString, std::int32_t>> stored;
        for (int i = 0; i < List().Count(); ++i)
            stored.emplace_back(List().GetArticleName(i), List().GetArticleId(i));
        List().ClearArticles(false);
        return stored;
    }

    // The next dialog is driven by act.
    static void WhenShown(std::function<void(QWidget&)> act)
    {
        uitest::WhenModal([act](QWidget& window) {
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            act(window);
        });
    }
    static void Press(QWidget& dialog, const char* button)
    {
        QTest::mouseClick(Child<QPushButton>(dialog, button), Qt::LeftButton);
    }
    static QComboBox& Articles(QWidget& dialog) { return *Child<QComboBox>(dialog, "cboArtikel"); }

    platform::ScriptedUiGuard m_ui;
    std::int32_t m_mehl = -1;
    std::int32_t m_zucker = -1;
};

// A new article has no id while the dialog is open; OK writes it with its
// opening stock and gives it an id, which a second OK keeps. Cancel drops a
// new article again.
TEST_F(RHBDlgTest, NewArticleGetsItsIdOnOkOnly)
{
    std::int32_t idInDialog = 0;
    WhenShown([&](QWidget& dialog) {
        EXPECT_FALSE(Child<QGroupBox>(dialog, "gbxWerte")->isVisible()) << "no article, no values";
        EXPECT_FALSE(Child<QPushButton>(dialog, "btnZuweisen")->isVisible());
        m_ui->inputs = {QStringLiteral("Mehl")};
        Press(dialog, "btnNeu");
        EXPECT_EQ(Articles(dialog).currentText(), QStringLiteral("Mehl"));
        idInDialog = List().GetArticleId(0);
        auto* start = Child<model::TRealEdit>(dialog, "edtStart");
        start->setFocus();
        start->clear();
        QTest::keyClicks(start, QStringLiteral("250"));
        Press(dialog, "btnOK");
    });
    EXPECT_EQ(List().EditPlain(), 1);
    EXPECT_EQ(idInDialog, -1);
    EXPECT_EQ(List().Count(), 0) << "the command frees the articles";
    EXPECT_EQ(Watcher().Flags() & shell::TWatchIt::kNeedsRecalc, shell::TWatchIt::kNeedsRecalc);
    const auto first = Stored();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_GE(first[0].second, 1);
    List().LoadFromTable();
    EXPECT_EQ(double(List().GetArticle(0)->GetStartStock()), 250.0);
    List().ClearArticles(false);

    WhenShown([](QWidget& dialog) { Press(dialog, "btnOK"); });
    EXPECT_EQ(List().EditPlain(), 1);
    EXPECT_EQ(Stored(), first);

    WhenShown([this](QWidget& dialog) {
        m_ui->inputs = {QStringLiteral("Zucker")};
        Press(dialog, "btnNeu");
        Press(dialog, "btnCancel");
    });
    EXPECT_EQ(List().EditPlain(), -2);
    EXPECT_EQ(Stored(), first);
}

// An article that an account draws on cannot be deleted; deleting another
// takes effect on OK only.
TEST_F(RHBDlgTest, DeletingWaitsForOkAndSparesUsedArticles)
{
    TwoArticles();
    List().AddUsers(m_mehl, true, 1);
    for (const char* close : {"btnCancel", "btnOK"}) {
        SCOPED_TRACE(close);
        WhenShown([close](QWidget& dialog) {
            EXPECT_EQ(Articles(dialog).currentText(), QStringLiteral("Mehl"));
            EXPECT_FALSE(Child<QPushButton>(dialog, "btnLoeschen")->isEnabled());
            Articles(dialog).setCurrentIndex(1);
            ASSERT_TRUE(Child<QPushButton>(dialog, "btnLoeschen")->isEnabled());
            Press(dialog, "btnLoeschen");
            EXPECT_EQ(Articles(dialog).count(), 1);
            Press(dialog, close);
        });
        List().EditPlain();
    }
    EXPECT_EQ(m_ui->MessageTexts(), (QStringList{"Soll der Artikel >Zucker< wirklich gelöscht werden?,",
                                                 "Soll der Artikel >Zucker< wirklich gelöscht werden?,"}));
    using Rows = std::vector<std::pair<QString, std::int32_t>>;
    EXPECT_EQ(Stored(), (Rows{{QStringLiteral("Mehl"), m_mehl}}));
}

// Pick mode starts on the current article and answers the position chosen
// with "Zuweisen", -1 for " - keiner - ", -2 for OK and Cancel.
TEST_F(RHBDlgTest, PickModeAnswersThePositionChosen)
{
    TwoArticles();
    struct Case {
        const char* name;
        std::int32_t current; // -2: Zucker's id
        int startEntry;
        int chooseEntry;
        const char* button;
        int result;
    };
    const Case cases[] = {
        {"Zucker kept", -2, 2, 2, "btnZuweisen", 1},
        {"Mehl chosen", -2, 2, 1, "btnZuweisen", 0},
        {"none chosen", -2, 2, 0, "btnZuweisen", -1},
        {"unknown id", 999, 0, 0, "btnZuweisen", -1},
        {"cancel", -1, 0, 1, "btnCancel", -2},
        {"ok", -1, 0, 1, "btnOK", -2},
    };
    List().LoadFromTable();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int startEntry = -1;
        QString first;
        WhenShown([&](QWidget& dialog) {
            EXPECT_TRUE(Child<QPushButton>(dialog, "btnZuweisen")->isVisible());
            first = Articles(dialog).itemText(0);
            startEntry = Articles(dialog).currentIndex();
            Articles(dialog).setCurrentIndex(c.chooseEntry);
            Press(dialog, c.button);
        });
        EXPECT_EQ(List().EditArticles(false, c.current == -2 ? m_zucker : c.current), c.result);
        EXPECT_EQ(first, QStringLiteral(" - keiner - "));
        EXPECT_EQ(startEntry, c.startEntry);
        EXPECT_FALSE(List().IsPickMode());
    }
}

// Without edit permission only choosing remains: OK, "Neu...", "Ändern..."
// and "Löschen" are off, the opening stock cannot be typed, and "Zuweisen"
// writes nothing.
TEST_F(RHBDlgTest, WriteProtectedProjectOnlyLetsChoose)
{
    TwoArticles();
    List().LoadFromTable();
    Watcher().SetWriteAllowed(false);
    WhenShown([](QWidget& dialog) {
        EXPECT_TRUE(dialog.windowTitle().startsWith(QStringLiteral("!  -  ")));
        for (const char* name : {"btnOK", "btnNeu", "btnAendern", "btnLoeschen"})
            EXPECT_FALSE(Child<QPushButton>(dialog, name)->isEnabled()) << name;
        EXPECT_TRUE(Child<model::TRealEdit>(dialog, "edtStart")->isReadOnly());
        Articles(dialog).setCurrentIndex(2);
        Press(dialog, "btnZuweisen");
    });
    EXPECT_EQ(List().EditArticles(false, -1), 1);
    EXPECT_EQ(Watcher().Flags(), 0);
}

} // namespace
