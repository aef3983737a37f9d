/*
 * Implements a combo box whose entries carry a colour, font, bitmap, hint and help context beside
 * their text. TKwiComboBoxStrings is both the string list and the Qt model; it tells the views of
 * its changes and calls back into TKwiComboBox, which measures the items again. Depending on the
 * style, TKwiComboBox shows a KwiCombo or an edit field above a list, built by Rebuild, and both
 * draw their items through DrawItem. The counter m_silent, raised by list and box alike, keeps
 * changes made by code from being reported as the user's selection; each increment needs its
 * decrement.
 */
#include "platform/ui/combobox.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QCollator>
#include <QComboBox>
#include <QCursor>
#include <QDataStream>
#include <QHeaderView>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QToolTip>
#include <QVBoxLayout>
#include <QStyleOptionFocusRect>
#include <qdrawutil.h>

#include <algorithm>

namespace platform::ui {

namespace {

QString IndexErrorText(int index)
{
    return QStringLiteral("Der Index der Liste überschreitet das Maximum (%1)").arg(index);
}

QString SortedErrorText()
{
    return QStringLiteral("Operation bei sortierten Stringlisten nicht erlaubt");
}

QString DuplicateErrorText()
{
    return QStringLiteral("In der Stringliste sind Duplikate nicht erlaubt");
}

QString DamagedDataText()
{
    return QStringLiteral("Die Einträge des Kombinationsfeldes sind beschädigt.");
}

QColor SystemWindowColor()
{
    return QApplication::palette().color(QPalette::Base);
}

// Counts and lengths in stored items are checked against what remains.
constexpr quint32 kMaxItems = 1u << 20;

// The combo box of the drop-down styles: announces its drop-down, sizes the
// list by the box's rule and lets the box draw the selection field.
class KwiCombo final : public QComboBox {
public:
    // The box is the Qt parent as well as the drawing partner, so m_box outlives this widget.
    KwiCombo(TKwiComboBox* box)
        : QComboBox(box)
        , m_box(box)
    {
    }

    void showPopup() override
    {
        // Emitted before the list opens, so a handler can still fill it; the count is read
        // afterwards.
        emit m_box->OnDropDown();
        QComboBox::showPopup();
        // At least one row is shown, even for an empty list. Three items with DropDownCount 8 and
        // ItemHeight 16 give 3 * 16 + 2 = 50 pixels; the box's fixed height is used here, not the
        // measured height of each item.
        const int shown = std::max(std::min(count(), m_box->DropDownCount()), 1);
        // The view sits in a popup container, and that is what has to be resized. showPopup sets a
        // geometry of its own, so this must follow it.
        if (QWidget* popup = view()->parentWidget())
            popup->resize(popup->width(), shown * m_box->ItemHeight() + 2);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // An editable combo box has a line edit over its field, so Qt's own painting is enough.
        if (isEditable()) {
            QComboBox::paintEvent(event);
            return;
        }
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // Text and icon are removed from the option because the box draws the current item into
        // the field itself.
        option.currentText.clear();
        option.currentIcon = QIcon();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect field =
            style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        TOwnerDrawState state;
        // Tells DrawItem that this is the field and not a list row; it then leaves out the focus
        // rectangle.
        state.ComboEdit = true;
        state.Focused = hasFocus();
        state.Selected = hasFocus();
        const int index = currentIndex();
        // Without a selection the field stays as the style drew it.
        if (index >= 0)
            m_box->DrawItem(painter, index, field, state);
    }

private:
    TKwiComboBox* m_box;
};

// The header bar: its sections are drawn by the box.
class KwiHeader final : public QHeaderView {
public:
    using Painter = std::function<void(QPainter&, int, const QRect&, bool)>;

    explicit KwiHeader(Painter painter)
        : QHeaderView(Qt::Horizontal)
        , m_painter(std::move(painter))
    {
        // Without this, sectionClicked would not be emitted, and the box passes that signal on as
        // OnSectionClick.
        setSectionsClickable(true);
        setStretchLastSection(false);
    }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        const bool pressed = m_pressed == logicalIndex;
        m_painter(*painter, logicalIndex, rect, pressed);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        // The base class does not hand out which section is held down, so it is noted here for
        // paintSection. A press beside all sections gives -1, which matches none.
        m_pressed = logicalIndexAt(event->position().toPoint());
        QHeaderView::mousePressEvent(event);
        viewport()->update();
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        m_pressed = -1;
        QHeaderView::mouseReleaseEvent(event);
        viewport()->update();
    }

private:
    Painter m_painter;
    int m_pressed = -1;
};

} // namespace

// ===========================================================================
// TKwiComboBoxEintrag

TKwiComboBoxEintrag::TKwiComboBoxEintrag()
    : Color(SystemWindowColor())
{
}

// ===========================================================================
// TKwiComboBoxStrings

TKwiComboBoxStrings::TKwiComboBoxStrings(TKwiComboBox* box)
    : m_box(box)
{
}

TKwiComboBoxStrings::~TKwiComboBoxStrings() = default;

void TKwiComboBoxStrings::CheckIndex(int index) const
{
    // Throws for anything outside 0 to Count() - 1, so on an empty list every index is refused.
    // The accessors call this before they change or announce anything.
    if (index < 0 || index >= Count())
        throw EKwiListError(IndexErrorText(index));
}

void TKwiComboBoxStrings::Grow()
{
    // The steps grow with the list: 4, 8, 12, 28, 44, 60, 76, then by a quarter, so 95 next.
    // Larger steps keep the number of reallocations low for long lists.
    int delta = 4;
    if (m_capacity > 64)
        delta = m_capacity / 4;
    else if (m_capacity > 8)
        delta = 16;
    m_capacity += delta;
    m_items.reserve(size_t(m_capacity));
}

int TKwiComboBoxStrings::CompareTexts(const QString& a, const QString& b) const
{
    // Built once, at the first comparison, and shared by all lists. It orders by German rules and
    // ignores case, so "Apfel" and "apfel" count as equal in sorting, searching and the duplicate
    // check.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::German, QLocale::Germany)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

void TKwiComboBoxStrings::Changed()
{
    emit OnChange();
}

void TKwiComboBoxStrings::Changing()
{
    emit OnChanging();
}

void TKwiComboBoxStrings::Remeasure()
{
    // A list may exist without a box; then there is nothing to measure.
    if (m_box)
        m_box->ItemsChanged();
}

QString TKwiComboBoxStrings::Get(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].text;
}

void TKwiComboBoxStrings::Put(int index, const QString& text)
{
    // Refused on a sorted list because a new text in the old place could break the order on which
    // the binary search in Find relies.
    if (m_sorted)
        throw EKwiListError(SortedErrorText());
    CheckIndex(index);
    Changing();
    m_items[size_t(index)].text = text;
    emit dataChanged(createIndex(index, 0), createIndex(index, 0));
    Changed();
    Remeasure();
}

QObject* TKwiComboBoxStrings::GetObject(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].object;
}

void TKwiComboBoxStrings::PutObject(int index, QObject* object)
{
    CheckIndex(index);
    Changing();
    // The views are not told, since data() does not hand out the object under any role.
    m_items[size_t(index)].object = object;
    Changed();
}

int TKwiComboBoxStrings::Add(const QString& text)
{
    return AddObject(text, nullptr);
}

