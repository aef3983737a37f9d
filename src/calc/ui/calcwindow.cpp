/*
 * Draws the animation of a running calculation and shows it in a window with progress, texts and a
 * cancel button. CalcAnimationStrip paints 30 frames through DrawFrame into one picture, which
 * Build hands to the animation widget. The window then reacts to the form's signals: FormStarted
 * sets the running state, ShowProgress and ShowVariant update it, ShowCancelled marks a cancelled
 * run, and FormClose shows the finished state before Finish removes the window. The flag
 * m_cursorSet, shared by these steps, keeps the override cursor set and restored in pairs.
 */
#include "calc/ui/calcwindow.h"

#include "calc/calcform.h"
#include "calc/ui/animateimage.h"
#include "calc/ui/barwindow.h"
#include "platform/uiservices.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace calc {

namespace {

// The 16 standard colours of the animation.
const QList<QRgb> kColours16{
    qRgb(0, 0, 0),     qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),   qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),   qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

// The drawing colours from here on are all entries of kColours16, so the reduction to 16 colours
// in CalcAnimationStrip leaves them unchanged.
const QColor kBackground(255, 0, 255); // shown through when transparent
const QColor kPaper(255, 255, 255);
const QColor kEdge(0, 0, 0);
const QColor kShade(128, 128, 128);
const QColor kInk(0, 0, 128);
const QColor kTotal(255, 0, 0);
const QColor kTick(0, 128, 0);
const QColor kPencil(255, 255, 0);
const QColor kLead(128, 128, 128);

constexpr int kFrameW = 60;
constexpr int kFrameH = 40;
// The figures of the sheet: digits per line, right-aligned; the last line is
// the total.
constexpr int kLineDigits[] = {5, 3, 6, 4, 5};
constexpr int kTotalDigits = 6;
// Must equal the number of entries in kLineDigits, because the drawing loops use it to index that
// array.
constexpr int kLines = 5;
constexpr int kSheetX = 14, kSheetY = 3, kSheetW = 32, kSheetH = 35;
constexpr int kDigitW = 3, kDigitGap = 1;

int LineY(int line) { return kSheetY + 4 + line * 5; } // the total is line kLines
// Counts back from the right edge of the sheet so that numbers of any length end in the same
// column. With 5 digits, digit 0 starts at 14 + 32 - 4 - 5 * 4 = 22 and digit 4 at 38.
int DigitX(int digits, int i) { return kSheetX + kSheetW - 4 - (digits - i) * (kDigitW + kDigitGap); }

void DrawDigits(QPainter& p, int y, int digits, int shown, const QColor& colour)
{
    // Positions come from the full digit count, so a half-written number does not shift as it
    // grows. A count of zero or below draws nothing, which DrawFrame uses for lines not yet
    // reached.
    for (int i = 0; i < std::min(digits, shown); ++i)
        p.fillRect(DigitX(digits, i), y, kDigitW, 3, colour);
}

void DrawPencil(QPainter& p, int x, int y)
{
    // The tip at (x, y), the body up to the right.
    p.setPen(kLead);
    p.drawPoint(x, y);
    p.setPen(kEdge);
    p.drawLine(x + 1, y - 1, x + 2, y - 2);
    // Each step moves one pixel right and up and sets two body pixels with an edge pixel beside
    // them.
    for (int i = 0; i < 7; ++i) {
        p.setPen(kPencil);
        p.drawPoint(x + 3 + i, y - 3 - i);
        p.drawPoint(x + 4 + i, y - 3 - i);
        p.setPen(kEdge);
        p.drawPoint(x + 5 + i, y - 3 - i);
    }
}

