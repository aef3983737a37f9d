// Project open and save through the program's own files: a small model saved
// with a password and a comment, opened again with wrong and right passwords,
// damaged files, failing saves, the trailer's bytes and old plain passwords.
//
// The model (three periods): global parameter "Mietsatz" 10, 10, 12; cost
// centre "Gebäude" (general) carries the structure cost "Miete" =
// Mietsatz x 30, so the operating result's cost row is -300, -300, -360.

#include "shell/project.h"

#include "calc/kumufeld.h"
#include "calc/reportlayouts.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "model/archive.h"
#include "model/horizon.h"
#include "model/passwordhash.h"
#include "model/projectversion.h"
#include "model/reallist.h"
#include "platform/scriptedui.h"
#include "platform/startfolder.h"
#include "shell/postloadchannel.h"
#include "shell/settings.h"
#include "shell/watchit.h"
#include "shell/workfolder.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/notes.h"
#include "structure/structuretest.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QUuid>
#include <QtEndian>

#include <atomic>
#include <csignal>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace shell;
using structuretest::RefT;
using structuretest::V;
using testsupport::Le32;
using testsupport::ReadAll;
using testsupport::WriteAll;

namespace {

// The time course in BuildModel and the expected cost rows have three values each, so they change
// together with this count.
constexpr int kPeriods = 3;
// Ids of the branches of the default accounts tree.
constexpr std::int32_t kStructureCosts = 16;

using TTable = std::vector<std::vector<double>>;

// Gives a test its own root with three folders: "tmp" for the working folder, "app" as the program
// folder and "files" as the user's. The program folder starts without a template, which is why a
// refused load here normally shows a second message about the missing template.
class ProjectFilesTest : public ::testing::Test {
protected:
    // The folders have to exist before the working folder and the project files are made in them,
    // and TProjectFiles gets a reference to the working folder, so that comes first. The flags are
    // cleared last, so a test starts with a project that counts as unchanged.
    ProjectFilesTest()
    {
        QDir root(m_root.Path());
        root.mkdir(QStringLiteral("tmp"));
        root.mkdir(QStringLiteral("app"));
        root.mkdir(QStringLiteral("files"));
        m_work = TWorkFolder::Create(m_root.File(QStringLiteral("tmp")));
        m_files = std::make_unique<TProjectFiles>(*m_work, AppFolder());
        testsupport::ClearWatchFlags(P().Watcher());
    }
    ~ProjectFilesTest() override
    {
        // The project files refer to the working folder and must go before it. m_root is released
        // after both.
        m_files.reset();
        m_work.reset();
    }

    QString AppFolder() const { return m_root.File(QStringLiteral("app")) + QLatin1Char('/'); }
    QString FilesFolder() const { return m_root.File(QStringLiteral("files")) + QLatin1Char('/'); }
    // Asks m_files anew at each call because a load or FileNew puts another project in place.
    // References, parameters or nodes taken from P() must not be used after such a call; fetch
    // them again.
    calc::TProject& P() { return m_files->Project(); }
    platform::ScriptedUi& Ui() { return m_ui.ui(); }

    // The model of the top of this file.
    void BuildModel()
    {
        P().Time().SetPeriodCount(kPeriods);
        structure::TGlobalParamList& globals = P().GlobalParams();
        auto rate = std::make_unique<structure::TGlobalParam>(globals);
        rate->SetName(QStringLiteral("Mietsatz"));
        rate->SetZD(structuretest::TimeCourse({10, 10, 12}));
        // The list takes over the parameter; the raw pointer is kept only to name it in the
        // account's formula below.
        structure::TGlobalParam* mietsatz = globals.AddParam(std::move(rate));

        structure::TStrukt& kst = P().Strukt(structure::StructureKind::KST);
        model::TNode* building = kst.AddChildNode(kst.Root(), QString::fromUtf8("Gebäude"));
        {
            structure::TKSTInhalt contents(P(), building);
            contents.SetArt(structure::kKSTGeneral);
            contents.SetUmlageArt(0);
            contents.Commit();
        }
        structure::TStrukt& ka = P().Strukt(structure::StructureKind::KA);
        model::TNode* rent = ka.AddChildNode(ka.FindNodeById(kStructureCosts), QStringLiteral("Miete"));
        {
            // CreateContents returns the base type. The cast to a reference throws std::bad_cast
            // if this branch yields other contents, so a wrong parent id stops the test here and
            // not in a puzzling result later.
            std::unique_ptr<structure::TInhalt> contents = ka.CreateContents(rent);
            auto& account = dynamic_cast<structure::TKAInhalt&>(*contents);
            account.SetFormula(structuretest::Formula(RefT(mietsatz) + QStringLiteral(" * 30")));
            account.SetAttrib(1);
            account.Commit();
            P().Accounts().TakeFlags(account);
        }
        model::TAlea& items = P().Cube(structure::kGKCube);
        std::unique_ptr<model::TAleaObject> object = items.GetPrototype()->Create();
        auto& item = dynamic_cast<structure::TKAItem&>(*object);
        structure::TTabInhalt::SetAccountItemUsed(P().Accounts(), item, structure::kKAStructure,
                                                  structuretest::IdOf(rent), true);
        // Marks the item as used in each variant slot, so the cost row does not depend on which
        // variant is shown or calculated.
        for (int slot = 0; slot < calc::kVariSlotCount; ++slot)
            item.ChangeStatus(slot, structure::TItemObject::kUsed, true);
        // The key is the cost centre's id followed by the account's. object.get() passes no
        // ownership: the unique_ptr still frees the object when this method ends.
        items.SetObject({structuretest::IdOf(building), structuretest::IdOf(rent)}, object.get());
        P().CalcTable().SetCalcKTWithUmlage(false);
    }

    // The operating result, calculated now: every cell of the table.
    TTable OperatingResult()
    {
        // Calculates first and only then fetches the table, so the values belong to the model as
        // it stands. Rows and columns count from 1 in the table but from 0 in the returned
        // vectors: table row 8 is cells[7], the cost row the tests look at. Without a table the
        // result is empty, hence the size checks before indexing.
        calc::TCalcTable& registry = P().CalcTable();
        EXPECT_TRUE(registry.CalculateTable(calc::kReportBetriebsergebnis));
        TTable cells;
        calc::TKumuFeld* table = registry.Results().Table(calc::kReportBetriebsergebnis);
        if (!table)
            return cells;
        for (int row = 1; row <= table->GetRowCount(); ++row) {
            std::vector<double> values;
            for (int column = 1; column <= table->GetColumnCount(); ++column)
                values.push_back(double(table->GetValue(row, column)));
            cells.push_back(values);
        }
        return cells;
    }

