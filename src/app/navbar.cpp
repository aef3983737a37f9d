/*
 * Draws and drives a vertical navigation bar whose group headers open one group of picture items
 * at a time, and builds the filled bar for the main window. TOutlookItems holds the headers,
 * captions and pictures and turns them to and from text and one PNG strip. TOutlook::Rebuild makes
 * widgets from that store, so it has to run after the items change. Layout then decides which
 * items show and calls PlaceWidgets for the geometry. Header clicks and the two spin buttons
 * change the open group or the first shown item and go through Layout again, while a picture click
 * leaves the bar as a signal with the item's caption.
 */
#include "app/navbar.h"

#include "platform/errors.h"

#include <QBitmap>
#include <QBuffer>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QToolButton>
#include <qdrawutil.h>

#include <algorithm>

namespace app {

namespace {

constexpr int kPictureSize = 32;
// Larger than the 32 pixel picture, so TFlatImage has 4 pixels on each side for its raised or
// sunken frame.
constexpr int kItemPicture = 40;
const QColor kGrey(0x80, 0x80, 0x80);

// Splits stored text at either line ending. One empty last line is dropped because Text ends each
// line with a break: "A\r\nB\r\n" splits into A, B and an empty rest, and gives back A and B. An
// empty text gives an empty list, and an empty caption at the end survives, since just one line is
// removed.
QStringList Lines(const QString& text)
{
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n")));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Ends each line, the last one too, with CR LF, which is what Lines expects when it drops the
// empty rest.
QString Text(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    return text;
}

QFont Tahoma(int points, bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"), points);
    font.setBold(bold);
    return font;
}

} // namespace

// ---------------------------------------------------------------- TOutlookItems

int TOutlookItems::GetCount(int group) const
{
    // Group 0 asks for the number of groups, any other number for the items of that group. Groups
    // and items count from 1 throughout this class, hence the "- 1" at each access. A group
    // outside the range has no items.
    if (group == 0)
        return int(m_groups.size());
    if (group < 1 || group > int(m_groups.size()))
        return 0;
    return int(m_groups[group - 1].captions.size());
}

QString TOutlookItems::GetHeader(int group) const
{
    if (group < 1 || group > int(m_groups.size()))
        return {};
    return m_groups[group - 1].header;
}

QString TOutlookItems::GetItemCaption(int group, int item) const
{
    // The test of group is needed besides the count: GetCount(0) answers the number of groups, so
    // with five groups an item 2 of group 0 would pass the first two tests and index group -1.
    if (item < 1 || item > GetCount(group) || group < 1)
        return {};
    return m_groups[group - 1].captions[item - 1];
}

// Answers nullptr both for a position outside the store and for an item without a picture, so
// callers have one test to make. The pointer aims into the stored list and holds only until the
// groups or their pictures change.
const QImage* TOutlookItems::GetPicture(int group, int item) const
{
    if (item < 1 || item > GetCount(group) || group < 1)
        return nullptr;
    const QImage& picture = m_groups[group - 1].pictures[item - 1];
    return picture.isNull() ? nullptr : &picture;
}

// Answers the new group's number, counted from 1, which is what AddItem takes.
int TOutlookItems::AddGroup(const QString& header)
{
    m_groups.push_back({header, {}, {}});
    return int(m_groups.size());
}

void TOutlookItems::AddItem(int group, const QString& caption, const QImage& picture)
{
    if (group < 1 || group > int(m_groups.size()))
        return;
    // Captions and pictures are parallel lists: each caption gets a picture, if only a null one,
    // because GetPicture uses the caption count as the bound for both.
    m_groups[group - 1].captions << caption;
    m_groups[group - 1].pictures << picture;
}

QString TOutlookItems::WriteHeaders() const
{
    QStringList headers;
    for (const Group& group : m_groups)
        headers << group.header;
    return Text(headers);
}

void TOutlookItems::ReadHeaders(const QString& text)
{
    const QStringList headers = Lines(text);
    // Groups that remain keep their items and just take the new header; groups beyond the new
    // number go with their items, and added ones start empty.
    m_groups.resize(std::size_t(headers.size()));
    for (int i = 0; i < headers.size(); ++i)
        m_groups[std::size_t(i)].header = headers[i];
}

QString TOutlookItems::WriteContents() const
{
    QStringList lines;
    for (std::size_t i = 0; i < m_groups.size(); ++i) {
        lines << QString::number(i);
        lines += m_groups[i].captions;
    }
    return Text(lines);
}

// Replaces the items of all groups by those in the text. The pictures become null, so ReadImages
// has to come afterwards: it fills the item places that exist by then.
void TOutlookItems::ReadContents(const QString& text)
{
    for (Group& group : m_groups) {
        group.captions.clear();
        group.pictures.clear();
    }
    int expected = 0;
    int current = -1;
    for (const QString& line : Lines(text)) {
        // Just the next index in sequence opens a group. While 1 is expected, a line "7" is taken
        // as a caption; the line "1" closes group 0 and makes 2 the next index. Lines before the
        // first "0" belong to no group and are skipped.
        if (line == QString::number(expected)) {
            current = expected++;
            // The text may name more groups than there are headers; such a group is added with an
            // empty header.
            if (current >= int(m_groups.size()))
                m_groups.resize(std::size_t(current) + 1);
        } else if (current >= 0) {
            m_groups[std::size_t(current)].captions << line;
            m_groups[std::size_t(current)].pictures << QImage();
        }
    }
}

// Puts the pictures of all groups side by side in one strip, in the order of groups and items, the
// same order ReadImages walks. Without items the result is empty, which ReadImages accepts.
QByteArray TOutlookItems::WriteImages() const
{
    int count = 0;
    for (const Group& group : m_groups)
        count += int(group.pictures.size());
    if (count == 0)
        return {};
    QImage strip(kPictureSize * count, kPictureSize, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    int i = 0;
    for (const Group& group : m_groups)
        for (const QImage& picture : group.pictures) {
            // Each picture is scaled to its 32 by 32 cell. A null picture leaves its cell
            // transparent but still uses it up, so the later pictures keep their positions.
            if (!picture.isNull())
                p.drawImage(QRect(kPictureSize * i, 0, kPictureSize, kPictureSize), picture);
            ++i;
        }
    // The painter has to let go of the strip before it is encoded.
    p.end();
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly) || !strip.save(&buffer, "PNG"))
        throw platform::EInOutError(
            QStringLiteral("Die ImageList-Daten konnten nicht in den Stream geschrieben werden"));
    return data;
}

void TOutlookItems::ReadImages(const QByteArray& data)
{
    QImage strip;
    if (!data.isEmpty()) {
        // The checks come before the first picture is changed, so the items keep their pictures
        // when this throws. A valid strip is 32 pixels high and a whole number of cells wide.
        if (!strip.loadFromData(data, "PNG") || strip.height() != kPictureSize || strip.width() % kPictureSize != 0)
            throw platform::EInOutError(
                QStringLiteral("Die ImageList-Daten konnten nicht aus dem Stream gelesen werden"));
    }
    // A strip 96 pixels wide has three cells: the first three items get a picture and a fourth
    // becomes null. Cells beyond the last item are ignored, and empty data clears all pictures.
    const int cells = strip.isNull() ? 0 : strip.width() / kPictureSize;
    int i = 0;
    for (Group& group : m_groups)
        for (QImage& picture : group.pictures) {
            picture = i < cells ? strip.copy(kPictureSize * i, 0, kPictureSize, kPictureSize) : QImage();
            ++i;
        }
}

// ---------------------------------------------------------------- TOutlookBtn

TOutlookBtn::TOutlookBtn(QWidget* parent) : QWidget(parent)
{
    const QPalette pal = palette();
    m_color = pal.color(QPalette::Button);
    m_colorChecked = m_color;
    m_fontActiveColor = pal.color(QPalette::ButtonText);
    m_fontColor = m_fontActiveColor;
    setFont(Tahoma(8));
    // Without tracking, move events arrive only while a mouse button is held, and mouseMoveEvent
    // keeps the hover state.
    setMouseTracking(true);
    resize(30, 30);
}

void TOutlookBtn::SetCaption(const QString& caption)
{
    m_caption = caption;
    update();
}

void TOutlookBtn::SetBitmap(const QPixmap& bitmap)
{
    m_bitmap = bitmap;
    // The transparent colour is the one of the bottom-left pixel, as the
    // pictures of old button glyphs have it.
    if (!m_bitmap.isNull() && !m_bitmap.hasAlphaChannel()) {
        // Done just for pictures without an alpha channel; one that has it keeps its own
        // transparency.
        const QImage image = m_bitmap.toImage();
        m_bitmap.setMask(QBitmap::fromImage(
            image.createMaskFromColor(image.pixel(0, image.height() - 1), Qt::MaskInColor)));
    }
    update();
}

void TOutlookBtn::SetStyle(BStyle style)
{
    m_style = style;
    update();
}

void TOutlookBtn::SetChecked(bool on)
{
    m_checked = on;
    update();
}

void TOutlookBtn::SetDownButton(bool on)
{
    m_pressed = on;
    update();
}

void TOutlookBtn::SetDownArrow(bool on)
{
    m_downArrow = on;
    update();
}

void TOutlookBtn::SetColor(const QColor& color)
{
    m_color = color;
    update();
}

void TOutlookBtn::SetFontColor(const QColor& color)
{
    m_fontColor = color;
    update();
}

void TOutlookBtn::SetStyleBorder2000(bool on)
{
    m_styleBorder2000 = on;
    update();
}

// Applies a ready-made look that overwrites style, size, colours, font, arrow and checked state.
// Setters for single properties therefore have to come after it. fsNone records the format and
// leaves the present look alone.
void TOutlookBtn::SetFormatStyle(FStyle style)
{
    m_formatStyle = style;
    if (style == fsNone) {
        update();
        return;
    }
    // Resets the cursor first, so a button that was an fsItemGroup before loses its pointing hand.
    setCursor(Qt::ArrowCursor);
    m_styleBorder2000 = true;
    m_checked = false;
    switch (style) {
    case fsDialog:
        m_downArrow = false;
        resize(86, 67);
        m_style = btnsOutlook;
        m_color = m_colorChecked = kGrey;
        setFont(Tahoma(8));
        m_fontColor = m_fontActiveColor = Qt::white;
        // With m_down set, the mouse handlers leave m_pressed alone, and the pressed look changes
        // through SetDownButton.
        m_down = true;
        break;
    case fsItem:
        m_downArrow = false;
        resize(78, 64);
        m_style = btnsOutlook;
        m_color = m_colorChecked = kGrey;
        setFont(Tahoma(8));
        m_fontColor = m_fontActiveColor = Qt::white;
        m_down = false;
        break;
    case fsTitle:
        m_downArrow = true;
        resize(width(), 21);
        m_style = btnsOutlook;
        m_color = m_colorChecked = kGrey;
        setFont(Tahoma(12, true));
        m_fontColor = m_fontActiveColor = Qt::white;
        m_down = false;
        break;
    case fsItemGroup: {
        m_downArrow = false;
        // Keeps the width, so the owner sets it beforehand, as TOutlook::Rebuild does.
        resize(width(), 22);
        m_style = btnsCorel;
        setCursor(Qt::PointingHandCursor);
        m_color = m_colorChecked = palette().color(QPalette::Button);
        setFont(Tahoma(8));
        m_fontColor = m_fontActiveColor = Qt::black;
        m_down = false;
        break;
    }
    case fsNone:
        break;
    }
    update();
}

void TOutlookBtn::DrawBorder(QPainter& p, const QRect& r) const
{
    const QPalette& pal = palette();
    // One pixel frame, raised or sunken: light above and left with dark below and right, or the
    // other way round.
    auto edge = [&](bool sunken) {
        if (m_styleBorder2000) {
            qDrawShadePanel(&p, r, pal, sunken, 1);
        } else {
            const QColor first = sunken ? pal.color(QPalette::Dark) : pal.color(QPalette::Light);
            const QColor second = sunken ? pal.color(QPalette::Light) : pal.color(QPalette::Dark);
            p.setPen(first);
            p.drawLine(r.topLeft(), r.topRight());
            p.drawLine(r.topLeft(), r.bottomLeft());
            p.setPen(second);
            p.drawLine(r.bottomLeft(), r.bottomRight());
            p.drawLine(r.topRight(), r.bottomRight());
        }
    };
    switch (m_style) {
    case btnsNone:
        break;
    case btnsNormal:
        edge(m_pressed);
        break;
    // Flat at rest: a frame appears only under the mouse or while pressed, and pressed wins over
    // hover.
    case btnsMSOffice:
    case btnsOutlook:
        if (m_pressed)
            edge(true);
        else if (m_hot)
            edge(false);
        break;
    case btnsCorel:
        if (m_pressed)
            qDrawWinButton(&p, r, pal, true);
        else if (m_hot)
            qDrawWinButton(&p, r, pal, false);
        else
            qDrawShadePanel(&p, r.adjusted(1, 1, -1, -1), pal, false, 1);
        break;
    }
}

void TOutlookBtn::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect client = rect();
    const bool hotOutlook = m_hot && m_style == btnsOutlook;
    if (hotOutlook || m_style == btnsCorel)
        p.fillRect(client, m_color);

