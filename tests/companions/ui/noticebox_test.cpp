/*
 * Checks the small message window whose text, caption and button label come from the command line.
 * The form is built directly from argument lists, and its label, title, flags and sizes are
 * compared with fixed values. The last test runs the real event loop, because pressing the button
 * has to end the program and not just close the window.
 */
#include "companions/noticebox/noticeform.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using companions::TForm1;

namespace {

TEST(NoticeBox, ArgumentsReplaceTheDefaultsInOrder)
{
    struct Case {
        QStringList arguments;
        QString text, caption, button;
    };
    const QString noText = QStringLiteral("keine Beschriftung angegeben");
    // A default stands in for a missing argument, not for an empty one: the last case passes three
    // empty strings and gets three empty texts. The fourth case has one argument too many, which
    // changes nothing.
    const Case cases[] = {
        {{}, noText, QStringLiteral("Achtung"), QStringLiteral("OK")},
        {{QStringLiteral("Hallo")}, QStringLiteral("Hallo"), QStringLiteral("Achtung"), QStringLiteral("OK")},
        {{QStringLiteral("Hallo"), QStringLiteral("Titel")}, QStringLiteral("Hallo"), QStringLiteral("Titel"),
         QStringLiteral("OK")},
        {{QStringLiteral("Hallo"), QStringLiteral("Titel"), QStringLiteral("Weiter"), QStringLiteral("übrig")},
         QStringLiteral("Hallo"), QStringLiteral("Titel"), QStringLiteral("Weiter")},
        {{QString(), QString(), QString()}, QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(QLatin1Char('|')).toStdString());
        TForm1 form(c.arguments);
        EXPECT_EQ(form.lab->text(), c.text);
        EXPECT_EQ(form.windowTitle(), c.caption);
        EXPECT_EQ(form.btn->text(), c.button);
    }
}

// Scripts pass whatever they have; markup must not turn into formatting,
// links or pictures.
TEST(NoticeBox, MarkupIsShownAsPlainText)
{
    const QString markup = QStringLiteral("<b>fett</b> <a href=\"file:///etc\">Link</a> <img src=\"x.png\"> &amp;");
    TForm1 form({markup});
    EXPECT_EQ(form.lab->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.lab->text(), markup);
    EXPECT_FALSE(form.lab->openExternalLinks());
}

// A long text wraps inside the label and is cut at its bottom; the window
// keeps its size.
TEST(NoticeBox, LongTextStaysInsideTheLabel)
{
    // 200 times five characters make 1000, far more than a label of 320 by 49 pixels can show.
    TForm1 form({QStringLiteral("Wort ").repeated(200)});
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    EXPECT_EQ(form.lab->size(), QSize(320, 49));
    EXPECT_EQ(form.size(), QSize(340, 97));
    EXPECT_TRUE(form.lab->wordWrap());
    EXPECT_TRUE(form.lab->alignment() & Qt::AlignTop);
    EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);

    // A short text is centred vertically, whereas the long one starts at the top so that its
    // beginning stays readable.
    TForm1 shortText({QStringLiteral("kurz")});
    EXPECT_TRUE(shortText.lab->alignment() & Qt::AlignVCenter);
}

TEST(NoticeBox, TheButtonEndsTheProgram)
{
    TForm1 form({});
    form.show();
    // The click is queued and runs once exec has started. Clicked earlier, the button would ask a
    // loop to end that is not running yet.
    QTimer::singleShot(0, form.btn, [&form] { QTest::mouseClick(form.btn, Qt::LeftButton); });
    // Should the click not end the loop, this ends it with another code.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    // 0 can only come from the button here, since the guard ends the loop with 99 after ten
    // seconds.
    EXPECT_EQ(QApplication::exec(), 0);
}

} // namespace
