// Copying the variant "Ist" (slot 0) into the shown variant "Plan" (slot 1)
// on a small project: one cost unit "A" with the parameter "Menge" in the
// column "Standard", a used local cell in both variants with its own course,
// the direct account "Material" booked on "A" with a course of its own in
// both variants and used locally in "Ist" alone, an imputed-interest method
// per variant and a loan that only "Ist" holds.
// Five periods.

#include "calc/run/varicopy.h"

#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/kredit.h"
#include "finance/vorgabendb.h"
#include "model/aleaobject.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/reallist.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <map>
#include <memory>

using namespace calc;
using structuretest::IdOf;
using structuretest::V;

namespace {

// The courses below hold one value for each of these periods, and CourseAt reads back exactly this
// many, so another count needs new courses and new expected values.
constexpr int kPeriods = 5;
// Slots address stored data: item statuses, slot folders and a loan's variant flags. SelectVariant
// and copy requests take positions instead. The two agree here because only slots 0 and 1 are in
// use.
constexpr int kIst = 0;
constexpr int kPlan = 1;
constexpr int kIstPosition = 0;
constexpr int kPlanPosition = 1;
constexpr std::int32_t kDirectCostsBranch = 13; // of the default accounts tree

// Source and target differ in every period, so a mixed result shows where each value came from:
// 10, 2, 3, 40, 50 can only be periods 2 and 3 of "Ist" within "Plan".
const V kIstCourse{1, 2, 3, 4, 5};
const V kPlanCourse{10, 20, 30, 40, 50};
const V kIstBooking{100, 200, 300, 400, 500};
const V kPlanBooking{1000, 2000, 3000, 4000, 5000};

// The constructor builds both variants and leaves "Plan" shown, because a copy goes into the shown
// variant. The readers below therefore see the target unless a test selects another variant first.
// Courses belong to the variant shown when they are stored or read, while one item object carries
// the statuses of all slots.
class VariCopyTest : public ::testing::Test {
protected:
    VariCopyTest()
    {
        m_project = CreateModelObjects(m_folder.Path(), kPeriods);
        structure::TStrukt& kt = m_project->Strukt(structure::StructureKind::KT);
        m_a = IdOf(kt.AddChildNode(kt.Root(), QStringLiteral("A")));
        structure::TKTParamList& params = m_project->KTParams();
        m_menge = params.AddParam(params.NewParam())->GetId();
        m_standard = params.GetProperty(0)->columnId;
        params.AddColumn(QStringLiteral("Zwei"));
        m_second = params.GetProperty(1)->columnId;

        structure::TStrukt& accounts = m_project->Strukt(structure::StructureKind::KA);
        model::TNode* material = accounts.AddChildNode(accounts.FindNodeById(kDirectCostsBranch),
                                                       QStringLiteral("Material"));
        // The new account is set up in order: its contents are created, committed, and then handed
        // to the account list, which takes over the flags. The cast to a reference throws if the
        // contents are of another type, so a wrong branch stops the setup here.
        std::unique_ptr<structure::TInhalt> contents = accounts.CreateContents(material);
        auto& account = dynamic_cast<structure::TKAInhalt&>(*contents);
        account.Commit();
        m_project->Accounts().TakeFlags(account);
        m_material = IdOf(material);

        // "Ist": used, local, interest method 1, the loan.
        Vari().SelectVariant(kIstPosition);
        StoreCourse(kIstCourse);
        StoreBooking(kIstBooking);
        m_project->KalkKost().SetInterestMethod(1);
        Vari().SelectVariant(kPlanPosition);
        StoreCourse(kPlanCourse);
        StoreBooking(kPlanBooking);
        m_project->KalkKost().SetInterestMethod(0);
        // The cell's statuses: used and local in "Ist", local but unused in
        // "Plan"; a course of "Plan" alone at another column.
        structure::TKTItem item;
        // The global bit is cleared in both slots before the local bit is set, so no slot starts
        // with both modes at once.
        for (int slot : {kIst, kPlan})
            item.ChangeStatus(slot, structure::TItemObject::kGlobal, false);
        item.ChangeStatus(kIst, structure::TItemObject::kUsed | structure::TItemObject::kModeLocal, true);
        item.ChangeStatus(kPlan, structure::TItemObject::kModeLocal, true);
        m_project->Cube(structure::kKTTabCube).SetObject({m_a, m_menge, m_standard}, &item);
        // Only the slot of "Ist" is changed; "Plan" keeps the status of a new booking item. The
        // two statuses thus differ before a copy, although both variants store a course for the
        // booking.
        structure::TEKObject booking;
        booking.ChangeStatus(kIst, structure::TItemObject::kUsed | structure::TItemObject::kModeLocal, true);
        m_project->Cube(structure::kEKCube).SetObject({m_a, m_material}, &booking);
        // No item is stored at this cell, so it is not used in either variant. It tells the ways
        // of copying apart: a copy of all periods removes this course, a copy of some or none
        // keeps it.
        const model::TAleaZD planOnly(structuretest::TimeCourse({7, 7, 7, 7, 7}));
        m_project->Cube(structure::kKTZDCube).SetObject({m_a, m_menge, m_second}, &planOnly);

        finance::TVorgabenDB& db = m_project->TransactionDB();
        db.SetKind(finance::TKredit::kKind);
        db.LoadItems();
        std::unique_ptr<finance::TVorgabenObject> loan = db.NewItem();
        loan->SetName(QStringLiteral("Kredit"));
        // The flags go by slot, so the loan belongs to slot 0 alone and LoanInPlan is false until
        // a copy adds slot 1.
        loan->SetVariants({true, false, false, false, false});
        db.Items().push_back(std::move(loan));
        db.SaveItems();
        db.FreeItems();
        // Building the project has raised change flags. They are cleared last, so that what a test
        // finds set comes from the copy.
        testsupport::ClearWatchFlags(m_project->Watcher());
    }
    ~VariCopyTest() override
    {
        m_project.reset();
    }

