#include "calc/ui/kumuform.h"

#include "calc/kumufeld.h"
#include "calc/ui/kumugrid.h"
#include "platform/binarystream.h"
#include "platform/errors.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace calc {

TKumuForm::TKumuForm(QWidget* parent, TKumuGrid* grid)
    : QWidget(parent)
    , m_grid(grid ? grid : new TKumuGrid)
{
    m_grid->setObjectName(QStringLiteral("Grid"));
    m_grid->setParent(this);
    m_grid->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_banner = NewStaleBanner(this);
    layout->addWidget(m_banner);
    layout->addWidget(m_grid);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lblStatus"));
    // A long text is cut at the window's width (the tool tip holds it whole)
    // rather than widening the window beyond its grid.
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_status->setContentsMargins(4, 2, 4, 2);
    m_status->setFrameShape(QFrame::StyledPanel);
    m_status->hide();
    layout->addWidget(m_status);
    WireGrid();
}

TKumuForm::~TKumuForm() = default;

void TKumuForm::WireGrid()
{
    m_grid->SetAcceptDrop(true);
    m_grid->SetOnNewTable([this](TKumuGrid* grid, std::unique_ptr<TKumuFeld> table) {
        NewTable(grid, std::move(table));
    });
    connect(m_grid, &TKumuGrid::sizesChanged, this, &TKumuForm::FitToGrid, Qt::UniqueConnection);
}

void PlaceWindow(QWidget* window, QMdiArea* area)
{
    if (area && window && !qobject_cast<QMdiSubWindow*>(window->parentWidget()))
        area->addSubWindow(window);
}

void KeepInArea(QWidget* frame, bool shrink)
{
    auto* sub = qobject_cast<QMdiSubWindow*>(frame);
    QMdiArea* area = sub ? sub->mdiArea() : nullptr;
    if (!area || sub->isMaximized() || sub->isMinimized())
        return;
    const QSize room = area->viewport()->size();
    if (room.isEmpty())
        return;
    if (shrink && (sub->width() > room.width() || sub->height() > room.height()))
        sub->resize(sub->size().boundedTo(room));
    const QRect at = sub->geometry();
    const int x = std::clamp(at.x(), 0, std::max(0, room.width() - at.width()));
    const int y = std::clamp(at.y(), 0, std::max(0, room.height() - at.height()));
    if (x != at.x() || y != at.y())
        sub->move(x, y);
}

void TKumuForm::SetArea(QMdiArea* area)
{
    m_area = area;
}

QMdiArea* TKumuForm::Area() const
{
    return m_area.data();
}

QWidget* TKumuForm::Frame() const
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub;
    return const_cast<TKumuForm*>(this);
}

QRect TKumuForm::NormalFrameRect() const
{
    const QWidget* frame = Frame();
    if (!frame->isMaximized() && !frame->isMinimized())
        return frame->geometry();
    if (frame->normalGeometry().isValid())
        return frame->normalGeometry();
    return m_normalRect.isValid() ? m_normalRect : frame->geometry();
}

bool TKumuForm::event(QEvent* event)
{
    // Put into a sub-window: its normal rectangle is followed from now on.
    if (event->type() == QEvent::ParentChange) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
            sub->installEventFilter(this);
            m_normalRect = QRect();
        }
    }
    return QWidget::event(event);
}

bool TKumuForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
        const QWidget* frame = parentWidget();
        if (!frame->isMinimized() && !frame->isMaximized())
            m_normalRect = frame->geometry();
    }
    return QWidget::eventFilter(watched, event);
}

QString TKumuForm::Caption() const
{
    return m_title.Caption();
}

void TKumuForm::SetCaption(const QString& caption)
{
    m_title.SetCaption(caption);
}

void TKumuForm::SetStaleMark(bool stale)
{
    // The banner takes its room from the grid: a window that grew by it
    // would cover the title bar of the window below it in the area.
    if (m_title.SetStale(stale))
        m_banner->setHidden(!stale);
}

QSize TKumuForm::FittedClientSize(const QSize& room) const
{
    const int line = m_grid->GridLineWidth();
    const int rows = m_grid->RowCount();
    const int cols = m_grid->ColCount();
    int height = m_grid->TotalHeight();
    bool vertical = false;
    if (room.height() < m_grid->TotalHeight()) {
        // Whole rows only: stop at the first row that does not fit.
        height = 1;
        int last = 0;
        for (int r = 0; r < rows && height <= room.height(); ++r) {
            last = m_grid->RowHeight(r);
            height += last + line;
        }
        if (height > room.height())
            height -= last;
        vertical = true;
    }
    int width = m_grid->TotalWidth();
    bool horizontal = false;
    if (room.width() < m_grid->TotalWidth()) {
        width = 2;
        int last = 0;
        for (int c = 0; c < cols && width <= room.width(); ++c) {
            last = m_grid->ColWidth(c);
            width += last + line;
        }
        if (width > room.width())
            width -= last;
        horizontal = true;
    }
    const int scrollExtent = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    if (horizontal) {
        height += scrollExtent;
        if (!vertical)
            width += 1;
    } else {
        width += 2;
    }
    if (vertical)
        width += scrollExtent + 1;
    else if (horizontal)
        width += 1;
    return QSize(std::max(width, 1), std::max(height + 2, 1));
}

int TKumuForm::ChromeHeight() const
{
    QWidget* bar = layout() ? layout()->menuBar() : nullptr;
    const int menu = bar && !bar->isHidden() ? bar->sizeHint().height() : 0;
    int lines = 0;
    for (const QLabel* line : {m_banner, m_status})
        if (!line->isHidden())
            lines += LineHeight(*line, width());
    return menu + lines;
}

