#pragma once
// The multi-column combo box: an owner-drawn combo box whose items each carry
// a background colour, a font, a bitmap, a hint and a help context; with the
// header bar shown it splits item texts at tabs into the bands of the header
// sections, and it can paint a background picture behind its items.
//
// TKwiComboBoxStrings is the item list and at the same time the item model
// that the box's list views show, so the box's own list and the items never
// disagree. The five styles follow the usual combo box: csSimple is an edit
// field over a list that is always shown; the others open a drop-down list.

#include "platform/errors.h"

#include <QAbstractListModel>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QDataStream;
class QLineEdit;
class QListView;
class QPainter;
class QStandardItemModel;
class QStyleOptionViewItem;

namespace platform::ui {

class TKwiComboBox;

// The attributes of one item.
struct TKwiComboBoxEintrag {
    std::optional<QPixmap> Bitmap;
    QColor Color;              // the system window colour at first
    std::optional<QFont> Font; // none: the box's font
    QColor FontColor;          // the colour of the text; invalid: the box's
    std::int32_t HelpContext = 0;
    QString Hint;

    TKwiComboBoxEintrag();
};

// Raised for a bad index, for inserting into a sorted list and for refused
// duplicates, with the German message of the list.
class EKwiListError : public platform::Exception {
public:
    using Exception::Exception;
};

enum TDuplicates { dupIgnore, dupAccept, dupError };

class TKwiComboBoxStrings : public QAbstractListModel {
    Q_OBJECT
public:
    explicit TKwiComboBoxStrings(TKwiComboBox* box = nullptr);
    ~TKwiComboBoxStrings() override;

    int Count() const { return int(m_items.size()); }
    QString Get(int index) const;
    void Put(int index, const QString& text);
    QObject* GetObject(int index) const;
    void PutObject(int index, QObject* object);
    // Answers the index of the new item (sorted: its sorted place; an ignored
    // duplicate: the existing one's).
    int Add(const QString& text);
    int AddObject(const QString& text, QObject* object);
    void Insert(int index, const QString& text);
    void Delete(int index);
    void Clear();
    int IndexOf(const QString& text) const;
    QStringList Texts() const;

    TKwiComboBoxEintrag Attributes(int index) const;
    void SetAttributes(int index, const TKwiComboBoxEintrag& attributes);
    std::optional<QPixmap> GetBitmap(int index) const;
    QColor GetColor(int index) const;
    std::optional<QFont> GetFont(int index) const;
    QColor GetFontColor(int index) const;
    std::int32_t GetHelpContext(int index) const;
    QString GetHint(int index) const;
    // A copy is taken; nullopt removes the attribute; the items are measured again.
    void SetBitmap(int index, const std::optional<QPixmap>& bitmap);
    void SetColor(int index, const QColor& color);
    void SetFont(int index, const std::optional<QFont>& font);
    void SetFontColor(int index, const QColor& color);
    void SetHelpContext(int index, std::int32_t context);
    void SetHint(int index, const QString& hint);

    void AddItems(const QStringList& texts);
    // Sorted search by halving, case-insensitive by the locale; true when
    // found, index the place either way.
    bool Find(const QString& text, int& index) const;
    void Sort();
    bool Sorted() const { return m_sorted; }
    void SetSorted(bool sorted);
    TDuplicates Duplicates() const { return m_duplicates; }
    void SetDuplicates(TDuplicates duplicates) { m_duplicates = duplicates; }
    int Capacity() const { return m_capacity; }

    // Form storage: the texts with their attributes ("KwiComboBoxStrings")
    // and the bitmaps ("KwiComboBoxBitmaps": per item "Y" and the bitmap or
    // "N"). Reading clears first; damaged data throws and leaves the list
    // as it was.
    QByteArray WriteStrings() const;
    QByteArray WriteBitmaps() const;
    void ReadStrings(const QByteArray& data);
    void ReadBitmaps(const QByteArray& data);

    // QAbstractListModel
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

signals:
    void OnChange();
    void OnChanging();

protected:
    virtual void Changed();
    virtual void Changing();

private:
    struct Item {
        QString text;
        TKwiComboBoxEintrag attributes;
        QObject* object = nullptr;
    };
    void CheckIndex(int index) const;
    void Grow();
    void InsertItem(int index, const QString& text, QObject* object);
    void Remeasure();
    int CompareTexts(const QString& a, const QString& b) const;

    TKwiComboBox* m_box = nullptr;
    std::vector<Item> m_items;
    int m_capacity = 0;
    bool m_sorted = false;
    TDuplicates m_duplicates = dupIgnore;
};

enum TComboBoxStyle { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
enum TBackGroundStyle { bgscNone, bgscCenter, bgscStretch, bgscPattern };
enum TBitmapStyle { bscLeft, bscRight, bscCenter, bscStretch, bscPattern };
enum TItemHeightStyle { ihcFix, ihcFont, ihcBitmap, ihcFontBitmap };

// The state of an item being drawn.
struct TOwnerDrawState {
    bool Selected = false;
    bool Focused = false;
    bool ComboEdit = false; // the edit field (index -1 or the closed box)
};

class TKwiComboBox : public QWidget {
    Q_OBJECT
public:
    using DrawItemHandler = std::function<void(TKwiComboBox& box, int index, const QRect& rect,
                                               TOwnerDrawState state, QPainter& painter)>;
    using MeasureItemHandler = std::function<void(TKwiComboBox& box, int index, int& height)>;

    explicit TKwiComboBox(QWidget* parent = nullptr);
    ~TKwiComboBox() override;

    static QString Version() { return QStringLiteral("1.1"); }

    TKwiComboBoxStrings& Items() { return *m_items; }
    const TKwiComboBoxStrings& Items() const { return *m_items; }

