#pragma once
// The check list's widgets: the flat button TCheckListButton that the main
// window carries (the component "TvrCheckList"), the window "Checkliste"
// (TCheckForm) and the band TZoomWindow that its zoom effect moves between
// the button and the window.
//
// How the main window uses them:
//   auto* button = new shell::TCheckListButton(files.CheckList(), toolBar);
//   button->setEnabled(false);            // the program offers no entries
//   shell::RegisterCheckListWindow(platform::Ui());   // at start-up
// A release of the mouse inside the button calls TCheckList::ShowList, which
// opens the window through the registered factory. The window is made on
// first show, only hidden when closed, and goes with the button (its parent)
// or, without a button, with the list.

#include <QPair>
#include <QPointer>
#include <QRect>
#include "shell/checklist.h"

#include <QList>
#include <QToolButton>
#include <QWidget>

class QHeaderView;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QModelIndex;
class QTreeView;

namespace platform {
class UiServices;
}

namespace shell {

class TCheckForm;
class TCheckItems;

// The flat 20 x 20 button with the check-list glyph on the right.
class TCheckListButton : public QToolButton {
    Q_OBJECT

public:
    explicit TCheckListButton(TCheckList& list, QWidget* parent = nullptr);
    ~TCheckListButton() override;

    TCheckList& List() const { return m_list; }
    // The button's bounds cut to the 10 pixels around its centre line and
    // 2 pixels in from either side, in screen coordinates.
    QRect GetZoomRect() const;
    // The button of a list, nullptr when it has none.
    static TCheckListButton* ButtonOf(const TCheckList& list);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TCheckList& m_list;
};

// The frameless band of the zoom effect, in the active-caption colour; it
// never takes the focus.
class TZoomWindow : public QWidget {
    Q_OBJECT

public:
    explicit TZoomWindow(const QRect& bounds);
};

class TCheckForm : public QWidget {
    Q_OBJECT

public:
    explicit TCheckForm(QWidget* parent = nullptr);
    ~TCheckForm() override;

    // Links window and list both ways and shows the list's entries through an
    // item model over them: every entry under its parent's node, with its
    // caption and state picture; all expanded, the first node selected. New
    // entries show as they come, expanded as well.
    void Attach(TCheckList& list);
    TCheckList* List() const { return m_list; }
    // Picture of every node := the state of its entry; then repaint.
    void RefreshStates();
    // Brings a visible window forward; else runs the band from the button to
    // the window's bounds and shows the window.
    void ZoomOpen();
    // The band's 50 rectangles from start to target (bottom = top + 10).
    static QList<QRect> ZoomSteps(const QRect& start, const QRect& target);
    // Where the band starts: the button's zoom rectangle, or the window's
    // own top strip when the list has no button.
    QRect ZoomSourceRect() const;

    // The node's id: its position in the tree's whole order, from 1; 0 for
    // none.
    int NodeId(const QModelIndex& node) const;
    QModelIndex NodeAt(int absoluteIndex) const;
    // The double click's ids for a node (see TreeViewDblClick).
    static QPair<int, int> EntryIds(const TCheckForm& form, const QModelIndex& node);
    // The handler of a double click on the tree.
    void TreeViewDblClick();

    // The window of a list, nullptr while none was made.
    static TCheckForm* FormOf(const TCheckList& list);

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void SplitterMoved();
    void HeaderSectionResized(int section, int oldSize, int newSize);
    void RunZoom(const QRect& from, const QRect& to);

    QPointer<TCheckList> m_list;
    QHeaderView* m_header = nullptr;
    QTreeView* m_tree = nullptr;
    TCheckItems* m_items = nullptr;
    QSplitter* m_splitter = nullptr;
    QPlainTextEdit* m_info = nullptr;
    QPushButton* m_update = nullptr;
    bool m_syncingWidths = false;
};

// Registers the window "TCheckForm" for TCheckList::ShowList.
void RegisterCheckListWindow(platform::UiServices& ui);

} // namespace shell