    QString SaveTo(const QString& name)
    {
        // The identity stays set after the call, so a later SaveProject writes to the same path
        // again. The checks are EXPECT and not ASSERT because GoogleTest's ASSERT macros need a
        // function that returns void.
        m_files->SetIdentity(FilesFolder(), name);
        EXPECT_TRUE(m_files->SaveProject()) << Ui().MessageTexts().join(QStringLiteral(" | ")).toStdString();
        // The files beside the project are checked once its cache, packed
        // aside, is in place.
        EXPECT_TRUE(m_files->Project().CalcTable().FinishCacheWrite());
        return FilesFolder() + name;
    }

    // The project folders inside the working folder.
    QStringList ProjectFolders() const
    {
        return QDir(m_work->Path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    // Declared first and so destroyed last: the working folder and the project files live inside
    // this folder.
    testsupport::TempFolder m_root;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<TWorkFolder> m_work;
    std::unique_ptr<TProjectFiles> m_files;
};

// The info record's version in a project file.
std::int32_t FileVersion(const QString& path)
{
    const QByteArray bytes = ReadAll(path);
    // The version is a little-endian 32-bit number in bytes 516 to 519, so a file needs at least
    // 520 bytes to have one. A shorter file gives -1, which no expected version equals.
    return bytes.size() < 520 ? -1 : qFromLittleEndian<std::int32_t>(bytes.constData() + 516);
}

// Block 2 of an archive: the stored password value.
QByteArray PasswordBlock(const QString& path)
{
    const QByteArray bytes = ReadAll(path);
    // Byte 256 holds the length and the text follows from 257: for "alt" that is a 3 and three
    // characters. The cast matters where char is signed: a length of 200 would turn into -56, and
    // mid() with a negative length returns everything up to the end of the file. The file must
    // have at least 257 bytes.
    return bytes.mid(257, std::uint8_t(bytes.at(256)));
}

// Shown when the program folder holds no template. Tests that leave that folder empty expect it as
// the second message, after the reason for the refusal.
const QString kTemplateMissing = QStringLiteral(
    "Die Datei >DEFAULT.INF< konnte nicht gefunden werden.\n"
    "Installieren Sie diese Datei bitte in das TIVARO-Programmverzeichnis.");

// The wrong passwords come before the right one on purpose. The refused load leaves an empty new
// project, so whatever the later, successful load shows must have come from the file and not from
// the model built here.
TEST_F(ProjectFilesTest, SavedProjectComesBackOnlyWithTheRightPassword)
{
    BuildModel();
    P().PropertyObject().SetDecimals(3);
    // The empty second line checks that a trailing blank line of a note survives saving and
    // loading.
    const QStringList note{QStringLiteral("Miete prüfen"), QString()};
    {
        structure::TStrukt& kst = P().Strukt(structure::StructureKind::KST);
        P().StruktNotes().SelectNode(structure::StructureKind::KST, kst.Root()->GetFirstChild());
        P().StruktNotes().SetNoteLines(note);
        P().StruktNotes().CloseNote();
    }
    const TTable before = OperatingResult();
    ASSERT_GE(before.size(), 8u);
    EXPECT_EQ(before[7], (std::vector<double>{-300, -300, -360}));
    const QString stored = model::HashPassword(QStringLiteral("geheim"));
    // The project is given the stored form, not the typed password. The value is kept in a
    // variable because the test later expects exactly this string in block 2 and again after
    // loading, which also shows that a load does not hash it anew.
    m_files->SetProjectPassword(stored);
    const QStringList comment{QStringLiteral("Planung Süd"), QString(), QStringLiteral("zweite Zeile")};
    m_files->OpenSaveDialogs().projectComment = comment;
    const QString path = SaveTo(QStringLiteral("plan.tvr"));
    // Saved twice: the archive is written anew, so one trailer only.
    ASSERT_TRUE(m_files->SaveProject());
    const QByteArray bytes = ReadAll(path);
    EXPECT_EQ(bytes.count(QByteArrayLiteral("qaywsxedcrfv")), 1);
    EXPECT_EQ(FileVersion(path), 5) << "a project never loaded writes version 5";
    EXPECT_EQ(PasswordBlock(path), stored.toLatin1());

    // Wrong three times: refused, and the open project stays whole until the
    // user has read why.
    std::vector<std::size_t> messagesAtReplace;
    QObject::connect(m_files.get(), &TProjectFiles::projectAboutToBeReplaced,
                     [&](calc::TProject&) { messagesAtReplace.push_back(Ui().messages.size()); });
    // Three tries are allowed. The last two differ from the right password only in case, so they
    // would get through if the comparison ignored it.
    Ui().passwords = {QStringLiteral("falsch"), QStringLiteral("Geheim"), QStringLiteral("GEHEIM")};
    EXPECT_FALSE(m_files->LoadProject(FilesFolder(), QStringLiteral("plan.tvr")));
    ASSERT_EQ(Ui().messages.size(), 2u);
    EXPECT_EQ(Ui().messages[0].text, QStringLiteral("Ungültiges Kennwort. Die Datei\n\"") + path
                                         + QStringLiteral("\"\nwird nicht geladen.\n\nEin neues Projekt wird erzeugt."));
    EXPECT_EQ(Ui().messages[1].text, kTemplateMissing);
    ASSERT_EQ(messagesAtReplace.size(), 1u);
    // The signal handler noted how many messages had been shown when the old project was about to
    // go. At least one means that the refusal was already on screen; whether the template's
    // message came before or after that moment is left open.
    EXPECT_GE(messagesAtReplace[0], 1u);
    EXPECT_EQ(ReadAll(path), bytes);
    EXPECT_EQ(m_files->FileName(), kUntitledName);
    EXPECT_EQ(P().GlobalParams().Count(), 0);
    EXPECT_TRUE(m_files->ProjectPassword().isEmpty());
    // One project folder remains: those of the replaced project and of the refused load are gone
    // from the working folder.
    EXPECT_EQ(ProjectFolders().size(), 1) << ProjectFolders().join(QLatin1Char(' ')).toStdString();

    // Right: every member back, and the same results once calculated again.
    Ui().messages.clear();
    Ui().passwords = {QStringLiteral("geheim")};
    ASSERT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("plan.tvr")))
        << Ui().MessageTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(Ui().messages.empty());
    EXPECT_TRUE(m_files->PasswordAsked());
    EXPECT_EQ(m_files->ProjectPassword(), stored);
    EXPECT_EQ(m_files->FullPath(), path);
    // The file was written with version 5, yet the loaded project has 6. The next save writes that
    // 6, which the post-load test uses to tell whether a save took place.
    EXPECT_EQ(P().ModelVersion(), 6);
    EXPECT_FALSE(P().Watcher().GetDataChanged());
    EXPECT_EQ(P().PropertyObject().GetDecimals(), 3);
    EXPECT_EQ(P().Time().GetPeriodCount(), kPeriods);
    ASSERT_EQ(P().GlobalParams().Count(), 1);
    structure::TStrukt& kst = P().Strukt(structure::StructureKind::KST);
    ASSERT_EQ(kst.Root()->ChildCount(), 1);
    EXPECT_EQ(kst.Root()->GetFirstChild()->GetCaption(), QString::fromUtf8("Gebäude"));
    // The note of the cost centre, and none of the cost unit with its id.
    P().StruktNotes().SelectNode(structure::StructureKind::KST, kst.Root()->GetFirstChild());
    EXPECT_EQ(P().StruktNotes().NoteLines(), note);
    P().StruktNotes().CloseNote();
    EXPECT_TRUE(P().StruktNotes().HasNote(structure::StructureKind::KST, kst.Root()->GetFirstChild()));
    EXPECT_EQ(OperatingResult(), before);
    EXPECT_EQ(ProjectFolders().size(), 1) << ProjectFolders().join(QLatin1Char(' ')).toStdString();