int TKwiComboBoxStrings::AddObject(const QString& text, QObject* object)
{
    // Unsorted lists append and do not look for duplicates. In a sorted list Find supplies the
    // place; for a text already there, dupIgnore answers the existing index without inserting,
    // dupError throws, and dupAccept inserts before the first equal text.
    int index = Count();
    if (m_sorted) {
        if (Find(text, index)) {
            if (m_duplicates == dupIgnore)
                return index;
            if (m_duplicates == dupError)
                throw EKwiListError(DuplicateErrorText());
        }
    }
    InsertItem(index, text, object);
    return index;
}

void TKwiComboBoxStrings::Insert(int index, const QString& text)
{
    if (m_sorted)
        throw EKwiListError(SortedErrorText());
    // Count() itself is allowed here, unlike in CheckIndex: it means appending.
    if (index < 0 || index > Count())
        throw EKwiListError(IndexErrorText(index));
    InsertItem(index, text, nullptr);
}

void TKwiComboBoxStrings::InsertItem(int index, const QString& text, QObject* object)
{
    Changing();
    if (Count() == m_capacity)
        Grow();
    // The box's list keeps its selection, also the absence of one.
    const int selected = m_box ? m_box->GetItemIndex() : -1;
    // Selection and edit text are read before the rows change, as the combo box may alter both
    // while it handles the insertion.
    const QString editText = m_box ? m_box->Text() : QString();
    if (m_box)
        ++m_box->m_silent;
    beginInsertRows(QModelIndex(), index, index);
    // The vector changes between beginInsertRows and endInsertRows, as Qt's model rules require;
    // the views would otherwise hold wrong row numbers. The new item starts with default
    // attributes, which means the window colour and no font or bitmap.
    m_items.insert(m_items.begin() + index, Item{text, TKwiComboBoxEintrag(), object});
    endInsertRows();
    if (m_box) {
        // A QComboBox may select the first row by itself when rows come into an empty list. The
        // state without a selection is then put back, and with it the text that this choice
        // replaced in the edit field.
        if (selected == -1 && m_box->GetItemIndex() != -1) {
            m_box->SetItemIndex(-1);
            m_box->SetText(editText);
        }
        --m_box->m_silent;
    }
    Changed();
    Remeasure();
}

void TKwiComboBoxStrings::Delete(int index)
{
    CheckIndex(index);
    Changing();
    if (m_box)
        ++m_box->m_silent;
    // The views adjust their current index during the removal. m_silent is raised around it so
    // that this does not reach the user's handlers as a selection.
    beginRemoveRows(QModelIndex(), index, index);
    m_items.erase(m_items.begin() + index);
    endRemoveRows();
    if (m_box)
        --m_box->m_silent;
    Changed();
    Remeasure();
}

void TKwiComboBoxStrings::Clear()
{
    // An empty list returns before any signal, so clearing twice reports one change.
    if (m_items.empty())
        return;
    Changing();
    if (m_box)
        ++m_box->m_silent;
    beginResetModel();
    m_items.clear();
    // The growth steps start again at 4.
    m_capacity = 0;
    endResetModel();
    if (m_box)
        --m_box->m_silent;
    Changed();
    Remeasure();
}

int TKwiComboBoxStrings::IndexOf(const QString& text) const
{
    // Sorted lists use the binary search of Find, others are walked and give the first match. Both
    // ignore case and answer -1 for a text that is absent.
    if (m_sorted) {
        int index = -1;
        return Find(text, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (CompareTexts(m_items[size_t(i)].text, text) == 0)
            return i;
    return -1;
}

QStringList TKwiComboBoxStrings::Texts() const
{
    QStringList texts;
    for (const Item& item : m_items)
        texts.append(item.text);
    return texts;
}

TKwiComboBoxEintrag TKwiComboBoxStrings::Attributes(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].attributes;
}

void TKwiComboBoxStrings::SetAttributes(int index, const TKwiComboBoxEintrag& attributes)
{
    CheckIndex(index);
    // The attribute setters emit neither OnChanging nor OnChange, which stand for texts and
    // objects. Font and bitmap can change an item's height, so the items are measured again.
    m_items[size_t(index)].attributes = attributes;
    emit dataChanged(createIndex(index, 0), createIndex(index, 0));
    Remeasure();
}

std::optional<QPixmap> TKwiComboBoxStrings::GetBitmap(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].attributes.Bitmap;
}

QColor TKwiComboBoxStrings::GetColor(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].attributes.Color;
}

std::optional<QFont> TKwiComboBoxStrings::GetFont(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].attributes.Font;
}

QColor TKwiComboBoxStrings::GetFontColor(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].attributes.FontColor;
}

std::int32_t TKwiComboBoxStrings::GetHelpContext(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].attributes.HelpContext;
}

QString TKwiComboBoxStrings::GetHint(int index) const
{
    CheckIndex(index);
    return m_items[size_t(index)].attributes.Hint;
}

void TKwiComboBoxStrings::SetBitmap(int index, const std::optional<QPixmap>& bitmap)
{
    CheckIndex(index);
    // copy() makes a picture of its own for the item; nullopt takes the item's picture away.
    m_items[size_t(index)].attributes.Bitmap =
        bitmap ? std::optional<QPixmap>(bitmap->copy()) : std::nullopt;
    emit dataChanged(createIndex(index, 0), createIndex(index, 0));
    Remeasure();
}

void TKwiComboBoxStrings::SetColor(int index, const QColor& color)
{
    CheckIndex(index);
    m_items[size_t(index)].attributes.Color = color;
    emit dataChanged(createIndex(index, 0), createIndex(index, 0));
    // A colour does not change any height, so a repaint is enough and the measuring is skipped.
    if (m_box)
        m_box->update();
}

void TKwiComboBoxStrings::SetFont(int index, const std::optional<QFont>& font)
{
    CheckIndex(index);
    m_items[size_t(index)].attributes.Font = font;
    emit dataChanged(createIndex(index, 0), createIndex(index, 0));
    Remeasure();
}

void TKwiComboBoxStrings::SetFontColor(int index, const QColor& color)
{
    CheckIndex(index);
    m_items[size_t(index)].attributes.FontColor = color;
    emit dataChanged(createIndex(index, 0), createIndex(index, 0));
    if (m_box)
        m_box->update();
}

void TKwiComboBoxStrings::SetHelpContext(int index, std::int32_t context)
{
    CheckIndex(index);
    // No signal and no repaint: the value is read when ShowItemHint runs for the item.
    m_items[size_t(index)].attributes.HelpContext = context;
}

void TKwiComboBoxStrings::SetHint(int index, const QString& hint)
{
    CheckIndex(index);
    m_items[size_t(index)].attributes.Hint = hint;
}

void TKwiComboBoxStrings::AddItems(const QStringList& texts)
{
    // Each text goes through Add, so the sort order and the duplicate rule hold, and each inserted
    // text sends its own OnChanging and OnChange. With dupError the texts before the duplicate
    // stay in the list.
    for (const QString& text : texts)
        Add(text);
}

