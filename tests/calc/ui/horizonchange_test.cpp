// The horizon's dialog asks before a change that drops or reinterprets the
// plan's values, and changes nothing when the user says "Nein".
//
// The model: 36 months from 1/2002. Each case types one value, 999, into one
// owner of per-period values, in 5/2004 (period 28), which shortening to 24
// months drops (1/2004 to 12/2004 fall off). The dialog is run through the
// command's own path (TTime::Edit) and confirmed with its OK button.

#include "calc/run/project.h"
#include "calc/vari.h"
#include "finance/kredit.h"
#include "finance/vorgabendb.h"
#include "model/aleaobject.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/preisrate.h"
#include "model/ui/timeform.h"
#include "balance/liquiditaet.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/stock.h"
#include "structure/strukt.h"
#include "structure/structuretest.h"
#include "support/financeedit.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace calc;
using structuretest::IdOf;

namespace {

constexpr int kMonths = 36;
constexpr int kTyped = 28;     // 5/2004
constexpr int kEarly = 5;      // 6/2002
constexpr double kValue = 999;
constexpr std::int32_t kDirectCosts = 13; // branch of the default accounts tree

model::TTime::TValue Months(int count) { return {model::kPeriodMonth, count, model::TTime::MonthIndex(1, 2002)}; }

using Periods = std::vector<int>;

// The value typed into each of the periods, 0 elsewhere.
model::TRealList Series(const Periods& periods)
{
    model::TRealList series(kMonths);
    for (int period : periods)
        series.SetItem(period, kValue);
    return series;
}

model::TZD Typed(const Periods& periods)
{
    model::TZD course(kMonths);
    course.SetCurveType(model::kZDUserDefined);
    course.Values() = Series(periods);
    return course;
}

// An owner of per-period values: how values are typed into it and read back.
struct Owner {
    const char* name;
    std::function<void(TProject&, const Periods&)> type;
    std::function<double(TProject&, int period)> read;
};

// The course of the booking of "Material" on the cost unit "A" in the
// variant at the position; created with the cost unit and the account.
struct Booking {
    std::int32_t unit = -1;
    std::int32_t account = -1;
};

Booking& TheBooking()
{
    static Booking booking;
    return booking;
}

void AddBooking(TProject& project)
{
    structure::TStrukt& kt = project.Strukt(structure::StructureKind::KT);
    model::TNode* unit = kt.AddChildNode(kt.Root(), QStringLiteral("A"));
    structure::TKTInhalt unitContents(project, unit);
    unitContents.SetGroupeId(2);
    unitContents.Commit();
    structure::TStrukt& ka = project.Strukt(structure::StructureKind::KA);
    model::TNode* account = ka.AddChildNode(ka.FindNodeById(kDirectCosts), QStringLiteral("Material"));
    TheBooking() = {IdOf(unit), IdOf(account)};
}

double ReadCourse(TProject& project, int period)
{
    model::TAleaObjectRef cell(project.Cube(structure::kEKZDCube).GetObject({TheBooking().unit, TheBooking().account}, false));
    const auto* course = dynamic_cast<const model::TAleaZD*>(cell.get());
    return course ? double(course->ZD().GetItem(period)) : 0;
}

void TypeCourse(TProject& project, const Periods& periods)
{
    const model::TAleaZD course(Typed(periods));
    project.Cube(structure::kEKZDCube).SetObject({TheBooking().unit, TheBooking().account}, &course);
}

finance::TKredit* Loan(TProject& project)
{
    finance::TVorgabenDB& db = project.TransactionDB();
    db.SetKind(finance::TKredit::kKind);
    db.LoadItems();
    return db.Items().empty() ? nullptr : dynamic_cast<finance::TKredit*>(db.Items().front().get());
}

const std::vector<Owner>& Owners()
{
    static const std::vector<Owner> owners = {
        {"globaler Parameter",
         [](TProject& p, const Periods& periods) {
             auto param = std::make_unique<structure::TGlobalParam>(p.GlobalParams());
             param->SetName(QStringLiteral("Werbung"));
             param->SetZD(Typed(periods));
             p.GlobalParams().AddParam(std::move(param));
         },
         [](TProject& p, int period) { return double(p.GlobalParams().GetParam(0)->GetZD().GetItem(period)); }},
        {"Buchung der gezeigten Variante", TypeCourse, ReadCourse},
        {"Buchung einer anderen Variante",
         [](TProject& p, const Periods& periods) {
             p.Vari().SelectVariant(0);
             TypeCourse(p, periods);
             p.Vari().SelectVariant(1);
         },
         [](TProject& p, int period) {
             p.Vari().SelectVariant(0);
             const double value = ReadCourse(p, period);
             p.Vari().SelectVariant(1);
             return value;
         }},
        {"kalkulatorische Zinssätze",
         [](TProject& p, const Periods& periods) {
             const model::TZD rates = Typed(periods);
             p.KalkKost().SetInterestRates(&rates);
         },
         [](TProject& p, int period) { return double(p.KalkKost().GetInterestRates().GetItem(period)); }},
        {"Preisindex",
         [](TProject& p, const Periods& periods) {
             model::TPreisRate::TValue value = p.PriceIndex().Values();
             value.index = Typed(periods);
             p.PriceIndex().Apply(value);
         },
         [](TProject& p, int period) { return double(p.PriceIndex().GetIndex().GetItem(period)); }},
        {"Festgeldzinsen",
         [](TProject& p, const Periods& periods) {
             const model::TZD rates = Typed(periods);
             p.LiquiOptions().SetFestgeldzinsen(&rates);
         },
         [](TProject& p, int period) { return double(p.LiquiOptions().GetFestgeldzinsen().GetItem(period)); }},
        {"Darlehen mit manuellen Tilgungen",
         [](TProject& p, const Periods& periods) {
             testsupport::StoreNewItem<finance::TKredit>(p.TransactionDB(), QStringLiteral("Darlehen"),
                                                         {true, true, false, false, false},
                                                         [&periods](finance::TKredit& loan) {
                                                             const model::TRealList series = Series(periods);
                                                             loan.SetManualRepayments(&series);
                                                         });
         },
         [](TProject& p, int period) {
             finance::TKredit* loan = Loan(p);
             return loan ? double(loan->GetManualRepayments().GetItem(period)) : 0;
         }},
        {"Lagerzugänge",
         [](TProject& p, const Periods& periods) {
             structure::TRHBList& stock = p.RHBList();
             structure::TRHBList::TValue value;
             value.articles.push_back(stock.NewArticleValue(QStringLiteral("Mehl")));
             value.articles.back().additions = Series(periods);
             ASSERT_TRUE(stock.Apply(value).Ok());
         },
         [](TProject& p, int period) {
             structure::TRHBList& stock = p.RHBList();
             stock.LoadFromTable();
             const structure::TRHBList::TValue value = stock.Values();
             return value.articles.empty() ? 0 : double(value.articles.front().additions.GetItem(period));
         }},
    };
    return owners;
}

class HorizonChangeTest : public ::testing::Test {
protected:
    HorizonChangeTest()
    {
        model::RegisterTimeForm(m_ui.ui());
        NewProject();
    }
    ~HorizonChangeTest() override
    {
        m_project.reset();
        m_folder.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A project of its own, in a folder of its own, with the shown variant
    // "Plan" and the change marks clear.
    void NewProject()
    {
        m_project.reset();
        m_folder = std::make_unique<testsupport::TempFolder>();
        m_project = CreateModelObjects(m_folder->Path(), kMonths);
        EXPECT_TRUE(m_project->Time().Apply(Months(kMonths)).Ok());
        AddBooking(*m_project);
        m_project->Vari().SelectVariant(1);
        testsupport::ClearWatchFlags(m_project->Watcher());
        m_ui->messages.clear();
    }

    // The dialog "Zeitvorgaben" with the kind and the count entered and OK
    // clicked; when the dialog is still open then, stillOpen is called with
    // it and it is cancelled. Answers what the command answered.
    bool ChangeInDialog(int kind, int count, std::function<void(QWidget&)> stillOpen = {})
    {
        auto timer = std::make_unique<QTimer>();
        timer->setInterval(10);
        QObject::connect(timer.get(), &QTimer::timeout, [&, kind, count] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog)
                return;
            timer->stop();
            // Keys reach the fields as a user's do only in the active window.
            dialog->activateWindow();
            QApplication::setActiveWindow(dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            dialog->findChild<QComboBox*>(QStringLiteral("PeriodBox"))->setCurrentIndex(kind);
            auto* countEdit = dialog->findChild<QLineEdit*>(QStringLiteral("AnzahlEdit"));
            countEdit->setFocus();
            countEdit->selectAll();
            QTest::keyClicks(countEdit, QString::number(count));
            QTest::keyClick(countEdit, Qt::Key_Tab);
            dialog->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
            if (dialog->isVisible()) {
                if (stillOpen)
                    stillOpen(*dialog);
                dialog->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
            }
        });
        timer->start();
        return m_project->Time().Edit();
    }

