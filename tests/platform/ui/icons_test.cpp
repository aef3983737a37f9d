// The program's own pictures and Qt's German texts.
#include "platform/ui/icons.h"
#include "platform/ui/qtui.h"

#include <QTranslator>

#include <gtest/gtest.h>

TEST(ProgramPictures, EverySymbolIsInTheResources)
{
    // Checks the pixels as well as the icon, because an icon can be non-null and still paint
    // nothing.
    for (const char* name : {"program", "new", "open", "save", "saveas", "cut", "copy", "paste", "undo",
                             "transactions", "statistics", "notes", "calculator", "checklist", "newvariant",
                             "deletevariant"}) {
        const QIcon icon = platform::ui::ToolIcon(QString::fromLatin1(name));
        // Stops the test at the first missing name, while an undrawn picture further down only
        // records a failure and the loop goes on.
        ASSERT_FALSE(icon.isNull()) << name;
        // An SVG that does not parse draws nothing.
        const QImage image = icon.pixmap(24, 24).toImage();
        // The scan ends at the first pixel that is not fully transparent. An empty image has no
        // pixels, so the flag stays false.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_TRUE(drawn) << name;
    }
    // An unknown name has to give a null icon, or the null check in the loop would prove nothing.
    EXPECT_TRUE(platform::ui::ToolIcon(QStringLiteral("gibt_es_nicht")).isNull());
    EXPECT_FALSE(platform::ui::ProgramIcon().isNull());
}

TEST(ProgramPictures, QtsOwnDialogsSpeakGerman)
{
    QTranslator translator;
    // Asserted, since a lookup in an empty translator finds no text and the comparisons below
    // would fail without showing why.
    ASSERT_TRUE(platform::ui::LoadGermanQtTexts(translator)) << "qt6-translations-l10n fehlt";
    EXPECT_EQ(translator.translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    EXPECT_EQ(translator.translate("QFileDialog", "Look in:"), QStringLiteral("Suchen in:"));
}