bool TKwiComboBoxStrings::Find(const QString& text, int& index) const
{
    // Without an order there is no place to insert at, so a miss leaves index at -1. IndexOf does
    // not call back here, as it uses Find for sorted lists alone.
    if (!m_sorted) {
        index = IndexOf(text);
        return index >= 0;
    }
    int low = 0;
    int high = Count() - 1;
    bool found = false;
    // After the loop low is the first place whose text is not smaller, which is also where a
    // missing text belongs. Example with a, b, b, c, dupAccept and the text b: mid 1 matches, high
    // becomes 0, mid 0 is smaller, low becomes 1, the first b. A text between b and c ends at 3.
    while (low <= high) {
        const int mid = (low + high) / 2;
        const int c = CompareTexts(m_items[size_t(mid)].text, text);
        if (c < 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
            if (c == 0) {
                found = true;
                // Where duplicates are not accepted one match is enough: high is already mid - 1,
                // so this ends the loop with index at the match.
                if (m_duplicates != dupAccept)
                    low = mid;
            }
        }
    }
    index = low;
    return found;
}

void TKwiComboBoxStrings::Sort()
{
    if (Count() < 2)
        return;
    Changing();
    // The selection is remembered by its text, since its row number has no meaning after the sort.
    // Whether there was one is kept apart, because an empty text may be a real item.
    const QString selected = m_box && m_box->GetItemIndex() >= 0 ? Get(m_box->GetItemIndex()) : QString();
    const bool hadSelection = m_box && m_box->GetItemIndex() >= 0;
    if (m_box)
        ++m_box->m_silent;
    beginResetModel();
    // The stable sort keeps items with equal texts in their former order. Whole items are moved,
    // so attributes and objects stay with their texts.
    std::stable_sort(m_items.begin(), m_items.end(),
                     [this](const Item& a, const Item& b) { return CompareTexts(a.text, b.text) < 0; });
    endResetModel();
    if (m_box) {
        // The model reset invalidates the views' current index, so it is set again in both cases;
        // -1 also undoes a choice the combo box may have made by itself.
        if (hadSelection)
            m_box->SetItemIndex(IndexOf(selected));
        else
            m_box->SetItemIndex(-1);
        --m_box->m_silent;
    }
    Changed();
    Remeasure();
}

void TKwiComboBoxStrings::SetSorted(bool sorted)
{
    if (m_sorted == sorted)
        return;
    // Set before Sort, so that the look-up of the selected text after the sort may use the binary
    // search. Switching off leaves the items in their present order.
    m_sorted = sorted;
    if (sorted)
        Sort();
}

// Storage of the texts: count, then per item text, colour (ARGB), help
// context, hint and the font flag; with a font its name, character set,
// colour, height in pixels, pitch and the four style flags.
QByteArray TKwiComboBoxStrings::WriteStrings() const
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // The stream version is fixed so that the stored form does not change with the Qt release;
    // ReadStrings must set the same one.
    out.setVersion(QDataStream::Qt_6_0);
    out << quint32(m_items.size());
    for (const Item& item : m_items) {
        const TKwiComboBoxEintrag& a = item.attributes;
        out << item.text << qint32(a.Color.rgba()) << qint32(a.HelpContext) << a.Hint
            << bool(a.Font.has_value());
        if (a.Font) {
            const QFont& f = *a.Font;
            const qint32 pitch = f.fixedPitch() ? 1 : 0;
            // An invalid font colour is stored as 0, which ReadStrings takes as no colour. The
            // order of the fields must match the chain of reads there.
            out << f.family() << qint32(1) << qint32(a.FontColor.isValid() ? a.FontColor.rgba() : 0)
                << qint32(f.pixelSize() > 0 ? f.pixelSize() : f.pointSize())
                << pitch << f.bold() << f.italic() << f.underline() << f.strikeOut();
        }
    }
    return data;
}

QByteArray TKwiComboBoxStrings::WriteBitmaps() const
{
    QByteArray data;
    for (const Item& item : m_items) {
        // Each item leaves a mark, in list order: N without a picture, else Y, four bytes of size
        // and the BMP data. The texts are not repeated, so the marks must keep the order of the
        // items.
        if (!item.attributes.Bitmap || item.attributes.Bitmap->isNull()) {
            data.append('N');
            continue;
        }
        QByteArray bmp;
        QBuffer buffer(&bmp);
        buffer.open(QIODevice::WriteOnly);
        item.attributes.Bitmap->save(&buffer, "BMP");
        data.append('Y');
        const quint32 size = quint32(bmp.size());
        // The lowest byte goes first, whatever the machine: a size of 300, or 0x12C, is stored as
        // 2C 01 00 00.
        for (int shift = 0; shift < 32; shift += 8)
            data.append(char((size >> shift) & 0xFF));
        data.append(bmp);
    }
    return data;
}

void TKwiComboBoxStrings::ReadStrings(const QByteArray& data)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 count = 0;
    in >> count;
    // Each item takes more than one byte, so a count above the data's size cannot be right. The
    // test comes before the reserve, which a damaged count could otherwise make very large.
    if (in.status() != QDataStream::Ok || count > kMaxItems || count > quint32(data.size()))
        throw EKwiListError(DamagedDataText());
    // The items are read into a vector of their own first; damaged data thus throws while the
    // present list is still untouched.
    std::vector<Item> items;
    items.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        Item item;
        qint32 color = 0;
        qint32 help = 0;
        bool hasFont = false;
        in >> item.text >> color >> help >> item.attributes.Hint >> hasFont;
        item.attributes.Color = QColor::fromRgba(quint32(color));
        item.attributes.HelpContext = help;
        if (hasFont) {
            QString name;
            // The character set has to be read to keep the stream in step, but it has no effect on
            // the font.
            qint32 charset = 0, fontColor = 0, height = 0, pitch = 0;
            bool bold = false, italic = false, underline = false, strike = false;
            in >> name >> charset >> fontColor >> height >> pitch >> bold >> italic >> underline >> strike;
            QFont font(name);
            // Heights outside 1 to 999 are ignored, and the font keeps its default size.
            if (height > 0 && height < 1000)
                font.setPixelSize(height);
            font.setFixedPitch(pitch == 1);
            font.setBold(bold);
            font.setItalic(italic);
            font.setUnderline(underline);
            font.setStrikeOut(strike);
            item.attributes.Font = font;
            if (fontColor != 0)
                item.attributes.FontColor = QColor::fromRgba(quint32(fontColor));
        }
        // QDataStream keeps its first error, so one test after an item's fields covers all of
        // them.
        if (in.status() != QDataStream::Ok)
            throw EKwiListError(DamagedDataText());
        items.push_back(std::move(item));
    }
    Clear();
    for (Item& item : items) {
        // A sorted list may put the item at another place than the end, so the attributes go to
        // the index that AddObject returns.
        const int index = AddObject(item.text, nullptr);
        m_items[size_t(index)].attributes = item.attributes;
    }
    // The attributes were assigned directly, without the setters, so the views are told once for
    // the whole range.
    if (!m_items.empty())
        emit dataChanged(createIndex(0, 0), createIndex(Count() - 1, 0));
    Remeasure();
}

