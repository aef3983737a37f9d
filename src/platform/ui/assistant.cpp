/*
 * Runs the explanatory panel of nested dialogs. TAssi keeps a stack of records with the newest
 * dialog on top; PushContext and PopContext move it, and ShowAssistant reads the text for a
 * record's key, frees the old panel and builds a new TfrmAssi. A panel that goes reports back
 * through PanelClosed, which marks the top record and remembers the place; m_closed and m_panel
 * together keep that report from coming twice. Edited and restored texts are stored under the
 * record's key, after which the panel is filled or built again.
 */
#include "platform/ui/assistant.h"

#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/assistanttexts.h"
#include "platform/ui/rtf.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTextEdit>
#include <QToolButton>

namespace platform::ui {

// ------------------------------------------------------------ TAssi

TAssi::TAssi(const QString& folder) : m_folder(folder) {}

TAssi::~TAssi()
{
    // m_panel is cleared before the delete, so the panel's destructor finds that it is no longer
    // the current one and does not call PanelClosed on an object that is going away.
    if (m_panel) {
        TfrmAssi* panel = m_panel;
        m_panel = nullptr;
        delete panel;
    }
}

QString TAssi::Folder() const { return m_folder.isEmpty() ? shell::UserDataFolder() : m_folder; }

void TAssi::PushContext(const QString& key, QWidget* owner)
{
    Context context;
    context.key = key.toLower();
    context.owner = owner;
    m_stack.push_back(context);
}

void TAssi::PopContext(QWidget* owner)
{
    if (m_stack.empty())
        return;
    size_t index = m_stack.size() - 1;
    // The search runs from the top down, so of several records of one owner the newest goes. i
    // stands one above the record looked at: in a stack of three whose middle record matches, it
    // stops at 2 and index becomes 1. An owner without a record leaves the stack as it is.
    if (owner) {
        size_t i = m_stack.size();
        while (i > 0 && m_stack[i - 1].owner != owner)
            --i;
        if (i == 0)
            return;
        index = i - 1;
    }
    const bool wasTop = index == m_stack.size() - 1;
    // This must come before the erase: PanelClosed marks whatever record is on top as not shown.
    // After the erase that would be the parent's record, and its panel would not come back below.
    if (m_panel && owner && m_panel->parentWidget() == owner)
        m_panel->ClosePanel();
    m_stack.erase(m_stack.begin() + std::ptrdiff_t(index));
    if (m_stack.empty()) {
        m_panelRect = QRect();
        return;
    }
    if (!wasTop)
        return;
    // The copy has its own QPointer, so the second test of the owner, after ShowAssistant, still
    // notices a dialog that was deleted in between, whatever became of the stack.
    const Context top = m_stack.back();
    if (!top.shown || !top.owner)
        return;
    // Runs while a dialog goes (from its destructor): a failure is shown here
    // and must not leave it.
    try {
        ShowAssistant(top.owner, top.forced);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
    if (top.owner) {
        top.owner->raise();
        top.owner->activateWindow();
    }
}

void TAssi::SetContextKey(QWidget* owner, const QString& key)
{
    for (Context& context : m_stack)
        if (context.owner == owner)
            context.key = key.toLower();
}

void TAssi::ShowAssistant(QWidget* owner, bool forced)
{
    Context* record = nullptr;
    // The newest record of the owner wins. Without an owner the loop does not run; then, as for an
    // owner without a record, the top record is used.
    for (auto it = m_stack.rbegin(); owner && it != m_stack.rend(); ++it)
        if (it->owner == owner) {
            record = &*it;
            break;
        }
    if (!record)
        record = Top();
    if (!record)
        return;
    // A record pushed without an owner takes the first one it is shown for, which also becomes the
    // parent of the panel.
    if (owner && !record->owner)
        record->owner = owner;
    record->forced = forced;
    const QString key = record->key;
    // Read before the old panel is freed: if the read throws, that panel stays up.
    const QByteArray text = shell::TAssiTexts(Folder()).ReadUserText(key);

    // The panel going may mark the top record; the record is looked up again.
    FreePanel();
    Context* again = nullptr;
    for (Context& context : m_stack)
        if (&context == record)
            again = &context;
    if (!again)
        return;
    if (text.isEmpty() && !forced) {
        // With shown false, PopContext does not bring up a panel when this record comes to the top
        // again.
        again->shown = false;
        return;
    }
    auto* panel = new TfrmAssi(*this, again->owner);
    // Only the place of the last panel is taken over, not its size. While no place is remembered,
    // the panel stays in the screen corner its constructor chose.
    if (!m_panelRect.isEmpty())
        panel->move(m_panelRect.topLeft());
    panel->SetText(text);
    m_panel = panel;
    panel->show();
    again->shown = true;
}

QString TAssi::GetCurrentContext() const
{
    const Context* top = Top();
    return top ? top->key : QString();
}

bool TAssi::IsShown() const
{
    const Context* top = Top();
    return top && top->shown;
}

void TAssi::PanelClosed()
{
    if (Context* top = Top())
        top->shown = false;
    // The geometry can be read only while m_panel still points to the panel, so the pointer is
    // cleared last.
    if (!m_stack.empty() && m_panel)
        m_panelRect = m_panel->geometry();
    m_panel = nullptr;
}

void TAssi::FreePanel()
{
    if (m_panel)
        m_panel->ClosePanel();
    // PanelClosed has normally cleared this by now; a panel already marked as closed does not
    // report again.
    m_panel = nullptr;
}

void TAssi::EditText()
{
    if (!m_panel)
        return;
    if (!m_editor) {
        platform::ShowError(QStringLiteral("Der Texteditor steht nicht zur Verfügung."));
        return;
    }
    QWidget* parent = m_panel->parentWidget() ? m_panel->parentWidget() : m_panel.data();
    // Taken before the editor opens, so the text is stored under the key the edit began with even
    // if another record is on top afterwards.
    const QString key = GetCurrentContext();
    const std::optional<QByteArray> edited = m_editor(parent, m_panel ? m_panel->Text() : QByteArray());
    if (!edited)
        return;
    // The panel may have gone while the editor was open, hence the second test; the edited text is
    // stored all the same.
    if (m_panel)
        m_panel->SetText(*edited);
    if (!key.isEmpty())
        shell::TAssiTexts(Folder()).StoreUserText(key, *edited);
}

void TAssi::RestoreStandardText()
{
    if (!platform::Confirm(QStringLiteral("Soll der Standardtext für diesen Dialog wieder hergestellt werden?")))
        return;
    const Context* top = Top();
    if (!top)
        return;
    shell::TAssiTexts(Folder()).RestoreStandardText(top->key);
    // Builds the panel anew, which reads the restored text. If the record is not forced and that
    // text is empty, the panel goes instead.
    ShowAssistant(top->owner, top->forced);
}

void TAssi::RestoreAllStandardTexts()
{
    if (!platform::Confirm(QStringLiteral("Sollen die Standardtexte für alle Dialoge wieder hergestellt werden?")))
        return;
    shell::TAssiTexts(Folder()).RestoreAllStandardTexts();
    // With an empty stack the texts are still restored, but there is nothing to show.
    if (const Context* top = Top())
        ShowAssistant(top->owner, top->forced);
}

void TAssi::LoadInto(QTextEdit& target, const QByteArray& text) const
{
    if (m_loader) {
        m_loader(target, text);
        return;
    }
    LoadRichText(*target.document(), text);
}

TAssi& AssistantTexts()
{
    static TAssi assi;
    return assi;
}

// ------------------------------------------------------------ TfrmAssi

namespace {

// The sheet and the pages below it; the rest of the picture is transparent.
constexpr int kPageOffset = 2;
constexpr int kPages = 3;

QRect SheetRect(const QSize& size)
{
    // Leaves one pixel at the left and top and room for the offset pages at the right and bottom.
    // For 267 x 223, spare is 8 and the sheet is 259 x 215; the last page, 6 pixels further, has
    // its outline end in column 266, the last one.
    const int spare = 1 + kPages * kPageOffset + 1;
    return QRect(1, 1, size.width() - spare, size.height() - spare);
}

// A small pencil for the edit button.
QIcon PencilIcon()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The pencil is drawn lying flat around the origin, which is moved to the middle of the icon
    // and turned. The tip at (-8, 0) thus lands near (2, 14), at the lower left.
    p.translate(8, 8);
    p.rotate(-45);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xf0, 0xc0, 0x40));
    p.drawRect(QRectF(-5, -1.8, 9, 3.6));
    p.setBrush(QColor(0xe8, 0x9a, 0x9a));
    p.drawRect(QRectF(4, -1.8, 2, 3.6));
    QPainterPath tip;
    tip.moveTo(-5, -1.8);
    tip.lineTo(-8, 0);
    tip.lineTo(-5, 1.8);
    tip.closeSubpath();
    p.setBrush(QColor(0xf5, 0xe6, 0xc8));
    p.drawPath(tip);
    p.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace

QColor TfrmAssi::TransparentColour() { return QColor(0x80, 0x80, 0x00); }

QImage TfrmAssi::PaintShape(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(TransparentColour());
    QPainter p(&image);
    // No antialiasing: the window's shape is every pixel that is not the
    // transparent colour, so the edges must not blend into it.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QRect sheet = SheetRect(size);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(Qt::white);
    // Drawn from the back to the front, at offsets 6, 4 and 2, so each page covers all but the
    // edge of the one behind it.
    for (int page = kPages; page >= 1; --page)
        p.drawRoundedRect(sheet.translated(page * kPageOffset, page * kPageOffset), 10, 10);
    p.drawRoundedRect(sheet, 10, 10);

    // Two rings near the top corners, a small hole in each.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0x60, 0x60, 0x60), 3));
    const QRect leftRing(sheet.left() + 14, sheet.top() + 10, 22, 14);
    const QRect rightRing(sheet.right() - 14 - 22, sheet.top() + 10, 22, 14);
    p.drawEllipse(leftRing);
    p.drawEllipse(rightRing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(0xc0, 0xc0, 0xc0));
    p.drawEllipse(leftRing.center(), 3, 3);
    p.drawEllipse(rightRing.center(), 3, 3);
    // A thin rule under the head of the sheet.
    p.setPen(QPen(QColor(0xc0, 0xc0, 0xc0), 1));
    p.drawLine(sheet.left() + 8, sheet.top() + 42, sheet.right() - 8, sheet.top() + 42);
    p.end();
    return image;
}

TfrmAssi::TfrmAssi(TAssi& assi, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_assi(assi)
{
    setObjectName(QStringLiteral("frmAssi"));
    setWindowTitle(QStringLiteral("Assistent"));
    setFixedSize(kWidth, kHeight);
    // paintEvent covers the whole window with m_shape, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_ptbAssi = new QWidget(this);
    m_ptbAssi->setObjectName(QStringLiteral("ptbAssi"));
    m_ptbAssi->hide();

    m_spbEdit = new QToolButton(this);
    m_spbEdit->setObjectName(QStringLiteral("spbEdit"));
    m_spbEdit->setAutoRaise(true);
    m_spbEdit->setFixedSize(20, 20);
    m_spbEdit->setIcon(PencilIcon());
    m_spbEdit->setToolTip(QStringLiteral("Text bearbeiten (Strg+Umschalt: Standardtext, "
                                         "Strg+Umschalt+Alt: Standardtexte aller Dialoge)"));
    // The clicked signal carries no modifier keys; the filter records them from the mouse events.
    m_spbEdit->installEventFilter(this);
    connect(m_spbEdit, &QToolButton::clicked, this, [this] { EditClicked(); });

    m_textControl = new QTextEdit(this);
    m_textControl->setObjectName(QStringLiteral("redAssi"));
    m_textControl->setReadOnly(true);
    m_textControl->setFrameShape(QFrame::NoFrame);
    m_textControl->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textControl->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QPalette palette = m_textControl->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    m_textControl->setPalette(palette);
    // The viewport, not the text control itself, receives the mouse events, so the right click
    // that closes the panel must be caught there.
    m_textControl->viewport()->installEventFilter(this);
    m_textControl->setContextMenuPolicy(Qt::NoContextMenu);

    // Top right of the screen, 20 pixels in from its top and right edges.
    QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // QRect::right() is the last column inside, hence the + 1. With columns 0 to 1919 the
        // panel goes to 1633 and ends at 1899, which leaves 20 columns free.
        move(area.right() + 1 - 20 - kWidth, area.top() + 20);
    }
    m_shape = PaintShape(size());
    setMask(QBitmap::fromImage(m_shape.createMaskFromColor(TransparentColour().rgb(), Qt::MaskInColor)));
    PlaceControls();
}

TfrmAssi::~TfrmAssi()
{
    // Reached without ClosePanel when the dialog deletes its child widgets. TAssi must hear of it
    // here, while m_panel still points to this object; the base class destructors clear such
    // pointers.
    if (!m_closed && m_assi.m_panel == this)
        m_assi.PanelClosed();
    m_closed = true;
}

void TfrmAssi::SetText(const QByteArray& text)
{
    m_text = text;
    m_assi.LoadInto(*m_textControl, text);
}

void TfrmAssi::ClosePanel()
{
    if (!m_closed) {
        // Set before the report, so that neither a second call nor the destructor reports again.
        m_closed = true;
        if (m_assi.m_panel == this)
            m_assi.PanelClosed();
        hide();
    }
    // Deferred, because the call may come from one of the panel's own mouse handlers, which still
    // has to return.
    deleteLater();
}

void TfrmAssi::PlaceControls()
{
    const QRect sheet = SheetRect(size());
    m_spbEdit->move(sheet.left() + (sheet.width() - m_spbEdit->width()) / 2, sheet.top() + 13);
    // The text begins 7 pixels below the rule that PaintShape draws at 42 below the sheet's top;
    // the two numbers must be changed together.
    m_textControl->setGeometry(QRect(QPoint(sheet.left() + 5, sheet.top() + 49),
                                     QPoint(sheet.right() - 5, sheet.bottom() - 9)));
}

void TfrmAssi::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, m_shape);
}