    TComboBoxStyle Style() const { return m_style; }
    void SetStyle(TComboBoxStyle style);
    // -1 none. Raises the list-index error outside the list.
    int GetItemIndex() const;
    void SetItemIndex(int index);
    QString Text() const;
    void SetText(const QString& text);
    // The stored height for the owner-draw styles, else the selection field's.
    int ItemHeight() const;
    void SetItemHeight(int height);
    int DropDownCount() const { return m_dropDownCount; }
    void SetDropDownCount(int count) { m_dropDownCount = count; }
    int MaxLength() const { return m_maxLength; }
    void SetMaxLength(int length);
    bool Sorted() const;
    void SetSorted(bool sorted);
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);

    Qt::Alignment Alignment() const { return m_alignment; }
    void SetAlignment(Qt::Alignment alignment);
    bool AnyColors() const { return m_anyColors; }
    void SetAnyColors(bool on);
    bool AnyFonts() const { return m_anyFonts; }
    void SetAnyFonts(bool on);
    QPixmap Background() const { return m_background; }
    void SetBackground(const QPixmap& picture);
    TBackGroundStyle BackGroundStyle() const { return m_backGroundStyle; }
    void SetBackGroundStyle(TBackGroundStyle style);
    TBitmapStyle BitmapStyle() const { return m_bitmapStyle; }
    void SetBitmapStyle(TBitmapStyle style);
    bool BoldStyle() const { return m_boldStyle; }
    void SetBoldStyle(bool on);
    TItemHeightStyle ItemHeightStyle() const { return m_itemHeightStyle; }
    void SetItemHeightStyle(TItemHeightStyle style);
    bool LineByTabStops() const { return m_lineByTabStops; }
    void SetLineByTabStops(bool on);
    bool ShowHeader() const { return m_showHeader; }
    void SetShowHeader(bool on);

    // The header bar ("<name>Header", on the box's parent).
    QHeaderView* Header() const { return m_header; }
    void AddHeaderSection(const QString& caption, int width,
                          Qt::Alignment alignment = Qt::AlignLeft);
    void ClearHeaderSections();
    int HeaderSectionCount() const;
    // The band of section k in item coordinates (left and right edge).
    QRect SectionBand(int section, const QRect& itemRect) const;

    // Handlers of the owner-draw styles.
    void SetOnDrawItem(DrawItemHandler handler) { m_onDrawItem = std::move(handler); }
    void SetOnMeasureItem(MeasureItemHandler handler) { m_onMeasureItem = std::move(handler); }

    // Measures every item and stores its height.
    void RemeasureItems();
    int MeasureItem(int index) const;
    // The stored height of an item.
    int ItemHeightOf(int index) const;
    // The item whose band holds a point of the client area; -1 outside.
    int ItemAtPoint(const QPoint& point) const;
    // Takes an item's help context and hint (-1: the item under the mouse).
    void ShowItemHint(int index);
    // The edit field takes the selected item's font and colour.
    void UpdateEditFont();

    // Drawing, as the lists call it.
    void DrawItem(QPainter& painter, int index, const QRect& rect, TOwnerDrawState state);
    void DrawItemDefault(QPainter& painter, int index, const QRect& rect, TOwnerDrawState state);
    // Answers the rectangle the bitmap was drawn into (empty when none).
    QRect DrawItemBitmap(QPainter& painter, int index, const QRect& rect);
    void DrawBackground(QPainter& painter, const QRect& rect);
    // The text cut to a width: at 3 widths of "x" before the end, then "...".
    static QString FitText(const QFontMetrics& metrics, const QString& text, int width);

    // The drop-down, as a user opens and closes it.
    void DropDown();
    void CloseUp();
    bool DroppedDown() const;

    // The inner controls (for tests and dialogs that need them).
    QComboBox* Combo() const { return m_combo; }
    QLineEdit* Edit() const;
    QListView* List() const;

    int HelpContext() const { return m_helpContext; }

signals:
    void OnChange();
    void OnClick();
    void OnDropDown();
    void OnSectionClick(int section);
    void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& point);
    void OnDragDrop(platform::ui::TKwiComboBox* sender, platform::ui::TKwiComboBox* source, const QPoint& point);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    friend class TKwiComboBoxStrings;
    class Delegate;
    void Rebuild();
    void PlaceHeader();
    void ItemsChanged();
    void SelectionChanged(int index);
    void ApplyColors();
    void DrawHeaderSection(QPainter& painter, int section, const QRect& rect, bool pressed);
    QFont ItemFont(int index) const;

    std::unique_ptr<TKwiComboBoxStrings> m_items;
    TComboBoxStyle m_style = csSimple;
    QComboBox* m_combo = nullptr;
    QLineEdit* m_simpleEdit = nullptr;
    QListView* m_simpleList = nullptr;
    QPointer<QHeaderView> m_header;
    QStandardItemModel* m_headerModel = nullptr;
    Delegate* m_delegate = nullptr;
    std::vector<int> m_heights;
    int m_itemHeight = 16;
    int m_dropDownCount = 8;
    int m_maxLength = 0;
    QColor m_color;
    Qt::Alignment m_alignment = Qt::AlignLeft;
    bool m_anyColors = true;
    bool m_anyFonts = true;
    QPixmap m_background;
    TBackGroundStyle m_backGroundStyle = bgscNone;
    TBitmapStyle m_bitmapStyle = bscLeft;
    bool m_boldStyle = false;
    TItemHeightStyle m_itemHeightStyle = ihcFix;
    bool m_lineByTabStops = false;
    bool m_showHeader = false;
    std::int32_t m_helpContext = 0;
    int m_silent = 0;
    DrawItemHandler m_onDrawItem;
    MeasureItemHandler m_onMeasureItem;
};

} // namespace platform::ui
