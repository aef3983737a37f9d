// The result cache: the calculated reports and their windows saved beside
// the project file and read back with it, bound to the project file they
// were saved with; a cache that is damaged or foreign changes nothing.

#include "calc/drilldown.h"
#include "calc/run/tableobjects.h"
#include "model/archive.h"
#include "platform/scriptedui.h"
#include "platform/realformats.h"
#include "registrytest.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace calc;
using namespace registrytest;
using testsupport::Bytes;
using testsupport::Hex;
using testsupport::Le32;

namespace {

const QString kInfo = QStringLiteral("INFO.CAT");
const QString kValues = QStringLiteral("VALUES.CAT");
const QString kDrillDown = QStringLiteral("~~DD.CAT");

using Members = std::map<QString, QByteArray>;

class CalcCacheTest : public RegistryFixture {
protected:
    CalcCacheTest() { testsupport::WriteAll(ProjectFile(), "Projektdatei"); }

    QString ProjectFile() const { return m_projectFolder.File(QStringLiteral("Plan.tvr")); }
    QString CacheFile() const { return m_projectFolder.File(QStringLiteral("Plan.cal")); }
    const QString& WorkFolder() const { return m_model.WorkFolder(); }

    void Save() { Registry().SaveCalcCache(WorkFolder(), ProjectFile()); }
    void Load() { Registry().LoadCalcCache(WorkFolder(), ProjectFile()); }

    // The members of the saved cache.
    Members SavedMembers() const
    {
        testsupport::TempFolder folder;
        EXPECT_EQ(model::UnpackArchive(CacheFile(), folder.Path()), model::UnpackResult::Ok);
        Members members;
        for (const QString& name : QDir(folder.Path()).entryList(QDir::Files))
            members[name] = testsupport::ReadAll(folder.File(name));
        return members;
    }
    // The cache made anew from members, packed as the registry packs it:
    // INFO.CAT, VALUES.CAT, ~~DD.CAT first, then the cubes' overflows.
    void WriteCache(const Members& members) const
    {
        testsupport::TempFolder folder;
        QStringList files;
        for (const QString& name : {kInfo, kValues, kDrillDown}) {
            const auto it = members.find(name);
            if (it == members.end())
                continue;
            testsupport::WriteAll(folder.File(name), it->second);
            files << folder.File(name);
        }
        for (const auto& [name, bytes] : members) {
            if (name != kInfo && name != kValues && name != kDrillDown) {
                testsupport::WriteAll(folder.File(name), bytes);
                files << folder.File(name);
            }
        }
        ASSERT_TRUE(model::PackArchive(files, CacheFile(), {.compress = true}));
    }

    // INFO.CAT as it should be for the project file.
    QByteArray Info(int calcKT, int pending) const
    {
        return Bytes({calcKT, pending})
               + QCryptographicHash::hash(testsupport::ReadAll(ProjectFile()), QCryptographicHash::Sha256);
    }
    // VALUES.CAT of 19 reports that hold nothing and have no window.
    static QByteArray EmptyValues(int flags = 0)
    {
        QByteArray values;
        for (int number = 0; number < kTableCount; ++number)
            values += Bytes({flags, number, 0}) + Le32(0);
        return values;
    }

    // Nothing of the cache's members, and no staging folder, in the working
    // folder.
    void ExpectCleanWorkFolder() const
    {
        const QDir work(WorkFolder());
        for (const QString& name : {kInfo, kValues, kDrillDown})
            EXPECT_FALSE(work.exists(name)) << name.toStdString();
        EXPECT_TRUE(work.entryList({QStringLiteral("CAL_*")}, QDir::Dirs | QDir::Files).isEmpty());
    }

    // What an ignored cache leaves: no results, no windows, the allocation
    // on and the recalculation required.
    void ExpectIgnored()
    {
        EXPECT_TRUE(Watcher().GetNeedsRecalc());
        EXPECT_TRUE(Registry().GetCalcKTWithUmlage());
        EXPECT_TRUE(m_factory.alive.empty());
        for (int number = 0; number < kTableCount; ++number) {
            EXPECT_FALSE(Registry().IsCalculated(number)) << number;
            EXPECT_EQ(Registry().WindowCount(number), 0) << number;
            EXPECT_FALSE(Registry().HeldTable(number) || Registry().HeldCube(number)) << number;
        }
        ExpectCleanWorkFolder();
    }

