#pragma once
// The navigation bar (TOutlook): a vertical strip of groups, each with a
// header button (TOutlookBtn); opening a group stacks the headers above and
// below it and shows the group's items as pictures (TFlatImage) with
// captions; a click on an item reports its caption.
//
// The content (TOutlookItems) has a text form of its own:
//   Headers   one group caption per line
//   Contents  per group in order a line with the group's index from 0 ("0",
//             "1", ...), then one line per item caption; a caption equal to
//             the next group's index starts that group
//   Images    the items' 32 x 32 pictures, group after group, as one PNG
//             strip (picture i at x = 32 * i)
//
// How the main window uses it: MakeMainNavigationBar(parent) gives the bar
// "Outlook1" with the program's groups and items, left-aligned 110 pixels
// wide, hidden like the panel "inhalt" beside it; the program never shows it.
// Its itemClicked(caption) docks a structure window's tree into "inhalt" for
// "Kostenstellen", "Kostenarten" and "Kostenträger".

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QLabel;
class QToolButton;

namespace app {

class TOutlook;

// Addressed from 1; GetCount(0) answers the number of groups.
class TOutlookItems {
public:
    struct Group {
        QString header;
        QStringList captions;
        QList<QImage> pictures; // one per caption; a null image for none
    };

    int GetCount(int group) const;
    QString GetHeader(int group) const;
    QString GetItemCaption(int group, int item) const;
    // nullptr outside the range or for an item without picture.
    const QImage* GetPicture(int group, int item) const;

    void Clear() { m_groups.clear(); }
    // Appends a group; answers its number.
    int AddGroup(const QString& header);
    void AddItem(int group, const QString& caption, const QImage& picture = QImage());
    const std::vector<Group>& Groups() const { return m_groups; }

    // The three text forms (see the file comment).
    QString WriteHeaders() const;
    void ReadHeaders(const QString& text);
    QString WriteContents() const;
    void ReadContents(const QString& text);
    // Raise platform::EInOutError "Die ImageList-Daten konnten nicht in den
    // Stream geschrieben werden" / "... aus dem Stream gelesen werden"; a
    // failed read changes no picture.
    QByteArray WriteImages() const;
    void ReadImages(const QByteArray& data);

private:
    std::vector<Group> m_groups;
};

// The flat owner-drawn button of the group headers.
class TOutlookBtn : public QWidget {
    Q_OBJECT

public:
    enum BStyle { btnsNone, btnsNormal, btnsMSOffice, btnsOutlook, btnsCorel };
    enum FStyle { fsNone, fsDialog, fsItem, fsTitle, fsItemGroup };

    explicit TOutlookBtn(QWidget* parent = nullptr);

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);
    const QPixmap& Bitmap() const { return m_bitmap; }
    void SetBitmap(const QPixmap& bitmap);
    BStyle Style() const { return m_style; }
    void SetStyle(BStyle style);
    FStyle FormatStyle() const { return m_formatStyle; }
    // Applies the preset's size, style, colours, font and states.
    void SetFormatStyle(FStyle style);
    bool Checked() const { return m_checked; }
    void SetChecked(bool on);
    // While set, presses do not change the pressed state.
    bool Down() const { return m_down; }
    void SetDown(bool on) { m_down = on; }
    bool DownButton() const { return m_pressed; }
    void SetDownButton(bool on);
    bool DownArrow() const { return m_downArrow; }
    void SetDownArrow(bool on);
    QMenu* DropdownMenu() const { return m_dropdown; }
    void SetDropdownMenu(QMenu* menu) { m_dropdown = menu; }
    QColor Color() const { return m_color; }
    void SetColor(const QColor& color);
    QColor ColorChecked() const { return m_colorChecked; }
    void SetColorChecked(const QColor& color) { m_colorChecked = color; }
    QColor FontActiveColor() const { return m_fontActiveColor; }
    void SetFontActiveColor(const QColor& color) { m_fontActiveColor = color; }
    QColor FontColor() const { return m_fontColor; }
    void SetFontColor(const QColor& color);
    bool StyleBorder2000() const { return m_styleBorder2000; }
    void SetStyleBorder2000(bool on);
    bool IsHot() const { return m_hot; }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }
    // Where the bitmap was drawn last, for the hit test of the other styles.
    QRect BitmapRect() const { return m_bitmapRect; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    void SetHot(bool hot, bool repaint);
    bool OnBitmapPixel(const QPoint& pos) const;
    void DrawBorder(class QPainter& p, const QRect& r) const;

    QString m_caption;
    QPixmap m_bitmap;
    BStyle m_style = btnsNormal;
    FStyle m_formatStyle = fsNone;
    bool m_checked = false;
    bool m_down = false;
    bool m_pressed = false;
    bool m_downArrow = false;
    QPointer<QMenu> m_dropdown;
    QColor m_color;
    QColor m_colorChecked;
    QColor m_fontActiveColor;
    QColor m_fontColor;
    bool m_styleBorder2000 = true;
    bool m_hot = false;
    int m_tag = 0;
    QRect m_bitmapRect;
};