    p.setFont(font());
    const QFontMetrics metrics(font());
    // The box of a "W" stands for the line height, so the text row is equally high for each
    // caption in the same font.
    const int textHeight = metrics.boundingRect(QStringLiteral("W")).height();
    const bool shiftPicture = m_pressed && m_formatStyle != fsItem && m_formatStyle != fsTitle;

    int textTop = (client.height() - textHeight) / 2;
    if (!m_bitmap.isNull()) {
        // The picture is centred in the space above the text row. In a button 64 high with a text
        // height of 10, a 32 pixel picture starts at (64 - 10 - 32) / 2 = 11, and the text begins
        // 3 pixels below it at 46.
        const int space = m_caption.isEmpty() ? client.height() : client.height() - textHeight;
        QPoint at((client.width() - m_bitmap.width()) / 2, (space - m_bitmap.height()) / 2);
        if (shiftPicture)
            at += QPoint(1, 1);
        // Kept for OnBitmapPixel, which tests the mouse against the place where the picture was
        // last painted.
        m_bitmapRect = QRect(at, m_bitmap.size());
        p.drawPixmap(at, m_bitmap);
        textTop = m_bitmapRect.bottom() + 1 + 3;
    }

    if (!m_caption.isEmpty()) {
        QRect textRect(0, textTop, client.width(), textHeight);
        // Adding the same offsets to both corners moves the text by 2 and 1 pixels without
        // changing its size, which gives the pushed look.
        if (m_pressed && (m_formatStyle == fsNone || m_formatStyle == fsDialog))
            textRect.adjust(2, 1, 2, 1);
        const QColor textColor = hotOutlook ? m_fontActiveColor : m_fontColor;
        if (m_checked) {
            p.fillRect(textRect, m_color);
            p.setPen(palette().color(QPalette::ButtonText));
        } else {
            p.setPen(textColor);
        }
        if (m_downArrow) {
            p.drawText(textRect.adjusted(4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
            // The arrow is a small triangle near the right edge, a little below the middle of the
            // text. At a width of 110 it spans x 99 to 103 with its tip at 101, two pixels lower,
            // in the text's colour.
            const int y = textRect.top() + textHeight / 2 + textHeight / 4;
            const int right = client.right() + 1;
            p.setBrush(p.pen().color());
            p.drawPolygon(QPolygon{QPoint(right - 11, y), QPoint(right - 7, y), QPoint(right - 9, y + 2)});
        } else {
            p.drawText(textRect, Qt::AlignHCenter | Qt::AlignVCenter, m_caption);
        }
    }

    QRect border = client;
    // For an item the frame surrounds the picture alone: 36 pixels leave 2 on each side of a 32
    // pixel picture. It uses the same text height as the picture's placing, so both share one
    // centre.
    if (m_formatStyle == fsItem)
        border = QRect((client.width() - 36) / 2, (client.height() - textHeight - 36) / 2, 36, 36);
    DrawBorder(p, border);
}

void TOutlookBtn::SetHot(bool hot, bool repaint)
{
    m_hot = hot;
    if (repaint)
        update();
}

// True over an opaque pixel of the painted picture. A picture without a mask counts as opaque over
// its whole rectangle.
bool TOutlookBtn::OnBitmapPixel(const QPoint& pos) const
{
    if (m_bitmap.isNull() || !m_bitmapRect.contains(pos))
        return false;
    const QPoint at = pos - m_bitmapRect.topLeft();
    const QBitmap mask = m_bitmap.mask();
    if (mask.isNull())
        return true;
    return mask.toImage().pixelIndex(at) != 0;
}

void TOutlookBtn::enterEvent(QEnterEvent*)
{
    // A repaint is asked for only in the styles whose drawing depends on the hover state; the
    // other two look the same either way.
    SetHot(true, m_style == btnsMSOffice || m_style == btnsOutlook || m_style == btnsCorel);
}

void TOutlookBtn::leaveEvent(QEvent*)
{
    SetHot(false, m_style == btnsMSOffice || m_style == btnsOutlook || m_style == btnsCorel);
}

void TOutlookBtn::mouseMoveEvent(QMouseEvent* e)
{
    if (m_style == btnsNormal || m_style == btnsMSOffice || m_style == btnsOutlook)
        m_hot = true;
    else
        m_hot = OnBitmapPixel(e->position().toPoint());
}

void TOutlookBtn::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    if (!m_down) {
        m_pressed = true;
        update();
    }
}

void TOutlookBtn::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Leaving the button before letting go cancels the click: the pressed look ends, but neither
    // the menu nor the signal follows.
    const bool inside = rect().contains(e->position().toPoint());
    m_hot = inside;
    if (!m_down) {
        m_pressed = false;
        update();
    }
    if (!inside)
        return;
    // A button with a menu opens it instead of sending clicked. The extra pixel is needed because
    // bottomLeft is still inside the widget.
    if (m_dropdown)
        m_dropdown->popup(mapToGlobal(rect().bottomLeft() + QPoint(0, 1)));
    else
        emit clicked();
}