void TKwiComboBoxStrings::ReadBitmaps(const QByteArray& data)
{
    std::vector<std::optional<QPixmap>> bitmaps;
    qsizetype pos = 0;
    // Pictures are matched to items by position, so the texts must have been read before. Data
    // that ends early is accepted: the items after it keep the picture they have.
    for (int i = 0; i < Count() && pos < data.size(); ++i) {
        const char flag = data.at(pos++);
        if (flag == 'N') {
            bitmaps.emplace_back();
            continue;
        }
        // Besides an unknown mark this refuses a Y that is not followed by the four size bytes,
        // which the loop below reads without further tests.
        if (flag != 'Y' || data.size() - pos < 4)
            throw EKwiListError(DamagedDataText());
        quint32 size = 0;
        // Puts the size together from its lowest byte up. The cast to quint8 keeps a byte above
        // 127 from being extended with its sign.
        for (int b = 0; b < 4; ++b)
            size |= quint32(quint8(data.at(pos + b))) << (8 * b);
        pos += 4;
        // The size must fit into what is left after the four bytes, or mid() would hand over a
        // shortened picture.
        if (size > quint32(data.size() - pos))
            throw EKwiListError(DamagedDataText());
        QPixmap pixmap;
        if (!pixmap.loadFromData(data.mid(pos, size), "BMP"))
            throw EKwiListError(DamagedDataText());
        pos += size;
        bitmaps.emplace_back(pixmap);
    }
    // Assigned after the whole data has been read, so a damaged picture leaves all items as they
    // were. The vector is not longer than the list, as the loop above stops at Count().
    for (size_t i = 0; i < bitmaps.size(); ++i)
        m_items[i].attributes.Bitmap = bitmaps[i];
    if (!bitmaps.empty())
        emit dataChanged(createIndex(0, 0), createIndex(int(bitmaps.size()) - 1, 0));
    Remeasure();
}

int TKwiComboBoxStrings::rowCount(const QModelIndex& parent) const
{
    // The model is a flat list: a valid parent is an item, and items have no rows below them.
    return parent.isValid() ? 0 : Count();
}

QVariant TKwiComboBoxStrings::data(const QModelIndex& index, int role) const
{
    // A view may still ask for a row that has gone, so this answers with an empty value where Get
    // would throw.
    if (!index.isValid() || index.row() >= Count())
        return {};
    const Item& item = m_items[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: return item.text;
    case Qt::ToolTipRole: return item.attributes.Hint.isEmpty() ? QVariant() : item.attributes.Hint;
    case Qt::BackgroundRole: return item.attributes.Color;
    case Qt::ForegroundRole:
        // An empty value lets the asking view use its own text colour.
        return item.attributes.FontColor.isValid() ? QVariant(item.attributes.FontColor) : QVariant();
    default: return {};
    }
}

// ===========================================================================
// TKwiComboBox

class TKwiComboBox::Delegate final : public QStyledItemDelegate {
public:
    explicit Delegate(TKwiComboBox* box)
        : QStyledItemDelegate(box)
        , m_box(box)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        TOwnerDrawState state;
        state.Selected = option.state & QStyle::State_Selected;
        state.Focused = option.state & QStyle::State_HasFocus;
        // DrawItem sets font, pen and brush, and a handler of the user may do more; saving the
        // painter keeps that from reaching the next row.
        painter->save();
        m_box->DrawItem(*painter, index.row(), option.rect, state);
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The height comes from the values RemeasureItems stored, so that method has to run before
        // the view lays out its rows. The width is that of the given rectangle, at least 1.
        return QSize(std::max(option.rect.width(), 1), m_box->ItemHeightOf(index.row()));
    }

private:
    TKwiComboBox* m_box;
};

TKwiComboBox::TKwiComboBox(QWidget* parent)
    : QWidget(parent)
    , m_items(std::make_unique<TKwiComboBoxStrings>(this))
    , m_color(SystemWindowColor())
{
    resize(145, 25);
    setFocusPolicy(Qt::StrongFocus);
    // Moves then arrive without a pressed button, which the item hints depend on.
    setMouseTracking(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Created before Rebuild, which hands it to the views. As a child of the box it survives each
    // change of the views.
    m_delegate = new Delegate(this);

    auto* header = new KwiHeader(
        [this](QPainter& painter, int section, const QRect& rect, bool pressed) {
            DrawHeaderSection(painter, section, rect, pressed);
        });
    m_header = header;
    m_headerModel = new QStandardItemModel(0, 0, header);
    header->setModel(m_headerModel);
    // Hidden until SetShowHeader; PlaceHeader later makes it a child of the box's parent.
    header->hide();
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) { emit OnSectionClick(section); });
    // The columns of the items follow the section widths, so field and list are both painted
    // again.
    connect(header, &QHeaderView::sectionResized, this, [this] {
        update();
        if (QListView* list = List())
            list->viewport()->update();
    });
    connect(this, &QObject::objectNameChanged, this, [this](const QString& name) {
        if (m_header)
            m_header->setObjectName(name + QStringLiteral("Header"));
    });
    m_header->setObjectName(QStringLiteral("Header"));
    Rebuild();
    PlaceHeader();
}

TKwiComboBox::~TKwiComboBox()
{
    // The header bar sits on the parent; it goes with the box.
    delete m_header.data();
    // The views go before the model they show.
    delete m_combo;
    delete m_simpleEdit;
    delete m_simpleList;
}

void TKwiComboBox::Rebuild()
{
    // Selection, text and focus are read while the old views still exist. At the first call, from
    // the constructor, there are none and the values are -1, empty and false.
    const int selected = GetItemIndex();
    const QString text = Text();
    const bool hadFocus = hasFocus() || (focusProxy() && focusProxy()->hasFocus());
    delete m_combo;
    delete m_simpleEdit;
    delete m_simpleList;
    // The other methods tell the two layouts apart by which of these pointers is set, so the old
    // ones must be cleared before the new views are made.
    m_combo = nullptr;
    m_simpleEdit = nullptr;
    m_simpleList = nullptr;
    ++m_silent;
    if (m_style == csSimple) {
        m_simpleEdit = new QLineEdit(this);
        m_simpleEdit->setObjectName(QStringLiteral("edit"));
        m_simpleEdit->setFrame(true);
        m_simpleList = new QListView(this);
        m_simpleList->setObjectName(QStringLiteral("list"));
        m_simpleList->setModel(m_items.get());
        m_simpleList->setItemDelegate(m_delegate);
        // Items may differ in height, so the list must ask the delegate for each of them.
        m_simpleList->setUniformItemSizes(false);
        m_simpleList->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_simpleList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_simpleList->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_simpleList->setMouseTracking(true);
        layout()->addWidget(m_simpleEdit);
        layout()->addWidget(m_simpleList);
        setFocusProxy(m_simpleEdit);
        m_simpleEdit->installEventFilter(this);
        // Mouse events go to the viewport of a list and not to the list itself, so it needs the
        // filter too.
        m_simpleList->viewport()->installEventFilter(this);
        m_simpleList->installEventFilter(this);
        connect(m_simpleList, &QListView::clicked, this, [this](const QModelIndex& index) {
            SelectionChanged(index.row());
        });
        connect(m_simpleList->selectionModel(), &QItemSelectionModel::currentChanged, this,
                [this](const QModelIndex& current) {
                    // Moves made by code raise m_silent and are not reported. The focus test also
                    // leaves out changes that reach the list while the user is in the edit field.
                    if (!m_silent && m_simpleList->hasFocus())
                        SelectionChanged(current.row());
                });
        connect(m_simpleEdit, &QLineEdit::textEdited, this, [this] { emit OnChange(); });
        // Up and Down in the edit field walk the list.
        m_simpleEdit->setMaxLength(m_maxLength > 0 ? m_maxLength : 32767);
    } else {
        auto* combo = new KwiCombo(this);
        m_combo = combo;
        combo->setObjectName(QStringLiteral("combo"));
        // Of the styles that use this combo box, csDropDown alone lets the user type; the others
        // have KwiCombo paint the field.
        combo->setEditable(m_style == csDropDown);
        combo->setModel(m_items.get());
        combo->setItemDelegate(m_delegate);
        combo->setMaxVisibleItems(std::max(m_dropDownCount, 1));
        // Otherwise Enter in the edit field would add the typed text to the list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        // Together with the minimum length of 1 this lets the box be made narrower than its
        // longest item.
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(1);
        combo->view()->setMouseTracking(true);
        layout()->addWidget(combo);
        setFocusProxy(combo);
        combo->installEventFilter(this);
        combo->view()->viewport()->installEventFilter(this);
        if (QLineEdit* edit = combo->lineEdit()) {
            edit->installEventFilter(this);
            // A limit of 0 or less means none was set; 32767 is the default of QLineEdit.
            edit->setMaxLength(m_maxLength > 0 ? m_maxLength : 32767);
            connect(edit, &QLineEdit::textEdited, this, [this] { emit OnChange(); });
        }
        // activated comes from a choice of the user, not from setCurrentIndex, so changes made by
        // code do not arrive here.
        connect(combo, &QComboBox::activated, this, [this](int index) { SelectionChanged(index); });
    }
    ApplyColors();
    // The old row is set again if it still exists. Otherwise the combo box is put to -1, as it may
    // have chosen the first row when it got its model.
    if (selected >= 0 && selected < m_items->Count())
        SetItemIndex(selected);
    else if (m_combo)
        m_combo->setCurrentIndex(-1);
    // This must follow the selection, which writes the item's text into the edit field: what the
    // user had typed may differ from it. In the other styles the text follows from the selected
    // row.
    if (m_style == csDropDown || m_style == csSimple)
        SetText(text);
    --m_silent;
    // The focus proxy is the new view by now, so the focus goes to the part that takes the keys.
    if (hadFocus && focusProxy())
        focusProxy()->setFocus();
    RemeasureItems();
}

