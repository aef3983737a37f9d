// The navigation bar: where the headers stack, which items fit, scrolling,
// the content's text forms and the clicks it reports.

#include "app/navbar.h"

#include "platform/errors.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace app;

namespace {

QStringList Captions(const QList<TOutlookBtn*>& buttons)
{
    QStringList captions;
    for (const TOutlookBtn* button : buttons)
        captions << button->Caption();
    return captions;
}

// A bar of `groups` groups "G1", ... with `items` items each, `freeHeight`
// pixels left for the items.
std::unique_ptr<TOutlook> Bar(int groups, int items, int freeHeight)
{
    auto bar = std::make_unique<TOutlook>();
    for (int g = 1; g <= groups; ++g) {
        bar->Items().AddGroup(QStringLiteral("G%1").arg(g));
        // Groups and items count from 1, so g serves both in the caption and as the group index
        // for AddItem: item 2 of group 2 becomes "I2.2".
        for (int i = 1; i <= items; ++i)
            bar->Items().AddItem(g, QStringLiteral("I%1.%2").arg(g).arg(i));
    }
    // Each header takes up its height whether it is stacked above or below, so adding one header
    // height per group leaves exactly freeHeight for the items of whichever group is open.
    bar->resize(110, freeHeight + TOutlook::kHeaderHeight * groups);
    bar->Rebuild();
    return bar;
}

TEST(NavBarTest, OpeningAGroupStacksTheHeadersAboveAndBelowIt)
{
    auto bar = Bar(5, 2, 300);
    bar->show();
    // 0 stands for no open group, as groups count from 1; a new bar stays that way until
    // SetActiveTab or a click on a header.
    EXPECT_EQ(bar->ActiveTab(), 0);
    EXPECT_TRUE(bar->TopHeaders().isEmpty());
    EXPECT_TRUE(bar->ShownItems().isEmpty());

    bar->SetActiveTab(3);
    EXPECT_EQ(Captions(bar->TopHeaders()), (QStringList{"G1", "G2", "G3"}));
    EXPECT_EQ(Captions(bar->BottomHeaders()), (QStringList{"G4", "G5"}));
    const QList<TOutlookBtn*> buttons = bar->GroupButtons();
    // The list counts from 0, so buttons[2] is G3. QRect::bottom() gives the last pixel row inside
    // the rectangle, hence the + 1 to get the edge.
    EXPECT_EQ(buttons[2]->geometry().bottom() + 1, 3 * TOutlook::kHeaderHeight);
    EXPECT_EQ(buttons[4]->geometry().bottom() + 1, bar->height());
    EXPECT_EQ(buttons[3]->geometry().top(), bar->height() - 2 * TOutlook::kHeaderHeight);
    EXPECT_EQ(bar->ShownItems(), (QList<int>{1, 2}));

    bar->SetActiveTab(6); // beyond the groups: nothing changes
    EXPECT_EQ(bar->ActiveTab(), 3);
    EXPECT_EQ(Captions(bar->TopHeaders()).size(), 3);
}

TEST(NavBarTest, ItemsThatDoNotFitScrollWithTheSpinButton)
{
    // An item takes 60 pixels. With 200 free, three need 180 and fit, a fourth would need 240, so
    // two of the five stay out of view and the spin button appears.
    auto bar = Bar(1, 5, 200);
    bar->SetActiveTab(1);
    EXPECT_EQ(bar->ShownItems(), (QList<int>{1, 2, 3}));
    EXPECT_TRUE(bar->IsSpinShown());

    bar->ScrollDown();
    EXPECT_EQ(bar->ShownItems(), (QList<int>{2, 3, 4}));
    // The last possible first item is 5 - 3 + 1 = 3. The first of these two steps reaches it from
    // 2, the second must leave it there.
    bar->ScrollDown();
    bar->ScrollDown(); // nothing more below
    EXPECT_EQ(bar->ShownItems(), (QList<int>{3, 4, 5}));
    bar->ScrollUp();
    bar->ScrollUp();
    bar->ScrollUp();
    EXPECT_EQ(bar->ShownItems(), (QList<int>{1, 2, 3}));

    // Exactly 180 pixels for three items: 3 x 60 is not below 180.
    auto tight = Bar(1, 3, 180);
    tight->SetActiveTab(1);
    EXPECT_EQ(tight->ShownItems(), (QList<int>{1, 2}));
    auto roomy = Bar(1, 3, 181);
    roomy->SetActiveTab(1);
    EXPECT_EQ(roomy->ShownItems(), (QList<int>{1, 2, 3}));
    EXPECT_FALSE(roomy->IsSpinShown());
}

TEST(NavBarTest, ClicksReportHeadersAndItemsByCaption)
{
    auto bar = Bar(2, 2, 200);
    bar->show();
    QSignalSpy tabs(bar.get(), &TOutlook::tabChanged);
    QSignalSpy items(bar.get(), &TOutlook::itemClicked);

    QTest::mouseClick(bar->GroupButtons()[1], Qt::LeftButton);
    EXPECT_EQ(bar->ActiveTab(), 2);
    ASSERT_EQ(tabs.count(), 1);
    EXPECT_EQ(tabs[0][0].toString(), QStringLiteral("G2"));

    // The object name holds group and item, both counted from 1. The header click before has
    // opened group 2, so this picture belongs to the open group.
    TFlatImage* picture = bar->findChild<TFlatImage*>(QStringLiteral("OutlookItem2_2"));
    ASSERT_NE(picture, nullptr);
    QTest::mouseClick(picture, Qt::LeftButton);
    ASSERT_EQ(items.count(), 1);
    EXPECT_EQ(items[0][0].toString(), QStringLiteral("I2.2"));

    // Pressed inside, released outside: no click.
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(-20, -20));
    EXPECT_EQ(items.count(), 1);
}