// ---------------------------------------------------------------- TFlatImage

TFlatImage::TFlatImage(QWidget* parent) : QWidget(parent)
{
    resize(105, 105);
}

void TFlatImage::SetPicture(const QImage& picture)
{
    m_picture = picture;
    update();
}

void TFlatImage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Centred at its own size, not scaled; what is larger than the widget is cut off.
    if (!m_picture.isNull())
        p.drawImage(QPoint((width() - m_picture.width()) / 2, (height() - m_picture.height()) / 2), m_picture);
    const QRect frame(0, 0, width(), height());
    if (m_pressed)
        qDrawShadePanel(&p, frame, palette(), true, 1);
    else if (m_hot)
        qDrawShadePanel(&p, frame, palette(), false, 1);
}

void TFlatImage::enterEvent(QEnterEvent*)
{
    m_hot = true;
    update();
}

void TFlatImage::leaveEvent(QEvent*)
{
    m_hot = false;
    m_pressed = false;
    update();
}

void TFlatImage::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    update();
}

void TFlatImage::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    // Remembered before the reset, because a click needs both a press that began here and a
    // release inside the widget.
    const bool wasPressed = m_pressed;
    m_pressed = false;
    update();
    if (wasPressed && rect().contains(e->position().toPoint()))
        emit clicked();
}

