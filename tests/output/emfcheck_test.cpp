#include "output/emfcheck.h"

#include "support/testsupport.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

#include <functional>

using namespace output;

namespace {

void Put32(QByteArray& bytes, int offset, std::uint32_t value)
{
    qToLittleEndian(value, bytes.data() + offset);
}

// The smallest picture: a header of 88 bytes (frame 0,0 to 1000,500 in
// 0.01 mm, no description) and the end-of-file record of 20 bytes.
QByteArray MinimalEmf()
{
    QByteArray emf(108, '\0');
    Put32(emf, 0, 1);       // header
    Put32(emf, 4, 88);
    Put32(emf, 16, 100);    // bounds: right, bottom
    Put32(emf, 20, 50);
    Put32(emf, 32, 1000);   // frame: right, bottom
    Put32(emf, 36, 500);
    Put32(emf, 40, 0x464D4520);
    Put32(emf, 44, 0x10000);
    Put32(emf, 48, 108);    // bytes
    Put32(emf, 52, 2);      // records
    Put32(emf, 56, 1);      // handles
    Put32(emf, 72, 1024);   // device in pixels and millimetres
    Put32(emf, 76, 768);
    Put32(emf, 80, 320);
    Put32(emf, 84, 240);
    Put32(emf, 88, 14);     // end of file
    Put32(emf, 92, 20);
    Put32(emf, 104, 20);    // its size once more
    return emf;
}

// A header that claims 131 072 bytes in a file of 132 and points its
// description behind itself: the picture that made the reading library read
// past its buffer.
QByteArray HeaderOverread()
{
    return QByteArray::fromHex(
        "010000005800000000000000000000002c010000c80000000000004000000000"
        "011f0000ab14000020454d46000001000000020000004c000000000000000000"
        "800000000007000038040000fc0100001e01010000c800000000000000000000"
        "0000570000000000000000005700000024000000000000000000000010000000"
        "14000000");
}

} // namespace

TEST(EmfCheck, RefusesEveryBrokenFrame)
{
    ASSERT_TRUE(CheckEmf(MinimalEmf()).isEmpty()) << CheckEmf(MinimalEmf()).toStdString();

    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
    };
    const Case cases[] = {
        {"no header", [](QByteArray& e) { Put32(e, 0, 2); }},
        {"header too small", [](QByteArray& e) { Put32(e, 4, 84); }},
        {"header past the file", [](QByteArray& e) { Put32(e, 4, 112); }},
        {"header size not a multiple of 4", [](QByteArray& e) { Put32(e, 4, 90); }},
        {"signature", [](QByteArray& e) { Put32(e, 40, 0x464D4521); }},
        {"byte count larger", [](QByteArray& e) { Put32(e, 48, 0x20000); }},
        {"byte count smaller", [](QByteArray& e) { Put32(e, 48, 104); }},
        {"more records claimed", [](QByteArray& e) { Put32(e, 52, 3); }},
        {"fewer records claimed", [](QByteArray& e) { Put32(e, 52, 1); }},
        {"record count beyond the bound", [](QByteArray& e) { Put32(e, 52, kMaxEmfRecords + 1); }},
        {"description behind the header", [](QByteArray& e) { Put32(e, 64, 128); }},
        {"description longer than the header", [](QByteArray& e) {
             Put32(e, 60, 4);
             Put32(e, 64, 84);
         }},
        {"frame wider than 10 m", [](QByteArray& e) { Put32(e, 32, kMaxEmfFrame + 1); }},
        {"frame turned over", [](QByteArray& e) { Put32(e, 24, 2000); }},
        {"record of size 0", [](QByteArray& e) { Put32(e, 92, 0); }},
        {"record past the file", [](QByteArray& e) { Put32(e, 92, 24); }},
        {"record size not a multiple of 4", [](QByteArray& e) { Put32(e, 92, 18); }},
        {"no end-of-file record", [](QByteArray& e) { Put32(e, 88, 70); }},
        {"a second header", [](QByteArray& e) { Put32(e, 88, 1); }},
        {"data behind the end", [](QByteArray& e) {
             e += QByteArray(8, '\0');
             Put32(e, 48, 116);
             Put32(e, 108, 70);
             Put32(e, 112, 8);
         }},
        {"cut short", [](QByteArray& e) { e.chop(4); }},
    };
    for (const Case& c : cases) {
        QByteArray emf = MinimalEmf();
        c.damage(emf);
        EXPECT_FALSE(CheckEmf(emf).isEmpty()) << c.name;
    }
    EXPECT_FALSE(CheckEmf(HeaderOverread()).isEmpty());
    EXPECT_FALSE(CheckEmf(QByteArray()).isEmpty());
    EXPECT_FALSE(CheckEmfSize(kMaxEmfBytes + 1).isEmpty());
    EXPECT_TRUE(CheckEmfSize(kMaxEmfBytes).isEmpty());
}

// The reading program converts a checked picture; a reader that hangs, talks
// without end or dies is cut off and the picture refused, the program left
// standing.
TEST(EmfCheck, ReadingProgramIsBounded)
{
    const TEmfConversion good = ConvertEmf(MinimalEmf());
    EXPECT_TRUE(good.error.isEmpty()) << good.error.toStdString();
    EXPECT_TRUE(good.svg.contains("<svg")) << good.svg.left(200).toStdString();

    const TEmfConversion hostile = ConvertEmf(HeaderOverread());
    EXPECT_TRUE(hostile.svg.isEmpty());
    EXPECT_TRUE(hostile.error.contains(QStringLiteral("beschädigt"))) << hostile.error.toStdString();

    testsupport::TempFolder folder;
    const auto script = [&](const char* name, const QByteArray& body) {
        const QString path = folder.File(QString::fromLatin1(name));
        testsupport::WriteAll(path, "#!/bin/sh\n" + body + "\n");
        QFile(path).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    };
    struct Case {
        const char* name;
        QByteArray body;
        const char* error;
    };
    const Case cases[] = {
        {"hangs", "exec sleep 30", "dauert zu lange"},
        {"talks", "cat >/dev/null; exec cat /dev/zero", "zu großes Bild"},
        {"dies", "cat >/dev/null; kill -SEGV $$", "kann nicht gelesen werden"},
        {"fails", "cat >/dev/null; echo '<svg/>'; exit 1", "kann nicht gelesen werden"},
    };
    for (const Case& c : cases) {
        // The talker is given time enough to pass the size bound on a slow
        // machine: it is that bound, not the clock, that must cut it off.
        const int bound = QByteArray(c.name) == "talks" ? 20000 : 1500;
        const TEmfConversion outcome = ConvertEmf(MinimalEmf(), bound, script(c.name, c.body));
        EXPECT_TRUE(outcome.svg.isEmpty()) << c.name;
        EXPECT_TRUE(outcome.error.contains(QString::fromUtf8(c.error))) << c.name << ": " << outcome.error.toStdString();
    }
    const TEmfConversion missing = ConvertEmf(MinimalEmf(), 1500, folder.File(QStringLiteral("fehlt")));
    EXPECT_TRUE(missing.error.contains(QStringLiteral("fehlt"))) << missing.error.toStdString();
}
