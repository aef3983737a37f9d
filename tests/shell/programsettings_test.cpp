/*
 * Round-trips three table colours through an INI-backed QSettings in a temporary folder. One test
 * pins which key holds which colour, the other that the three are read as a unit: a missing or
 * unreadable one discards the two good ones too.
 */
#include "shell/programsettings.h"

#include "support/testsupport.h"

#include <QSettings>

#include <gtest/gtest.h>

using shell::TProgramSettings;

namespace {

const QString kFixed = QStringLiteral("Software/Kelvarion/Tivaro/Control/Colors/Fixed");
const QString kResult = QStringLiteral("Software/Kelvarion/Tivaro/Control/Colors/Result");
const QString kNeg = QStringLiteral("Software/Kelvarion/Tivaro/Control/Colors/Neg");

TEST(ProgramSettings, TableColorsGoToTheRegistryAndComeBack)
{
    testsupport::TempFolder folder;
    QSettings registry(folder.File(QStringLiteral("registry.ini")), QSettings::IniFormat);
    TProgramSettings written;
    written.SetTableColors({0x010203, 0x040506, 0x070809});
    written.WriteTo(registry);
    EXPECT_EQ(registry.value(kFixed).toInt(), 0x010203);
    EXPECT_EQ(registry.value(kResult).toInt(), 0x040506);
    EXPECT_EQ(registry.value(kNeg).toInt(), 0x070809);

    TProgramSettings read;
    read.ReadFrom(registry);
    EXPECT_EQ(read.TableColors(), written.TableColors());
}

TEST(ProgramSettings, OneMissingOrBadColourGivesAllThreeTheirDefaults)
{
    struct Case {
        const char* name;
        QString key;
        // An invalid QVariant stands for "remove the key"; a valid one overwrites the stored
        // value.
        QVariant value; // invalid: removed
    };
    const Case cases[] = {
        {"fixed missing", kFixed, QVariant()},
        {"result missing", kResult, QVariant()},
        {"negative not a number", kNeg, QStringLiteral("rot")},
    };
    for (const Case& c : cases) {
        testsupport::TempFolder folder;
        QSettings registry(folder.File(QStringLiteral("registry.ini")), QSettings::IniFormat);
        TProgramSettings written;
        written.SetTableColors({1, 2, 3});
        written.WriteTo(registry);
        if (c.value.isValid())
            registry.setValue(c.key, c.value);
        else
            registry.remove(c.key);

        TProgramSettings read;
        // The reader starts from colours other than the stored ones. One that kept its old values
        // would still hold 4, 5, 6, and one that took the good entries would mix in some of 1, 2,
        // 3.
        read.SetTableColors({4, 5, 6});
        read.ReadFrom(registry);
        EXPECT_EQ(read.TableColors(), calc::TTableColors()) << c.name;
    }
}

} // namespace