// Frame n (1-based) at (ox, oy) of the strip.
void DrawFrame(QPainter& p, int n, int ox, int oy)
{
    // Everything below uses coordinates within the frame. The clip keeps a frame from painting
    // into its neighbours, and restore() undoes clip and offset for the next one.
    p.save();
    p.translate(ox, oy);
    p.setClipRect(0, 0, kFrameW, kFrameH);
    p.fillRect(0, 0, kFrameW, kFrameH, kBackground);
    // The sheet with its shadow.
    p.fillRect(kSheetX + 2, kSheetY + 2, kSheetW, kSheetH, kShade);
    p.fillRect(kSheetX, kSheetY, kSheetW, kSheetH, kPaper);
    p.setPen(kEdge);
    p.drawRect(kSheetX, kSheetY, kSheetW - 1, kSheetH - 1);

    // The sum is 5 + 3 + 6 + 4 + 5 = 23. The writing frames show (n - 1) * 23 / 22 of these digits
    // in integer division: none in frame 1, 11 in frame 12, 21 in frame 22 and all 23 in frame 23.
    int allDigits = 0;
    for (int d : kLineDigits)
        allDigits += d;
    if (n <= 23) {
        // Writing: one digit more per frame, the pencil where the next goes.
        int written = std::min(allDigits, (n - 1) * allDigits / 22);
        int pencilX = DigitX(kLineDigits[0], 0), pencilY = LineY(0) + 2;
        for (int line = 0; line < kLines; ++line) {
            const int shown = std::min(written, kLineDigits[line]);
            DrawDigits(p, LineY(line), kLineDigits[line], shown, kInk);
            if (shown < kLineDigits[line] && written >= 0) {
                pencilX = DigitX(kLineDigits[line], shown);
                pencilY = LineY(line) + 2;
                // -1 means the pencil has its place: the lines below draw nothing and cannot move
                // it. Zero would not do, since it stands for a line that is just about to begin.
                written = -1;
                continue;
            }
            if (written >= 0)
                written -= shown;
        }
        // All lines are full in this frame, so the loop found no place for the pencil; it moves to
        // where the total will appear.
        if (n == 23) {
            pencilX = DigitX(kTotalDigits, 0);
            pencilY = LineY(kLines) + 4;
        }
        DrawPencil(p, pencilX, pencilY);
    } else {
        // Frame 24 is the finished sheet; afterwards the lines go from the
        // top, the total last.
        const int wiped = n - 24;
        for (int line = 0; line < kLines; ++line)
            if (line >= wiped)
                DrawDigits(p, LineY(line), kLineDigits[line], kLineDigits[line], kInk);
        if (wiped < 6) {
            const int ruleY = LineY(kLines) - 1;
            p.setPen(kTotal);
            p.drawLine(kSheetX + 3, ruleY, kSheetX + kSheetW - 4, ruleY);
            DrawDigits(p, LineY(kLines) + 1, kTotalDigits, kTotalDigits, kTotal);
            p.drawLine(kSheetX + 3, LineY(kLines) + 4, kSheetX + kSheetW - 4, LineY(kLines) + 4);
        }
        if (n == 24) {
            // The tick beside the sheet.
            p.setPen(QPen(kTick, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
            p.drawPolyline(QPolygon{QPoint(47, 22), QPoint(51, 27), QPoint(57, 14)});
        }
    }
    p.restore();
}

// The glyph of the cancel button: a red cross.
QIcon CancelGlyph()
{
    QPixmap glyph(16, 16);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(192, 0, 0), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(4, 4, 12, 12);
    p.drawLine(12, 4, 4, 12);
    return QIcon(glyph);
}

QLabel* Label(QWidget* parent, const char* name, const QString& text, Qt::Alignment alignment)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(alignment | Qt::AlignVCenter);
    // The window keeps its size whatever the text: long texts are cut.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The fixed minimum keeps one line of space even for an empty text, so the layout does not
    // jump when a text arrives.
    label->setMinimumHeight(label->fontMetrics().height());
    return label;
}

} // namespace