void TKwiComboBox::ApplyColors()
{
    auto apply = [this](QWidget* widget) {
        if (!widget)
            return;
        QPalette pal = widget->palette();
        pal.setColor(QPalette::Base, m_color);
        widget->setPalette(pal);
    };
    apply(m_combo);
    apply(m_simpleEdit);
    apply(m_simpleList);
    // The drop-down list has a palette of its own and does not follow the combo box by itself.
    if (m_combo)
        apply(m_combo->view());
}

void TKwiComboBox::SetStyle(TComboBoxStyle style)
{
    if (style == m_style)
        return;
    m_style = style;
    Rebuild();
}

int TKwiComboBox::GetItemIndex() const
{
    if (m_combo)
        return m_combo->currentIndex();
    if (m_simpleList && m_simpleList->selectionModel()) {
        // The simple list counts its current row as the selection. An invalid index, after clear()
        // for example, gives -1.
        const QModelIndex current = m_simpleList->selectionModel()->currentIndex();
        return current.isValid() ? current.row() : -1;
    }
    return -1;
}

void TKwiComboBox::SetItemIndex(int index)
{
    // -1 is valid and means no selection; anything else outside the list throws before the views
    // are touched.
    if (index < -1 || index >= m_items->Count())
        throw EKwiListError(IndexErrorText(index));
    // The counter keeps OnClick and OnChange from being sent for a selection made by code.
    ++m_silent;
    if (m_combo) {
        m_combo->setCurrentIndex(index);
    } else if (m_simpleList) {
        if (index < 0) {
            // Clears the selection and the current row; the text in the edit field stays as it is.
            m_simpleList->selectionModel()->clear();
        } else {
            const QModelIndex item = m_items->index(index);
            m_simpleList->selectionModel()->setCurrentIndex(item, QItemSelectionModel::ClearAndSelect);
            m_simpleList->scrollTo(item);
            m_simpleEdit->setText(m_items->Get(index));
        }
    }
    --m_silent;
    // The edit field takes over font and background of the new item, which the views do not do by
    // themselves.
    UpdateEditFont();
    update();
}

QString TKwiComboBox::Text() const
{
    if (m_simpleEdit)
        return m_simpleEdit->text();
    if (m_combo)
        return m_combo->currentText();
    return {};
}

void TKwiComboBox::SetText(const QString& text)
{
    if (m_simpleEdit) {
        m_simpleEdit->setText(text);
        return;
    }
    if (!m_combo)
        return;
    // Free text is possible here, so it need not match an item and the selection is not searched
    // for.
    if (m_combo->isEditable()) {
        m_combo->setEditText(text);
        return;
    }
    // Without an edit field the text can be shown only by selecting its item. An unknown text
    // leaves the selection alone, while an empty one without a matching item gives -1 and clears
    // it.
    const int index = m_items->IndexOf(text);
    if (index >= 0 || text.isEmpty())
        SetItemIndex(index);
}

int TKwiComboBox::ItemHeight() const
{
    return m_itemHeight;
}

void TKwiComboBox::SetItemHeight(int height)
{
    // Zero and negative heights are ignored, so the stored height stays usable for rows and for
    // the popup.
    if (height <= 0)
        return;
    m_itemHeight = height;
    RemeasureItems();
}

void TKwiComboBox::SetMaxLength(int length)
{
    m_maxLength = std::max(length, 0);
    if (QLineEdit* edit = Edit())
        edit->setMaxLength(m_maxLength > 0 ? m_maxLength : 32767);
}

bool TKwiComboBox::Sorted() const
{
    return m_items->Sorted();
}

void TKwiComboBox::SetSorted(bool sorted)
{
    m_items->SetSorted(sorted);
}

void TKwiComboBox::SetColor(const QColor& color)
{
    m_color = color;
    ApplyColors();
    update();
}

void TKwiComboBox::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void TKwiComboBox::SetAnyColors(bool on)
{
    m_anyColors = on;
    update();
}

void TKwiComboBox::SetAnyFonts(bool on)
{
    m_anyFonts = on;
    // With fonts of their own the items may need other heights, so a repaint alone would not do.
    RemeasureItems();
}

void TKwiComboBox::SetBackground(const QPixmap& picture)
{
    m_background = picture;
    update();
}

void TKwiComboBox::SetBackGroundStyle(TBackGroundStyle style)
{
    m_backGroundStyle = style;
    update();
}

void TKwiComboBox::SetBitmapStyle(TBitmapStyle style)
{
    m_bitmapStyle = style;
    update();
}

void TKwiComboBox::SetBoldStyle(bool on)
{
    m_boldStyle = on;
    update();
}

void TKwiComboBox::SetItemHeightStyle(TItemHeightStyle style)
{
    m_itemHeightStyle = style;
    RemeasureItems();
}

void TKwiComboBox::SetLineByTabStops(bool on)
{
    m_lineByTabStops = on;
    update();
}

void TKwiComboBox::SetShowHeader(bool on)
{
    m_showHeader = on;
    PlaceHeader();
    update();
    if (QListView* list = List())
        list->viewport()->update();
}

void TKwiComboBox::AddHeaderSection(const QString& caption, int width, Qt::Alignment alignment)
{
    // The count before the insertion is the index of the new column.
    const int column = m_headerModel->columnCount();
    m_headerModel->insertColumn(column);
    m_headerModel->setHeaderData(column, Qt::Horizontal, caption);
    // The alignment is kept as a number in the header's model; DrawItemDefault reads it from there
    // for the texts of this column.
    m_headerModel->setHeaderData(column, Qt::Horizontal, int(alignment), Qt::TextAlignmentRole);
    m_header->resizeSection(column, std::max(width, 0));
    PlaceHeader();
    update();
}