void TKumuForm::SetStatusText(const QString& text)
{
    m_status->setText(text);
    m_status->setToolTip(text);
    ShowLine(m_status, !text.isEmpty());
}

void TKumuForm::ShowLine(QLabel* line, bool show)
{
    QWidget* frame = Frame();
    if (show == !line->isHidden() || !isVisible() || !layout() || frame->isMaximized() || frame->isMinimized()) {
        line->setHidden(!show);
        return;
    }
    // The window grows or shrinks by the line, so that the grid keeps its
    // rows. The grid is never squeezed on the way: scroll bars it showed
    // meanwhile could stay.
    const int gridHeight = m_grid->height();
    m_fitting = true;
    if (show)
        frame->resize(frame->width(), frame->height() + LineHeight(*line, width()));
    line->setHidden(!show);
    layout()->activate();
    frame->resize(frame->width(), frame->height() + gridHeight - m_grid->height());
    m_fitting = false;
    FitToGrid();
    KeepInArea(frame);
}

QString TKumuForm::StatusText() const
{
    return m_status->text();
}

void TKumuForm::FitToGrid()
{
    if (m_fitting || m_grid->TotalHeight() <= 0 || m_grid->TotalWidth() <= 0)
        return;
    if (Frame()->isMaximized() || Frame()->isMinimized())
        return;
    m_fitting = true;
    // The window's own menu bar stands above the grid.
    const QSize chrome(0, ChromeHeight());
    const QSize target = FittedClientSize(size() - chrome) + chrome;
    if (target != size()) {
        QWidget* frame = Frame();
        if (frame == this)
            resize(target);
        else
            frame->resize(frame->size() + (target - size()));
    }
    m_fitting = false;
}

void TKumuForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitToGrid();
}

void TKumuForm::ShowFitted()
{
    QMdiArea* area = Area();
    PlaceWindow(this, area);
    QWidget* frame = Frame();
    // A window read from its file form comes back where it was and in the
    // state it had, but sized like any window shown: the rectangle stored
    // fitted the grid as it was measured and laid out then, which need not
    // be how it is measured now.
    const bool restoring = std::exchange(m_placePending, false);
    if (restoring && m_restoreRect.isValid()) {
        m_fitting = true;
        frame->setGeometry(QRect(m_restoreRect.topLeft(), frame->size()));
        m_fitting = false;
    }
    if (!restoring && (frame->isMaximized() || frame->isMinimized())) {
        frame->show();
        show();
        return;
    }
    // Shown first, so that the frame has laid the window out and the frame's
    // own share of its size is known.
    frame->show();
    show();
    // Beside a maximised window the area maximises a window it shows; sized
    // now, it would stand small in a maximised frame.
    if (!frame->isMaximized())
        SizeToGrid();
    // The state last, so that a minimised or maximised window comes back to
    // the fitted rectangle.
    if (restoring && m_restoreState == wsMinimized)
        frame->showMinimized();
    else if (restoring && m_restoreState == wsMaximized)
        frame->showMaximized();
}

void TKumuForm::SizeToGrid()
{
    QWidget* frame = Frame();
    QSize room;
    if (frame != this) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(frame); sub && sub->mdiArea())
            room = sub->mdiArea()->viewport()->size();
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        room = screen->availableGeometry().size();
    }
    const QSize extra = frame->size() - size(); // the sub-window's frame
    QSize wanted(m_grid->TotalWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2,
                 m_grid->TotalHeight() + style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 2 + ChromeHeight());
    if (room.isValid())
        wanted = wanted.boundedTo(room - extra);
    m_fitting = true;
    frame->resize(wanted + extra);
    m_fitting = false;
    FitToGrid();
    KeepInArea(frame);
}

void TKumuForm::NewTable(TKumuGrid*, std::unique_ptr<TKumuFeld> table)
{
    if (!table || table->GetVisibleCount() == 0)
        return;
    auto* form = new TKumuForm(Area() ? nullptr : parentWidget());
    form->setAttribute(Qt::WA_DeleteOnClose); // nobody else keeps it
    form->SetArea(Area());
    form->Grid()->SetSettings(m_grid->Settings());
    form->Grid()->GiveFeld(std::move(table));
    form->Grid()->AutoSizeCells();
    form->SetCaption(QStringLiteral("Neue Tabelle"));
    form->ShowFitted();
}

void TKumuForm::SaveToStream(platform::BinaryWriter& file) const
{
    const QWidget* frame = Frame();
    const QRect used = NormalFrameRect();
    file.WriteI32(used.left());
    file.WriteI32(used.top());
    file.WriteI32(used.left() + used.width());
    file.WriteI32(used.top() + used.height());
    std::uint8_t state = wsNormal;
    if (frame->isMinimized())
        state = wsMinimized;
    else if (frame->isMaximized())
        state = wsMaximized;
    file.WriteU8(state);
    m_grid->SaveToStream(file);
}

void TKumuForm::CreateFromStream(platform::BinaryReader& file)
{
    if (file.Remaining() < 17)
        throw platform::EInOutError(
            QStringLiteral("Das Tabellenfenster in der Datei ist unvollständig oder beschädigt."));
    const int left = file.ReadI32();
    const int top = file.ReadI32();
    const int right = file.ReadI32();
    const int bottom = file.ReadI32();
    const std::uint8_t state = file.ReadU8();
    m_grid->CreateFromStream(file); // changes nothing when it throws
    WireGrid();
    m_grid->AutoSizeCells();
    SetRestoredPlace(left, top, right, bottom, state);
}

void TKumuForm::SetRestoredPlace(int left, int top, int right, int bottom, std::uint8_t state)
{
    m_restoreRect = right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
    m_restoreState = state <= wsMaximized ? state : std::uint8_t(wsNormal);
    m_placePending = true;
}

} // namespace calc
