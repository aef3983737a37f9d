/*
 * Tests a combo box whose items carry, besides their text, a font, colours, a bitmap, a hint and a
 * help context. Drawing is checked without a window: Render() has DrawItem() paint one item on a
 * white image, and the tests look for dark pixels by column or compare whole pictures. Clicks,
 * keys, the header bar and the drop-down list are tried in a shown window on the widgets inside
 * the box, reached through List(), Combo() or the header's object name. List errors are read
 * through ErrorOf() as their German messages.
 */
#include "platform/ui/combobox.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using platform::ui::EKwiListError;
using platform::ui::TKwiComboBox;
using platform::ui::TKwiComboBoxStrings;
using platform::ui::TOwnerDrawState;

namespace {

// Runs the action and answers the message of its EKwiListError, or a marker when nothing was
// thrown, so a missing error shows up as a readable difference. Exceptions of other types pass
// through and fail the test.
QString ErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EKwiListError& e) {
        return e.Message();
    }
    return QStringLiteral("(kein Fehler)");
}

// Draws one item on white and answers the picture.
QImage Render(TKwiComboBox& box, int index, TOwnerDrawState state, QSize size = {300, 24})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    box.DrawItem(painter, index, QRect(QPoint(0, 0), size), state);
    return image;
}

// True when some pixel of the columns [left, right) is dark.
bool HasInk(const QImage& image, int left, int right)
{
    // The columns are clipped to the image, so a range may reach beyond it. Faint pixels at the
    // edges of letters, with a grey value of 128 or more, do not count as ink.
    for (int y = 0; y < image.height(); ++y)
        for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                return true;
    return false;
}

TEST(KwiComboBox, StartsAsASimpleBoxWithTheGivenDefaults)
{
    TKwiComboBox box;
    EXPECT_EQ(box.size(), QSize(145, 25));
    EXPECT_EQ(box.Style(), platform::ui::csSimple);
    EXPECT_EQ(box.ItemHeight(), 16);
    EXPECT_EQ(box.DropDownCount(), 8);
    // -1 stands for no selection.
    EXPECT_EQ(box.GetItemIndex(), -1);
    EXPECT_EQ(TKwiComboBox::Version(), QStringLiteral("1.1"));
    EXPECT_TRUE(box.AnyColors());
    EXPECT_TRUE(box.AnyFonts());
    EXPECT_FALSE(box.ShowHeader());
}

// The parameter is the style the box starts in; the test below runs once for each of the five
// styles listed after it.
class KwiComboStyles : public ::testing::TestWithParam<platform::ui::TComboBoxStyle> {};

TEST_P(KwiComboStyles, AddingAnItemLeavesTheSelectionInPlace)
{
    TKwiComboBox box;
    box.SetStyle(GetParam());
    box.Items().Add(QStringLiteral("Beta"));
    // A plain QComboBox makes the first item added to an empty box the current one; here nothing
    // may be selected until SetItemIndex() says so.
    EXPECT_EQ(box.GetItemIndex(), -1);
    box.SetItemIndex(0);
    box.Items().Add(QStringLiteral("Gamma"));
    EXPECT_EQ(box.GetItemIndex(), 0);
    // Sorted, a new item before the selected one keeps the selected item.
    box.SetSorted(true);
    box.Items().Add(QStringLiteral("alpha"));
    // The order ignores case: by character code the capital "B" would come before the small "a".
    EXPECT_EQ(box.Items().Texts(), (QStringList{"alpha", "Beta", "Gamma"}));
    // Compared by text because the index has to change: "alpha" goes in front and moves "Beta"
    // from 0 to 1.
    EXPECT_EQ(box.Items().Get(box.GetItemIndex()), QStringLiteral("Beta"));
    // Items survive a change of style.
    box.SetStyle(GetParam() == platform::ui::csSimple ? platform::ui::csDropDownList : platform::ui::csSimple);
    EXPECT_EQ(box.Items().Count(), 3);
    EXPECT_EQ(box.Items().Get(box.GetItemIndex()), QStringLiteral("Beta"));
}