    // The comment travels behind the archive.
    m_files->OpenSaveDialogs().projectComment.clear();
    // The comment was cleared just before, so it can only come from the file. The second argument
    // asks ReadTrailer to take the lines over into projectComment.
    EXPECT_TRUE(m_files->OpenSaveDialogs().ReadTrailer(path, true));
    EXPECT_EQ(m_files->OpenSaveDialogs().projectComment, comment);
}

// Follows one password through its two forms. The first save writes "alt" as it is, the load
// compares the typed text with it directly and then keeps a hash in its place, and the second save
// writes that hash. The last load with a password therefore runs against the hashed form.
TEST_F(ProjectFilesTest, OldPlainPasswordIsComparedDirectlyUntilSavedAgain)
{
    // A file of the older form keeps the password itself in block 2.
    m_files->SetProjectPassword(QStringLiteral("alt"));
    const QString path = SaveTo(QStringLiteral("alt.tvr"));
    ASSERT_EQ(PasswordBlock(path), QByteArrayLiteral("alt"));

    // The first answer differs only in case and must fail; the second shows that one wrong try
    // does not end the load.
    Ui().passwords = {QStringLiteral("ALT"), QStringLiteral("alt")};
    ASSERT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("alt.tvr")));
    EXPECT_TRUE(model::IsPasswordHash(m_files->ProjectPassword()));
    EXPECT_TRUE(model::PasswordMatches(QStringLiteral("alt"), m_files->ProjectPassword()));

    ASSERT_TRUE(m_files->SaveProject());
    EXPECT_TRUE(PasswordBlock(path).startsWith("$pbkdf2-sha256$"));
    Ui().passwords = {QStringLiteral("alt")};
    EXPECT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("alt.tvr")));

    // Without a password nothing is asked and none is written.
    m_files->SetProjectPassword(QString());
    ASSERT_TRUE(m_files->SaveProject());
    EXPECT_TRUE(PasswordBlock(path).isEmpty());
    EXPECT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("alt.tvr")));
    // The flag speaks of the latest load only: the load before this one had a password to ask for,
    // this one had none.
    EXPECT_FALSE(m_files->PasswordAsked());
    EXPECT_TRUE(Ui().passwords.empty());
}

// The stored value HashPassword makes, with another iteration count.
QString HashWithCount(const QString& password, int iterations)
{
    // The fixed salt makes the value the same on every run. The derived key has 32 bytes, and salt
    // and key are stored in base64 between dollar signs, behind the iteration count. The layout
    // and the UTF-8 password have to match what the program parses, or the strong file in the next
    // test would not open.
    const QByteArray salt("0123456789abcdef");
    const QByteArray key =
        QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
    return QStringLiteral("$pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

TEST_F(ProjectFilesTest, APasswordBlockDeclaringTooManyIterationsIsRefusedAtOnce)
{
    BuildModel();
    // Four times the program's count is the most a file may declare: a file
    // made that strong opens with its password.
    const QString strong = HashWithCount(QStringLiteral("geheim"), 400000);
    m_files->SetProjectPassword(strong);
    SaveTo(QStringLiteral("stark.tvr"));
    Ui().passwords = {QStringLiteral("geheim")};
    ASSERT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("stark.tvr")))
        << Ui().MessageTexts().join(QStringLiteral(" | ")).toStdString();
    // The only queued answer is used up, so the password really was asked for; the check after it
    // shows that a stronger hash is kept as it is and not replaced by one with the program's own
    // count.
    EXPECT_TRUE(Ui().passwords.empty());
    EXPECT_EQ(m_files->ProjectPassword(), strong);

    // More is a damaged file: its text, and nobody is asked for a password.
    m_files->SetProjectPassword(QString(strong).replace(QStringLiteral("$400000$"), QStringLiteral("$10000000$")));
    // Only the count in the stored text was changed; salt and key still belong to 400000
    // iterations. Even the right password could not match, so the test relies on the count being
    // refused by itself, before a key is derived.
    const QString path = SaveTo(QStringLiteral("teuer.tvr"));
    Ui().messages.clear();
    Ui().passwords = {QStringLiteral("geheim")};
    EXPECT_FALSE(m_files->LoadProject(FilesFolder(), QStringLiteral("teuer.tvr")));
    ASSERT_EQ(Ui().messages.size(), 2u);
    // The text is that of a file which is no project, not the one about a wrong password. This
    // tells a refusal for the count from a failed comparison.
    EXPECT_EQ(Ui().messages[0].text, QStringLiteral("Die Datei \"%1\"\nist keine TIVARO-Datei.\n\n"
                                                    "Ein neues Projekt wird erzeugt.").arg(path));
    EXPECT_EQ(Ui().passwords.size(), 1u) << "no password was asked";
    EXPECT_EQ(m_files->FileName(), kUntitledName);
}

