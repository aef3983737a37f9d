/*
 * Tests the help panel that a dialog brings up with the text stored for it, from the stored bytes
 * to the panel's shape, place and edit button. The fixture tests point the user data folder at a
 * temporary folder, store texts there through a TAssiTexts, show a TDlg and then ask
 * AssistantTexts() which panel is up. That object is shared by the dialogs and outlives a test, so
 * the fixture resets its editor and folder and requires that no dialog context is left. Messages
 * go to a ScriptedUiGuard, which answers them from a queue and records them.
 */
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/scriptedui.h"
#include "shell/assistanttexts.h"
#include "platform/ui/assistant.h"
#include "platform/ui/userwin.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace platform::ui;
using namespace shell;
using testsupport::Bytes;

namespace {

// The smallest dialog that has a key. The key goes to TUserWin, and the texts are found under its
// lower-case form: "TZDForm" reads what was stored for "tzdform".
class TDlg : public TUserWin {
public:
    explicit TDlg(const QString& key, QWidget* parent = nullptr) : TUserWin(parent, key)
    {
        setWindowTitle(key);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QPushButton(QStringLiteral("OK"), this));
        FinishSetup();
    }
};

// Answers a marker when there is no panel, so that a missing panel and a panel with an empty text,
// which ShowAssistant(true) can bring up, are told apart.
QString PanelText()
{
    TfrmAssi* panel = AssistantTexts().Panel();
    return panel ? panel->TextControl()->toPlainText() : QStringLiteral("<kein Panel>");
}

class AssistantTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUserDataFolder(m_data.Path());
        // The switch is static and one test turns it off, so it is turned on again before each
        // test.
        TUserWin::SetAssistantEnabled(true);
        AssistantTexts().SetTextEditor({});
    }
    void TearDown() override
    {
        AssistantTexts().SetTextEditor({});
        SetUserDataFolder({});
        // No event loop runs between tests, so widgets waiting for their deferred deletion are
        // destroyed here, before the checks below.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The dialogs are locals of the test bodies and are gone by now. A context still listed
        // would carry over into the next test.
        ASSERT_TRUE(AssistantTexts().Contexts().empty());
        EXPECT_TRUE(AssistantTexts().PanelRect().isEmpty()) << "forgotten once no dialog is open";
    }

    // A new object for each call, so a check reads what the folder holds and not what an earlier
    // object may remember.
    TAssiTexts Texts() { return TAssiTexts(m_data.Path()); }

    testsupport::TempFolder m_data;
    platform::ScriptedUiGuard m_ui;
};

TEST(AssiTextTest, StoredFormIsLengthThenBytes)
{
    // The length takes four bytes, lowest first: the two letters of "ab" are preceded by 2, 0, 0,
    // 0.
    EXPECT_EQ(EncodeAssiText("ab"), Bytes({2, 0, 0, 0, 'a', 'b'}));
    EXPECT_EQ(EncodeAssiText({}), Bytes({0, 0, 0, 0}));

    struct Case {
        QByteArray blob;
        const char* text; // nullptr: damaged
    };
    // A blob of no bytes at all is an empty text, while one of two bytes is damaged, because the
    // length has begun but is not whole.
    const Case cases[] = {
        {{}, ""},
        {Bytes({0, 0, 0, 0}), ""},
        {Bytes({2, 0, 0, 0, 'a', 'b', 'c'}), "ab"}, // bytes after the text are not read
        {Bytes({3, 0, 0, 0, 'a', 'b'}), nullptr},   // longer than its blob
        {Bytes({0xff, 0xff, 0xff, 0xff}), nullptr}, // negative
        {Bytes({1, 0}), nullptr},                   // no whole length
    };
    for (const Case& c : cases) {
        if (c.text) {
            EXPECT_EQ(DecodeAssiText(c.blob, QStringLiteral("x")), QByteArray(c.text)) << testsupport::Hex(c.blob).toStdString();
        } else {
            try {
                DecodeAssiText(c.blob, QStringLiteral("tzdform"));
                // Reached only when decoding returns normally; the name passed in has to turn up
                // in the message checked below.
                ADD_FAILURE() << testsupport::Hex(c.blob).toStdString();
            } catch (const platform::EDatabaseError& e) {
                EXPECT_EQ(e.Message(), QStringLiteral("Der Assistententext zu \"tzdform\" ist beschädigt."));
            }
        }
    }
}