// ---------------------------------------------------------------- TOutlook

TOutlook::TOutlook(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, kGrey);
    setPalette(pal);
    setFixedWidth(110);

    // The inner box holds the item panels and the spin buttons and clips them to the space between
    // the headers, which are children of the bar itself.
    m_inner = new QWidget(this);
    m_inner->setObjectName(QStringLiteral("InnerBox"));

    m_spinPanel = new QWidget(m_inner);
    m_spinPanel->setObjectName(QStringLiteral("SpinPanel"));
    m_spinUp = new QToolButton(m_spinPanel);
    m_spinUp->setObjectName(QStringLiteral("SpinUp"));
    m_spinUp->setArrowType(Qt::UpArrow);
    m_spinDown = new QToolButton(m_spinPanel);
    m_spinDown->setObjectName(QStringLiteral("SpinDown"));
    m_spinDown->setArrowType(Qt::DownArrow);
    m_spinUp->setGeometry(0, 0, kSpinWidth, 22);
    m_spinDown->setGeometry(0, 22, kSpinWidth, 23);
    m_spinPanel->resize(kSpinWidth, 45);
    m_spinPanel->hide();
    connect(m_spinUp, &QToolButton::clicked, this, &TOutlook::ScrollUp);
    connect(m_spinDown, &QToolButton::clicked, this, &TOutlook::ScrollDown);
}