TEST(NavBarTest, ADownButtonKeepsItsStateAndADropdownTakesTheClick)
{
    TOutlookBtn button;
    button.SetFormatStyle(TOutlookBtn::fsDialog);
    EXPECT_TRUE(button.Down());
    EXPECT_EQ(button.size(), QSize(86, 67));
    button.show();
    QSignalSpy clicked(&button, &TOutlookBtn::clicked);
    // Press and release are sent separately so that the state can be read while the mouse button
    // is held.
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_FALSE(button.DownButton());
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    QMenu menu;
    menu.addAction(QStringLiteral("Eintrag"));
    button.SetDropdownMenu(&menu);
    // With a menu set, the click opens it and emits no clicked, so the count stays at 1. The menu
    // has to open without waiting for a choice: a blocking one would keep mouseClick from
    // returning.
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST(NavBarItemsTest, ContentsStartAGroupAtTheNextIndex)
{
    struct Case {
        const char* contents;
        QList<QStringList> groups;
    };
    const Case cases[] = {
        {"0\r\nA\r\nB\r\n1\r\nC\r\n", {{"A", "B"}, {"C"}}},
        {"vorher\n0\nA\n", {{"A"}, {}}},             // lines before the first group go
        {"0\n2\nA\n1\n0\nB\n", {{"2", "A"}, {"0", "B"}}}, // only the next index starts a group
        {"0\n1\n2\n", {{}, {}, {}}},                  // a caption "1" in group 0 starts group 1
    };
    for (const Case& c : cases) {
        TOutlookItems items;
        // Two headers give two groups, so in the second case group 2 exists without items. The
        // last case goes on to index 2 and needs a third group, which ReadContents has to add
        // itself.
        items.ReadHeaders(QStringLiteral("Erste\nZweite\n"));
        items.ReadContents(QString::fromUtf8(c.contents));
        // GetCount(0) is the number of groups; from 1 on the argument names a group and the result
        // is its number of items.
        ASSERT_GE(items.GetCount(0), c.groups.size()) << c.contents;
        for (int g = 0; g < c.groups.size(); ++g) {
            EXPECT_EQ(items.GetCount(g + 1), c.groups[g].size()) << c.contents << " group " << g;
            for (int i = 0; i < c.groups[g].size(); ++i)
                EXPECT_EQ(items.GetItemCaption(g + 1, i + 1), c.groups[g][i]) << c.contents;
        }
    }
}

TEST(NavBarItemsTest, TheTextFormsGoRoundAndBadImagesAreRefused)
{
    TOutlookItems items;
    const int first = items.AddGroup(QStringLiteral("Kosten"));
    QImage red(32, 32, QImage::Format_ARGB32);
    red.fill(Qt::red);
    items.AddItem(first, QStringLiteral("Kostenstellen"), red);
    items.AddItem(first, QStringLiteral("Kostenarten"));
    const int second = items.AddGroup(QStringLiteral("Ergebnisse"));
    items.AddItem(second, QStringLiteral("Kostenträgerplan"), red);
    EXPECT_EQ(items.WriteHeaders(), QStringLiteral("Kosten\r\nErgebnisse\r\n"));
    // Each group is led by a line with its index counted from 0, one less than the index the
    // methods take, so the items of group 2 follow the line "1".
    EXPECT_EQ(items.WriteContents(),
              QStringLiteral("0\r\nKostenstellen\r\nKostenarten\r\n1\r\nKostenträgerplan\r\n"));

    // The headers carry no items, the contents name groups only by index, and neither holds
    // pictures, so a full copy takes all three forms.
    TOutlookItems copy;
    copy.ReadHeaders(items.WriteHeaders());
    copy.ReadContents(items.WriteContents());
    copy.ReadImages(items.WriteImages());
    EXPECT_EQ(copy.GetHeader(2), QStringLiteral("Ergebnisse"));
    ASSERT_NE(copy.GetPicture(2, 1), nullptr);
    EXPECT_EQ(copy.GetPicture(2, 1)->pixelColor(5, 5), QColor(Qt::red));
    // An item added without a picture reads back as a transparent one, not as null; null is the
    // answer for a place that does not exist, such as group 3 below.
    EXPECT_EQ(copy.GetPicture(1, 2)->pixelColor(5, 5).alpha(), 0);
    EXPECT_EQ(copy.GetPicture(3, 1), nullptr);
    EXPECT_EQ(copy.GetItemCaption(1, 3), QString());

    for (const QByteArray& bad : {QByteArray("keine Bilder"), items.WriteImages().left(40)}) {
        try {
            copy.ReadImages(bad);
            ADD_FAILURE() << "bad image data was read";
        } catch (const platform::EInOutError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Die ImageList-Daten konnten nicht aus dem Stream gelesen werden"));
        }
        // Refused data must not touch what was read before, even when it starts validly and breaks
        // off after 40 bytes: the red picture of the good read is still there.
        EXPECT_EQ(copy.GetPicture(2, 1)->pixelColor(5, 5), QColor(Qt::red)) << "pictures kept";
    }
}

TEST(NavBarTest, TheMainWindowsBarIsHiddenWithItsFirstGroupOpen)
{
    QWidget host;
    TOutlook* bar = MakeMainNavigationBar(&host);
    EXPECT_EQ(bar->objectName(), QStringLiteral("Outlook1"));
    // isHidden tells that the bar itself was hidden. isVisible would prove nothing here, as the
    // host is never shown and a child in it is invisible anyway.
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->width(), 110);
    EXPECT_EQ(bar->ActiveTab(), 1);
    EXPECT_EQ(bar->Items().GetCount(0), 5);
    EXPECT_EQ(bar->Items().GetItemCaption(3, 3), QStringLiteral("Kostenträger"));
    EXPECT_EQ(bar->Items().GetCount(4), 4);
}

} // namespace