// The flat picture button of the items; StrValue carries the item's caption.
class TFlatImage : public QWidget {
    Q_OBJECT

public:
    explicit TFlatImage(QWidget* parent = nullptr);

    const QImage& Picture() const { return m_picture; }
    void SetPicture(const QImage& picture);
    QString StrValue() const { return m_strValue; }
    void SetStrValue(const QString& value) { m_strValue = value; }
    bool IsHot() const { return m_hot; }
    bool IsPressed() const { return m_pressed; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* e) override;
    void enterEvent(QEnterEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage m_picture;
    QString m_strValue;
    bool m_hot = false;
    bool m_pressed = false;
};

class TOutlook : public QWidget {
    Q_OBJECT

public:
    static constexpr int kItemHeight = 60;
    static constexpr int kHeaderHeight = 22;
    static constexpr int kSpinWidth = 14;

    explicit TOutlook(QWidget* parent = nullptr);
    ~TOutlook() override;

    TOutlookItems& Items() { return m_items; }
    const TOutlookItems& Items() const { return m_items; }
    // Makes the group buttons and item panels anew from Items().
    void Rebuild();
    // Places headers and items for the open group and the bar's height.
    void Layout();

    int ActiveTab() const { return m_activeTab; }
    // Ignored beyond the number of groups; else opens group n (0: none) at
    // its first item.
    void SetActiveTab(int n);
    int FirstShown() const { return m_firstShown; }
    void ScrollUp();
    void ScrollDown();

    // What Layout decided, for the main window and tests: the header buttons
    // in the upper stack (top to bottom) and the lower one (top to bottom),
    // the open group's items shown (numbers from 1) and the spin panel.
    QList<TOutlookBtn*> TopHeaders() const;
    QList<TOutlookBtn*> BottomHeaders() const;
    QList<int> ShownItems() const;
    bool IsSpinShown() const;
    QList<TOutlookBtn*> GroupButtons() const { return m_buttons; }
    QList<TFlatImage*> ItemPictures() const { return m_pictures; }

signals:
    // OnTabChange: a header was clicked (its caption).
    void tabChanged(const QString& caption);
    // OnItemClick: an item was clicked (its caption).
    void itemClicked(const QString& caption);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void HeaderClicked(TOutlookBtn* button);
    void PlaceWidgets();

    TOutlookItems m_items;
    QList<TOutlookBtn*> m_buttons;
    QList<QWidget*> m_panels;
    QList<TFlatImage*> m_pictures;
    QList<QLabel*> m_labels;
    QWidget* m_inner = nullptr;
    QWidget* m_spinPanel = nullptr;
    QToolButton* m_spinUp = nullptr;
    QToolButton* m_spinDown = nullptr;
    int m_activeTab = 0;
    int m_firstShown = 1;
    int m_topCount = 0;
};

// The main window's bar "Outlook1": the program's five groups with their
// items, the first group open, hidden.
TOutlook* MakeMainNavigationBar(QWidget* parent);

} // namespace app