TEST_F(AssistantTest, WithoutTextNoPanelForcedAnEmptyOne)
{
    TDlg dialog(QStringLiteral("TZDForm"));
    dialog.show();
    EXPECT_EQ(AssistantTexts().Panel(), nullptr);
    EXPECT_FALSE(AssistantTexts().IsShown());
    // The dialog asked, so the table lists it.
    EXPECT_EQ(Texts().ReadUserText(QStringLiteral("tzdform")), QByteArray());
    ASSERT_TRUE(QFile::exists(m_data.File(QStringLiteral("ASSI.DB"))));

    // With true the panel comes although no text is stored. ClosedPanelsPlaceIsTakenByTheNext
    // passes false, which is enough there because a text exists.
    dialog.ShowAssistant(true);
    ASSERT_NE(AssistantTexts().Panel(), nullptr);
    EXPECT_TRUE(AssistantTexts().Panel()->isVisible());
    EXPECT_EQ(PanelText(), QString());
    EXPECT_EQ(AssistantTexts().Panel()->parentWidget(), &dialog);
}

TEST_F(AssistantTest, TextComesUpOnFirstShowOnlyAndNotWhenSwitchedOff)
{
    Texts().StoreUserText(QStringLiteral("tzdform"), "Hier stellen Sie die Zeit ein.");
    {
        TDlg dialog(QStringLiteral("TZDForm"));
        dialog.show();
        EXPECT_EQ(PanelText(), QStringLiteral("Hier stellen Sie die Zeit ein."));
        AssistantTexts().Panel()->ClosePanel();
        dialog.hide();
        dialog.show();
        EXPECT_EQ(AssistantTexts().Panel(), nullptr) << "only the first show brings it up";
    }
    TUserWin::SetAssistantEnabled(false);
    // A new dialog, whose first show would bring the text up as above, so the missing panel is due
    // to the switch alone.
    TDlg dialog(QStringLiteral("TZDForm"));
    dialog.show();
    EXPECT_EQ(AssistantTexts().Panel(), nullptr);
}

TEST_F(AssistantTest, RtfTextShowsAsItsText)
{
    // The escape \'e4 is the code page byte for "ä" and \par ends the line; the font table must
    // not show up in the text.
    Texts().StoreUserText(QStringLiteral("tzdform"),
                          "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Zeit\\'e4nderung\\par zweite Zeile}");
    TDlg dialog(QStringLiteral("TZDForm"));
    dialog.show();
    EXPECT_EQ(PanelText(), QStringLiteral("Zeitänderung\nzweite Zeile"));
}

TEST_F(AssistantTest, NestedDialogGivesTheParentsPanelBack)
{
    Texts().StoreUserText(QStringLiteral("tparent"), "Eltern");
    Texts().StoreUserText(QStringLiteral("twithtext"), "Kind");
    struct Case {
        const char* child;
        const char* childPanel;
    };
    // One child has a text of its own and one has none. The parent is built anew for each, so its
    // first show brings "Eltern" up again.
    for (const Case& c : {Case{"TWithText", "Kind"}, Case{"TNoText", "<kein Panel>"}}) {
        TDlg parent(QStringLiteral("TParent"));
        parent.show();
        ASSERT_EQ(PanelText(), QStringLiteral("Eltern"));
        {
            TDlg child(QString::fromLatin1(c.child), &parent);
            child.show();
            EXPECT_EQ(AssistantTexts().GetCurrentContext(), QString::fromLatin1(c.child).toLower());
            EXPECT_EQ(PanelText(), QString::fromUtf8(c.childPanel)) << c.child;
        }
        // The child's destruction alone has to bring back the context, the text and the panel's
        // parent; nothing is shown again in between.
        EXPECT_EQ(AssistantTexts().GetCurrentContext(), QStringLiteral("tparent"));
        EXPECT_EQ(PanelText(), QStringLiteral("Eltern")) << "after " << c.child;
        EXPECT_EQ(AssistantTexts().Panel()->parentWidget(), &parent);
    }

    // A parent whose panel the user closed stays without one.
    TDlg parent(QStringLiteral("TParent"));
    parent.show();
    AssistantTexts().Panel()->ClosePanel();
    { TDlg child(QStringLiteral("TWithText"), &parent); child.show(); }
    // The parent gets back the state it had, here no panel, so a child's end does not reopen what
    // the user closed.
    EXPECT_EQ(AssistantTexts().Panel(), nullptr);
}