QPixmap CalcAnimationStrip()
{
    QImage strip(6 * kFrameW, 5 * kFrameH, QImage::Format_RGB32);
    {
        // The inner block ends the painter before the image is converted.
        QPainter p(&strip);
        // Frames fill the strip row by row: frame 24 goes to column 23 % 6 = 5 and row 23 / 6 = 3.
        for (int n = 1; n <= 30; ++n)
            DrawFrame(p, n, ((n - 1) % 6) * kFrameW, ((n - 1) / 6) * kFrameH);
    }
    // Without dithering each pixel takes a single colour of the table, so the background stays one
    // even colour that can be made transparent as a whole.
    return QPixmap::fromImage(strip.convertToFormat(QImage::Format_Indexed8, kColours16,
                                                    Qt::ThresholdDither | Qt::AvoidDither));
}

// ------------------------------------------------------------ TCalcWindow

TCalcWindow::TCalcWindow(TCalcForm& form)
    : QWidget(nullptr, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_form(&form)
{
    setObjectName(QStringLiteral("CalcForm"));
    setWindowTitle(QStringLiteral("Berechnung läuft..."));
    setWindowModality(Qt::ApplicationModal);
    // Must come before the connections and calls below, which already use the widgets.
    Build();

    connect(&form, &TCalcForm::started, this, &TCalcWindow::FormStarted);
    connect(&form, &TCalcForm::progressChanged, this, &TCalcWindow::ShowProgress);
    connect(&form, &TCalcForm::variantChanged, this, &TCalcWindow::ShowVariant);
    connect(&form, &TCalcForm::variantVisibleChanged, m_variLabel, &QWidget::setVisible);
    connect(&form, &TCalcForm::cancelledChanged, this, &TCalcWindow::ShowCancelled);
    connect(&form, &TCalcForm::finished, this, &TCalcWindow::FormClose);
    // The form is already being destroyed here. Clearing m_form first makes Finish skip the
    // disconnect from it.
    connect(&form, &QObject::destroyed, this, [this] {
        m_form = nullptr;
        Finish();
    });

    // Takes over what the form reached before the connections existed. m_position needs its value
    // too, because ShowProgress compares the next position with it.
    m_maximum = form.Maximum();
    m_position = form.Position();
    m_progressBar->setRange(0, std::max(m_maximum, 1));
    m_progressBar->setValue(m_position);
    ShowVariant(form.VariantName());
    m_variLabel->setVisible(form.VariantVisible());
    // FormStarted enables the cancel button and sets the running text, so ShowCancelled has to
    // follow it; the other way round, a form already cancelled would look as if it could still be
    // cancelled.
    FormStarted();
    ShowCancelled(form.Cancelled());
}

TCalcWindow::~TCalcWindow()
{
    // Covers a window that is deleted without passing through Finish. Override cursors form a
    // stack, so one left behind would keep the hourglass on the whole application.
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

void TCalcWindow::Build()
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(2);
    panel->setAutoFillBackground(true);
    outer->addWidget(panel);

    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(16, 10, 16, 12);
    layout->setSpacing(4);

    m_statusLabel = Label(panel, "StatusLabel", QStringLiteral("Berechnung läuft..."), Qt::AlignHCenter);
    QFont statusFont = m_statusLabel->font();
    statusFont.setPixelSize(19);
    statusFont.setBold(true);
    statusFont.setItalic(true);
    m_statusLabel->setFont(statusFont);
    // Label() measured the height with the default font; the larger font needs its own minimum.
    m_statusLabel->setMinimumHeight(QFontMetrics(statusFont).height());
    QPalette red = m_statusLabel->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    m_statusLabel->setPalette(red);
    layout->addWidget(m_statusLabel);
    layout->addSpacing(4);

    m_variLabel = Label(panel, "VariLabel", QStringLiteral("Berechne Variante : "), Qt::AlignLeft);
    layout->addWidget(m_variLabel);
    m_calcTextLabel = Label(panel, "CalcTextLabel", QStringLiteral("Berechne Kostenstelle"), Qt::AlignLeft);
    layout->addWidget(m_calcTextLabel);
    // This label and KstLabel below start empty and are not kept in members; they can be reached
    // by their object names.
    layout->addWidget(Label(panel, "Umlagelabel", QString(), Qt::AlignHCenter));

    m_animateImage = new TAnimateImage(panel);
    m_animateImage->setObjectName(QStringLiteral("AnimateImage"));
    m_animateImage->setFixedSize(60, 40);
    m_animateImage->SetBackColor(palette().color(QPalette::Button));
    m_animateImage->SetTransparent(true);
    // Columns and rows must match the strip: 360 / 6 = 60 and 200 / 5 = 40 give the fixed size set
    // above.
    m_animateImage->SetCols(6);
    m_animateImage->SetRows(5);
    m_animateImage->SetPicture(CalcAnimationStrip());
    layout->addWidget(m_animateImage, 0, Qt::AlignHCenter);

    layout->addWidget(Label(panel, "KstLabel", QString(), Qt::AlignHCenter));
    layout->addStretch(1);

    m_progressBar = new QProgressBar(panel);
    m_progressBar->setObjectName(QStringLiteral("ProgressBar"));
    m_progressBar->setRange(0, 100);
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressBar->setMinimumSize(325, 20);
    m_progressBar->setMaximumHeight(20);
    layout->addWidget(m_progressBar);
    layout->addSpacing(6);

    m_cancelButton = new QPushButton(CancelGlyph(), QStringLiteral("Berechnung abbrechen"), panel);
    m_cancelButton->setObjectName(QStringLiteral("CancelButton"));
    m_cancelButton->setMinimumSize(170, 27);
    // Without mouse tracking, move events would arrive only while a mouse button is held, and the
    // event filter could not follow the pointer.
    m_cancelButton->setMouseTracking(true);
    m_cancelButton->installEventFilter(this);
    connect(m_cancelButton, &QPushButton::clicked, this, &TCalcWindow::CancelButtonClick);
    layout->addWidget(m_cancelButton, 0, Qt::AlignHCenter);

    setMinimumSize(367, 231);
    resize(minimumSizeHint().expandedTo(QSize(367, 231)));
}

void TCalcWindow::FormStarted()
{
    // Runs from the constructor and again on each started signal. The checks on m_cursorSet and
    // isVisible() keep a repeated start from stacking a second cursor or moving a window that is
    // already up.
    m_closeDelayDone = false;
    m_finishing = false;
    m_statusLabel->setText(QStringLiteral("Berechnung läuft..."));
    m_cancelButton->setEnabled(true);
    m_animateImage->SetActive(1);
    m_animateImage->SetInterval(kFrameInterval);
    m_animateImage->SetRun(true);
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    if (!isVisible()) {
        if (QScreen* screen = this->screen())
            move(screen->availableGeometry().center() - rect().center());
        show();
        activateWindow();
    }
}

void TCalcWindow::ShowProgress(int position, int maximum, const QString& text)
{
    m_progressBar->setRange(0, std::max(maximum, 1));
    // With no maximum the bar shows 1 of 1, so it is full rather than empty.
    m_progressBar->setValue(maximum > 0 ? position : 1);
    m_calcTextLabel->setText(text);
    // The animation stops on the finished frame once the bar is full.
    if (position != m_position && position == maximum) {
        m_animateImage->SetInterval(0);
        m_animateImage->SetActive(kFinishedFrame);
    }
    // Stored only after the test above, which needs the previous position. A step from 9 to 10 of
    // 10 stops the animation; a further report of 10 of 10 changes only the text.
    m_position = position;
    m_maximum = maximum;
}

void TCalcWindow::ShowVariant(const QString& name)
{
    m_variLabel->setText(QStringLiteral("Berechne Variante : ") + name);
}

void TCalcWindow::ShowCancelled(bool cancelled)
{
    // A value of false restores nothing here; going back to the running state is the work of
    // FormStarted.
    if (!cancelled)
        return;
    m_cancelButton->setEnabled(false);
    m_statusLabel->setText(QStringLiteral("Berechnung abgebrochen..."));
    // The pointer may be the arrow because it is over the button. changeOverrideCursor replaces
    // the top of the cursor stack without adding to it, so one restore is still enough.
    if (m_cursorSet)
        QApplication::changeOverrideCursor(Qt::WaitCursor);
}

void TCalcWindow::CancelButtonClick()
{
    // The window may be deleted while the question is open. The guarded pointer is then null, and
    // no member may be touched any more.
    const QPointer<TCalcWindow> self(this);
    m_animateImage->SetInterval(0);
    if (m_form)
        m_form->AskCancel();
    if (!self)
        return;
    m_animateImage->SetInterval(kFrameInterval);
    // Stands last so that no member is used after other events have run.
    platform::Ui().ProcessEvents();
}

void TCalcWindow::CancelButtonMouseMove(const QPoint& position)
{
    // Without an override cursor of its own, the window would change one set by other code.
    if (!m_cursorSet)
        return;
    const bool arrow = m_cancelButton->rect().contains(position) && m_form && !m_form->Cancelled();
    QApplication::changeOverrideCursor(arrow ? Qt::ArrowCursor : Qt::WaitCursor);
}

bool TCalcWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_cancelButton) {
        switch (event->type()) {
        case QEvent::MouseMove:
            CancelButtonMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::Enter:
            // An Enter event is handled through the global pointer position, mapped into the
            // button's coordinates.
            CancelButtonMouseMove(m_cancelButton->mapFromGlobal(QCursor::pos()));
            break;
        case QEvent::Leave:
            // A point outside the button's rectangle selects the hourglass.
            CancelButtonMouseMove(QPoint(-1, -1));
            break;
        default:
            break;
        }
    }
    // The filter only watches: the base class returns false, so the button still gets its events.
    return QWidget::eventFilter(watched, event);
}