INSTANTIATE_TEST_SUITE_P(AllStyles, KwiComboStyles,
                         ::testing::Values(platform::ui::csDropDown, platform::ui::csSimple, platform::ui::csDropDownList,
                                           platform::ui::csOwnerDrawFixed, platform::ui::csOwnerDrawVariable));

TEST(KwiComboBox, ListErrorsCarryTheirGermanMessages)
{
    TKwiComboBox box;
    TKwiComboBoxStrings& items = box.Items();
    items.Add(QStringLiteral("a"));
    // The number in the message is the index asked for, as -1 and 5 below show, not the count or
    // the highest index allowed.
    EXPECT_EQ(ErrorOf([&] { items.Get(1); }),
              QStringLiteral("Der Index der Liste überschreitet das Maximum (1)"));
    EXPECT_EQ(ErrorOf([&] { items.SetColor(-1, Qt::red); }),
              QStringLiteral("Der Index der Liste überschreitet das Maximum (-1)"));
    EXPECT_EQ(ErrorOf([&] { box.SetItemIndex(5); }),
              QStringLiteral("Der Index der Liste überschreitet das Maximum (5)"));
    // A sorted list chooses each item's place itself, so Insert() and Put(), which name a place,
    // are refused while Add() still works.
    items.SetSorted(true);
    EXPECT_EQ(ErrorOf([&] { items.Insert(0, QStringLiteral("b")); }),
              QStringLiteral("Operation bei sortierten Stringlisten nicht erlaubt"));
    EXPECT_EQ(ErrorOf([&] { items.Put(0, QStringLiteral("b")); }),
              QStringLiteral("Operation bei sortierten Stringlisten nicht erlaubt"));
    items.SetDuplicates(platform::ui::dupIgnore);
    // "A" equals the "a" already there, as case does not matter. Nothing is added and the answer
    // is the index of the item present, 0.
    EXPECT_EQ(items.Add(QStringLiteral("A")), 0);
    EXPECT_EQ(items.Count(), 1);
    items.SetDuplicates(platform::ui::dupError);
    EXPECT_EQ(ErrorOf([&] { items.Add(QStringLiteral("a")); }),
              QStringLiteral("In der Stringliste sind Duplikate nicht erlaubt"));
    items.SetDuplicates(platform::ui::dupAccept);
    items.Add(QStringLiteral("a"));
    EXPECT_EQ(items.Count(), 2);
}