TEST_F(AssistantTest, ClosedPanelsPlaceIsTakenByTheNext)
{
    Texts().StoreUserText(QStringLiteral("tzdform"), "Text");
    TDlg dialog(QStringLiteral("TZDForm"));
    dialog.show();
    TfrmAssi* panel = AssistantTexts().Panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->size(), QSize(267, 223));

    // Dragged with the left button, closed with the right one (also on the text).
    const QPoint start = panel->pos();
    const QPoint grip(60, 5);
    QTest::mousePress(panel, Qt::LeftButton, {}, grip);
    // The target is taken before the panel moves. The panel keeps the grip under the mouse, so its
    // corner travels the same (-30, 40).
    const QPointF to = panel->mapToGlobal(grip) + QPoint(-30, 40);
    // Built by hand because QTest::mouseMove takes no buttons, and a drag needs the left one
    // reported as held.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip), to, Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(panel, &move);
    QTest::mouseRelease(panel, Qt::LeftButton, {}, grip);
    EXPECT_EQ(panel->pos(), start + QPoint(-30, 40));
    const QPoint moved = panel->pos();
    // A text control gets its mouse events at its viewport, so the right click has to close the
    // panel from there too.
    QTest::mousePress(panel->TextControl()->viewport(), Qt::RightButton);
    EXPECT_EQ(AssistantTexts().Panel(), nullptr);
    EXPECT_FALSE(AssistantTexts().IsShown());

    dialog.ShowAssistant(false);
    ASSERT_NE(AssistantTexts().Panel(), nullptr);
    EXPECT_EQ(AssistantTexts().Panel()->pos(), moved);
}

TEST_F(AssistantTest, PanelIsShapedLikeItsSheet)
{
    const QImage shape = TfrmAssi::PaintShape(QSize(267, 223));
    const QRgb clear = TfrmAssi::TransparentColour().rgb();
    EXPECT_EQ(shape.pixel(0, 0), clear) << "rounded corner";
    EXPECT_EQ(shape.pixel(266, 0), clear);
    EXPECT_EQ(shape.pixel(133, 111), QColor(Qt::white).rgb());
    EXPECT_NE(shape.pixel(133, 221), clear) << "the pages below reach the edge";

    Texts().StoreUserText(QStringLiteral("tzdform"), "Text");
    TDlg dialog(QStringLiteral("TZDForm"));
    dialog.show();
    // The mask of the shown panel has to agree with the painted shape: the clear corner is cut
    // away and the white middle stays.
    const QRegion mask = AssistantTexts().Panel()->mask();
    EXPECT_FALSE(mask.contains(QPoint(0, 0)));
    EXPECT_TRUE(mask.contains(QPoint(133, 111)));
}