// Makes several unusable files from one good project, then runs the same round for each of them
// and for a file that does not exist. A round loads the good project, marks it with a password and
// flags, tries the bad file, and checks three moments: the open project just before it is
// replaced, the messages, and the new project afterwards.
TEST_F(ProjectFilesTest, DamagedFilesAreRefusedWithNothingHalfLoaded)
{
    BuildModel();
    const QString good = SaveTo(QStringLiteral("gut.tvr"));
    const QByteArray goodBytes = ReadAll(good);

    // A project whose last member is missing: everything before it loads.
    testsupport::TempFolder unpacked;
    // The trailer with the comment lines sits behind the archive and is no part of it, so it is
    // cut off before unpacking.
    WriteAll(unpacked.File(QStringLiteral("archiv")), goodBytes.left(TrailerStart(good)));
    ASSERT_EQ(model::UnpackArchive(unpacked.File(QStringLiteral("archiv")), unpacked.Path(),
                                   {.signature = kProjectSignature}),
              model::UnpackResult::Ok);
    QStringList members;
    for (const QString& name : ProjectMemberNames())
        if (name != QStringLiteral("KZLST.LST"))
            members << unpacked.File(name);
    model::ArchiveInfo info;
    // One info record serves the three archives packed below. It carries the version that loaded
    // projects have, so that the refusal comes from the members and not from the record.
    info.SetVersion(6);
    info.present = 1;
    ASSERT_TRUE(model::PackArchive(members, FilesFolder() + QStringLiteral("ohnekz.tvr"),
                                   {.info = &info, .signature = kProjectSignature}));
    // A member that is no member: garbage in place of the options.
    WriteAll(unpacked.File(QStringLiteral("OPTIONS.OPT")), QByteArray(40, '\x7f'));
    ASSERT_TRUE(model::PackArchive({unpacked.File(QStringLiteral("OPTIONS.OPT"))},
                                   FilesFolder() + QStringLiteral("optionen.tvr"),
                                   {.info = &info, .signature = kProjectSignature}));
    // The same behind a password that is typed right: the prompt's answer
    // must not reach the open project.
    ASSERT_TRUE(model::PackArchive({unpacked.File(QStringLiteral("OPTIONS.OPT"))},
                                   FilesFolder() + QStringLiteral("geschuetzt.tvr"),
                                   {.info = &info,
                                    .signature = kProjectSignature,
                                    .passwordBlock = model::HashPassword(QStringLiteral("geheim"))}));
    // The cut file still begins as a real project does, so its head alone does not reveal the
    // damage. It must get the same text as the 2000 bytes that never were an archive.
    WriteAll(FilesFolder() + QStringLiteral("halb.tvr"), goodBytes.left(goodBytes.size() / 2));
    WriteAll(FilesFolder() + QStringLiteral("fremd.tvr"), QByteArray(2000, 'x'));

    // The text depends on the stage that fails. An archive that opens but has a missing or damaged
    // member gives the read error, as does a missing file; bytes that do not form a project
    // archive give the other one.
    const QString readError = QStringLiteral("Fehler beim Lesen der Datei \"%1\".");
    const QString noProject = QStringLiteral("Die Datei \"%1\"\nist keine TIVARO-Datei.");
    struct Case {
        const char* name;
        QString file;
        QString text;
        // Empty means that the file has no password and no prompt is expected; the last check of
        // the round compares this with PasswordAsked.
        QString password = {};
    } cases[] = {
        {"last member missing", QStringLiteral("ohnekz.tvr"), readError},
        {"damaged member", QStringLiteral("optionen.tvr"), readError},
        {"damaged member behind a password", QStringLiteral("geschuetzt.tvr"), readError, QStringLiteral("geheim")},
        {"truncated file", QStringLiteral("halb.tvr"), noProject},
        {"no archive", QStringLiteral("fremd.tvr"), noProject},
        {"missing file", QStringLiteral("fehlt.tvr"), readError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The open project is the saved one, whole.
        Ui().passwords.clear();
        ASSERT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("gut.tvr")));
        ASSERT_EQ(P().GlobalParams().Count(), 1);
        calc::TProject* open = &P();
        // Flags and password of the open project as no load leaves them.
        m_files->SetProjectPassword(QStringLiteral("vorher"));
        open->Watcher().SetNeedsRecalc(false);
        open->Watcher().SetDataChanged(true);
        if (!c.password.isEmpty())
            Ui().passwords = {c.password};
        Ui().messages.clear();
        std::vector<std::size_t> messagesAtReplace;
        // Up to the moment the program goes on with a new project, the open
        // one is current and whole.
        const QMetaObject::Connection watch =
            QObject::connect(m_files.get(), &TProjectFiles::projectAboutToBeReplaced, [&](calc::TProject& old) {
                messagesAtReplace.push_back(Ui().messages.size());
                EXPECT_EQ(&old, open);
                EXPECT_TRUE(old.IsCurrent());
                EXPECT_EQ(old.GlobalParams().Count(), 1);
                EXPECT_EQ(old.Time().GetPeriodCount(), kPeriods);
                // Had reading redirected the open project to the folder of the file being read,
                // this path would no longer be its own work folder.
                EXPECT_EQ(old.TvrBase().Path(), old.WorkFolder());
                EXPECT_EQ(m_files->ProjectPassword(), QStringLiteral("vorher"));
                EXPECT_TRUE(old.Watcher().GetDataChanged());
                EXPECT_FALSE(old.Watcher().GetNeedsRecalc());
            });
        // The "missing file" case has nothing to read. Both sides of the later comparison are then
        // empty, which also holds if the failed load did not create the file.
        const bool exists = QFileInfo::exists(FilesFolder() + c.file);
        const QByteArray fileBefore = exists ? ReadAll(FilesFolder() + c.file) : QByteArray();

        EXPECT_FALSE(m_files->LoadProject(FilesFolder(), c.file));
        // The handler refers to variables of this round. The next round begins with a load that
        // replaces the project too, and would run the handler after those variables are gone.
        QObject::disconnect(watch);
        EXPECT_EQ(Ui().inputHolds, 0) << "the user's input is back";
        ASSERT_EQ(Ui().messages.size(), 2u);
        EXPECT_EQ(Ui().messages[0].kind, platform::MsgKind::Error);
        EXPECT_EQ(Ui().messages[0].text,
                  c.text.arg(FilesFolder() + c.file) + QStringLiteral("\n\nEin neues Projekt wird erzeugt."));
        EXPECT_EQ(Ui().messages[1].text, kTemplateMissing);
        ASSERT_EQ(messagesAtReplace.size(), 1u);
        EXPECT_GE(messagesAtReplace[0], 1u) << "the open project went before the message";
        // Then a fresh project, nothing of the damaged one left behind.
        EXPECT_EQ(P().GlobalParams().Count(), 0);
        EXPECT_EQ(m_files->FileName(), kUntitledName);
        EXPECT_EQ(ProjectFolders().size(), 1) << ProjectFolders().join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(exists ? ReadAll(FilesFolder() + c.file) : QByteArray(), fileBefore);
        EXPECT_FALSE(P().Watcher().GetDataChanged());
        EXPECT_TRUE(m_files->ProjectPassword().isEmpty());
        // The flag stays set after the refusal: the password was asked for and was right, and the
        // damage showed only afterwards.
        EXPECT_EQ(m_files->PasswordAsked(), !c.password.isEmpty());
    }
}

// The file is read beside the open project, which stays current until the
// new one is whole: an open project with another horizon changes nothing of
// what is read.
TEST_F(ProjectFilesTest, AProjectReadBesideAnotherHorizonComesBackAsSaved)
{
    BuildModel();
    const TTable before = OperatingResult();
    ASSERT_GE(before.size(), 8u);
    SaveTo(QStringLiteral("drei.tvr"));

    // The open project now has five periods and the file three. If reading took its horizon from
    // the current project, the time course of three values would come back with the wrong length
    // and the results would differ.
    P().Time().SetPeriodCount(5);
    calc::TProject* open = &P();
    bool openWasCurrent = false;
    // Checks at the moment of replacement, because afterwards P() is already the new project: the
    // one to be replaced must be the object that was open, and must still be current.
    const QMetaObject::Connection watch = QObject::connect(
        m_files.get(), &TProjectFiles::projectAboutToBeReplaced,
        [&](calc::TProject& old) { openWasCurrent = &old == open && old.IsCurrent(); });
    ASSERT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("drei.tvr")));
    QObject::disconnect(watch);
    EXPECT_TRUE(openWasCurrent);
    EXPECT_TRUE(P().IsCurrent());
    EXPECT_EQ(P().Time().GetPeriodCount(), kPeriods);
    EXPECT_EQ(OperatingResult(), before);
}