void TKwiComboBox::ClearHeaderSections()
{
    m_headerModel->setColumnCount(0);
    update();
}

int TKwiComboBox::HeaderSectionCount() const
{
    return m_headerModel->columnCount();
}

QRect TKwiComboBox::SectionBand(int section, const QRect& itemRect) const
{
    if (section < 0 || section >= HeaderSectionCount())
        return {};
    int left = itemRect.left();
    // The left edge is the sum of the full section widths. With sections of 100 and 60 and an item
    // that starts at 2, section 0 covers 97 pixels from 2 and section 1 covers 60 pixels from 102.
    for (int k = 0; k < section; ++k)
        left += m_header->sectionSize(k);
    int width = m_header->sectionSize(section);
    // The first band is 3 pixels narrower, but the next one does not move, as the sum above uses
    // the full width. A very narrow section would go below zero, hence the max below.
    if (section == 0)
        width -= 3;
    return QRect(left, itemRect.top(), std::max(width, 0), itemRect.height());
}

QFont TKwiComboBox::ItemFont(int index) const
{
    // An item without a font of its own, or an index outside the list, gets the font of the box.
    if (m_anyFonts && index >= 0 && index < m_items->Count()) {
        if (const std::optional<QFont> font = m_items->GetFont(index))
            return *font;
    }
    return font();
}

int TKwiComboBox::MeasureItem(int index) const
{
    // A negative index asks for the height of the box itself; a handler may change it, starting
    // from the fixed height.
    if (index < 0) {
        int height = m_itemHeight;
        if (m_onMeasureItem)
            m_onMeasureItem(const_cast<TKwiComboBox&>(*this), index, height);
        return height;
    }
    const int boxText = QFontMetrics(font()).height();
    auto byFont = [&] { return QFontMetrics(ItemFont(index)).height(); };
    auto byBitmap = [&] {
        const std::optional<QPixmap> bitmap =
            index < m_items->Count() ? m_items->GetBitmap(index) : std::nullopt;
        // Without a usable picture the item counts as one line in the box's font. The width test
        // also protects the division below.
        if (!bitmap || bitmap->isNull() || bitmap->width() <= 0)
            return boxText;
        // The 2 pixels are the margins above and below that DrawItemBitmap leaves. A picture wider
        // than the box is reduced in proportion: 200 x 100 in a box of 100 gives 102 * 100 / 200 =
        // 51.
        int height = bitmap->height() + 2;
        if (bitmap->width() > width())
            height = height * width() / bitmap->width();
        return height;
    };
    switch (m_itemHeightStyle) {
    case ihcFix: return ItemHeight();
    case ihcFont: return byFont();
    case ihcBitmap: return byBitmap();
    case ihcFontBitmap: return std::max(byFont(), byBitmap());
    }
    return ItemHeight();
}

void TKwiComboBox::RemeasureItems()
{
    // The vector gets its full length before any handler runs, so ItemHeightOf answers with the
    // fixed height for rows not measured yet.
    m_heights.assign(size_t(m_items->Count()), m_itemHeight);
    for (int i = 0; i < m_items->Count(); ++i) {
        int height = MeasureItem(i);
        // The handler sees the height found by MeasureItem and may replace it.
        if (m_style == csOwnerDrawVariable && m_onMeasureItem)
            m_onMeasureItem(*this, i, height);
        // csOwnerDrawFixed uses one height for all rows and drops the measured one. In the other
        // styles a row keeps at least one pixel, whatever the handler returned.
        m_heights[size_t(i)] = m_style == csOwnerDrawFixed ? m_itemHeight : std::max(height, 1);
    }
    // Makes the list ask for its size hints again; it would otherwise keep the old row positions.
    if (QListView* list = List())
        list->doItemsLayout();
    if (m_combo)
        m_combo->setMinimumHeight(m_itemHeight + 6);
    update();
}

int TKwiComboBox::ItemHeightOf(int index) const
{
    // Rows without a stored height, such as one added a moment ago, count with the fixed height
    // until the next measuring.
    if (index >= 0 && index < int(m_heights.size()))
        return m_heights[size_t(index)];
    return m_itemHeight;
}

int TKwiComboBox::ItemAtPoint(const QPoint& point) const
{
    if (!rect().contains(point))
        return -1;
    if (m_simpleList) {
        // indexAt expects viewport coordinates. The rectangle test keeps points on the edit field
        // or the scroll bar from hitting a row.
        const QPoint local = m_simpleList->viewport()->mapFrom(this, point);
        if (!m_simpleList->viewport()->rect().contains(local))
            return -1;
        const QModelIndex index = m_simpleList->indexAt(local);
        return index.isValid() ? index.row() : -1;
    }
    // The drop-down list lies below the box: its bands start at the box's
    // bottom edge.
    int top = height();
    for (int i = 0; i < m_items->Count(); ++i) {
        const int bottom = top + ItemHeightOf(i);
        if (point.y() >= top && point.y() < bottom)
            return i;
        top = bottom;
    }
    return -1;
}

void TKwiComboBox::ShowItemHint(int index)
{
    // A negative index stands for the item under the mouse pointer.
    if (index < 0)
        index = ItemAtPoint(mapFromGlobal(QCursor::pos()));
    if (index < 0 || index >= m_items->Count())
        return;
    // The help context is taken over even when the item has no hint; an empty hint clears the tool
    // tip of the box.
    m_helpContext = m_items->GetHelpContext(index);
    const QString hint = m_items->GetHint(index);
    setToolTip(hint);
    // The hint pops up at once only while the mouse is over the box, since painting the selected
    // item also leads here.
    if (underMouse() && !hint.isEmpty())
        QToolTip::showText(QCursor::pos(), hint, this);
}

void TKwiComboBox::UpdateEditFont()
{
    if (m_style != csDropDown && m_style != csSimple)
        return;
    QLineEdit* edit = Edit();
    const int index = GetItemIndex();
    if (!edit || index < 0)
        return;
    QFont f = ItemFont(index);
    // The item gives the font's family, the box its size, so that the text fits the edit field. A
    // font set in pixels has no point size and answers -1, hence the second branch.
    if (font().pointSizeF() > 0)
        f.setPointSizeF(font().pointSizeF());
    else if (font().pixelSize() > 0)
        f.setPixelSize(font().pixelSize());
    // Bold is dropped for the same field, whatever the item's font says.
    f.setBold(false);
    edit->setFont(f);
    QPalette pal = edit->palette();
    pal.setColor(QPalette::Base, m_items->GetColor(index));
    edit->setPalette(pal);
}

QString TKwiComboBox::FitText(const QFontMetrics& metrics, const QString& text, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    // Keeps back the width of three letters x for the dots. With 6 pixels each and a width of 60,
    // the longest beginning of at most 42 pixels is kept. In a very narrow column room is
    // negative, length falls to 0 and the dots alone remain.
    const int room = width - 3 * metrics.horizontalAdvance(QLatin1Char('x'));
    int length = int(text.size());
    while (length > 0 && metrics.horizontalAdvance(text.left(length)) > room)
        --length;
    return text.left(length) + QStringLiteral("...");
}

