/*
 * Checks the whole-file helpers against real files: reading and writing bytes, hashing, moving one
 * file over another and listing a folder. The tests that touch the disk work in a TempFolder of
 * their own, so they share no state and can run in any order. Failures are provoked with a missing
 * file or with a path through the folder "kein", which is never created. Besides the EInOutError,
 * several tests check what is left on disk afterwards.
 */
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/filedigest.h"
#include "platform/files.h"
#include "support/testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace platform;
using testsupport::TempFolder;

TEST(Files, WholeFileBothWays)
{
    TempFolder dir;
    const QString path = dir.File(QStringLiteral("DATA.BIN"));
    // The length is passed because the first byte is zero and would otherwise end the string at
    // once: three escaped bytes and the five of " zwei" make 8.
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
        // Without this line a read that returned normally would pass the test, since the checks
        // stand only in the handler.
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
        // Unlike the message for a failed read, this text is obtained without the path.
        EXPECT_EQ(e.Message(), WriteErrorText());
    }
    // An empty listing shows that the failed write left neither a partial file nor a newly made
    // folder "kein".
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

// Files of the working folder are written without waiting for the disk, and
// still whole or not at all.
TEST(Files, WorkingFilesAreReplacedWholeOrNotAtAll)
{
    TempFolder dir;
    const QString path = dir.File(QStringLiteral("KA.LST"));
    WriteFileBytes(path, QByteArray("erste Fassung"), FileSync::None);
    WriteFileBytes(path, QByteArray("zweite"), FileSync::None);
    EXPECT_EQ(ReadFileBytes(path), QByteArray("zweite"));
    EXPECT_THROW(WriteFileBytes(dir.File(QStringLiteral("kein/KA.LST")), QByteArray("x"), FileSync::None),
                 EInOutError);
    // KA.LST alone may remain: a leftover temporary file from the two good writes or the failed
    // one would show up here.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"KA.LST"});
}

// The digest is plain SHA-256, over files larger than one read block too.
TEST(Files, Sha256OfFileIsTheWholeFilesDigest)
{
    TempFolder dir;
    const QString path = dir.File(QStringLiteral("Projekt.tvr"));
    QByteArray bytes;
    // i * 7 alone repeats every 256 bytes; i >> 9 adds one more every 512, so the pattern repeats
    // only after 131072 bytes.
    for (int i = 0; bytes.size() < 2'500'000; ++i)
        bytes.append(char(i * 7 + (i >> 9)));
    for (const qsizetype size : {qsizetype(0), qsizetype(3), bytes.size()}) {
        WriteFileBytes(path, bytes.left(size));
        EXPECT_EQ(Sha256OfFile(path), QCryptographicHash::hash(bytes.left(size), QCryptographicHash::Sha256))
            << size;
    }
    WriteFileBytes(path, QByteArray("abc"));
    // A fixed digest for "abc" checks the result without relying on QCryptographicHash for the
    // expected value.
    EXPECT_EQ(Sha256OfFile(path).toHex(), QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_THROW(Sha256OfFile(dir.File(QStringLiteral("fehlt.tvr"))), EInOutError);
}

TEST(Files, MoveFileOverReplacesTheTarget)
{
    TempFolder dir;
    const QString source = dir.File(QStringLiteral("NEU.LST"));
    const QString target = dir.File(QStringLiteral("ALT.LST"));
    WriteFileBytes(source, QByteArray("neu"));
    // The old content is longer than the new, so bytes left over from it would be noticed.
    WriteFileBytes(target, QByteArray("alt und länger"));
    MoveFileOver(source, target);
    EXPECT_EQ(ReadFileBytes(target), QByteArray("neu"));
    EXPECT_FALSE(QFile::exists(source));

    const QString nowhere = dir.File(QStringLiteral("kein/ALT.LST"));
    // The first move took the source away, so it has to be written again.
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
    // An empty path stays empty; a separator added to it would name the root folder.
    EXPECT_EQ(WithTrailingSeparator(QString()), QString());
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/tmp/TVR0")), QStringLiteral("/tmp/TVR0/"));
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("/tmp/TVR0/")), QStringLiteral("/tmp/TVR0/"));
    EXPECT_EQ(WithTrailingSeparator(QStringLiteral("C:\\TVR0\\")), QStringLiteral("C:\\TVR0\\"));
}

TEST(Files, EntryNamesOfAFolderComeWholeWithoutDots)
{
    TempFolder dir;
    // More names than one block of the directory holds.
    QStringList expected{QStringLiteral(".versteckt"), QStringLiteral("Unterordner"), QStringLiteral("Übersicht.LST")};
    // Padding to three digits gives names from ..._000.DB to ..._299.DB, 303 entries with the
    // three above.
    for (int i = 0; i < 300; ++i)
        expected << QStringLiteral("EINE_LANGE_TABELLE_%1.DB").arg(i, 3, 10, QLatin1Char('0'));
    for (const QString& name : expected) {
        if (name == QStringLiteral("Unterordner"))
            ASSERT_TRUE(QDir(dir.Path()).mkdir(name));
        else
            WriteFileBytes(dir.File(name), QByteArray("x"));
    }
    FolderEntries entries(dir.Path());
    EXPECT_TRUE(entries.IsOpen());
    QStringList names;
    while (const char* name = entries.Next())
        names << QFile::decodeName(name);
    EXPECT_EQ(entries.Next(), nullptr) << "the end stays the end";
    // A folder yields its names in no guaranteed order, so both lists are sorted before they are
    // compared.
    names.sort();
    expected.sort();
    EXPECT_EQ(names, expected);

    FolderEntries missing(dir.File(QStringLiteral("fehlt")));
    EXPECT_FALSE(missing.IsOpen());
    // A folder that could not be opened acts like an empty one, so a loop over Next() simply ends.
    EXPECT_EQ(missing.Next(), nullptr);
}