// The template the build puts beside the program: a new project calculates
// the variant it shows (edits go into it), and a recalculation refreshes the
// report windows that are open instead of opening stale copies beside them.
TEST_F(ProjectFilesTest, TheShippedTemplateCalculatesTheShownVariantAndRefreshesOpenReports)
{
    const QString shipped = QCoreApplication::applicationDirPath() + QLatin1Char('/') + kTemplateName;
    ASSERT_TRUE(QFile::exists(shipped)) << "the build makes " << shipped.toStdString();
    // FileNew looks for the template in the program folder, which is the test's own "app" folder
    // here, so the built file is copied there under its usual name.
    ASSERT_TRUE(QFile::copy(shipped, AppFolder() + kTemplateName));
    m_files->FileNew();
    EXPECT_TRUE(Ui().messages.empty());
    calc::TVari& vari = P().Vari();
    // The set is a bit mask with one bit for each variant slot. With slot 2 shown, for example, 1
    // << 2 = 4 has to be set in it, or edits would go into a variant that is not calculated.
    EXPECT_TRUE(vari.GetCalcSet() & (1u << vari.GetCurrentSlot()));
    EXPECT_EQ(vari.GetColumnsPerPeriod(), int(vari.GetColumnNames().size()));
    EXPECT_TRUE(P().PropertyObject().IsUpdateTables());
    EXPECT_TRUE(P().CalcTable().GetUpdateExistingTables());
}

TEST_F(ProjectFilesTest, NewLoadsTheTemplateAndABrokenTemplateEndsInOneMessage)
{
    // The template is a fresh project saved by the same writer.
    m_files->SetIdentity(AppFolder(), kTemplateName);
    // Saved before the model is built, so the template has no global parameter. The count of 0
    // after FileNew then shows that the built model was replaced.
    ASSERT_TRUE(m_files->SaveProject());
    BuildModel();
    m_files->SetIdentity(FilesFolder(), QStringLiteral("x.tvr"));
    // Building the model marks the project as changed. Clearing the flags keeps a question about
    // unsaved changes out of the messages checked below.
    testsupport::ClearWatchFlags(P().Watcher());

    m_files->FileNew();
    EXPECT_TRUE(Ui().messages.empty());
    EXPECT_EQ(P().GlobalParams().Count(), 0);
    EXPECT_EQ(m_files->FileName(), kUntitledName);
    EXPECT_EQ(m_files->FilePath(), AppFolder());

    // A failed load ends on the template.
    EXPECT_FALSE(m_files->LoadProject(FilesFolder(), QStringLiteral("fehlt.tvr")));
    // One message and not two, as in the tests without a template: after the reason for the
    // failure the template loads without a word.
    EXPECT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(m_files->FileName(), kUntitledName);

    // A template that cannot be read: its message once, then the empty
    // project; no second try.
    Ui().messages.clear();
    WriteAll(AppFolder() + kTemplateName, QByteArrayLiteral("kaputt"));
    m_files->FileNew();
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_TRUE(Ui().messages[0].text.contains(QStringLiteral("ist keine TIVARO-Datei.")));
    EXPECT_EQ(m_files->FileName(), kUntitledName);
    EXPECT_EQ(ProjectFolders().size(), 1) << ProjectFolders().join(QLatin1Char(' ')).toStdString();
}

// Provokes a save failure in two ways and checks the same outcome for both: one error message, the
// old file byte for byte, no leftovers beside it and the project still marked as changed. A final
// save without the fault then has to succeed.
TEST_F(ProjectFilesTest, FailedSaveSaysSoAndKeepsTheOldFile)
{
    BuildModel();
    const QString path = SaveTo(QStringLiteral("plan.tvr"));
    const QByteArray before = ReadAll(path);
    // Hidden files are listed too, because a save's temporary has a name that begins with a dot
    // and would otherwise escape the comparison.
    const QStringList filesBefore = QDir(FilesFolder()).entryList(QDir::Files | QDir::Hidden);

    enum class Fault { ReadOnlyFolder, DiskFull };
    for (Fault fault : {Fault::ReadOnlyFolder, Fault::DiskFull}) {
        SCOPED_TRACE(fault == Fault::ReadOnlyFolder ? "read-only folder" : "disk full");
        // The two rounds set different values so that there is a real change to save in each. The
        // 4 of the second round is what the final save has to bring back.
        P().PropertyObject().SetDecimals(fault == Fault::ReadOnlyFolder ? 1 : 4);
        ASSERT_TRUE(P().Watcher().GetDataChanged());
        Ui().messages.clear();
        bool saved = true;
        if (fault == Fault::ReadOnlyFolder) {
            QFile::setPermissions(FilesFolder(), QFile::ReadOwner | QFile::ExeOwner);
            QFile probe(FilesFolder() + QStringLiteral("probe"));
            // Tries whether the permissions bind this process at all. If the probe can be created,
            // a save would succeed as well and prove nothing, so the round is skipped.
            const bool writable = probe.open(QIODevice::WriteOnly);
            if (writable)
                probe.remove();
            if (!writable)
                saved = m_files->SaveProject();
            // Restored before the checks and before the skip, since the second round and the final
            // save need to write here and the temporary folder has to be removable.
            QFile::setPermissions(FilesFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            if (writable) {
                // The superuser writes into read-only folders; the full disk
                // below covers the failure then.
                continue;
            }
        } else {
            // Every file the process writes stops growing at 4 KB, as on a
            // full disk.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit old{};
            getrlimit(RLIMIT_FSIZE, &old);
            rlimit small = old;
            // Only the soft limit is lowered; the hard one stays, so an ordinary process may raise
            // it again afterwards. With SIGXFSZ ignored, a write beyond 4096 bytes fails with an
            // error instead of ending the process. The limit holds for the whole process and is
            // lifted right after the save.
            small.rlim_cur = 4096;
            setrlimit(RLIMIT_FSIZE, &small);
            saved = m_files->SaveProject();
            setrlimit(RLIMIT_FSIZE, &old);
        }
        EXPECT_FALSE(saved);
        EXPECT_EQ(Ui().inputHolds, 0) << "the user's input is back";
        ASSERT_EQ(Ui().messages.size(), 1u);
        EXPECT_EQ(Ui().messages[0].kind, platform::MsgKind::Error);
        EXPECT_TRUE(Ui().messages[0].text.startsWith(QStringLiteral("Das Projekt \"") + path
                                                     + QStringLiteral("\" konnte nicht gespeichert werden.")))
            << Ui().messages[0].text.toStdString();
        EXPECT_EQ(ReadAll(path), before);
        EXPECT_EQ(QDir(FilesFolder()).entryList(QDir::Files | QDir::Hidden), filesBefore);
        EXPECT_TRUE(P().Watcher().GetDataChanged());
    }

    // Nothing of the failed saves sticks: the next one works and loads.
    ASSERT_TRUE(m_files->SaveProject());
    ASSERT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("plan.tvr")));
    EXPECT_EQ(P().PropertyObject().GetDecimals(), 4);
    EXPECT_EQ(OperatingResult()[7], (std::vector<double>{-300, -300, -360}));
}