TEST(KwiComboBox, StoredItemsComeBackWithTheirAttributes)
{
    TKwiComboBox box;
    box.Items().AddItems({QStringLiteral("Konto"), QStringLiteral("Betrag")});
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(14);
    font.setBold(true);
    box.Items().SetFont(1, font);
    box.Items().SetFontColor(1, QColor(128, 0, 0));
    box.Items().SetColor(0, QColor(0x80, 0x10, 0x20));
    box.Items().SetHint(0, QStringLiteral("Zielfeld"));
    box.Items().SetHelpContext(1, 77);
    QPixmap pixmap(6, 4);
    pixmap.fill(Qt::blue);
    box.Items().SetBitmap(1, pixmap);
    const QByteArray strings = box.Items().WriteStrings();
    const QByteArray bitmaps = box.Items().WriteBitmaps();

    TKwiComboBox copy;
    // This item has to disappear: ReadStrings() replaces the list and does not append to it.
    copy.Items().Add(QStringLiteral("alt"));
    copy.Items().ReadStrings(strings);
    // The bitmaps come second because they belong to items by index, and item 1 of the copy exists
    // only once the strings are read.
    copy.Items().ReadBitmaps(bitmaps);
    EXPECT_EQ(copy.Items().Texts(), (QStringList{"Konto", "Betrag"}));
    EXPECT_EQ(copy.Items().GetColor(0), QColor(0x80, 0x10, 0x20));
    EXPECT_EQ(copy.Items().GetHint(0), QStringLiteral("Zielfeld"));
    EXPECT_EQ(copy.Items().GetHelpContext(1), 77);
    // What was never set comes back as not set, an empty optional or an invalid colour, and not as
    // some default value.
    EXPECT_FALSE(copy.Items().GetFont(0).has_value());
    ASSERT_TRUE(copy.Items().GetFont(1).has_value());
    EXPECT_TRUE(copy.Items().GetFont(1)->bold());
    EXPECT_EQ(copy.Items().GetFont(1)->pixelSize(), 14);
    EXPECT_EQ(copy.Items().GetFontColor(1), QColor(128, 0, 0));
    EXPECT_FALSE(copy.Items().GetFontColor(0).isValid());
    EXPECT_FALSE(copy.Items().GetBitmap(0).has_value());
    ASSERT_TRUE(copy.Items().GetBitmap(1).has_value());
    EXPECT_EQ(copy.Items().GetBitmap(1)->size(), QSize(6, 4));

    // Damaged data: a message, and the list stays as it was.
    for (const QByteArray& bad : {strings.left(strings.size() - 3), QByteArray("\xff\xff\xff\xff", 4)})
        EXPECT_EQ(ErrorOf([&] { copy.Items().ReadStrings(bad); }),
                  QStringLiteral("Die Einträge des Kombinationsfeldes sind beschädigt."));
    EXPECT_EQ(copy.Items().Count(), 2);
    QByteArray badBitmap = bitmaps;
    badBitmap[1] = 'Q';
    // The wording is left open; it is enough that an EKwiListError came, since the marker of
    // ErrorOf() contains "kein Fehler".
    EXPECT_FALSE(ErrorOf([&] { copy.Items().ReadBitmaps(badBitmap); }).contains("kein Fehler"));
    EXPECT_TRUE(copy.Items().GetBitmap(1).has_value());
}

TEST(KwiComboBox, ItemHeightsFollowTheHeightStyle)
{
    TKwiComboBox box;
    box.resize(200, 25);
    QFont font = box.font();
    // Small, so that the bitmaps and not the text decide the heights of items 0 and 2.
    font.setPointSize(8);
    box.setFont(font);
    box.Items().AddItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QPixmap tall(20, 40);
    tall.fill(Qt::red);
    box.Items().SetBitmap(0, tall);
    QPixmap wide(400, 40); // twice the box's width: half the height
    wide.fill(Qt::red);
    box.Items().SetBitmap(2, wide);
    const int text = QFontMetrics(font).height();

    box.SetItemHeightStyle(platform::ui::ihcFontBitmap);
    // The bitmap's 40 pixels and 2 more. At 20 pixels wide it fits the box and is not scaled.
    EXPECT_EQ(box.ItemHeightOf(0), 42);
    EXPECT_EQ(box.ItemHeightOf(1), text);
    // The 400 pixels have to fit into 200, which halves the height: 42 * 200 / 400 is 21, so the 2
    // extra pixels are scaled along.
    EXPECT_EQ(box.ItemHeightOf(2), 42 * 200 / 400);
    box.SetItemHeightStyle(platform::ui::ihcFix);
    box.SetItemHeight(19);
    // With the fixed style the set height holds, even for an item whose bitmap is 40 pixels high.
    EXPECT_EQ(box.ItemHeightOf(0), 19);
    box.SetItemHeight(0); // ignored
    EXPECT_EQ(box.ItemHeight(), 19);
    QFont big = font;
    big.setPointSize(30);
    box.Items().SetFont(1, big);
    box.SetItemHeightStyle(platform::ui::ihcFont);
    EXPECT_EQ(box.ItemHeightOf(1), QFontMetrics(big).height());
    box.SetAnyFonts(false);
    // With AnyFonts off the item's own 30-point font is kept but not used, so the height follows
    // the box's font again.
    EXPECT_EQ(box.ItemHeightOf(1), text);
}