TOutlook::~TOutlook() = default;

// Throws away the widgets of the old items and makes new ones from the store. The open group is
// kept if it still exists, since Layout checks it. Pointers to old headers or pictures are invalid
// afterwards.
void TOutlook::Rebuild()
{
    qDeleteAll(m_buttons);
    qDeleteAll(m_panels); // with their pictures and captions
    m_buttons.clear();
    m_panels.clear();
    // These lists hold children of the deleted panels, so they are just emptied; deleting their
    // entries would free them twice.
    m_pictures.clear();
    m_labels.clear();

    const int groups = m_items.GetCount(0);
    for (int n = 1; n <= groups; ++n) {
        auto* button = new TOutlookBtn(this);
        button->setObjectName(QStringLiteral("OutlookGroup%1").arg(n));
        button->SetCaption(m_items.GetHeader(n));
        // The tag is the group's number from 1, which HeaderClicked passes on as the tab to open.
        button->SetTag(n);
        button->resize(width(), kHeaderHeight);
        button->SetFormatStyle(TOutlookBtn::fsItemGroup);
        connect(button, &TOutlookBtn::clicked, this, [this, button] { HeaderClicked(button); });
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        m_buttons << button;

        for (int m = 1; m <= m_items.GetCount(n); ++m) {
            auto* panel = new QWidget(m_inner);
            // Layout and ShownItems tell by this property which group a panel belongs to, as the
            // panels of all groups lie in one list.
            panel->setProperty("group", n);
            panel->setAutoFillBackground(true);
            panel->setGeometry(0, 0, m_inner->width(), kItemHeight);

            auto* picture = new TFlatImage(panel);
            picture->setObjectName(QStringLiteral("OutlookItem%1_%2").arg(n).arg(m));
            picture->setGeometry((width() - kItemPicture) / 2, 5, kItemPicture, kItemPicture);
            picture->SetStrValue(m_items.GetItemCaption(n, m));
            if (const QImage* image = m_items.GetPicture(n, m))
                picture->SetPicture(*image);
            connect(picture, &TFlatImage::clicked, this, [this, picture] { emit itemClicked(picture->StrValue()); });

            auto* label = new QLabel(m_items.GetItemCaption(n, m), panel);
            label->setFont(Tahoma(8));
            QPalette white = label->palette();
            white.setColor(QPalette::WindowText, Qt::white);
            label->setPalette(white);
            label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            label->setWordWrap(true);
            label->setGeometry(0, 45, width(), kItemHeight - 45);

            panel->hide();
            m_panels << panel;
            m_pictures << picture;
            m_labels << label;
        }
    }
    // The panels were made after the spin buttons and would lie on top of them.
    m_spinPanel->raise();
    Layout();
}

