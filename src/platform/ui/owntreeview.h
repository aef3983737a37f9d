#pragma once
// A tree view whose left double-click does one thing only: it fires
// OnDblClick. It neither expands, collapses nor edits the item, so a window
// can give the double-click its own meaning (open a node's contents, choose
// an entry) without the tree changing under it. It shows one column of any
// item model, without a header.

#include <QTreeView>

class QMouseEvent;

namespace platform::ui {

class TOwnTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit TOwnTreeView(QWidget* parent = nullptr);

    // Read-only labels: no label editing at all. Editable labels start
    // editing by the edit key only.
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

signals:
    void OnDblClick();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool m_readOnly = false;
    bool m_afterDblClick = false;
};

} // namespace platform::ui