void TfrmAssi::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // The first resize event after the constructor finds a picture of the right size and does
    // nothing. Any other size needs picture, mask and controls together, as all three follow from
    // SheetRect.
    if (m_shape.size() != size()) {
        m_shape = PaintShape(size());
        setMask(QBitmap::fromImage(m_shape.createMaskFromColor(TransparentColour().rgb(), Qt::MaskInColor)));
        PlaceControls();
    }
}

void TfrmAssi::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton) {
        ClosePanel();
        return;
    }
    if (e->button() == Qt::LeftButton) {
        m_dragging = true;
        // The distance from the window's corner to the pointer stays the same during a drag.
        // Global positions are used because local ones shift as the window moves.
        m_dragOffset = e->globalPosition().toPoint() - pos();
    }
}

void TfrmAssi::mouseMoveEvent(QMouseEvent* e)
{
    if (m_dragging)
        move(e->globalPosition().toPoint() - m_dragOffset);
}

void TfrmAssi::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_dragging && e->button() == Qt::LeftButton) {
        move(e->globalPosition().toPoint() - m_dragOffset);
        m_dragging = false;
    }
}

bool TfrmAssi::eventFilter(QObject* watched, QEvent* e)
{
    // The right click is consumed here, so the text control does not see it; the events of the
    // edit button below are only looked at and passed on.
    if (watched == m_textControl->viewport() && e->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent*>(e)->button() == Qt::RightButton) {
        ClosePanel();
        return true;
    }
    if (watched == m_spbEdit && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease))
        m_clickModifiers = static_cast<QMouseEvent*>(e)->modifiers();
    return QWidget::eventFilter(watched, e);
}

void TfrmAssi::EditClicked()
{
    // Used once and cleared, so the keys of one click do not carry over to the next. A click made
    // from the keyboard leaves nothing recorded, and the keys held at this moment count instead.
    Qt::KeyboardModifiers modifiers = m_clickModifiers;
    m_clickModifiers = {};
    if (!modifiers)
        modifiers = QGuiApplication::keyboardModifiers();
    const bool ctrlShift = modifiers.testFlag(Qt::ControlModifier) && modifiers.testFlag(Qt::ShiftModifier);
    // The handlers may free this panel (deleted later) and ask the user; a
    // failure is shown here, as the click is where it came from.
    TAssi& assi = m_assi;
    // From here on the local assi is used and no member, since this panel may be gone before the
    // handler returns.
    try {
        if (!ctrlShift)
            assi.EditText();
        else if (modifiers.testFlag(Qt::AltModifier))
            assi.RestoreAllStandardTexts();
        else
            assi.RestoreStandardText();
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

} // namespace platform::ui