    void StoreCourse(const V& values)
    {
        const model::TAleaZD course(structuretest::TimeCourse(values));
        m_project->Cube(structure::kKTZDCube).SetObject({m_a, m_menge, m_standard}, &course);
    }

    void StoreBooking(const V& values)
    {
        const model::TAleaZD course(structuretest::TimeCourse(values));
        m_project->Cube(structure::kEKZDCube).SetObject({m_a, m_material}, &course);
    }

    // The course of the shown variant at a column; empty when none is kept.
    V Course(std::int32_t column) { return CourseAt(structure::kKTZDCube, {m_a, m_menge, column}); }
    V Booking() { return CourseAt(structure::kEKZDCube, {m_a, m_material}); }
    // Gives an empty vector when the cell holds no course: the cast then yields null and the loop
    // never starts. An expected V{} thus means "no course", not a course of zeros. The reference
    // object must live through the loop, since zd points into what it holds.
    V CourseAt(structure::TCube cube, std::initializer_list<std::int32_t> coordinate)
    {
        model::TAleaObjectRef cell(m_project->Cube(cube).GetObject(coordinate, false));
        const auto* zd = dynamic_cast<const model::TAleaZD*>(cell.get());
        V values;
        for (int period = 0; zd && period < kPeriods; ++period)
            values.push_back(double(zd->ZD().GetItem(period)));
        return values;
    }
    // The curve type of the shown variant's course at the standard column, or -1 without a course.
    int CurveType()
    {
        model::TAleaObjectRef cell(
            m_project->Cube(structure::kKTZDCube).GetObject({m_a, m_menge, m_standard}, false));
        const auto* zd = dynamic_cast<const model::TAleaZD*>(cell.get());
        return zd ? zd->ZD().GetCurveType() : -1;
    }
    // The status is read by slot, so both variants can be compared without switching; 0xFF stands
    // for a cell without an item.
    std::uint8_t Status(int slot)
    {
        model::TAleaObjectRef cell(
            m_project->Cube(structure::kKTTabCube).GetObject({m_a, m_menge, m_standard}, false));
        const auto* item = dynamic_cast<const structure::TItemObject*>(cell.get());
        return item ? item->GetSlotStatus(slot) : 0xFF;
    }
    std::uint8_t BookingStatus(int slot)
    {
        model::TAleaObjectRef cell(m_project->Cube(structure::kEKCube).GetObject({m_a, m_material}, false));
        const auto* item = dynamic_cast<const structure::TItemObject*>(cell.get());
        return item ? item->GetSlotStatus(slot) : 0xFF;
    }
    // Loads the loans afresh, so the answer comes from the saved data. The test for an empty list
    // guards front(), and the first loan is enough because the fixture stores just one. The result
    // is taken before FreeItems drops the list.
    bool LoanInPlan()
    {
        finance::TVorgabenDB& db = m_project->TransactionDB();
        db.SetKind(finance::TKredit::kKind);
        const bool in = !db.LoadItems().empty() && db.Items().front()->IsInVariant(kPlan);
        db.FreeItems();
        return in;
    }