// Shows the items of the open group that fit, from m_firstShown on, and hides all others. Tab 0
// means that no group is open. It has to run after each change of the open group, the scroll
// position or the size.
void TOutlook::Layout()
{
    const int groups = int(m_buttons.size());
    if (groups == 0)
        return;
    if (m_activeTab > groups)
        m_activeTab = 0;
    m_topCount = m_activeTab;

    // The space left once all headers have their place, whichever group is open.
    const int freeHeight = height() - kHeaderHeight * groups;
    int k = 0;
    int openItems = 0;
    for (QWidget* panel : m_panels) {
        if (panel->property("group").toInt() != m_activeTab) {
            panel->hide();
            continue;
        }
        ++k;
        ++openItems;
        // An item shows only if it fits whole. With items 80 high, 300 free and m_firstShown 2,
        // items 2 to 4 show at 0, 80 and 160, since 3 * 80 = 240 is below 300; item 5 would need
        // 320.
        const bool shown = k >= m_firstShown && (k - m_firstShown + 1) * kItemHeight < freeHeight;
        if (shown) {
            panel->move(0, (k - m_firstShown) * kItemHeight);
            panel->show();
        } else {
            panel->hide();
        }
    }
    m_spinPanel->setVisible(m_activeTab != 0 && freeHeight < openItems * kItemHeight);
    PlaceWidgets();
}

