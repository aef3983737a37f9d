// Report objects and the report file: stream bytes worked out by hand, a
// save-load-save round trip that must give the same bytes, and damaged or
// hostile files that must be refused without touching anything.

#include "model/archive.h"
#include "output/printpreview.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "support/tempfolders.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace output;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::Join;
using testsupport::Le32;

namespace {

// 20.0 as the 10-byte extended: mantissa 0xA000000000000000, exponent 0x4003.
const QByteArray kTwenty = Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x03, 0x40});

// Runs only the object's WriteToStream, so the result holds no archive framing and no side data.
// The tests use it both to check bytes and to make member files by hand.
QByteArray StreamOf(const TPreviewObject& object)
{
    QByteArray bytes;
    platform::BinaryWriter out(bytes);
    object.WriteToStream(out);
    return bytes;
}

// A text as the stream stores it: a four-byte length, then the bytes with no closing zero. qstrlen
// counts bytes, so "Seite" gives 5, 0, 0, 0 and five letters; a letter that takes two bytes in
// UTF-8 would count twice.
QByteArray Text(const char* text) { return Join({Le32(std::uint32_t(qstrlen(text))), QByteArray(text)}); }

TTableCell Cell(const QString& text, std::uint8_t span = 1)
{
    TTableCell cell;
    cell.text = text;
    cell.span = span;
    return cell;
}

// A report of every kind of content object.
void Fill(TPrintPreview& report)
{
    // The first object added to a new report lands at index 3, behind page, header and footer. The
    // cast relies on AddObject making a TTablePreview for KindTable. With the two pictures and the
    // text below, a filled report has 3 + 4 = 7 objects.
    auto* table = static_cast<TTablePreview*>(report.AddObject(KindTable, QStringLiteral("Ergebnisrechnung")));
    // Row -1 begins a new row with this cell as its first; a positive number is the one-based row
    // to append to. The calls here give two rows, a header of three cells and "Umsatz" with one
    // value.
    report.AddTableCell(table, -1, Cell(QString()));
    report.AddTableCell(table, 1, Cell(QStringLiteral("Jan")));
    report.AddTableCell(table, 1, Cell(QStringLiteral("Feb")));
    report.AddTableCell(table, -1, Cell(QStringLiteral("Umsatz")));
    // The minus sign in the text does not set the mark by itself here, so the flag is set by hand
    // and the round trip has to carry both.
    TTableCell negative = Cell(QStringLiteral("-1.234,50"));
    negative.negative = 1;
    report.AddTableCell(table, 2, negative);
    table->SetLeftMargin(5);
    // The bytes are no real bitmap, so the round trip holds only if saving and loading pass them
    // on without decoding them.
    report.AddPicture(KindBitmap, QByteArray("BM-not-really", 13), QStringLiteral(".BMP"));
    report.AddPicture(KindGrafic, QByteArray("<svg/>"), QStringLiteral(".SVG"));
    auto* text = static_cast<TTextPreview*>(report.AddObject(KindText));
    text->rtf = QByteArray("{\\rtf1 Hallo}");
    text->width = 80;
    // Changes to the fixed objects, so that a load which kept its own fresh header or footer would
    // show. A new report starts its page numbers at 1, not 5.
    report.Footer().pageNumber.startNumber = 5;
    report.Header().text.text = QStringLiteral("Vertraulich");
    report.Header().text.shown = 1;
}

// Hidden and system files are listed too, so a leftover cannot escape the check; subfolders are
// not. QDir sorts by name unless told otherwise, which lets callers compare with a list in
// alphabetical order.
QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

TEST(ReportObjects, PageObjectStreamBytes)
{
    // Only the orientation is set, so each 20.0 in the expected bytes is a default of a new page.
    // The title takes 4 + 19 bytes, then come 10 + 2 + 10 as in the base part of the picture test,
    // then the page's own 10 + 1 + 10: 66 bytes in all.
    TPageObject page;
    page.SetOrientation(1);
    const QByteArray expected = Join({Text("Seiteneinstellungen"), kTwenty, Bytes({0, 1}), kTwenty, kTwenty,
                                      Bytes({1}), kTwenty});
    EXPECT_EQ(Hex(StreamOf(page)), Hex(expected));
}