// Puts leftovers of killed saves beside the project, together with files that merely resemble
// them. Loading must leave all of them alone; the next save may remove only the ones marked in the
// table.
TEST_F(ProjectFilesTest, TheNextSaveRemovesWhatKilledSavesLeftAndOpeningIgnoresIt)
{
    BuildModel();
    const QString path = SaveTo(QStringLiteral("plan.tvr"));
    // The age separates a killed save from one that may still be running: two minutes counts as
    // abandoned, five seconds does not.
    const QDateTime old = QDateTime::currentDateTime().addSecs(-120);
    const QDateTime recent = QDateTime::currentDateTime().addSecs(-5);
    // A save's temporary begins with the archive's signature from its first
    // moment; the pack's own temporary beside it with zeros. The user's own
    // copies of the project begin so too.
    const QByteArray ours = model::ArchiveHead(kProjectSignature) + "halb";
    const QByteArray zeros = QByteArray(600, '\0') + "halb";
    const QByteArray copy = ReadAll(path);
    // A file goes only if everything fits: a leading dot, the exact project name, "tivaro-save-",
    // six letters, an old time and the archive's signature at its start. The pack's file has six
    // more letters and begins with zeros, and goes only beside a genuine save temporary:
    // "aXbBcC.ZyYxXw" is removed, "abcdef.ZyYxXw" is kept because "abcdef" itself holds zeros.
    // Most of the kept names miss by one detail, such as a digit, five or seven letters, or
    // another case.
    const struct {
        const char* name;
        QByteArray bytes;
        QDateTime changed;
        bool removed;
    } files[] = {
        // A killed save's temporary, and the pack's own temporary beside it.
        {".plan.tvr.tivaro-save-aXbBcC", ours, old, true},
        {".plan.tvr.tivaro-save-aXbBcC.ZyYxXw", zeros, old, true},
        // A save that may still be running.
        {".plan.tvr.tivaro-save-qWeRtZ", ours, recent, false},
        // The user's copies of the project beside it.
        {".plan.tvr.backup", copy, old, false},
        {".plan.tvr.sicher", copy, old, false},
        {".plan.tvr.kopie1", copy, old, false},
        {".plan.tvr.Backup", ours, old, false},
        // Other programs' files, however alike their names, and other
        // projects' temporaries.
        {".plan.tvr.tivaro-save-backup", "Sicherung", old, false},
        {".plan.tvr.tivaro-save-abcdef", zeros, old, false},
        {".plan.tvr.tivaro-save-abcdef.ZyYxXw", zeros, old, false},
        {".plan.tvr.swp", ours, old, false},
        {".plan.tvr.tivaro-save-a1B2c3", ours, old, false},
        {".plan.tvr.tivaro-save-aXbBc", ours, old, false},
        {".plan.tvr.tivaro-save-aXbBcCd", ours, old, false},
        {".plan.tvr.tivaro-save-aX-Bc3", ours, old, false},
        {"plan.tvr.tivaro-save-aXbBcC", ours, old, false},
        {".PLAN.TVR.tivaro-save-aXbBcC", ours, old, false},
        {".anders.tvr.tivaro-save-aXbBcC", ours, old, false},
        {".plan.tvr.bak.tivaro-save-aXbBcC", ours, old, false},
    };
    for (const auto& f : files) {
        QFile file(FilesFolder() + QString::fromLatin1(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(f.bytes);
        // The bytes have to reach the file before its time is set. A write still buffered until
        // closing would stamp the file as just changed, and the old ones would look recent.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(f.changed, QFileDevice::FileModificationTime));
    }

    // Opening reads the project file alone and leaves the rest be.
    ASSERT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("plan.tvr")))
        << Ui().MessageTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(P().GlobalParams().Count(), 1);
    for (const auto& f : files)
        EXPECT_TRUE(QFileInfo::exists(FilesFolder() + QString::fromLatin1(f.name))) << f.name;

    ASSERT_TRUE(m_files->SaveProject());
    for (const auto& f : files)
        EXPECT_EQ(QFileInfo::exists(FilesFolder() + QString::fromLatin1(f.name)), !f.removed) << f.name;
    // Existing is not enough for the user's copy; it must also be unchanged.
    EXPECT_EQ(ReadAll(FilesFolder() + QStringLiteral(".plan.tvr.backup")), copy);
    ASSERT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("plan.tvr")));
    EXPECT_EQ(OperatingResult()[7], (std::vector<double>{-300, -300, -360}));
    EXPECT_EQ(m_files->FullPath(), path);
}

TEST_F(ProjectFilesTest, SaveCommandsNameTheFileAndAsk)
{
    // Save on an untitled project (any case) is Save As; the name gets its
    // extension.
    m_files->SetIdentity(FilesFolder(), QStringLiteral("UNBENANNT.TVR"));
    Ui().fileNames = {FilesFolder() + QStringLiteral("neu")};
    m_files->FileSave();
    EXPECT_EQ(m_files->FullPath(), FilesFolder() + QStringLiteral("neu.tvr"));
    ASSERT_TRUE(QFileInfo::exists(FilesFolder() + QStringLiteral("neu.tvr")));
    const QByteArray first = ReadAll(FilesFolder() + QStringLiteral("neu.tvr"));

    // Onto an existing file only after Yes.
    m_files->SetIdentity(FilesFolder(), QStringLiteral("anders.tvr"));
    m_files->SetProjectPassword(QStringLiteral("x"));
    // The typed name becomes "neu.tvr" by the extension rule, and that file exists while
    // "neu.tvr.bak" does not. The question therefore has to be about the final name; a check of
    // the typed one would overwrite without asking.
    Ui().fileNames = {FilesFolder() + QStringLiteral("neu.tvr.bak")};
    Ui().answers = {platform::MbNo};
    m_files->FileSaveAs();
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, QStringLiteral("Die Datei \"") + FilesFolder()
                                         + QStringLiteral("neu.tvr\" existiert bereits.\nSoll sie überschrieben werden?"));
    EXPECT_EQ(ReadAll(FilesFolder() + QStringLiteral("neu.tvr")), first);
    // After No the project keeps its old name, so a plain save later would not write to the
    // refused file.
    EXPECT_EQ(m_files->FileName(), QStringLiteral("anders.tvr"));
    Ui().fileNames = {FilesFolder() + QStringLiteral("neu.tvr")};
    Ui().answers = {platform::MbYes};
    m_files->FileSaveAs();
    // The password "x" was set after the first save, so finding it in block 2 shows that the file
    // was really overwritten.
    EXPECT_EQ(PasswordBlock(FilesFolder() + QStringLiteral("neu.tvr")), QByteArrayLiteral("x"));
    EXPECT_EQ(m_files->FileName(), QStringLiteral("neu.tvr"));
}