// Stacks the headers up to the open group, then the inner box, then the remaining headers. With
// five groups and tab 2, headers 1 and 2 lie above the items and 3 to 5 below; with tab 0 all lie
// below an empty box.
void TOutlook::PlaceWidgets()
{
    const int groups = int(m_buttons.size());
    int y = 0;
    for (int i = 0; i < m_topCount; ++i) {
        m_buttons[i]->setGeometry(0, y, width(), kHeaderHeight);
        y += kHeaderHeight;
    }
    const int innerHeight = std::max(0, height() - kHeaderHeight * groups);
    m_inner->setGeometry(0, y, width(), innerHeight);
    y += innerHeight;
    for (int i = m_topCount; i < groups; ++i) {
        m_buttons[i]->setGeometry(0, y, width(), kHeaderHeight);
        y += kHeaderHeight;
    }
    // Visibility relative to the inner box also answers correctly while the whole bar is hidden.
    // Layout sets it before this runs, and pictures and captions give up the spin buttons' width
    // when they show.
    const bool spin = m_spinPanel->isVisibleTo(m_inner);
    m_spinPanel->move(width() - kSpinWidth, std::max(0, innerHeight - 45));
    for (QWidget* panel : m_panels)
        panel->resize(m_inner->width(), kItemHeight);
    for (TFlatImage* picture : m_pictures)
        picture->setGeometry(0, 5, width() - (spin ? kSpinWidth : 0), kItemPicture);
    for (QLabel* label : m_labels)
        label->setGeometry(0, 45, width() - (spin ? kSpinWidth : 0), kItemHeight - 45);
}

// Opens group n, or closes all with 0; a number outside the range changes nothing. Scrolling
// starts again at the first item. It sends no tabChanged, which comes from HeaderClicked alone.
void TOutlook::SetActiveTab(int n)
{
    if (n > m_items.GetCount(0) || n < 0)
        return;
    m_activeTab = n;
    m_firstShown = 1;
    Layout();
}

void TOutlook::ScrollUp()
{
    if (m_firstShown > 1) {
        --m_firstShown;
        Layout();
    }
}

void TOutlook::ScrollDown()
{
    const int items = m_items.GetCount(m_activeTab);
    // Stops once the last item shows. With 5 items and 3 shown, the difference is 2, so
    // m_firstShown goes from 1 to 2 and to 3, where items 3 to 5 are in view. The tab test matters
    // because GetCount(0) counts groups, not items.
    if (m_activeTab > 0 && items - int(ShownItems().size()) >= m_firstShown) {
        ++m_firstShown;
        Layout();
    }
}

QList<TOutlookBtn*> TOutlook::TopHeaders() const
{
    return m_buttons.mid(0, m_topCount);
}

QList<TOutlookBtn*> TOutlook::BottomHeaders() const
{
    return m_buttons.mid(m_topCount);
}

