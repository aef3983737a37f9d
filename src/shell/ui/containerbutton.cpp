/*
 * Draws the container button's two pictures in code and keeps the shown one in step with the list.
 * The constructor sets the first picture and connects the list's changed signal to UpdateGlyph,
 * which redraws only when the list turns from empty to filled or back. A mouse release over the
 * button opens the modal window. The button holds a plain reference, so the list has to outlive
 * it.
 */
#include "shell/ui/containerbutton.h"

#include "shell/container.h"
#include "shell/ui/containerform.h"

#include <QMouseEvent>
#include <QPainter>

namespace shell {

namespace {

// A small open box; with containers, three sheets stick out of it.
QPixmap DrawGlyph(bool filled)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    if (filled) {
        const QColor sheets[] = {QColor(0x20, 0x60, 0xc0), QColor(0xd0, 0x40, 0x30), QColor(0x30, 0x90, 0x40)};
        for (int i = 0; i < 3; ++i) {
            p.setPen(Qt::black);
            p.setBrush(sheets[i]);
            // The sheets stand at x = 3, 6 and 9 with tops at y = 2, 4 and 2. The box is painted
            // afterwards from y = 8 and hides their lower ends.
            p.drawRect(3 + i * 3, 2 + (i % 2) * 2, 3, 8);
        }
    }
    p.setPen(QColor(0x40, 0x30, 0x10));
    p.setBrush(QColor(0xc8, 0x9a, 0x50));
    p.drawRect(1, 8, 13, 6);
    p.drawLine(1, 8, 3, 6);
    p.drawLine(14, 8, 12, 6);
    return pixmap;
}

} // namespace

TContainerButton::TContainerButton(TContainerList& list, QWidget* parent) : QToolButton(parent), m_list(list)
{
    setObjectName(QStringLiteral("TabContainer"));
    setAutoRaise(true);
    setFixedSize(20, 19);
    setIconSize(QSize(16, 16));
    setToolTip(QStringLiteral("verfügbare Container"));
    connect(&m_list, &TContainerList::changed, this, &TContainerButton::UpdateGlyph);
    m_filled = !m_list.IsEmpty();
    setIcon(m_filled ? FilledGlyph() : EmptyGlyph());
}

QPixmap TContainerButton::EmptyGlyph() { return DrawGlyph(false); }
QPixmap TContainerButton::FilledGlyph() { return DrawGlyph(true); }

void TContainerButton::UpdateGlyph()
{
    const bool filled = !m_list.IsEmpty();
    if (filled == m_filled && !icon().isNull())
        return;
    m_filled = filled;
    setIcon(m_filled ? FilledGlyph() : EmptyGlyph());
}

// The shell:: prefix is needed, since this method's name hides the free function.
void TContainerButton::ShowContainers() { shell::ShowContainers(m_list, window()); }

void TContainerButton::mouseReleaseEvent(QMouseEvent* e)
{
    const bool inside = rect().contains(e->position().toPoint());
    // The inherited handling first, so the button is drawn raised again
    // before the modal window comes up.
    QToolButton::mouseReleaseEvent(e);
    if (inside)
        ShowContainers();
}

} // namespace shell