void TCalcWindow::FormClose()
{
    // The wait below runs an event loop, in which another finished signal can arrive; it is turned
    // away here.
    if (m_finishing)
        return;
    m_finishing = true;
    // The finished form: full bar, the finished frame, nothing more to
    // cancel.
    m_progressBar->setRange(0, std::max(m_maximum, 1));
    m_progressBar->setValue(std::max(m_maximum, 1));
    m_animateImage->SetInterval(0);
    m_animateImage->SetActive(kFinishedFrame);
    m_cancelButton->setEnabled(false);
    if (!m_closeDelayDone) {
        // The local loop keeps the window painted during the delay. Since other events run in it
        // as well, the window may be gone afterwards, and self tells whether it is.
        const QPointer<TCalcWindow> self(this);
        QEventLoop wait;
        QTimer::singleShot(kCloseDelay, &wait, &QEventLoop::quit);
        wait.exec();
        if (!self)
            return;
        m_closeDelayDone = true;
    }
    Finish();
}

// Can run twice, for instance when the form is destroyed during the wait in FormClose. m_cursorSet
// prevents a second cursor restore, and a repeated deleteLater has no further effect.
void TCalcWindow::Finish()
{
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
    // The hidden window lives on until its deletion is processed. Without the disconnect, a new
    // started signal would show it again through FormStarted.
    if (m_form)
        disconnect(m_form, nullptr, this, nullptr);
    hide();
    deleteLater();
}

void TCalcWindow::closeEvent(QCloseEvent* event)
{
    // Only the form closes its window.
    if (m_form && m_form->IsRunning())
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TCalcWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape goes through click() and so takes the same path as the mouse. It is swallowed even
    // when the button is disabled.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (m_cancelButton->isEnabled())
            m_cancelButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RegisterCalcWindows(platform::UiServices& ui)
{
    // Nobody keeps the pointer: the window has no parent and schedules its own deletion when its
    // form finishes or is destroyed.
    ui.RegisterWindow(QStringLiteral("TCalcForm"), [](TCalcForm& form) { new TCalcWindow(form); });
    ui.RegisterWindow(QStringLiteral("TBarForm"), [](TBarForm& bar) { new TBarWindow(bar); });
}

} // namespace calc
