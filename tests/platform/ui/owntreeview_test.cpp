/*
 * Sends hand-built mouse and key events to a TOwnTreeView and checks which signals fire and
 * whether the row expands, is selected or opens its label editor. The fixture gives each test a
 * fresh tree with one collapsed parent and one child, so a stray toggle shows. DoubleClick
 * delivers its events synchronously, so the Counter objects, connected beforehand, can be read as
 * soon as it returns.
 */
#include "platform/ui/owntreeview.h"

#include <QApplication>
#include <QMouseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>
#include <gtest/gtest.h>

using platform::ui::TOwnTreeView;

namespace {

// What a platform delivers for a double-click: press, release, double-click, release.
// Counts how often a signal fires.
struct Counter {
    int count = 0;
    template <typename Sender, typename Signal>
    Counter(Sender* sender, Signal signal)
    {
        // The lambda keeps this object's address, so a Counter must not be copied or moved while
        // its sender can still fire.
        QObject::connect(sender, signal, sender, [this] { ++count; });
    }
};

// The position is in the target's own coordinates. The tests pass the viewport, since that is the
// widget in which an item view gets its mouse events and to which visualRect refers.
void DoubleClick(QWidget* target, QPoint pos, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF local(pos);
    const QPointF global(target->mapToGlobal(pos));
    // The last button argument is the state after the event: the button is down after a press and
    // no longer after a release.
    QMouseEvent press(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, local, global, button, button, Qt::NoModifier);
    QMouseEvent release2(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    // The second press arrives as a double-click event in place of an ordinary press.
    QApplication::sendEvent(target, &dbl);
    QApplication::sendEvent(target, &release2);
}

class OwnTreeViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_tree.resize(300, 200);
        auto* parent = new QStandardItem(QStringLiteral("Kostenstellen"));
        parent->setEditable(true);
        parent->appendRow(new QStandardItem(QStringLiteral("Verwaltung")));
        m_items.appendRow(parent);
        m_tree.setModel(&m_items);
        // An item has a valid index only once it belongs to a model, so this follows appendRow.
        m_parent = parent->index();
        // The tree must be shown, because an editor inside a hidden tree would not count as
        // visible in Editing().
        m_tree.show();
    }

    QPoint ParentCentre() const { return m_tree.visualRect(m_parent).center(); }
    // The expander sits left of the item's text.
    QPoint ParentExpander() const
    {
        const QRect r = m_tree.visualRect(m_parent);
        // Half an indentation left of the item: with an indentation of 20 and an item starting at
        // x = 20, the click lands at x = 10.
        return {r.left() - m_tree.indentation() / 2, r.center().y()};
    }

    bool Editing() const
    {
        // Item views create their editors as children of the viewport. One that is hidden but not
        // yet deleted does not count.
        const auto* editor = m_tree.viewport()->findChild<QLineEdit*>();
        return editor && editor->isVisible();
    }

    // Declared before the view, so that the view is destroyed first and never outlives its model.
    QStandardItemModel m_items;
    TOwnTreeView m_tree;
    QPersistentModelIndex m_parent;
};

TEST_F(OwnTreeViewTest, LeftDoubleClickOnlyFiresOnDblClick)
{
    Counter own(&m_tree, &TOwnTreeView::OnDblClick);
    Counter qtDouble(&m_tree, &QTreeView::doubleClicked);
    Counter activated(&m_tree, &QTreeView::activated);

    DoubleClick(m_tree.viewport(), ParentCentre());

    EXPECT_EQ(own.count, 1);
    EXPECT_EQ(qtDouble.count, 0);
    EXPECT_EQ(activated.count, 0);
    EXPECT_FALSE(m_tree.isExpanded(m_parent));
    EXPECT_FALSE(Editing()) << "no label editor opened";
    EXPECT_EQ(m_tree.currentIndex(), QModelIndex(m_parent)) << "the first click still selects";

    // Repeats the check from the expanded state, where a toggle would collapse the row. The
    // counter runs on, hence 2.
    m_tree.expand(m_parent);
    DoubleClick(m_tree.viewport(), ParentCentre());
    EXPECT_EQ(own.count, 2);
    EXPECT_TRUE(m_tree.isExpanded(m_parent)) << "nor does it collapse";
}

TEST_F(OwnTreeViewTest, DoubleClickOnExpanderTogglesOnceLikeASingleClick)
{
    Counter own(&m_tree, &TOwnTreeView::OnDblClick);
    DoubleClick(m_tree.viewport(), ParentExpander());
    EXPECT_EQ(own.count, 1);
    // Had both clicks toggled, the row would have opened and closed again.
    EXPECT_TRUE(m_tree.isExpanded(m_parent)) << "the first click opens; the double-click adds nothing";
}

TEST_F(OwnTreeViewTest, DoubleClickOnEmptySpaceFiresToo)
{
    Counter own(&m_tree, &TOwnTreeView::OnDblClick);
    // With the parent collapsed there is one row at the top of a tree 200 high, so y = 180 lies
    // below it.
    DoubleClick(m_tree.viewport(), QPoint(150, 180));
    EXPECT_EQ(own.count, 1);
}

TEST_F(OwnTreeViewTest, RightDoubleClickIsNoDoubleClick)
{
    Counter own(&m_tree, &TOwnTreeView::OnDblClick);
    DoubleClick(m_tree.viewport(), ParentCentre(), Qt::RightButton);
    EXPECT_EQ(own.count, 0);
    EXPECT_FALSE(m_tree.isExpanded(m_parent));
}

TEST_F(OwnTreeViewTest, EditKeyEditsOnlyEditableLabels)
{
    // F2 edits the current item, so without this neither key press could open an editor.
    m_tree.setCurrentIndex(m_parent);
    auto pressF2 = [this] {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_F2, Qt::NoModifier);
        QApplication::sendEvent(&m_tree, &key);
    };
    m_tree.SetReadOnly(true);
    pressF2();
    EXPECT_FALSE(Editing());

    // Same item and same key as before, so only the read-only switch can account for the different
    // result.
    m_tree.SetReadOnly(false);
    pressF2();
    EXPECT_TRUE(Editing());
}

} // namespace
