#include "platform/ui/owntreeview.h"

#include <QMouseEvent>

namespace platform::ui {

TOwnTreeView::TOwnTreeView(QWidget* parent)
    : QTreeView(parent)
{
    setHeaderHidden(true);
    setExpandsOnDoubleClick(false);
    SetReadOnly(false);
}

void TOwnTreeView::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    setEditTriggers(readOnly ? NoEditTriggers : EditKeyPressed);
}

void TOwnTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons count as a second plain press, never as a double-click.
        mousePressEvent(event);
        return;
    }
    event->accept();
    // The release that ends the double-click must not toggle an item either.
    m_afterDblClick = true;
    emit OnDblClick();
}

void TOwnTreeView::mousePressEvent(QMouseEvent* event)
{
    m_afterDblClick = false;
    QTreeView::mousePressEvent(event);
}

void TOwnTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_afterDblClick && event->button() == Qt::LeftButton) {
        m_afterDblClick = false;
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

} // namespace platform::ui