    // Starts from the request the program itself offers and replaces only the periods. An empty
    // list counts as all periods, as the test of the period modes shows.
    TVariCopyRequest Request(std::vector<bool> periods)
    {
        TVariCopyRequest request = Vari().MakeCopyRequest(QStringList(kPeriods, QStringLiteral("P")));
        request.periods = std::move(periods);
        return request;
    }

    // Name and bytes of each file directly in the folder of "Ist". Comparing two such maps reveals
    // a file that was added, removed or changed.
    std::map<QString, QByteArray> IstFiles() const
    {
        std::map<QString, QByteArray> files;
        const QDir folder(Vari().GetSlotDir(kIst));
        for (const QString& name : folder.entryList(QDir::Files))
            files[name] = testsupport::ReadAll(folder.filePath(name));
        return files;
    }

    // The folder and the scripted user interface are declared before the project and so outlive
    // it, as members are destroyed in reverse order.
    testsupport::TempFolder m_folder;
    platform::ScriptedUiGuard m_ui;
    TVari& Vari() const { return m_project->Vari(); }

    std::unique_ptr<TProject> m_project;
    // Ids taken from the nodes, parameter and columns the constructor adds or finds; together they
    // form the coordinates of the cells in the cubes.
    std::int32_t m_a = 0;
    std::int32_t m_menge = 0;
    std::int32_t m_standard = 0;
    std::int32_t m_second = 0;
    std::int32_t m_material = 0;
};

TEST_F(VariCopyTest, RequestOffersEveryOtherVariantWithEverythingOn)
{
    const TVariCopyRequest request = Request({});
    EXPECT_EQ(request.names, QStringList{QStringLiteral("Ist")});
    EXPECT_EQ(request.entryPositions, std::vector<int>{kIstPosition});
    EXPECT_EQ(request.sourcePosition, kIstPosition);
    EXPECT_EQ(request.currentName, QStringLiteral("Plan"));
    EXPECT_EQ(request.ktOptions, 0x0101);
    EXPECT_EQ(request.transactionOptions, 0x01010101u);
    // Asked for directly, without the replacement made by Request, the periods are all switched
    // on.
    EXPECT_EQ(Vari().MakeCopyRequest(QStringList(kPeriods, QString())).periods, std::vector<bool>(kPeriods, true));
}

// Mode 0 is all periods, which an empty list means too; 1 is a real selection, and 2 is none. The
// modes lead to the different results checked in the copy tests below.
TEST_F(VariCopyTest, PeriodModes)
{
    struct Case {
        std::vector<bool> periods;
        int mode;
    } const cases[] = {
        {{}, 0},
        {{true, true, true, true, true}, 0},
        {{false, true, true, false, false}, 1},
        {{false, false, false, false, false}, 2},
    };
    for (const Case& c : cases) {
        TVariCopyRequest request;
        request.periods = c.periods;
        EXPECT_EQ(request.PeriodMode(), c.mode) << c.periods.size();
    }
}

TEST_F(VariCopyTest, AllPeriodsTakeTheSourcesCoursesAndOptions)
{
    // The spies are attached after the setup, so they count the signals of the copy alone.
    QSignalSpy status(&m_project->Watcher(), &shell::TWatchIt::statusChanged);
    QSignalSpy recalcs(&m_project->Watcher(), &shell::TWatchIt::recalcRequired);
    ASSERT_TRUE(CopyVariant(*m_project, kIstPosition));
    EXPECT_EQ(status.count(), 1) << "the copy is one change";
    EXPECT_EQ(recalcs.count(), 1);

    EXPECT_EQ(Vari().GetCurrentSlot(), kPlan);
    EXPECT_EQ(Course(m_standard), kIstCourse);
    EXPECT_EQ(Course(m_second), V{}) << "a course of the target alone goes";
    EXPECT_EQ(Booking(), kIstBooking);
    EXPECT_EQ(m_project->KalkKost().GetInterestMethod(), 1);
    EXPECT_EQ(Status(kPlan), Status(kIst));
    EXPECT_TRUE(LoanInPlan());
    EXPECT_TRUE(m_project->Watcher().GetNeedsRecalc());
    EXPECT_TRUE(m_project->Watcher().GetDataChanged());
    // Neither of these two folders beside the variant's own may be left behind after a successful
    // copy.
    EXPECT_FALSE(QDir(Vari().WorkDir() + QStringLiteral("VARI_1.neu")).exists());
    EXPECT_FALSE(QDir(Vari().WorkDir() + QStringLiteral("VARI_1.alt")).exists());

    // The copy is the shown variant's own: switching away and back keeps it.
    Vari().SelectVariant(kIstPosition);
    Vari().SelectVariant(kPlanPosition);
    EXPECT_EQ(Course(m_standard), kIstCourse);
    EXPECT_EQ(m_project->KalkKost().GetInterestMethod(), 1);
}

TEST_F(VariCopyTest, AFailedFolderCopyLosesNothing)
{
    // A file where the fresh folder belongs: the copy cannot begin.
    testsupport::WriteAll(Vari().WorkDir() + QStringLiteral("VARI_1.neu"), "x");

    EXPECT_FALSE(CopyVariant(*m_project, kIstPosition));

    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_TRUE(m_ui->messages[0].text.contains(QStringLiteral("unverändert")));
    EXPECT_FALSE(m_project->Watcher().GetDataChanged());
    EXPECT_EQ(Course(m_standard), kPlanCourse);
    // Selecting the other variant and returning shows that the stored data of "Plan" survived too,
    // not just the values held while it was shown.
    Vari().SelectVariant(kIstPosition);
    Vari().SelectVariant(kPlanPosition);
    EXPECT_EQ(Course(m_standard), kPlanCourse);
    EXPECT_EQ(m_project->KalkKost().GetInterestMethod(), 0);
}

// With every period off, the courses and the interest method of "Plan" stay, yet the statuses and
// the loan still come from "Ist".
TEST_F(VariCopyTest, NoPeriodChangesOnlyStatusesAndTransactions)
{
    ASSERT_TRUE(CopyVariant(*m_project, Request({false, false, false, false, false})));

    EXPECT_EQ(Course(m_standard), kPlanCourse);
    EXPECT_EQ(Course(m_second), (V{7, 7, 7, 7, 7}));
    EXPECT_EQ(Booking(), kPlanBooking);
    EXPECT_EQ(m_project->KalkKost().GetInterestMethod(), 0);
    EXPECT_EQ(Status(kPlan), Status(kIst));
    EXPECT_EQ(BookingStatus(kPlan), BookingStatus(kIst));
    EXPECT_TRUE(LoanInPlan());
}

TEST_F(VariCopyTest, SomePeriodsMixTheCoursesAndLeaveTheSourceUntouched)
{
    const std::map<QString, QByteArray> before = IstFiles();
    ASSERT_FALSE(before.empty());

    ASSERT_TRUE(CopyVariant(*m_project, Request({false, true, true, false, false})));

    // Periods 2 and 3 are chosen, so 2 and 3 replace 20 and 30 while 10, 40 and 50 stay. The
    // booking mixes the same way.
    EXPECT_EQ(Course(m_standard), (V{10, 2, 3, 40, 50}));
    EXPECT_EQ(CurveType(), 4);
    EXPECT_EQ(Booking(), (V{1000, 200, 300, 4000, 5000}));
    EXPECT_EQ(Course(m_second), (V{7, 7, 7, 7, 7})) << "an unused cell keeps its course";
    // The interest method has no value per period, and a copy of only some periods leaves the
    // target's own.
    EXPECT_EQ(m_project->KalkKost().GetInterestMethod(), 0);
    EXPECT_EQ(IstFiles(), before);
    // A mixed copy must also remove its temporary folders from the work folder.
    const QStringList left = QDir(Vari().WorkDir()).entryList({QStringLiteral("VARIKOPIE_*")}, QDir::Dirs);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

TEST_F(VariCopyTest, StructureAndTransactionOptionsOffCopyNeither)
{
    TVariCopyRequest request = Request({false, true, true, false, false});
    request.ktOptions = 0;
    request.kstOptions = 0;
    // Transactions are limited to the assets, so the loan stays out. Periods 2 and 3 are still
    // chosen, which shows that the switched-off options alone hold the courses back.
    request.transactionOptions = TVariCopyRequest::kAssets;
    const std::uint8_t planStatus = Status(kPlan);

    ASSERT_TRUE(CopyVariant(*m_project, request));

    EXPECT_EQ(Course(m_standard), kPlanCourse);
    EXPECT_EQ(Status(kPlan), planStatus);
    EXPECT_EQ(Booking(), kPlanBooking) << "the cost units' bookings are off too";
    EXPECT_FALSE(LoanInPlan());
}

// Position -1 asks the dialog: a cancelled dialog copies nothing, a
// confirmed one copies what it chose.
TEST_F(VariCopyTest, TheDialogChoosesWhatIsCopied)
{
    int asked = 0;
    bool confirm = false;
    // The handler stands in for the dialog: it edits the request in place, and its result says
    // whether the user confirmed. The first call changes the periods as well but returns false, so
    // a cancelled choice must have no effect.
    m_ui->RegisterEditor(QStringLiteral("TfrmCopyVari"), [&](TVariCopyRequest& request) {
        ++asked;
        EXPECT_EQ(request.names, QStringList{QStringLiteral("Ist")});
        EXPECT_EQ(request.periods.size(), std::size_t(kPeriods));
        request.periods = {false, false, false, false, true};
        return confirm;
    });

    EXPECT_FALSE(CopyVariant(*m_project, -1));
    EXPECT_EQ(Course(m_standard), kPlanCourse);
    EXPECT_NE(Status(kPlan), Status(kIst));
    EXPECT_FALSE(LoanInPlan());
    EXPECT_FALSE(m_project->Watcher().GetDataChanged());

    confirm = true;
    EXPECT_TRUE(CopyVariant(*m_project, -1));
    EXPECT_EQ(asked, 2);
    // Only period 5 was chosen, so its 50 becomes 5.
    EXPECT_EQ(Course(m_standard), (V{10, 20, 30, 40, 5}));
    EXPECT_TRUE(LoanInPlan());
}

// "Plan" is the shown variant and thus the target; naming it as the source as well must end in one
// error message with nothing changed.
TEST_F(VariCopyTest, CopyOntoItselfIsRefused)
{
    EXPECT_FALSE(CopyVariant(*m_project, kPlanPosition));

    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Error);
    EXPECT_EQ(Course(m_standard), kPlanCourse);
    EXPECT_FALSE(LoanInPlan());
    EXPECT_FALSE(m_project->Watcher().GetDataChanged());
}

TEST_F(VariCopyTest, ProtectedProjectCopiesNothing)
{
    m_project->Watcher().SetWriteAllowed(false);
    QSignalSpy status(&m_project->Watcher(), &shell::TWatchIt::statusChanged);
    EXPECT_FALSE(CopyVariant(*m_project, kIstPosition));
    // Pending events are delivered before the messages are counted, so a refusal that arrives
    // through the event loop is included in the count of one.
    QCoreApplication::processEvents();
    ASSERT_EQ(m_ui->messages.size(), 1u) << "the refusal, told once";
    EXPECT_EQ(m_ui->messages[0].text, shell::RefusedEditText());
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(m_project->Watcher().Flags(), 0);
    m_project->Watcher().SetWriteAllowed(true);
    EXPECT_EQ(Course(m_standard), kPlanCourse);
    EXPECT_FALSE(LoanInPlan());
}

} // namespace