TEST(KwiComboBox, HeaderBandsTakeTheTabSeparatedParts)
{
    TKwiComboBox box;
    QFont font = box.font();
    // A size in pixels keeps the text widths independent of the screen's resolution, which the
    // column limits below rely on.
    font.setPixelSize(16);
    box.setFont(font);
    box.Items().Add(QStringLiteral("A\tB"));
    box.Items().Add(QStringLiteral("A"));
    box.SetShowHeader(true);
    box.AddHeaderSection(QStringLiteral("Feld"), 100);
    box.AddHeaderSection(QStringLiteral("Wert"), 100);
    const QImage both = Render(box, 0, {});
    // "A" belongs to the first section and "B" to the second. Together they are 200 wide, so
    // nothing may be drawn to the right of that.
    EXPECT_TRUE(HasInk(both, 0, 97));
    EXPECT_TRUE(HasInk(both, 97, 200));
    EXPECT_FALSE(HasInk(both, 200, 300));
    // An item without a tab fills the first section only and leaves the second one empty.
    const QImage one = Render(box, 1, {});
    EXPECT_TRUE(HasInk(one, 0, 97));
    EXPECT_FALSE(HasInk(one, 97, 300));
    // Without the bar the tab is no separator: everything starts at the left.
    box.SetShowHeader(false);
    EXPECT_FALSE(HasInk(Render(box, 0, {}), 97, 300));
}

TEST(KwiComboBox, TooWideTextEndsInDots)
{
    const QFont font(QStringLiteral("DejaVu Sans"), 10);
    const QFontMetrics metrics(font);
    const QString longText = QStringLiteral("Anschaffungskosten des Vorjahres");
    // Room for the first twelve letters, far less than the whole text needs.
    const int room = metrics.horizontalAdvance(QStringLiteral("Anschaffungs"));
    const QString cut = TKwiComboBox::FitText(metrics, longText, room);
    EXPECT_TRUE(cut.endsWith(QStringLiteral("...")));
    // Without its three dots the result has to be an unchanged beginning of the text.
    EXPECT_TRUE(longText.startsWith(cut.chopped(3)));
    // The space kept free for the dots is measured as three times the width of an "x", not by the
    // dots themselves, so the kept text ends clearly before the limit.
    EXPECT_LE(metrics.horizontalAdvance(cut.chopped(3)),
              room - 3 * metrics.horizontalAdvance(QLatin1Char('x')));
    EXPECT_EQ(TKwiComboBox::FitText(metrics, QStringLiteral("kurz"), room), QStringLiteral("kurz"));
}

TEST(KwiComboBox, BoldStyleSwitchesTheWeightOfTheSelectedItem)
{
    TKwiComboBox box;
    box.Items().Add(QStringLiteral("Abschreibung"));
    QFont regular = box.font();
    regular.setPixelSize(15);
    regular.setBold(false);
    QFont bold = regular;
    bold.setBold(true);
    box.SetBoldStyle(true);
    TOwnerDrawState selected;
    selected.Selected = true;

    box.Items().SetFont(0, bold);
    const QImage boldSelected = Render(box, 0, selected);
    const QImage boldPlain = Render(box, 0, {});
    box.Items().SetFont(0, regular);
    const QImage regularPlain = Render(box, 0, {});
    // The whole pictures are equal: the selected bold item loses its weight and gets no highlight
    // either, as the plain one has none.
    EXPECT_EQ(boldSelected, regularPlain);
    // Guards the comparison above, which would also hold if the weight made no visible difference.
    EXPECT_NE(boldSelected, boldPlain);

    // Without BoldStyle the selection takes the highlight colours.
    box.SetBoldStyle(false);
    // A pixel next to the corner, where the background shows and not the text.
    EXPECT_EQ(Render(box, 0, selected).pixelColor(1, 1), box.palette().color(QPalette::Highlight));
}

