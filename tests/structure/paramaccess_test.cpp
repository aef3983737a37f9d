// The access code of the parameter types mode against a settings store of the
// test's own.

#include "structure/paramaccess.h"

#include "model/passwordhash.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace structure;

namespace {

const QString kKey = QStringLiteral("Software/Kelvarion/Tivaro/Control/Parameters/TypesModeCode");

class ParamAccessTest : public ::testing::Test {
protected:
    ParamAccessTest()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_folder.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_folder.path());
    }

    static QSettings Registry()
    {
        return QSettings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
    }
    static void Store(const QVariant& value)
    {
        QSettings registry = Registry();
        registry.setValue(kKey, value);
    }

    QTemporaryDir m_folder;
};

TEST_F(ParamAccessTest, WithoutAStoredCodeTheDefaultWordOpens)
{
    EXPECT_TRUE(model::IsPasswordHash(TypesModeCodeHash()));
    EXPECT_TRUE(TypesModeCodeMatches(QStringLiteral("firnu")));
    for (const QString& typed : {QString(), QStringLiteral("Firnu"), QStringLiteral("firnu "), QStringLiteral("firn")})
        EXPECT_FALSE(TypesModeCodeMatches(typed)) << typed.toStdString();
}

TEST_F(ParamAccessTest, ANewCodeIsStoredAsHashAndReplacesTheDefault)
{
    ASSERT_TRUE(SetTypesModeCode(QStringLiteral("geheim")));
    const QString stored = Registry().value(kKey).toString();
    EXPECT_TRUE(model::IsPasswordHash(stored));
    EXPECT_FALSE(stored.contains(QStringLiteral("geheim")));
    EXPECT_TRUE(TypesModeCodeMatches(QStringLiteral("geheim")));
    EXPECT_FALSE(TypesModeCodeMatches(QStringLiteral("firnu")));

    // An empty code gives the default back.
    ASSERT_TRUE(SetTypesModeCode(QString()));
    EXPECT_FALSE(Registry().contains(kKey));
    EXPECT_TRUE(TypesModeCodeMatches(QStringLiteral("firnu")));
}

// A value that is no hash was put there by hand: it counts as missing, so an
// emptied value never lets an empty code in and a plain word is not taken.
TEST_F(ParamAccessTest, AStoredValueThatIsNoHashCountsAsMissing)
{
    struct Case {
        const char* name;
        QVariant value;
        QString refused;
    };
    const Case cases[] = {
        {"empty", QString(), QString()},
        {"plain word", QStringLiteral("offen"), QStringLiteral("offen")},
        {"broken hash", QStringLiteral("$pbkdf2-sha256$x$y$z"), QStringLiteral("$pbkdf2-sha256$x$y$z")},
        {"number", 42, QStringLiteral("42")},
    };
    for (const Case& c : cases) {
        Store(c.value);
        EXPECT_TRUE(TypesModeCodeMatches(QStringLiteral("firnu"))) << c.name;
        EXPECT_FALSE(TypesModeCodeMatches(c.refused)) << c.name;
    }
}

} // namespace
