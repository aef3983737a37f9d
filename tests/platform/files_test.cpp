#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace platform;
using testsupport::TempFolder;

TEST(Files, WholeFileBothWays)
{
    TempFolder dir;
    const QString path = dir.File(QStringLiteral("DATA.BIN"));
    const QByteArray bytes("\x00\x01\xFF zwei", 8);
    WriteFileBytes(path, bytes);
    EXPECT_EQ(ReadFileBytes(path), bytes);
    WriteFileBytes(path, QByteArray("kurz"));
    EXPECT_EQ(ReadFileBytes(path), QByteArray("kurz")) << "the old content is replaced, not overlaid";
    WriteFileBytes(path, QByteArray());
    EXPECT_EQ(ReadFileBytes(path), QByteArray());
}

TEST(Files, MissingFileNamesTheFile)
{
    TempFolder dir;
    const QString path = dir.File(QStringLiteral("FEHLT.OPT"));
    try {
        ReadFileBytes(path);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.").arg(QDir::toNativeSeparators(path)));
    }
}

TEST(Files, FailedWriteRaisesTheWriteError)
{
    TempFolder dir;
    const QString path = dir.File(QStringLiteral("kein/Ordner.OPT"));
    try {
        WriteFileBytes(path, QByteArray("x"));
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), WriteErrorText());
    }
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST(Files, MoveFileOverReplacesTheTarget)
{
    TempFolder dir;
    const QString source = dir.File(QStringLiteral("NEU.LST"));
    const QString target = dir.File(QStringLiteral("ALT.LST"));
    WriteFileBytes(source, QByteArray("neu"));
    WriteFileBytes(target, QByteArray("alt und länger"));
    MoveFileOver(source, target);
    EXPECT_EQ(ReadFileBytes(target), QByteArray("neu"));
    EXPECT_FALSE(QFile::exists(source));

    const QString nowhere = dir.File(QStringLiteral("kein/ALT.LST"));
    WriteFileBytes(source, QByteArray("neu"));
    try {
        MoveFileOver(source, nowhere);
        FAIL() << "no error";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(),
                  QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(QDir::toNativeSeparators(nowhere)));
    }
    EXPECT_TRUE(QFile::exists(source)) << "a failed move keeps the source";

    // A move that fails keeps the target it was to replace.
    const QString missing = dir.File(QStringLiteral("FEHLT.LST"));
    EXPECT_THROW(MoveFileOver(missing, target), EInOutError);
    EXPECT_EQ(ReadFileBytes(target), QByteArray("neu"));
}

TEST(Files, TrailingSeparator)
{
    EXPECT_EQ(WithTrailingSeparator(QString()), QString());
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/tmp/TVR0")), QStringLiteral("/tmp/TVR0/"));
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/tmp/TVR0/")), QStringLiteral("/tmp/TVR0/"));
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("C:\\TVR0\\")), QStringLiteral("C:\\TVR0\\"));
}