void TKwiComboBox::DrawItem(QPainter& painter, int index, const QRect& rect, TOwnerDrawState state)
{
    painter.setFont(font());
    painter.setBrush(m_color);
    // Rows that do not exist are only filled, so the handler of the user does not get an invalid
    // index.
    if (index < 0 || index >= m_items->Count()) {
        painter.fillRect(rect, m_color);
        return;
    }
    if (m_style == csOwnerDrawFixed || m_style == csOwnerDrawVariable) {
        // In the owner-drawn styles the handler replaces the whole default drawing, background
        // included; without a handler the default stands in.
        if (m_onDrawItem)
            m_onDrawItem(*this, index, rect, state, painter);
        else
            DrawItemDefault(painter, index, rect, state);
    } else {
        DrawItemDefault(painter, index, rect, state);
    }
    // Drawn after the item so that neither its background nor its picture covers the frame. In the
    // combo field it is left out.
    if (state.Focused && !state.ComboEdit) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

void TKwiComboBox::DrawItemDefault(QPainter& painter, int index, const QRect& rect, TOwnerDrawState state)
{
    if (index < 0 || index >= m_items->Count())
        return;
    const QColor itemColor = m_items->GetColor(index);
    // The item's colour counts only while m_anyColors is set; otherwise all rows have the colour
    // of the box.
    const QColor brush = m_anyColors ? itemColor : m_color;
    QFont f = ItemFont(index);
    const QColor fontColor = m_items->GetFontColor(index);
    QColor pen = fontColor.isValid() ? fontColor : palette().color(QPalette::Text);

    // Background: the picture where there is one, unless the item has a
    // colour of its own.
    if (m_background.isNull() || m_backGroundStyle == bgscNone
        || (m_anyColors && itemColor != m_color))
        painter.fillRect(rect, brush);
    else
        DrawBackground(painter, rect);

    // A selected row is either shown in the highlight colours or, with m_boldStyle, keeps its
    // colours and has its weight reversed. An item whose font is already bold then appears in
    // normal weight.
    if (state.Selected) {
        if (!m_boldStyle) {
            painter.fillRect(rect, palette().color(QPalette::Highlight));
            pen = palette().color(QPalette::HighlightedText);
        } else {
            f.setBold(!f.bold());
        }
        // Drawing the selected item also takes over its hint and help context, so both follow the
        // selection without the mouse.
        ShowItemHint(index);
    }

    // After the background, which would cover the picture, and before the text, which is to lie on
    // top of it.
    DrawItemBitmap(painter, index, rect);

    painter.setFont(f);
    painter.setPen(pen);
    // Made from f after the weight was changed, so widths and alignment fit the text that is
    // drawn.
    const QFontMetrics metrics(f);
    const int textHeight = metrics.height();
    // Centres the line in the row: with the top at 20, a height of 20 and a text height of 14, y
    // is 23. drawText takes the baseline, so the ascent is added when drawing.
    const int y = rect.top() + (rect.height() - textHeight) / 2;
    const QString text = m_items->Get(index);

    if (!m_showHeader || HeaderSectionCount() == 0) {
        const int width = metrics.horizontalAdvance(text);
        int x = rect.left() + 2;
        // right() is the last column inside the row, so + 1 gives the edge, from which the margin
        // of 2 and the text's width are taken.
        if (m_alignment & Qt::AlignRight)
            x = rect.right() + 1 - 2 - width;
        else if (m_alignment & Qt::AlignHCenter)
            x = rect.left() + (rect.width() - width) / 2;
        painter.drawText(QPoint(x, y + metrics.ascent()), text);
        return;
    }

    // Each tab starts the next column. Parts beyond the last header section are not drawn, and
    // sections without a part stay empty.
    const QStringList parts = text.split(QLatin1Char('\t'));
    for (int k = 0; k < HeaderSectionCount(); ++k) {
        const QRect band = SectionBand(k, rect);
        if (k < parts.size()) {
            // Leaves 2 pixels free on each side, matching the margins used for x below.
            const int room = band.width() - 4;
            const QString shown = FitText(metrics, parts.at(k), room);
            const int width = metrics.horizontalAdvance(shown);
            const Qt::Alignment align = Qt::Alignment(
                m_headerModel->headerData(k, Qt::Horizontal, Qt::TextAlignmentRole).toInt());
            int x = band.left() + 2;
            if (align & Qt::AlignRight)
                x = band.right() + 1 - 2 - width;
            else if (align & Qt::AlignHCenter)
                x = band.left() + (band.width() - width) / 2;
            painter.save();
            // The dots of a shortened text can be wider than a narrow column; the clip keeps them
            // out of the next one.
            painter.setClipRect(band.intersected(rect));
            painter.drawText(QPoint(x, y + metrics.ascent()), shown);
            painter.restore();
        }
        // The line is drawn for columns without text as well. The pen is set back afterwards
        // because the next column's text uses it.
        if (m_lineByTabStops) {
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(band.right(), rect.top(), band.right(), rect.bottom());
            painter.setPen(pen);
        }
    }
}

QRect TKwiComboBox::DrawItemBitmap(QPainter& painter, int index, const QRect& rect)
{
    if (index < 0 || index >= m_items->Count())
        return {};
    const std::optional<QPixmap> bitmap = m_items->GetBitmap(index);
    // One pixel is left free above and below, the 2 pixels MeasureItem adds to the picture's
    // height.
    const QRect area = rect.adjusted(0, 1, 0, -1);
    // An empty rectangle tells the caller that nothing was drawn. These tests also guard the
    // division by the picture's height and the steps of the tile loops.
    if (!bitmap || bitmap->isNull() || bitmap->width() <= 0 || bitmap->height() <= 0 || area.height() <= 0)
        return {};
    const QPixmap& pixmap = *bitmap;
    if (m_bitmapStyle == bscPattern) {
        const int cellWidth = pixmap.width();
        // A picture taller than the row is squeezed to the row's height, not cut; its width stays.
        // The clip cuts the tiles at the right and lower edges.
        const int cellHeight = std::min(pixmap.height(), area.height());
        painter.save();
        painter.setClipRect(area);
        for (int y = area.top(); y <= area.bottom(); y += cellHeight)
            for (int x = area.left(); x <= area.right(); x += cellWidth)
                painter.drawPixmap(QRect(x, y, cellWidth, cellHeight), pixmap);
        painter.restore();
        return area;
    }
    if (m_bitmapStyle == bscStretch) {
        painter.drawPixmap(area, pixmap);
        return area;
    }
    const int height = area.height();
    // The picture fills the row's height and keeps its proportions: 32 x 16 in a height of 20
    // becomes 40 wide. Multiplying before dividing keeps the precision, and very slim pictures
    // still get one column.
    const int width = std::max(pixmap.width() * height / pixmap.height(), 1);
    QRect target(area.left(), area.top(), width, height);
    // Any style not named here leaves the picture at the left edge.
    if (m_bitmapStyle == bscRight)
        target.moveRight(area.right());
    else if (m_bitmapStyle == bscCenter)
        target.moveLeft(area.left() + (area.width() - width) / 2);
    painter.drawPixmap(target, pixmap);
    return target;
}

void TKwiComboBox::DrawBackground(QPainter& painter, const QRect& rect)
{
    if (m_background.isNull() || !painter.device())
        return;
    // The picture is laid out over the whole paint device and each row shows its own part through
    // the clip, so the rows together give one continuous picture.
    const QRect client(0, 0, painter.device()->width(), painter.device()->height());
    painter.save();
    painter.setClipRect(rect);
    switch (m_backGroundStyle) {
    case bgscNone:
        painter.fillRect(rect, m_color);
        break;
    case bgscCenter: {
        // The picture may not reach this row, so the row is filled with the box's colour first.
        painter.fillRect(rect, m_color);
        QRect target = m_background.rect();
        target.moveCenter(client.center());
        painter.drawPixmap(target, m_background);
        break;
    }
    case bgscStretch:
        painter.drawPixmap(client, m_background);
        break;
    case bgscPattern:
        // The tiles start at the device's origin and not at the row, so they join from row to row.
        // With a picture 40 high and a row from 50 to 69, the tile at 0 is skipped, the one at 40
        // is drawn and the loop ends at 80.
        for (int y = 0; y <= rect.bottom(); y += m_background.height()) {
            if (y + m_background.height() <= rect.top())
                continue;
            for (int x = 0; x <= rect.right(); x += m_background.width())
                if (x + m_background.width() > rect.left())
                    painter.drawPixmap(x, y, m_background);
        }
        break;
    }
    painter.restore();
}

void TKwiComboBox::DrawHeaderSection(QPainter& painter, int section, const QRect& rect, bool pressed)
{
    painter.save();
    painter.fillRect(rect, palette().color(QPalette::Button));
    qDrawShadePanel(&painter, rect, palette(), pressed, 1);
    const QFont f = m_header ? m_header->font() : font();
    const QFontMetrics metrics(f);
    // The indent follows the font's size; a font set in pixels has no point size, so half its line
    // height is used. While pressed, the caption moves one pixel right and one down, which goes
    // with the sunken panel.
    const int indent = (f.pointSize() > 0 ? f.pointSize() : metrics.height() / 2) + (pressed ? 1 : 0);
    const int top = rect.top() + (pressed ? 3 : 2);
    const QString caption = m_headerModel->headerData(section, Qt::Horizontal).toString();
    // The indent and 2 pixels at the right are taken off before the caption is shortened.
    const QString shown = FitText(metrics, caption, rect.width() - indent - 2);
    painter.setFont(f);
    const bool enabled = m_header && m_header->isEnabled();
    painter.setPen(enabled ? palette().color(QPalette::ButtonText)
                           : palette().color(QPalette::Disabled, QPalette::ButtonText));
    painter.setClipRect(rect);
    painter.drawText(QPoint(rect.left() + indent, top + metrics.ascent()), shown);
    painter.restore();
}

void TKwiComboBox::DropDown()
{
    // In the csSimple style the list is part of the box and there is nothing to open.
    if (m_combo)
        m_combo->showPopup();
}

void TKwiComboBox::CloseUp()
{
    if (m_combo)
        m_combo->hidePopup();
}

bool TKwiComboBox::DroppedDown() const
{
    // The csSimple style answers false, although its list can be seen.
    return m_combo && m_combo->view()->isVisible();
}

QLineEdit* TKwiComboBox::Edit() const
{
    if (m_simpleEdit)
        return m_simpleEdit;
    // lineEdit() is null for a combo box that is not editable, so callers have to test the result.
    return m_combo ? m_combo->lineEdit() : nullptr;
}

QListView* TKwiComboBox::List() const
{
    if (m_simpleList)
        return m_simpleList;
    // A view of another class gives null, which the callers test for.
    return m_combo ? qobject_cast<QListView*>(m_combo->view()) : nullptr;
}

void TKwiComboBox::ItemsChanged()
{
    RemeasureItems();
    if (m_combo)
        m_combo->update();
}

void TKwiComboBox::SelectionChanged(int index)
{
    // Ignores changes made by code, as well as the -1 that the views report when nothing is
    // current.
    if (m_silent || index < 0 || index >= m_items->Count())
        return;
    // Setting the row again below would otherwise lead back into this method through the list's
    // currentChanged signal.
    ++m_silent;
    if (m_simpleList) {
        m_simpleList->selectionModel()->setCurrentIndex(m_items->index(index),
                                                        QItemSelectionModel::ClearAndSelect);
        m_simpleEdit->setText(m_items->Get(index));
    } else if (m_combo && m_combo->isEditable()) {
        m_combo->setEditText(m_items->Get(index));
    }
    --m_silent;
    // Sent after the views and the edit text are up to date, so handlers read the new state;
    // OnClick comes before OnChange.
    emit OnClick();
    emit OnChange();
    UpdateEditFont();
}

void TKwiComboBox::PlaceHeader()
{
    if (!m_header)
        return;
    QWidget* parent = parentWidget();
    // The header lies above the box and thus outside it, so it must be a child of the box's
    // parent. setParent hides a widget, which is why its visibility is read before and set again
    // after.
    if (m_header->parentWidget() != parent) {
        const bool visible = m_header->isVisibleTo(m_header->parentWidget());
        m_header->setParent(parent);
        m_header->setVisible(visible);
    }
    // Without a parent there is no place above the box to show the header in.
    if (!parent)
        return;
    const int height = m_header->sizeHint().height();
    if (m_showHeader) {
        // The lower edge of the header meets the top of the box: with the box at y 50 and a header
        // 22 high, it goes to y 28. The layout of the parent must leave that room.
        m_header->setGeometry(x(), y() - height, width(), height);
        m_header->show();
        m_header->raise();
    } else {
        m_header->setGeometry(-width() - 10, -height - 10, width(), height);
        m_header->hide();
    }
}

bool TKwiComboBox::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            break;
        auto* widget = qobject_cast<QWidget*>(watched);
        // The event's position is relative to the watched child; handlers get it in the
        // coordinates of the box.
        const QPoint point = widget ? widget->mapTo(this, mouse->position().toPoint()) : QPoint();
        // A press of the left button is reported as OnMouseDown, its release as OnDragDrop with
        // the box as both source and target.
        if (event->type() == QEvent::MouseButtonPress)
            emit OnMouseDown(Qt::LeftButton, mouse->modifiers(), point);
        else
            emit OnDragDrop(this, this, point);
        break;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // No hints while the left button is held.
        if (!(mouse->buttons() & Qt::LeftButton)) {
            // The simple list knows the row under the pointer directly; elsewhere ShowItemHint
            // looks it up from the cursor.
            if (m_simpleList && watched == m_simpleList->viewport()) {
                const QModelIndex index = m_simpleList->indexAt(mouse->position().toPoint());
                if (index.isValid())
                    ShowItemHint(index.row());
            } else {
                ShowItemHint(-1);
            }
        }
        break;
    }
    default:
        break;
    }
    // The events are only observed: they go on to the watched widget, so the views keep their
    // normal behaviour.
    return QWidget::eventFilter(watched, event);
}

void TKwiComboBox::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // The header is a sibling of the box and does not move with it, so each move, resize and show
    // places it again.
    PlaceHeader();
}

void TKwiComboBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PlaceHeader();
}

void TKwiComboBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    PlaceHeader();
}

void TKwiComboBox::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A new parent has to take over the header too. A new font changes the text heights that the
    // row heights are measured from.
    if (event->type() == QEvent::ParentChange)
        PlaceHeader();
    else if (event->type() == QEvent::FontChange)
        RemeasureItems();
}

void TKwiComboBox::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        ShowItemHint(-1);
}

} // namespace platform::ui