    QStringList Questions() { return m_ui->MessageTexts(); }

    std::unique_ptr<testsupport::TempFolder> m_folder;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<TProject> m_project;
};

// A value in a period that falls off asks; "Nein" keeps the dialog with what
// was entered and changes nothing, "Ja" shortens the horizon and the value
// goes with its period, for every owner of per-period values.
TEST_F(HorizonChangeTest, ShorteningAcrossATypedValueAsksFirst)
{
    for (const Owner& owner : Owners()) {
        SCOPED_TRACE(owner.name);
        NewProject();
        owner.type(*m_project, {kEarly, kTyped});
        ASSERT_EQ(owner.read(*m_project, kTyped), kValue);
        testsupport::ClearWatchFlags(m_project->Watcher());

        m_ui->answers.push_back(platform::MbNo);
        QString entered;
        EXPECT_FALSE(ChangeInDialog(model::kPeriodMonth, 24, [&entered](QWidget& dialog) {
            entered = dialog.findChild<QLineEdit*>(QStringLiteral("AnzahlEdit"))->text();
        }));
        EXPECT_EQ(entered, QStringLiteral("24")) << "the dialog stays open with what was entered";
        ASSERT_EQ(m_ui->messages.size(), 1u);
        EXPECT_EQ(m_ui->messages[0].buttons, platform::MbYes | platform::MbNo | platform::MbDefaultNo);
        EXPECT_EQ(m_ui->messages[0].text,
                  QStringLiteral("Durch die Änderung entfallen die Perioden 1/2004 bis 12/2004. Die Werte dieser "
                                 "Perioden gehen verloren.\n\nMöchten Sie fortfahren?"));
        EXPECT_EQ(m_project->Time().Values(), Months(kMonths));
        EXPECT_FALSE(m_project->Watcher().GetDataChanged());
        EXPECT_FALSE(m_project->Watcher().GetNeedsRecalc());
        EXPECT_EQ(owner.read(*m_project, kTyped), kValue);
        EXPECT_EQ(owner.read(*m_project, kEarly), kValue);

        m_ui->answers.push_back(platform::MbYes);
        EXPECT_TRUE(ChangeInDialog(model::kPeriodMonth, 24));
        EXPECT_EQ(m_project->Time().Values(), Months(24));
        EXPECT_TRUE(m_project->Watcher().GetDataChanged());
        EXPECT_EQ(owner.read(*m_project, kTyped), 0);
        EXPECT_EQ(owner.read(*m_project, kEarly), kValue);
    }
}

// No question where nothing with a value falls off and the kind stays:
// lengthening, a shortening past periods that hold only zeros, and an
// earlier begin that keeps the end. Computed curves are computed again for
// a longer horizon, so they lose nothing either.
TEST_F(HorizonChangeTest, NothingWithAValueFallsOffAsksNothing)
{
    TypeCourse(*m_project, {kEarly});
    struct Case {
        const char* what;
        model::TTime::TValue to;
    } const cases[] = {
        {"48 Monate", Months(48)},
        {"24 Monate, danach nur Nullen", Months(24)},
        {"ein Jahr früher bis zum alten Ende",
         {model::kPeriodMonth, kMonths + 12, model::TTime::MonthIndex(1, 2001)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(m_project->Time().LossQuestion(c.to), QString());
    }
    EXPECT_TRUE(ChangeInDialog(model::kPeriodMonth, 48));
    EXPECT_TRUE(Questions().isEmpty()) << Questions().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(m_project->Time().GetPeriodCount(), 48);
}

// A later begin drops the first periods; with the same count it drops none
// at the end. An earlier begin with the same count drops the last ones.
TEST_F(HorizonChangeTest, AMovedBeginNamesThePeriodsThatFallOff)
{
    TypeCourse(*m_project, {kMonths - 1});
    model::TTime::TValue later = Months(kMonths);
    later.begin = model::TTime::MonthIndex(7, 2002);
    model::TTime::TValue earlier = Months(kMonths);
    earlier.begin = model::TTime::MonthIndex(12, 2001);
    EXPECT_EQ(m_project->Time().LossQuestion(later), QString());
    EXPECT_EQ(m_project->Time().LossQuestion(earlier),
              QStringLiteral("Durch die Änderung entfällt die Periode 12/2004. Die Werte dieser Periode gehen "
                             "verloren.\n\nMöchten Sie fortfahren?"));
}

// Another period kind keeps every value by its period number: asked first,
// with an example; "Nein" changes nothing, "Ja" keeps the numbers. A new
// project, which holds only the rates and the index it came with, is not
// asked.
TEST_F(HorizonChangeTest, AnotherPeriodKindAsksFirst)
{
    const model::TTime::TValue quarters{model::kPeriodQuarter, 8, model::TTime::MonthIndex(1, 2002)};
    EXPECT_EQ(m_project->Time().LossQuestion(quarters), QString());
    const model::TZD rent = *model::TZD::CreateConstant(2000, kMonths);
    {
        auto param = std::make_unique<structure::TGlobalParam>(m_project->GlobalParams());
        param->SetName(QStringLiteral("Miete"));
        param->SetZD(rent);
        m_project->GlobalParams().AddParam(std::move(param));
    }
    EXPECT_NE(m_project->Time().LossQuestion(quarters), QString()) << "a constant rent becomes a rent per quarter";

    TypeCourse(*m_project, {kEarly});
    testsupport::ClearWatchFlags(m_project->Watcher());
    m_ui->answers.push_back(platform::MbNo);
    EXPECT_FALSE(ChangeInDialog(model::kPeriodQuarter, 8));
    ASSERT_EQ(Questions().size(), 1);

    EXPECT_EQ(Questions()[0],
              QStringLiteral("Die Rechnungsperiode wird von >Monat< auf >Quartal< umgestellt. Die Werte werden "
                             "dabei nicht umgerechnet, sondern behalten ihre Periodennummer: der Wert von 1/2002 "
                             "wird zum Wert der Periode 1/2002 - 3/2002.\n\nDurch die Änderung entfallen die "
                             "Perioden 9/2002 bis 12/2004. Die Werte dieser Perioden gehen verloren.\n\n"
                             "Möchten Sie fortfahren?"));
    EXPECT_EQ(m_project->Time().Values(), Months(kMonths));
    EXPECT_FALSE(m_project->Watcher().GetDataChanged());
    EXPECT_EQ(ReadCourse(*m_project, kEarly), kValue);

    m_ui->answers.push_back(platform::MbYes);
    EXPECT_TRUE(ChangeInDialog(model::kPeriodQuarter, 8));
    EXPECT_EQ(m_project->Time().GetPeriodType(), model::kPeriodQuarter);
    EXPECT_EQ(m_project->Time().GetPeriodCount(), 8);
    EXPECT_EQ(ReadCourse(*m_project, kEarly), kValue) << "kept by its period number";
}

} // namespace