TEST_F(ProjectFilesTest, FileDialogsStartBesideTheProjectFileElseWhereTheUserWasLast)
{
    // The folder chosen last is remembered outside the fixture. It is forgotten here and again at
    // the end, so that this test neither inherits another test's folder nor leaves its own behind.
    platform::ForgetChosenFolder();
    // A new project has no folder: its dialogs get only the name, never the
    // program folder it was made in.
    m_files->FileSaveAs();
    ASSERT_EQ(Ui().fileRequests.size(), 1u);
    EXPECT_EQ(Ui().fileRequests[0].directory, kUntitledName);
    platform::NoteChosenFile(FilesFolder() + QStringLiteral("alt.tvr"));
    EXPECT_EQ(structure::CurrentFileFolder(), QString());
    // The untitled project offers only a name and no folder, so the start path is the folder of
    // the file chosen last followed by that name.
    EXPECT_EQ(platform::FileDialogStartPath(Ui().fileRequests[0].directory, structure::CurrentFileFolder()),
              FilesFolder() + kUntitledName);

    // A saved project's dialogs start at its file, whatever was chosen last.
    const QString other = m_root.File(QStringLiteral("andere/"));
    ASSERT_TRUE(QDir().mkpath(other));
    m_files->SetIdentity(other, QStringLiteral("plan.tvr"));
    ASSERT_TRUE(m_files->SaveProject());
    m_files->FileOpen();
    ASSERT_EQ(Ui().fileRequests.size(), 2u);
    EXPECT_EQ(Ui().fileRequests[1].directory, other + QStringLiteral("plan.tvr"));
    // The file chosen last lies in another folder, yet the saved project's own folder wins.
    // cleanPath drops the trailing slash that "andere/" was given, since the start folder comes
    // without one.
    EXPECT_EQ(platform::FileDialogStartFolder(structure::CurrentFileFolder()), QDir::cleanPath(other));
    platform::ForgetChosenFolder();
}

TEST(ProjectNames, SaveAsExtensionRule)
{
    // The name is cut at its first ".tvr", compared with case, and the extension is then added.
    // "plan.tvr.bak" becomes "plan" and then "plan.tvr"; "plan.TVR" has no match and gets a second
    // extension; "a.tvrx.tvr" is cut after "a", because the first match counts even in the middle
    // of a longer extension.
    const std::pair<const char*, const char*> cases[] = {
        {"plan", "plan.tvr"},
        {"plan.tvr", "plan.tvr"},
        {"plan.TVR", "plan.TVR.tvr"},
        {"plan.tvr.bak", "plan.tvr"},
        {"a.tvrx.tvr", "a.tvr"},
    };
    for (const auto& [typed, expected] : cases)
        EXPECT_EQ(WithProjectExtension(QString::fromUtf8(typed)), QString::fromUtf8(expected)) << typed;
    EXPECT_EQ(ProjectMemberNames().size(), 13);
    EXPECT_EQ(ProjectMemberNames().first(), QStringLiteral("OPTIONS.OPT"));
    EXPECT_EQ(ProjectMemberNames().last(), QStringLiteral("LAGER.LGR"));
}

TEST_F(ProjectFilesTest, SaveChangesQuestion)
{
    m_files->SetIdentity(FilesFolder(), QStringLiteral("frage.tvr"));
    EXPECT_TRUE(m_files->QuerySaveChanges());
    EXPECT_TRUE(Ui().messages.empty()) << "nothing changed, nothing asked";

    struct Case {
        platform::MsgButton answer;
        // What QuerySaveChanges returns: whether the caller may carry on. No and Yes both allow
        // it; only Cancel stops.
        bool goOn;
        bool saved;
    } cases[] = {{platform::MbCancel, false, false}, {platform::MbNo, true, false}, {platform::MbYes, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.answer));
        // Removed in each round, so that finding the file afterwards shows a save by this round
        // and not by an earlier one.
        QFile::remove(FilesFolder() + QStringLiteral("frage.tvr"));
        // Switches between 1 and 2 so that the value differs from the current one in each round
        // and there is a change to ask about.
        P().PropertyObject().SetDecimals(P().PropertyObject().GetDecimals() == 1 ? 2 : 1);
        Ui().messages.clear();
        Ui().answers = {c.answer};
        EXPECT_EQ(m_files->QuerySaveChanges(), c.goOn);
        ASSERT_FALSE(Ui().messages.empty());
        EXPECT_EQ(Ui().messages[0].text, QStringLiteral("Das Projekt \"") + FilesFolder()
                                             + QStringLiteral("frage.tvr\" wurde geändert.\n\n"
                                                              "Sollen die Änderungen gespeichert werden?"));
        EXPECT_EQ(QFileInfo::exists(FilesFolder() + QStringLiteral("frage.tvr")), c.saved);
        // Answering No lets the caller go on but saves nothing, so the project still counts as
        // changed, just as after Cancel.
        EXPECT_EQ(P().Watcher().GetDataChanged(), !c.saved);
    }
}

TEST_F(ProjectFilesTest, ProtectedProjectSavesOnlyWithTheWriteProtectionPassword)
{
    const QString path = SaveTo(QStringLiteral("geschuetzt.tvr"));
    const QByteArray before = ReadAll(path);
    // Two separate passwords: "schutz" permits saving, "projekt" is written into the file and
    // guards opening it. They differ so that the checks at the end would notice if the prompt's
    // answer took the place of the project's own password.
    P().PropertyObject().SetPassword(QStringLiteral("schutz"));
    m_files->SetProjectPassword(QStringLiteral("projekt"));
    P().Watcher().SetWriteAllowed(false);

    // Three wrong answers use up the tries and end in a single message, with the file untouched.
    Ui().passwords = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    m_files->FileSave();
    ASSERT_EQ(Ui().messages.size(), 1u);
    EXPECT_EQ(Ui().messages[0].text, QStringLiteral("Falsches Kennwort. Das Projekt wird nicht gespeichert."));
    EXPECT_EQ(ReadAll(path), before);

    Ui().passwords = {QStringLiteral("schutz")};
    m_files->FileSave();
    EXPECT_NE(ReadAll(path), before);
    // The prompt leaves the project's own password alone.
    EXPECT_EQ(m_files->ProjectPassword(), QStringLiteral("projekt"));
    EXPECT_EQ(PasswordBlock(path), QByteArrayLiteral("projekt"));
}