    testsupport::TempFolder m_projectFolder;
};

// The table's serial number in a stream, found after the table factor 1.0
// that precedes it, replaced by another.
void ReplaceSerial(QByteArray& bytes, std::int32_t serial, std::int32_t replacement)
{
    const platform::ExtendedBytes factor = platform::ToExtendedBytes(1.0L);
    const QByteArray one(reinterpret_cast<const char*>(factor.data()), qsizetype(factor.size()));
    const QByteArray pattern = one + Le32(std::uint32_t(serial));
    const qsizetype at = bytes.indexOf(pattern);
    ASSERT_GE(at, 0) << serial;
    bytes.replace(at + 10, 4, Le32(std::uint32_t(replacement)));
}

TEST(CalcCacheName, TheExtensionOfTheFileNameIsReplaced)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/p/Plan.tvr", "/p/Plan.cal"},
        {"Plan", "Plan.cal"},
        {"Plan.", "Plan.cal"},
        {"/p/a.b/Plan", "/p/a.b/Plan.cal"},
        {"/p/Plan.2024.tvr", "/p/Plan.2024.cal"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(TCalcTable::ChangeFileExtension(QStringLiteral("cal"), QString::fromUtf8(path)),
                  QString::fromUtf8(expected))
            << path;
}

// A project file named as its cache would be keeps none: its cache would
// be the project file itself.
TEST(CalcCacheName, AProjectNamedLikeACacheHasNone)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/p/Plan.tvr", "/p/Plan.cal"},
        {"/p/Plan", "/p/Plan.cal"},
        {"/p/a.cal/Plan", "/p/a.cal/Plan.cal"},
        {"/p/Angebot.cal", ""},
        {"/p/x.CAL", ""},
        {"/p/x.Cal", ""},
        {"/p/x.tvr.cal", ""},
        {"/p/.cal", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(TCalcTable::CacheFileOf(QString::fromUtf8(path)), QString::fromUtf8(expected)) << path;
}

// Only a cache as the registry writes it is taken for one: another
// project's file, another program's file or a cache of a member's layout
// (no INFO.CAT first) is not.
TEST_F(CalcCacheTest, OnlyACacheTheRegistryWroteIsTakenForOne)
{
    Save();
    EXPECT_TRUE(TCalcTable::IsCacheFile(CacheFile()));
    const QString other = m_projectFolder.File(QStringLiteral("anders"));
    const QString member = m_projectFolder.File(QStringLiteral("MEMBER.CAT"));
    testsupport::WriteAll(member, "x");
    const struct {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a project file", [&] {
             ASSERT_TRUE(model::PackArchive({member}, other, {.signature = QStringLiteral("Projekt")}));
         }},
        {"an archive of other members", [&] { ASSERT_TRUE(model::PackArchive({member}, other)); }},
        {"a text", [&] { testsupport::WriteAll(other, QByteArray(4096, 'x')); }},
        {"a cache cut short", [&] { testsupport::WriteAll(other, testsupport::ReadAll(CacheFile()).left(545)); }},
        {"empty", [&] { testsupport::WriteAll(other, QByteArray()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(other);
        c.make();
        EXPECT_FALSE(TCalcTable::IsCacheFile(other));
    }
    EXPECT_FALSE(TCalcTable::IsCacheFile(m_projectFolder.File(QStringLiteral("fehlt"))));
}

TEST_F(CalcCacheTest, TheMembersOfAnUntouchedRegistryAreWorkedOutByHand)
{
    Registry().SetUpdateExistingTables(true);
    Save();
    const Members members = SavedMembers();
    ASSERT_EQ(members.size(), 3u);
    EXPECT_EQ(Hex(members.at(kInfo)), Hex(Info(1, 0)));
    EXPECT_EQ(Hex(members.at(kValues)), Hex(EmptyValues(0x08)));
    EXPECT_TRUE(members.count(kDrillDown));
    ExpectCleanWorkFolder();
}

// Calculated tables and both cubes, some shown and some not, saved and read
// into the registry of a newly opened project.
TEST_F(CalcCacheTest, ResultsAndWindowsComeBackWithTheirProject)
{
    // A run that collected drill-down records for variant 1.
    TDrillDown& drillDown = m_model.DrillDown();
    drillDown.SetOptions(kDrillDownStandard, true);
    drillDown.SetCollecting(true);
    drillDown.Clear();
    drillDown.BeginVariant(1);
    drillDown.SetCollecting(false);

    Calculated();
    Table(2)->SetValue(1, 1, 123.5L);
    Table(3)->SetValue(2, 2, -7);
    // Other costs of 42 in the first period, booked on a cost centre.
    TBABCube* bab = Registry().GetResultField(1).BABCube();
    const model::TNode* leaf = KST().Root();
    while (leaf->ChildCount() > 0)
        leaf = leaf->GetChild(0);
    model::TRealList series(3);
    series.SetItem(0, 42);
    bab->Book(leaf, 0, &series, kBookOther, 0, 500);
    TCubeCoordinate at = bab->BuildCoordinate();
    at[std::size_t(TBABCube::LevelOfKind(m_model.CubeStructure().CostCentreKind(*leaf)))] = TBAB_KT::MemberId(*leaf);
    at[TBABDim::SOK] = 500;
    ASSERT_EQ(bab->GetCell(at).Get(TCubeItem::AmountC), 42);
    Registry().GetResultField(8).KTCube()->SetAllocated(true);
    Registry().ShowTable(2);
    Registry().ShowTable(1);
    Registry().ShowTable(8);
    Registry().SetCalcKTWithUmlage(false);
    testsupport::ClearWatchFlags(Watcher());

    const std::int32_t shownSerial = Newest(2)->Serial();
    const std::int32_t heldSerial = Registry().HeldTable(3)->GetSerial();
    Save();
    ExpectCleanWorkFolder();

    // Serial numbers of an earlier session lie above everything this one
    // has handed out.
    const std::int32_t far = TKumuFeld().GetSerial() + 100000;
    Members members = SavedMembers();
    ReplaceSerial(members[kValues], shownSerial, far);
    ReplaceSerial(members[kValues], heldSerial, far + 1);
    WriteCache(members);

    drillDown.Clear();
    MakeRegistry();
    Watcher().SetNeedsRecalc(true);
    Load();

    EXPECT_FALSE(Watcher().GetNeedsRecalc());
    EXPECT_FALSE(Registry().GetCalcKTWithUmlage());
    for (int number = 0; number < kReportCount; ++number)
        EXPECT_TRUE(Registry().IsCalculated(number)) << number;
    for (int number : {1, 2, 8}) {
        ASSERT_EQ(Registry().WindowCount(number), 1) << number;
        EXPECT_EQ(Newest(number)->shown, 1) << number;
    }
    EXPECT_EQ(Newest(2)->caption, QStringLiteral("Betriebsergebnis"));
    EXPECT_EQ(Newest(8)->caption, QStringLiteral("Kostenträger inkl. Strukturkostenumlage"));

    // The list finds the windows' results and those the reports hold.
    TKumuFeld* shown = Newest(2)->Table();
    EXPECT_EQ(Registry().GetResultField(2).Table(), shown);
    EXPECT_EQ(shown->GetValue(1, 1), 123.5L);
    EXPECT_EQ(shown->GetSerial(), far);
    TKumuFeld* held = Registry().HeldTable(3);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(Registry().GetResultField(3).Table(), held);
    EXPECT_EQ(held->GetValue(2, 2), -7);
    EXPECT_EQ(Registry().GetFlags(3), TTableObject::kLayoutBuilt | TTableObject::kCalculated);
    TBABCube* babRead = Registry().GetResultField(1).BABCube();
    ASSERT_NE(babRead, nullptr);
    EXPECT_EQ(babRead, Newest(1)->Cube());
    EXPECT_EQ(babRead->GetCell(at).Get(TCubeItem::AmountC), 42);
    EXPECT_TRUE(Registry().GetResultField(8).KTCube()->IsAllocated());

    EXPECT_GT(TKumuFeld().GetSerial(), far + 1);
    EXPECT_GT(TBABCube(m_model.CubeStructure()).GetSerial(), Newest(8)->Serial());
    EXPECT_EQ(drillDown.VariantIds().Items(), std::vector<std::int32_t>{1});
    ExpectCleanWorkFolder();

    // The restored window behaves as any: closing it leaves its result with
    // the report.
    Newest(2)->Close();
    EXPECT_EQ(Registry().HeldTable(2), shown);
}

TEST_F(CalcCacheTest, APendingRecalculationIsSavedWithoutValues)
{
    ShowNewResult(1);
    Registry().SetCalcKTWithUmlage(false);
    Save();
    const Members members = SavedMembers();
    EXPECT_FALSE(members.count(kValues));
    EXPECT_EQ(Hex(members.at(kInfo)), Hex(Info(0, 1)));

    MakeRegistry();
    testsupport::ClearWatchFlags(Watcher());
    Load();
    EXPECT_TRUE(Watcher().GetNeedsRecalc());
    EXPECT_EQ(shell::SplitStatusText(Watcher().StatusText()).recalc,
              QStringLiteral("Neuberechnung erforderlich"));
    // The cache is this project's: its allocation choice holds.
    EXPECT_FALSE(Registry().GetCalcKTWithUmlage());
    EXPECT_EQ(Registry().WindowCount(2), 0);
}

// Every cache that cannot be read, or belongs to another project file, is
// ignored as a whole; windows read before the damage go again.
TEST_F(CalcCacheTest, ADamagedOrForeignCacheIsIgnored)
{
    ShowNewResult(1);
    Registry().ShowTable(1);
    testsupport::ClearWatchFlags(Watcher());
    Save();
    const Members saved = SavedMembers();
    const QByteArray project = testsupport::ReadAll(ProjectFile());

    struct Case {
        const char* name;
        std::function<void(Members&)> damage;
    };
    auto hand = [this](std::function<void(QByteArray&)> change) {
        return [this, change](Members& m) {
            m[kInfo] = Info(0, 0);
            m[kValues] = EmptyValues();
            change(m[kValues]);
        };
    };
    const Case cases[] = {
        {"the cache file is no archive", nullptr},
        {"INFO.CAT without a fingerprint", [](Members& m) { m[kInfo] = Bytes({0, 0}); }},
        {"INFO.CAT with an allocation byte of 2", [](Members& m) { m[kInfo][0] = 2; }},
        {"the cache of another project file", [this](Members&) {
             testsupport::WriteAll(ProjectFile(), "eine andere Projektdatei");
         }},
        {"VALUES.CAT cut short", [](Members& m) { m[kValues].chop(3); }},
        {"VALUES.CAT with a byte too many", [](Members& m) { m[kValues].append('\0'); }},
        {"without INFO.CAT", [](Members& m) { m.erase(kInfo); }},
        {"reports out of order", hand([](QByteArray& v) { v[1] = 5; })},
        {"the destroying flag stored", hand([](QByteArray& v) { v[0] = 0x04; })},
        {"a layout without its result", hand([](QByteArray& v) { v[0] = 0x01; })},
        {"a result byte of 2", hand([](QByteArray& v) { v[2] = 2; })},
        {"a window count beyond the file", hand([](QByteArray& v) { v.replace(3, 4, Le32(0x7FFFFFFF)); })},
        {"a negative window count", hand([](QByteArray& v) { v.replace(3, 4, Le32(0xFFFFFFFF)); })},
        {"a window of the free tables", hand([](QByteArray& v) {
             v.replace(18 * 7 + 3, 4, Le32(1));
             v.append(Le32(0) + Bytes({0, 0}));
         })},
        {"a table window without a table", hand([](QByteArray& v) {
             v.replace(2 * 7 + 3, 4, Le32(1));
             v.insert(3 * 7, Le32(0) + Bytes({0, 0}));
         })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteAll(ProjectFile(), project);
        Members members = saved;
        if (c.damage) {
            c.damage(members);
            WriteCache(members);
        } else {
            testsupport::WriteAll(CacheFile(), "kein Archiv");
        }
        MakeRegistry();
        Registry().SetCalcKTWithUmlage(false);
        testsupport::ClearWatchFlags(Watcher());
        Load();
        ExpectIgnored();
    }
}

TEST_F(CalcCacheTest, WithoutACacheTheProjectNeedsARecalculation)
{
    Registry().SetCalcKTWithUmlage(false);
    Load();
    ExpectIgnored();
}

// Without a factory of its own a registry takes the report windows that the
// user interface registered on its services: for a new result and for the
// windows of a cache read before anyone could hand the registry a factory.
TEST_F(CalcCacheTest, TheUserInterfacesRegisteredWindowsShowAndComeBack)
{
    platform::ScriptedUiGuard ui;
    std::vector<std::pair<int, bool>> asked; // number, read from a stream
    ui->RegisterWindow(kReportWindowKind, [&](TReportWindowRequest& request) {
        asked.emplace_back(request.number, request.reader != nullptr);
        request.window = request.reader ? m_factory.ReadWindow(request.registry, request.number, *request.reader)
                                        : m_factory.NewWindow(request.registry, request.number);
    });
    Registry().SetWindowFactory(nullptr);
    ASSERT_NE(Registry().WindowFactory(), nullptr);
    ShowNewResult(7);
    ASSERT_EQ(Registry().WindowCount(2), 1);
    testsupport::ClearWatchFlags(Watcher());
    Save();

    MakeRegistry();
    Registry().SetWindowFactory(nullptr);
    Load();
    ASSERT_EQ(Registry().WindowCount(2), 1);
    EXPECT_EQ(Newest(2)->Table()->GetValue(1, 1), 7);
    EXPECT_EQ(asked, (std::vector<std::pair<int, bool>>{{2, false}, {2, true}}));
}

// A cache with windows needs the factory that makes them again.
TEST_F(CalcCacheTest, WindowsCannotComeBackWithoutAFactory)
{
    ShowNewResult(1);
    testsupport::ClearWatchFlags(Watcher());
    Save();
    MakeRegistry();
    Registry().SetWindowFactory(nullptr);
    Load();
    ExpectIgnored();
}

TEST_F(CalcCacheTest, AFailedSaveKeepsTheOldCache)
{
    ShowNewResult(1);
    testsupport::ClearWatchFlags(Watcher());
    Save();
    const QByteArray before = testsupport::ReadAll(CacheFile());

    ShowNewResult(2);
    testsupport::ClearWatchFlags(Watcher());
    Newest(2)->failSave = true;
    EXPECT_THROW(Save(), platform::EInOutError);
    EXPECT_EQ(testsupport::ReadAll(CacheFile()), before);
    ExpectCleanWorkFolder();
}

} // namespace

namespace {

// What an open finds when a save had nothing worth caching: the same as
// with no cache at all, and no cache of an earlier save.
TEST_F(CalcCacheTest, ACacheThatWouldHoldNothingIsNotWritten)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        bool written;
    };
    const Case cases[] = {
        {"a pending recalculation and nothing else", [] {}, false},
        {"the allocation switched off",
         [this] { Registry().SetCalcKTWithUmlage(false); }, true},
        {"drill-down records of a variant", [this] {
             TDrillDown& drillDown = m_model.DrillDown();
             drillDown.SetOptions(kDrillDownStandard, true);
             drillDown.SetCollecting(true);
             drillDown.Clear();
             drillDown.BeginVariant(1);
             drillDown.SetCollecting(false);
         }, true},
        {"calculated results", [this] {
             ShowNewResult(1);
             testsupport::ClearWatchFlags(Watcher());
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An older cache of a calculated state lies beside the file.
        MakeRegistry();
        ShowNewResult(5);
        testsupport::ClearWatchFlags(Watcher());
        Save();
        ASSERT_TRUE(QFileInfo::exists(CacheFile()));

        MakeRegistry();
        m_model.DrillDown().Clear();
        Watcher().SetNeedsRecalc(true);
        c.arrange();
        Save();
        ExpectCleanWorkFolder();
        ASSERT_EQ(QFileInfo::exists(CacheFile()), c.written);
        if (c.written)
            continue;
        MakeRegistry();
        Registry().SetCalcKTWithUmlage(false);
        testsupport::ClearWatchFlags(Watcher());
        Load();
        ExpectIgnored();
    }
}

// The fingerprint may be worked out by the caller (beside other work); it is
// what binds the cache, and a failing one is a failing save or an ignored
// cache.
TEST_F(CalcCacheTest, AFingerprintFromTheCallerBindsTheCache)
{
    const QByteArray own = TCalcTable::CacheFingerprint(ProjectFile());
    EXPECT_EQ(own, QCryptographicHash::hash(QByteArray("Projektdatei"), QCryptographicHash::Sha256));
    const auto fails = []() -> QByteArray { throw platform::EInOutError(QStringLiteral("nicht lesbar")); };

    ShowNewResult(1);
    testsupport::ClearWatchFlags(Watcher());
    int asked = 0;
    Registry().SaveCalcCache(WorkFolder(), ProjectFile(), [&] {
        ++asked;
        return own;
    });
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(Hex(SavedMembers().at(kInfo)), Hex(Info(1, 0)));
    const QByteArray saved = testsupport::ReadAll(CacheFile());

    ShowNewResult(2);
    testsupport::ClearWatchFlags(Watcher());
    EXPECT_THROW(Registry().SaveCalcCache(WorkFolder(), ProjectFile(), fails), platform::EInOutError);
    EXPECT_EQ(testsupport::ReadAll(CacheFile()), saved);
    ExpectCleanWorkFolder();

    QByteArray other = own;
    other[0] = char(other[0] ^ 1);
    for (const std::function<QByteArray()>& fingerprint : {std::function<QByteArray()>([&] { return other; }),
                                                            std::function<QByteArray()>(fails)}) {
        MakeRegistry();
        testsupport::ClearWatchFlags(Watcher());
        Registry().LoadCalcCache(WorkFolder(), ProjectFile(), fingerprint);
        ExpectIgnored();
    }

    MakeRegistry();
    Watcher().SetNeedsRecalc(true);
    Registry().LoadCalcCache(WorkFolder(), ProjectFile(), [&] { return own; });
    EXPECT_FALSE(Watcher().GetNeedsRecalc());
    EXPECT_TRUE(Registry().IsCalculated(1));
    EXPECT_EQ(Registry().WindowCount(2), 1);
}

} // namespace

namespace {

// Cubes held by their reports and shown in windows, with cells beyond their
// caches, are packed aside as a save in one go writes them.
TEST_F(CalcCacheTest, CubesInWindowsArePackedAsideAsInOneGo)
{
    Calculated();
    TBABCube* bab = Registry().GetResultField(1).BABCube();
    model::TRealList series(3);
    series.SetItem(0, 42);
    series.SetItem(2, -5);
    for (std::int32_t account = 500; account < 505; ++account)
        bab->Book(KST().Root(), 0, &series, kBookOther, 0, account);
    bab->Store().SetCapacity(1);
    ASSERT_TRUE(bab->Store().HasTable());
    Registry().ShowTable(1);
    Registry().ShowTable(8);
    testsupport::ClearWatchFlags(Watcher());

    Registry().SaveCalcCache(WorkFolder(), ProjectFile(), {}, true);
    ASSERT_TRUE(Registry().FinishCacheWrite());
    const Members aside = SavedMembers();
    ExpectCleanWorkFolder();
    Save();
    EXPECT_EQ(SavedMembers(), aside);
}

// Packed aside, the cache holds what a save in one go writes and is in place
// once the registry ends; a cache that cannot be written leaves nothing
// behind.
TEST_F(CalcCacheTest, ACachePackedAsideIsTheSameOnceItsRegistryEnds)
{
    ShowNewResult(1);
    testsupport::ClearWatchFlags(Watcher());
    Save();
    const Members inOneGo = SavedMembers();
    ASSERT_TRUE(QFile::remove(CacheFile()));

    Registry().SaveCalcCache(WorkFolder(), ProjectFile(), {}, true);
    MakeRegistry();
    Watcher().SetNeedsRecalc(true);
    Load();
    EXPECT_FALSE(Watcher().GetNeedsRecalc());
    EXPECT_TRUE(Registry().IsCalculated(1));
    EXPECT_EQ(SavedMembers(), inOneGo);
    ExpectCleanWorkFolder();

    // A directory where the cache goes is not the cache's to replace: no
    // cache is packed, the directory stays and no member is left behind.
    ASSERT_TRUE(QFile::remove(CacheFile()));
    ASSERT_TRUE(QDir().mkpath(CacheFile() + QStringLiteral("/voll")));
    Registry().SaveCalcCache(WorkFolder(), ProjectFile(), {}, true);
    EXPECT_TRUE(Registry().FinishCacheWrite());
    EXPECT_TRUE(QFileInfo(CacheFile() + QStringLiteral("/voll")).isDir());
    ExpectCleanWorkFolder();
}

// A cube's cells beyond its cache lie in members of their own beside
// VALUES.CAT, named after the cube's table: the cache reads them back, and
// without them it is ignored.
TEST_F(CalcCacheTest, ACubesOverflowTravelsInMembersOfItsOwn)
{
    Calculated();
    TBABCube* bab = Registry().GetResultField(1).BABCube();
    model::TRealList series(3);
    series.SetItem(0, 42);
    series.SetItem(2, -5);
    for (std::int32_t account = 500; account < 505; ++account)
        bab->Book(KST().Root(), 0, &series, kBookOther, 0, account);
    bab->Store().SetCapacity(1);
    ASSERT_TRUE(bab->Store().HasTable());
    const std::size_t cells = bab->Store().CellsInMemory();
    const QString part = bab->Store().GetTableBaseName() + QStringLiteral("_1.OVF");
    testsupport::ClearWatchFlags(Watcher());
    Save();
    Members members = SavedMembers();
    ASSERT_TRUE(members.count(part)) << part.toStdString();
    EXPECT_EQ(members.size(), 4u);

    MakeRegistry();
    Watcher().SetNeedsRecalc(true);
    Load();
    EXPECT_FALSE(Watcher().GetNeedsRecalc());
    ASSERT_NE(Registry().GetResultField(1).BABCube(), nullptr);
    EXPECT_EQ(Registry().GetResultField(1).BABCube()->Store().CellsInMemory(), cells);
    ExpectCleanWorkFolder();

    members.erase(part);
    WriteCache(members);
    MakeRegistry();
    Watcher().SetNeedsRecalc(true);
    Load();
    ExpectIgnored();
}

// Packed aside, the cubes' overflows are read where they are: the results
// dropped meanwhile wait for the packing, whose cache holds them as they
// were.
TEST_F(CalcCacheTest, ResultsDroppedWhilePackedAsideWaitForThePacking)
{
    Calculated();
    TBABCube* bab = Registry().GetResultField(1).BABCube();
    model::TRealList series(3);
    series.SetItem(0, 42);
    for (std::int32_t account = 500; account < 600; ++account)
        bab->Book(KST().Root(), 0, &series, kBookOther, 0, account);
    bab->Store().SetCapacity(1);
    const std::size_t cells = bab->Store().CellsInMemory();
    testsupport::ClearWatchFlags(Watcher());

    Registry().SaveCalcCache(WorkFolder(), ProjectFile(), {}, true);
    Registry().RecalculationRequired();
    EXPECT_EQ(Registry().HeldCube(1), nullptr);
    ASSERT_TRUE(Registry().FinishCacheWrite());

    MakeRegistry();
    Watcher().SetNeedsRecalc(true);
    Load();
    EXPECT_FALSE(Watcher().GetNeedsRecalc());
    ASSERT_NE(Registry().GetResultField(1).BABCube(), nullptr);
    EXPECT_EQ(Registry().GetResultField(1).BABCube()->Store().CellsInMemory(), cells);
}

} // namespace