TEST(ReportObjects, PictureOptionsBlockIsThirtyTwoBytes)
{
    TImagePreview picture(KindBitmap, QStringLiteral("Bitmap"));
    picture.options.width = 20;
    picture.options.autoSize = 0;
    const QByteArray stream = StreamOf(picture);
    // base part (4 + 6 + 10 + 2 + 10), extension ".BMP", then the block
    const QByteArray block = stream.mid(32 + 8, 32);
    // The width of 20 fills the first ten bytes and everything after it is zero: 10 + 6 + 10 + 1 +
    // 5 = 32. The block starts at byte 40, after 32 bytes of base part and 4 + 4 bytes for the
    // extension.
    EXPECT_EQ(Hex(block), Hex(Join({kTwenty, QByteArray(6, 0), QByteArray(10, 0), Bytes({0}), QByteArray(5, 0)})));
}

TEST(ReportObjects, PageNumberTextFollowsStartNumberAndPrefix)
{
    // The printed number is start + page - 1: start 5 on page 3 gives 7. An empty prefix must also
    // drop the blank after it, so the last case expects "2" and not " 2".
    struct Case {
        int start;
        QString prefix;
        int page;
        QString text;
    } cases[] = {{1, QStringLiteral("Seite"), 1, QStringLiteral("Seite 1")},
                 {5, QStringLiteral("Seite"), 1, QStringLiteral("Seite 5")},
                 {5, QStringLiteral("Seite"), 3, QStringLiteral("Seite 7")},
                 {1, QString(), 2, QStringLiteral("2")}};
    for (const Case& c : cases) {
        TPageRecord record;
        record.startNumber = c.start;
        record.prefix = c.prefix;
        EXPECT_EQ(record.Text(c.page), c.text) << c.start << " " << c.page;
    }
}

TEST(ReportObjects, NewReportHasFixedObjectsThatCannotBeDeleted)
{
    TPrintPreview report;
    // The order page, header, footer is relied on elsewhere: the saved directory lists the kinds
    // in this order, and content objects begin at index 3.
    ASSERT_EQ(report.ObjectCount(), 3);
    EXPECT_EQ(report.GetObject(0)->Kind(), KindPage);
    EXPECT_EQ(report.GetObject(1)->Kind(), KindHeader);
    EXPECT_EQ(report.GetObject(2)->Kind(), KindFooter);
    EXPECT_FALSE(report.Header().HasItems());
    EXPECT_TRUE(report.Footer().dateTime.shown && report.Footer().pageNumber.shown);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(report.DeleteObject(0));
    EXPECT_EQ(report.ObjectCount(), 3);
    // A refused deletion must not raise the flag; it goes up only after the table below has really
    // been removed.
    EXPECT_FALSE(report.ObjectDeleted);
    // Asking for a second page gives a null pointer, so a caller that casts the result must pass a
    // kind that can be added.
    EXPECT_EQ(report.AddObject(KindPage), nullptr);
    TPreviewObject* table = report.AddObject(KindTable);
    EXPECT_TRUE(report.DeleteObject(report.IndexOfObject(table)));
    EXPECT_TRUE(report.ObjectDeleted);
}

TEST(ReportObjects, SettingUnchangedPageSettingsChangesNothing)
{
    TPrintPreview report;
    TPageSettings settings;
    settings.LeftMargin = settings.RightMargin = settings.TopMargin = settings.BottomMargin = 20;
    settings.PaperSize = 9;
    // True means that something changed. These values differ from those of a new report, so the
    // first call reports a change and the same call repeated does not.
    EXPECT_TRUE(report.SetPageSettings(settings));
    // Lowered by hand, so that a raised flag further down can only come from the calls in between.
    report.PageFormatChanged = false;
    EXPECT_FALSE(report.SetPageSettings(settings));
    // The return value and the flag answer different questions: another printer is a change, but
    // it leaves the page format alone. The orientation below counts as both and must also reach
    // the page object.
    settings.PrinterIndex = 2; // another printer only
    EXPECT_TRUE(report.SetPageSettings(settings));
    EXPECT_FALSE(report.PageFormatChanged);
    settings.Orientation = 1;
    EXPECT_TRUE(report.SetPageSettings(settings));
    EXPECT_TRUE(report.PageFormatChanged);
    EXPECT_EQ(report.Page().Orientation(), 1);
}