TEST_F(AssistantTest, EditButtonByModifiers)
{
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        platform::MsgButton answer;
        bool editorRuns;
        const char* zdform;  // USERS of tzdform afterwards
        const char* other;   // USERS of tother afterwards
    };
    const Case cases[] = {
        {"plain click edits", {}, platform::MbYes, true, "bearbeitet", "eigener Text"},
        {"Ctrl alone edits", Qt::ControlModifier, platform::MbYes, true, "bearbeitet", "eigener Text"},
        {"Ctrl+Shift restores this dialog", Qt::ControlModifier | Qt::ShiftModifier, platform::MbYes, false,
         "Standard", "eigener Text"},
        {"Ctrl+Shift answered No", Qt::ControlModifier | Qt::ShiftModifier, platform::MbNo, false, "eigener Text",
         "eigener Text"},
        {"Ctrl+Shift+Alt restores all", Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, platform::MbYes,
         false, "Standard", "anderer Standard"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one folder, so both dialogs' texts are written afresh; the case before
        // may have changed them.
        for (const char* key : {"tzdform", "tother"}) {
            // The QByteArray makes this a comparison of the characters; two char pointers would be
            // compared by address.
            Texts().StoreStandardText(QString::fromLatin1(key),
                                      key == QByteArray("tzdform") ? "Standard" : "anderer Standard");
            Texts().StoreUserText(QString::fromLatin1(key), "eigener Text");
        }
        QByteArray editorGot;
        // The editor refers to this round's editorGot. The next round replaces it and TearDown
        // clears the last one.
        AssistantTexts().SetTextEditor([&](QWidget*, const QByteArray& text) -> std::optional<QByteArray> {
            editorGot = text;
            return QByteArray("bearbeitet");
        });
        // Assigned, not appended: the editing cases ask nothing and leave their answer in the
        // queue, where the next case would take it.
        m_ui->answers = {c.answer};
        m_ui->messages.clear();

        TDlg dialog(QStringLiteral("TZDForm"));
        dialog.show();
        ASSERT_NE(AssistantTexts().Panel(), nullptr);
        QTest::mouseClick(AssistantTexts().Panel()->EditButton(), Qt::LeftButton, c.modifiers);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(editorGot, c.editorRuns ? QByteArray("eigener Text") : QByteArray());
        EXPECT_EQ(Texts().ReadUserText(QStringLiteral("tzdform")), QByteArray(c.zdform));
        EXPECT_EQ(Texts().ReadUserText(QStringLiteral("tother")), QByteArray(c.other));
        EXPECT_EQ(PanelText(), QString::fromUtf8(c.zdform)) << "the panel shows what is stored";
        // A restore asks exactly one question, also when it is answered No; editing asks none.
        EXPECT_EQ(m_ui->messages.size(), c.editorRuns ? 0u : 1u);
    }
}

TEST_F(AssistantTest, EditorCancelledOrMissingChangesNothing)
{
    Texts().StoreUserText(QStringLiteral("tzdform"), "eigener Text");
    TDlg dialog(QStringLiteral("TZDForm"));
    dialog.show();
    // SetUp left no editor set, so this call can only report that.
    AssistantTexts().EditText();
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("Der Texteditor steht nicht zur Verfügung.")});

    // An empty optional means cancelled, which is not the same as returning an empty text.
    AssistantTexts().SetTextEditor([](QWidget*, const QByteArray&) { return std::optional<QByteArray>(); });
    AssistantTexts().EditText();
    EXPECT_EQ(Texts().ReadUserText(QStringLiteral("tzdform")), QByteArray("eigener Text"));
    EXPECT_EQ(PanelText(), QStringLiteral("eigener Text"));
}

TEST_F(AssistantTest, DamagedTextIsReportedAndTheDialogStillOpens)
{
    {
        // The record is written straight into the table, because StoreUserText would give it a
        // correct length. The block ends before the dialog reads, so the table object is gone by
        // then.
        platform::db::Database db;
        db.SetPath(m_data.Path());
        Texts().EnsureTable();
        platform::db::Table table(db, QStringLiteral("ASSI.DB"));
        table.Open();
        table.Append();
        table.FieldByName(QStringLiteral("CONTEXT")).SetString(QStringLiteral("tzdform"));
        // The length says 0x40, which is 64 bytes, but only one follows.
        table.FieldByName(QStringLiteral("USERS")).SetBlob(Bytes({0x40, 0, 0, 0, 'x'}));
        table.Post();
    }
    TDlg dialog(QStringLiteral("TZDForm"));
    dialog.show();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(AssistantTexts().Panel(), nullptr);
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("Der Assistententext zu \"tzdform\" ist beschädigt.")});
}

} // namespace