TEST_F(ProjectFilesTest, PostLoadActionSavesOnlyWhenItArrivesDuringTheLoad)
{
    const QString path = SaveTo(QStringLiteral("auto.tvr"));
    // The version serves as evidence of a save: a project never loaded writes 5, a loaded one
    // writes 6. As long as the file says 5, the load was not followed by a save.
    ASSERT_EQ(FileVersion(path), 5);

    // Sent while idle: the load clears it first.
    m_files->PostLoadAction(1);
    // The value kept is one higher than the action sent: 1 is held as 2 here, and 2 as 3 at the
    // end of the test.
    EXPECT_EQ(m_files->PostLoadActionValue(), 2);
    ASSERT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("auto.tvr")));
    EXPECT_EQ(FileVersion(path), 5);

    // Sent while the load pumps events: saved right after loading, in the
    // loaded project's version.
    bool sent = false;
    // Runs whenever the load pumps events, which can be more than once; the flag lets the request
    // go out only the first time.
    Ui().onProcessEvents = [&] {
        if (!sent) {
            sent = true;
            m_files->PostLoadAction(1);
        }
    };
    ASSERT_TRUE(m_files->LoadProject(FilesFolder(), QStringLiteral("auto.tvr")));
    // The handler refers to a local variable and must not stay installed once the load is over.
    Ui().onProcessEvents = nullptr;
    EXPECT_EQ(FileVersion(path), 6);

    // The request as another program of this user sends it.
    const QString name = QStringLiteral("tvr-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The random part of the name keeps this channel apart from a running program and from tests
    // that run at the same time.
    TPostLoadChannel channel(*m_files, name);
    ASSERT_TRUE(channel.Listening());
    std::atomic<bool> done = false;
    bool answered = false;
    // The sender runs in its own thread because it waits for an answer that only this thread's
    // event loop can give; called here directly, it would wait for itself.
    std::thread client([&] {
        answered = SendPostLoadAction(2, name);
        done = true;
    });
    // Pumps events so that the channel can receive and answer the request. The flag is atomic
    // because both threads use it, while "answered" is read only after join().
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    EXPECT_TRUE(answered);
    EXPECT_EQ(m_files->PostLoadActionValue(), 3);
}

TEST(ProjectTrailer, BytesWorkedOutByHand)
{
    // Two lines "ab" and "", behind a file of 5 bytes.
    const QByteArray trailer = TrailerBytes({QStringLiteral("ab"), QString()}, 5);
    // The layout is the number of lines, then a length and the text for each line, the marker, and
    // the position where the trailer starts. That position equals the size of the file before it,
    // here 5, and lets a reader find the start from the end.
    EXPECT_EQ(trailer, Le32(2) + Le32(2) + "ab" + Le32(0) + "qaywsxedcrfv" + Le32(5));
    // No lines: 20 bytes.
    EXPECT_EQ(TrailerBytes({}, 0), Le32(0) + "qaywsxedcrfv" + Le32(0));

    // Five bytes long, which is why the well-formed cases behind it give 5 as their start.
    const QByteArray head = QByteArrayLiteral("HEAD!");
    const QByteArray marker = QByteArrayLiteral("qaywsxedcrfv");
    // The lines have to fill the space between the start and the marker exactly. With a length of
    // 1 before "ab", the "b" is left over and the trailer is refused; a length of 100 or a count
    // of 3 with one line runs out of bytes. A negative length is no error but reads as an empty
    // line.
    struct Case {
        const char* name;
        QByteArray file;
        bool found;
        QStringList lines;
    } cases[] = {
        {"two lines", head + trailer, true, {QStringLiteral("ab"), QString()}},
        {"no lines", Le32(0) + marker + Le32(0), true, {}},
        {"negative length is an empty line", head + Le32(1) + Le32(0xFFFFFFFF) + marker + Le32(5), true, {QString()}},
        {"cp1252 text", head + Le32(1) + Le32(1) + "\xE4" + marker + Le32(5), true, {QString::fromUtf8("ä")}},
        {"too short", Le32(0) + marker, false, {}},
        {"other marker", head + Le32(0) + "qaywsxedcrfX" + Le32(5), false, {}},
        {"start beyond the file", head + Le32(0) + marker + Le32(500), false, {}},
        {"start negative", head + Le32(0) + marker + Le32(0x80000000), false, {}},
        {"count too large", head + Le32(0x7FFFFFFF) + marker + Le32(5), false, {}},
        {"line longer than the rest", head + Le32(1) + Le32(100) + "ab" + marker + Le32(5), false, {}},
        {"bytes left before the marker", head + Le32(1) + Le32(1) + "ab" + marker + Le32(5), false, {}},
        {"lines missing", head + Le32(3) + Le32(1) + "a" + marker + Le32(5), false, {}},
    };
    for (const Case& c : cases) {
        // Filled beforehand to show that the parser empties the list in the failing cases too,
        // instead of leaving the old lines in place.
        QStringList lines{QStringLiteral("alt")};
        EXPECT_EQ(ParseTrailer(c.file, lines), c.found) << c.name;
        EXPECT_EQ(lines, c.lines) << c.name;
    }

    // On a file: appended behind what is there, read back with take-over.
    testsupport::TempFolder folder;
    const QString path = folder.File(QStringLiteral("p.tvr"));
    WriteAll(path, head);
    TOpenSave dialogs;
    dialogs.projectComment = {QString::fromUtf8("Ä"), QStringLiteral("b")};
    dialogs.WriteTrailer(path);
    // The text is written as single bytes in cp1252, so "Ä" is the one byte C4 with length 1,
    // where UTF-8 would need two.
    EXPECT_EQ(ReadAll(path), head + Le32(2) + Le32(1) + "\xC4" + Le32(1) + "b" + marker + Le32(5));
    dialogs.projectComment.clear();
    // Without take-over the call only reports that a trailer is there; projectComment stays empty
    // until the same call is made with true.
    EXPECT_TRUE(dialogs.ReadTrailer(path, false));
    EXPECT_TRUE(dialogs.projectComment.isEmpty());
    EXPECT_TRUE(dialogs.ReadTrailer(path, true));
    EXPECT_EQ(dialogs.projectComment, (QStringList{QString::fromUtf8("Ä"), QStringLiteral("b")}));
    WriteAll(path, head);
    EXPECT_FALSE(dialogs.ReadTrailer(path, true));
    // A file without a trailer must not leave the lines of the previous read waiting in
    // pendingComment.
    EXPECT_TRUE(dialogs.pendingComment.isEmpty());
    // A file that cannot be opened is an exception, unlike a file without a trailer, which just
    // gives false. Callers have to handle both.
    EXPECT_THROW(dialogs.ReadTrailer(folder.File(QStringLiteral("fehlt.tvr")), false), platform::EInOutError);
}

} // namespace