TEST(ReportFile, FixedObjectsOnlyGiveDirectoryOfThree)
{
    testsupport::TempFolder folder;
    TPrintPreview report;
    report.SaveReport(folder.File(QStringLiteral("leer.ber")));
    EXPECT_EQ(FilesIn(folder.Path()), QStringList{QStringLiteral("leer.ber")}) << "no member file is left behind";
    // Unpacked into a folder of its own, so the members do not mix with the check above for files
    // left beside the report.
    testsupport::TempFolder unpacked;
    ASSERT_EQ(model::UnpackArchive(folder.File(QStringLiteral("leer.ber")), unpacked.Path()), model::UnpackResult::Ok);
    // The directory is a four-byte count, low byte first, then one kind byte per object: 3 objects
    // of kinds 7, 5 and 6 for page, header and footer. The object at index i is stored in the
    // member numbered i + 1, so the page is in ~~~1.SAV.
    EXPECT_EQ(Hex(testsupport::ReadAll(unpacked.File(QStringLiteral("~~0.SAV")))), Hex(Bytes({3, 0, 0, 0, 7, 5, 6})));
    EXPECT_EQ(Hex(testsupport::ReadAll(unpacked.File(QStringLiteral("~~~1.SAV")))), Hex(StreamOf(report.Page())));
}

TEST(ReportFile, SavedLoadedAndSavedAgainIsByteIdentical)
{
    testsupport::TempFolder folder;
    TPrintPreview report;
    Fill(report);
    const QString first = folder.File(QStringLiteral("a.ber"));
    const QString second = folder.File(QStringLiteral("b.ber"));
    report.SaveReport(first);

    TPrintPreview loaded;
    loaded.LoadReport(first);
    // Has to stop the test on a mismatch, because the loop below uses the same index in both
    // reports.
    ASSERT_EQ(loaded.ObjectCount(), report.ObjectCount());
    for (int i = 0; i < report.ObjectCount(); ++i) {
        EXPECT_EQ(loaded.GetObject(i)->Kind(), report.GetObject(i)->Kind());
        EXPECT_EQ(Hex(StreamOf(*loaded.GetObject(i))), Hex(StreamOf(*report.GetObject(i)))) << "object " << i;
        // Side data is compared separately, since StreamOf shows only what WriteToStream puts out.
        EXPECT_EQ(loaded.GetObject(i)->SideData(), report.GetObject(i)->SideData()) << "object " << i;
    }
    const auto& rows = static_cast<TTablePreview*>(loaded.GetObject(3))->SourceRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].cells[1]->text, QStringLiteral("-1.234,50"));
    EXPECT_EQ(loaded.Footer().pageNumber.startNumber, 5);

    loaded.SaveReport(second);
    // Compares the whole archives, so a saved file may hold nothing that varies between two saves,
    // such as the time of saving or the name of a temporary folder.
    EXPECT_EQ(testsupport::ReadAll(first), testsupport::ReadAll(second));
}