TEST(KwiComboBox, UserSelectionFiresClickAndChangeButCodeDoesNot)
{
    QWidget window;
    auto* box = new TKwiComboBox(&window);
    // The box still has its simple style, in which the list is always open; the height of 120
    // leaves room for it below the edit field.
    box->setGeometry(10, 40, 200, 120);
    box->Items().AddItems({QStringLiteral("Konto"), QStringLiteral("Betrag"), QStringLiteral("Datum")});
    window.show();
    QSignalSpy changed(box, &TKwiComboBox::OnChange);
    QSignalSpy clicked(box, &TKwiComboBox::OnClick);
    box->SetItemIndex(2);
    // Set from code, the selection changes the text but stays silent, so a handler of OnChange
    // hears of the user's choices only.
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(box->Text(), QStringLiteral("Datum"));

    QListView* list = box->List();
    ASSERT_NE(list, nullptr);
    // Items() is itself the list's model, and visualRect() answers in viewport coordinates, which
    // is why the click goes to the viewport.
    const QRect second = list->visualRect(box->Items().index(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(box->GetItemIndex(), 1);
    EXPECT_EQ(box->Text(), QStringLiteral("Betrag"));
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(changed.count(), 1);

    // A drop-down list box: keys in the closed box choose as well.
    box->SetStyle(platform::ui::csDropDownList);
    box->Combo()->setFocus();
    QTest::keyClick(box->Combo(), Qt::Key_Down);
    EXPECT_EQ(box->GetItemIndex(), 2);
    // One more than before, counted across both the change of style and the key, so changing the
    // style must not fire OnChange by itself.
    EXPECT_EQ(changed.count(), 2);
}

TEST(KwiComboBox, HeaderBarSitsAboveTheBoxOnItsParent)
{
    QWidget window;
    window.resize(300, 200);
    auto* box = new TKwiComboBox(&window);
    // Set before the first section is added; the header is looked up below under this name with
    // "Header" appended.
    box->setObjectName(QStringLiteral("cbZiel"));
    box->setGeometry(20, 60, 180, 25);
    box->AddHeaderSection(QStringLiteral("Feld"), 90);
    window.show();
    auto* header = window.findChild<QHeaderView*>(QStringLiteral("cbZielHeader"));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->parentWidget(), &window);
    // Having sections does not show the bar; that takes SetShowHeader(true).
    EXPECT_FALSE(header->isVisible());

    box->SetShowHeader(true);
    EXPECT_TRUE(header->isVisible());
    // QRect::bottom() is the last row inside the rectangle, so one more is the row where the box
    // begins, here 60.
    EXPECT_EQ(header->geometry().bottom() + 1, box->y());
    EXPECT_EQ(header->x(), box->x());
    EXPECT_EQ(header->width(), box->width());
    // The bar is a sibling of the box, not its child, so it does not move along by itself; the box
    // has to take it with it.
    box->setGeometry(30, 100, 150, 25);
    EXPECT_EQ(header->geometry().bottom() + 1, 100);
    EXPECT_EQ(header->width(), 150);

    QSignalSpy sections(box, &TKwiComboBox::OnSectionClick);
    // Well inside the first section, which is 90 wide: a press near a section's edge could start
    // resizing it instead.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(10, header->height() / 2));
    EXPECT_EQ(sections.count(), 1);
}

TEST(KwiComboBox, DropDownAnnouncesItselfAndShowsAtMostDropDownCountItems)
{
    QWidget window;
    auto* box = new TKwiComboBox(&window);
    box->SetStyle(platform::ui::csDropDownList);
    // Twelve items are more than the default of eight shown at once, so the limit takes effect.
    for (int i = 0; i < 12; ++i)
        box->Items().Add(QStringLiteral("Eintrag %1").arg(i));
    window.show();
    QSignalSpy dropped(box, &TKwiComboBox::OnDropDown);
    box->DropDown();
    EXPECT_EQ(dropped.count(), 1);
    EXPECT_TRUE(box->DroppedDown());
    // The popup is the parent widget of the view. Its height is eight items and 2 pixels more:
    // with items 16 high that makes 130.
    EXPECT_EQ(box->Combo()->view()->parentWidget()->height(), 8 * box->ItemHeight() + 2);
    box->CloseUp();
    EXPECT_FALSE(box->DroppedDown());
}

} // namespace