// Answers positions within the open group, counted from 1: after scrolling down twice this may be
// 3, 4, 5.
QList<int> TOutlook::ShownItems() const
{
    QList<int> shown;
    int k = 0;
    for (QWidget* panel : m_panels) {
        if (panel->property("group").toInt() != m_activeTab)
            continue;
        ++k;
        if (panel->isVisibleTo(m_inner))
            shown << k;
    }
    return shown;
}

bool TOutlook::IsSpinShown() const
{
    return m_spinPanel->isVisibleTo(m_inner);
}

void TOutlook::HeaderClicked(TOutlookBtn* button)
{
    SetActiveTab(button->Tag());
    emit tabChanged(button->Caption());
}

void TOutlook::resizeEvent(QResizeEvent*)
{
    Layout();
    // Layout returns at once when there are no groups, so here the inner box takes the whole area.
    if (m_buttons.isEmpty())
        m_inner->setGeometry(rect());
}

// ---------------------------------------------------------------- the main window's bar

namespace {

// A picture for an item: a rounded tile in the group's colour with the
// caption's first two letters.
QImage ItemPicture(const QString& caption, const QColor& colour)
{
    QImage image(kPictureSize, kPictureSize, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(colour.darker(150), 1));
    p.setBrush(colour);
    // The half-pixel offset puts the one pixel outline exactly on a pixel row and column, which
    // keeps it sharp under antialiasing.
    p.drawRoundedRect(QRectF(1.5, 1.5, 29, 29), 6, 6);
    p.setPen(Qt::white);
    QFont font = Tahoma(10, true);
    p.setFont(font);
    // "KST Parameter" gives "KS". Captions with the same beginning, such as "KT Parameter" and "KT
    // Gruppen", get equal tiles.
    p.drawText(QRect(0, 0, kPictureSize, kPictureSize), Qt::AlignCenter, caption.left(2));
    return image;
}

} // namespace

// Makes the bar with its fixed groups as a child of parent, with the first group open.
// "Fördermittel" and "Beiträge" stand in two groups, and itemClicked carries the caption alone, so
// both places send the same text; a renamed caption also changes what receivers of the signal get.
TOutlook* MakeMainNavigationBar(QWidget* parent)
{
    struct GroupSpec {
        const char* header;
        QColor colour;
        std::initializer_list<const char*> items;
    };
    const GroupSpec groups[] = {
        {"Einstellungen", QColor(0x3a, 0x6e, 0xa5), {"Planungszeitraum", "Fördermittel", "Beiträge"}},
        {"Vorgaben",
         QColor(0x2e, 0x8b, 0x57),
         {"KST Parameter", "KT Parameter", "KT Gruppen", "Globale Parameter", "Anlagen"}},
        {"Kosten", QColor(0xb8, 0x6b, 0x1f), {"Kostenstellen", "Kostenarten", "Kostenträger"}},
        {"Finanzierungen",
         QColor(0x7b, 0x4f, 0x9d),
         {"Fördermittel", "Beiträge", "Kredite", "Kontokorrentkredite"}},
        {"Ergebnisse",
         QColor(0xa5, 0x3a, 0x3a),
         {"Kostenartenplan", "Betriebsabrechnungsbogen", "Kostenträgerplan"}},
    };
    auto* bar = new TOutlook(parent);
    bar->setObjectName(QStringLiteral("Outlook1"));
    for (const GroupSpec& spec : groups) {
        // The literals are UTF-8, which the umlauts in the captions need decoded.
        const int n = bar->Items().AddGroup(QString::fromUtf8(spec.header));
        for (const char* item : spec.items) {
            const QString caption = QString::fromUtf8(item);
            bar->Items().AddItem(n, caption, ItemPicture(caption, spec.colour));
        }
    }
    bar->Rebuild();
    bar->SetActiveTab(1);
    // An explicit hide keeps the bar out of sight even when its parent is shown; it appears once
    // someone shows it.
    bar->hide();
    return bar;
}

} // namespace app