// A save killed half-way leaves its private folder behind; the next save or
// load removes it once it has lain untouched for a while, and leaves none of
// its own.
TEST(ReportFile, FolderOfAKilledSaveGoesWithTheNextSave)
{
    // Set up before the fork so that child and parent use the same temporary path. The folders
    // counted below are looked for here, where other programs' leftovers cannot upset the count.
    testsupport::PrivateTempPath temp;
    testsupport::TempFolder folder;
    TPrintPreview report;
    Fill(report);
    // 1 << 20 is 1,048,576 bytes, far above the child's limit of 65,536, so the save cannot finish
    // whatever the other objects take.
    report.AddPicture(KindBitmap, QByteArray(1 << 20, 'b'), QStringLiteral(".BMP"));
    const QString path = folder.File(QStringLiteral("bericht.ber"));
    const pid_t child = ::fork();
    if (child == 0) {
        // The file size limit kills the save as it writes the picture.
        const rlimit none{0, 0};
        // Writing past this limit raises SIGXFSZ. Its default action ends the process at once
        // without running destructors, which is what leaves the folder behind. The default is
        // restored explicitly because an ignored signal would be inherited and the write would
        // merely fail; the core limit of 0 prevents a dump.
        const rlimit small{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_CORE, &none);
        ::setrlimit(RLIMIT_FSIZE, &small);
        ::signal(SIGXFSZ, SIG_DFL);
        // An exception must not leave the child's branch, or the child would go on running the
        // tests as a second process. _exit also skips the destructors, which would otherwise
        // remove the parent's temporary folders. A child that gets this far ends normally and
        // fails the parent's check.
        try {
            report.SaveReport(path);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save was not killed: " << status;
    const auto leftFolders = [&] {
        return QDir(temp.File(QString())).entryList({QStringLiteral("tvr-report-*")}, QDir::Dirs | QDir::Hidden);
    };
    const QStringList left = leftFolders();
    ASSERT_EQ(left.size(), 1);
    const QString killed = temp.File(left[0]);
    EXPECT_FALSE(FilesIn(killed).isEmpty());
    // The report's own name must not exist yet: the save was killed while still writing in its
    // private folder, so no half-written report can be taken for a finished one.
    EXPECT_FALSE(QFileInfo::exists(path));

    // Moments after the kill it may still be another process's.
    report.SaveReport(path);
    // An unchanged list shows two things: the young folder was spared, and the completed save
    // removed its own.
    EXPECT_EQ(leftFolders(), left);
    // The files are aged as well as the folder, by a quarter of an hour, so the folder counts as
    // untouched whichever of the times is looked at.
    for (const QString& name : FilesIn(killed))
        testsupport::SetAge(killed + QLatin1Char('/') + name, 15 * 60);
    testsupport::SetAge(killed, 15 * 60);
    TPrintPreview loaded;
    // Here it is the load that clears the old folder. The empty list below also shows that loading
    // leaves no folder of its own.
    loaded.LoadReport(path);
    EXPECT_EQ(loaded.ObjectCount(), report.ObjectCount());
    EXPECT_EQ(leftFolders(), QStringList());
}

TEST(ReportFile, AppendingKeepsOwnPageHeaderAndFooter)
{
    testsupport::TempFolder folder;
    TPrintPreview source;
    Fill(source);
    // Orientation 1 and the start number 5 from Fill differ from the defaults 0 and 1, so it would
    // show if the appended file replaced the report's page or footer.
    source.Page().SetOrientation(1);
    source.SaveReport(folder.File(QStringLiteral("q.ber")));

    TPrintPreview report;
    report.AddObject(KindTable, QStringLiteral("eigene"));
    report.AddReport(folder.File(QStringLiteral("q.ber")));
    // Four objects of its own, the fixed three and one table, plus the four content objects of the
    // source's seven. The appended ones keep their order from index 4, with the text last at 7.
    ASSERT_EQ(report.ObjectCount(), 4 + 4);
    EXPECT_EQ(report.Page().Orientation(), 0);
    EXPECT_EQ(report.Footer().pageNumber.startNumber, 1);
    EXPECT_EQ(report.GetObject(4)->Kind(), KindTable);
    EXPECT_EQ(report.GetObject(7)->Kind(), KindText);
}

TEST(ReportFile, UnknownKindIsSkippedAndStillCounted)
{
    testsupport::TempFolder members;
    testsupport::TempFolder folder;
    TPrintPreview source;
    source.Footer().pageNumber.prefix = QStringLiteral("S.");
    testsupport::WriteAll(members.File(QStringLiteral("~~~1.SAV")), StreamOf(source.Page()));
    testsupport::WriteAll(members.File(QStringLiteral("~~~3.SAV")), StreamOf(source.Footer()));
    // Three entries, the middle one of kind 9, which has no member file. The footer is third and
    // so belongs to ~~~3.SAV; a loader that did not count the unknown entry would look for it in
    // ~~~2.SAV.
    testsupport::WriteAll(members.File(QStringLiteral("~~0.SAV")), Bytes({3, 0, 0, 0, 7, 9, 6}));
    const QString file = folder.File(QStringLiteral("x.ber"));
    ASSERT_TRUE(model::PackArchive({members.File(QStringLiteral("~~~1.SAV")), members.File(QStringLiteral("~~~3.SAV")),
                                    members.File(QStringLiteral("~~0.SAV"))},
                                   file, {.compress = true}));
    TPrintPreview report;
    report.LoadReport(file);
    EXPECT_EQ(report.Footer().pageNumber.prefix, QStringLiteral("S."));
    EXPECT_EQ(report.Footer().fileNumber, 3);
    EXPECT_EQ(report.ObjectCount(), 3) << "a missing header is made afresh";
}

TEST(ReportFile, HostileFilesAreRefusedAndWriteNothing)
{
    testsupport::TempFolder folder;
    testsupport::TempFolder members;
    const QString target = folder.File(QStringLiteral("r.ber"));
    TPrintPreview good; // the fixed objects only: a small file
    good.SaveReport(target);
    const QByteArray valid = testsupport::ReadAll(target);

    // Member names of the same length patched into the directory: a way
    // out of the folder, an absolute path, an unexpected plain name.
    auto withMember = [&](const QByteArray& name) {
        const QString plain = members.File(QStringLiteral("ABCDEFGH"));
        testsupport::WriteAll(plain, "x");
        // A directory of zero objects: nothing in it refers to the other member, yet the file must
        // still be refused.
        testsupport::WriteAll(members.File(QStringLiteral("~~0.SAV")), Bytes({0, 0, 0, 0}));
        const QString packed = members.File(QStringLiteral("p.ber"));
        EXPECT_TRUE(model::PackArchive({plain, members.File(QStringLiteral("~~0.SAV"))}, packed));
        QByteArray bytes = testsupport::ReadAll(packed);
        // The name is patched in after packing, as PackArchive needs a file that exists on disk.
        // replace changes every occurrence, so a name stored more than once is changed throughout.
        bytes.replace(QByteArray("ABCDEFGH"), name);
        return bytes;
    };
    const QByteArray hugeCount = [&] {
        // The count reads 0x7FFFFFFF, or 2,147,483,647 objects, with a single kind byte behind it.
        // It has to be checked against the bytes present before it is used to reserve memory or to
        // loop.
        testsupport::WriteAll(members.File(QStringLiteral("~~0.SAV")), Bytes({0xFF, 0xFF, 0xFF, 0x7F, 7}));
        const QString packed = members.File(QStringLiteral("h.ber"));
        EXPECT_TRUE(model::PackArchive({members.File(QStringLiteral("~~0.SAV"))}, packed));
        return testsupport::ReadAll(packed);
    }();
    struct Case {
        const char* name;
        QByteArray bytes;
    } cases[] = {{"dot-dot", withMember("../evil")},  {"absolute", withMember("/tmp/evl")},
                 {"unexpected", withMember("evil.txt")}, {"huge count", hugeCount},
                 {"empty", QByteArray()},               {"no archive", QByteArray(600, 'x')}};
    std::vector<Case> all(std::begin(cases), std::end(cases));
    // One case for each length from 0 to one byte short of the whole; the full file is left out
    // because it would load. The number of cases grows with the size of the valid file.
    for (qsizetype n = 0; n < valid.size(); n += 1)
        all.push_back({"truncated", valid.left(n)});

    const QString hostile = folder.File(QStringLiteral("h.ber"));
    for (const Case& c : all) {
        testsupport::WriteAll(hostile, c.bytes);
        TPrintPreview report;
        // A mark at index 3 in a fresh report for each case. It survives only if the load puts
        // nothing into the report before the whole file has been accepted.
        report.AddObject(KindTable, QStringLiteral("bleibt"));
        // Only EInOutError is expected. An exception of another type would leave the loop and fail
        // the test, so each kind of damage has to be turned into this error with a message for the
        // user.
        try {
            report.LoadReport(hostile);
            ADD_FAILURE() << c.name << " " << c.bytes.size() << " was loaded";
        } catch (const platform::EInOutError& error) {
            EXPECT_TRUE(error.Message().startsWith(QStringLiteral("Die Datei"))
                        || error.Message().startsWith(QStringLiteral("Die Berichtsdatei")))
                << c.name << ": " << error.Message().toStdString();
        }
        ASSERT_EQ(report.ObjectCount(), 4) << c.name << " changed the report";
        EXPECT_EQ(report.GetObject(3)->GetCaption(), QStringLiteral("Tabelle : bleibt"));
    }
    // The hostile file is overwritten for each case, so after all of them just this one and the
    // valid report may be there.
    EXPECT_EQ(FilesIn(folder.Path()), (QStringList{QStringLiteral("h.ber"), QStringLiteral("r.ber")}));
    EXPECT_FALSE(QFile::exists(QDir(folder.Path()).absoluteFilePath(QStringLiteral("../evil"))));
}

TEST(ReportFile, CellTextsAndTitleCutToThirtyCharacters)
{
    TTablePreview table(QStringLiteral("Eine sehr lange Tabellenüberschrift mit Rest"));
    // The cut counts characters, not bytes: "Eine sehr lange Tabellenübersc" is exactly 30 with
    // the ü as one. The three dots and the leading "Tabelle : " come on top.
    EXPECT_EQ(table.GetCaption(), QStringLiteral("Tabelle : Eine sehr lange Tabellenübersc..."));
    TTablePreview empty;
    EXPECT_EQ(empty.GetCaption(), QStringLiteral("Tabelle : ohne Titel"));
}
