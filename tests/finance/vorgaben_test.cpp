// The financing item base, through a loan: a new item's defaults, the edit
// protocol (BeforeEdit, setters, AfterEdit) with its change flags, the
// investment link moving the loan part between assets, the allocation's use
// counts and Detach.

#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/beitrag.h"
#include "finance/foerder.h"
#include "finance/kkkredit.h"
#include "finance/kredit.h"
#include "model/horizon.h"
#include "shell/watchit.h"
#include "structure/ktgroups.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <functional>

using namespace finance;

namespace {

class VorgabenTest : public ::testing::Test {
protected:
    VorgabenTest() : m_model(m_folder.Path()), m_abus(m_model)
    {
        testsupport::ClearWatchFlags(m_model.Watcher());
        m_context.model = &m_model;
        m_context.assets = &m_abus;
    }

    // Two assets of one new group in the Zwischenablage, written to the
    // register; answers their ids.
    std::pair<std::int32_t, std::int32_t> TwoAssets()
    {
        const auto& loaded = m_abus.LoadGroups(kKSTZwischenablage, false);
        EXPECT_FALSE(loaded.empty());
        TAbuGroupe* group = m_abus.AddGroup(kKSTZwischenablage, nullptr);
        TAbuItem* a = m_abus.NewAsset(*loaded.front(), *group);
        TAbuItem* b = m_abus.NewAsset(*loaded.front(), *group);
        const std::pair<std::int32_t, std::int32_t> ids{a->GetID(), b->GetID()};
        m_abus.SaveChanges();
        m_abus.FreeGroups();
        return ids;
    }

    Extended LoanPart(std::int32_t assetId)
    {
        std::unique_ptr<TAbuItem> asset = m_abus.LoadItem(assetId);
        return asset ? asset->GetKreditanteil() : -1;
    }

    static std::int32_t UseOf(const model::TNode* node) { return structure::NodeDataOf(node)->GetUseCount(); }
    static std::int32_t IdOf(const model::TNode* node) { return structure::NodeDataOf(node)->GetId(); }

    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
    TAbus m_abus;
    TVorgabenContext m_context;
};

TEST_F(VorgabenTest, NewItemStartsAtTheHorizonInTheCurrentVariantOnly)
{
    TKredit loan(m_context);
    EXPECT_EQ(loan.GetStartMonth(), m_model.Time().GetBeginMonth());
    EXPECT_EQ(loan.GetID(), -1);
    EXPECT_EQ(loan.GetInvestment(), -1);
    EXPECT_EQ(loan.GetUmlage(), (TUmlageInfo{0, -1, 0, -1}));
    const int slot = m_model.Vari().GetCurrentSlot();
    for (int s = 0; s < 5; ++s)
        EXPECT_EQ(loan.IsInVariant(s), s == slot) << s;
    EXPECT_EQ(loan.GetChangeFlags(), 0);
    EXPECT_EQ(loan.GetKind(), 2);
}

// Setters mark both flags only on a real change; a name is cut to 100
// characters before it is compared; AfterEdit reports the flags once.
TEST_F(VorgabenTest, SettersMarkRealChangesAndAfterEditReportsThem)
{
    TKredit loan(m_context);
    loan.BeforeEdit();
    const QString longName(120, QLatin1Char('x'));
    loan.SetName(longName);
    EXPECT_EQ(loan.GetName().size(), 100);
    EXPECT_EQ(loan.GetChangeFlags(), kVorgabenRecalc | kVorgabenDataChanged);

    loan.BeforeEdit();
    EXPECT_EQ(loan.GetChangeFlags(), 0);
    loan.SetName(longName);
    loan.SetStartMonth(loan.GetStartMonth());
    loan.SetUnit(0);
    loan.SetInvestment(-1);
    loan.SetVariants(loan.GetVariants());
    loan.SetUmlage(loan.GetUmlage());
    EXPECT_EQ(loan.GetChangeFlags(), 0);
    loan.AfterEdit();
    EXPECT_FALSE(m_model.Watcher().GetDataChanged());
    EXPECT_FALSE(m_model.Watcher().GetNeedsRecalc());

    loan.BeforeEdit();
    loan.SetUnit(1);
    loan.AfterEdit();
    EXPECT_TRUE(m_model.Watcher().GetDataChanged());
    EXPECT_TRUE(m_model.Watcher().GetNeedsRecalc());
}

// The loan part of the linked asset follows the edit: linking adds the
// amount, a new amount replaces it, re-linking moves it from A (old amount)
// to B (new amount), Detach takes it away. An asset that is gone is skipped.
TEST_F(VorgabenTest, InvestmentLinkMovesTheLoanPartBetweenAssets)
{
    const auto [a, b] = TwoAssets();
    ASSERT_EQ(LoanPart(a), 0);
    TKredit loan(m_context);
    const struct {
        const char* step;
        std::int32_t investment;
        Extended amount;
        Extended partA, partB;
    } steps[] = {
        {"link to A", a, 1000, 1000, 0},
        {"new amount", a, 1500, 1500, 0},
        {"move to B with a new amount", b, 2000, 0, 2000},
        {"unlink", -1, 2000, 0, 0},
        {"link to an asset that is gone", 9999, 2000, 0, 0},
        {"back to B", b, 700, 0, 700},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        loan.BeforeEdit();
        loan.SetInvestment(s.investment);
        loan.SetAmount(s.amount);
        loan.AfterEdit();
        EXPECT_EQ(LoanPart(a), s.partA);
        EXPECT_EQ(LoanPart(b), s.partB);
    }
    loan.Detach();
    EXPECT_EQ(LoanPart(b), 0);
}

// The allocation: SetUmlage leaves the committed one until AfterEdit, which
// moves the use counts; a cancelled edit (SyncPendingUmlage) moves none;
// a target that is gone is dropped; Detach releases what is left.
TEST_F(VorgabenTest, AllocationMovesUseCountsOnlyWhenCommitted)
{
    structure::TStrukt& kt = m_model.Strukt(structure::StructureKind::KT);
    model::TNode* x = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt X"));
    model::TNode* y = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt Y"));
    structure::TParam* param = m_model.KTParams().AddParam(m_model.KTParams().NewParam());
    ASSERT_TRUE(x && y && param);

    TKredit loan(m_context);
    loan.BeforeEdit();
    const TUmlageInfo first{0.3L, IdOf(x), kVorgabenUmlageCostUnit, IdOf(y)};
    loan.SetUmlage(first);
    EXPECT_EQ(loan.GetUmlage(), (TUmlageInfo{0, -1, 0, -1}));
    EXPECT_EQ(loan.GetPendingUmlage(), first);
    EXPECT_EQ(UseOf(x), 0);
    loan.AfterEdit();
    EXPECT_EQ(loan.GetUmlage(), first);
    EXPECT_EQ(UseOf(x), 1);
    EXPECT_EQ(UseOf(y), 1);

    // Setting the committed record again changes nothing.
    loan.BeforeEdit();
    loan.SetUmlage(first);
    EXPECT_EQ(loan.GetChangeFlags(), 0);

    // A change given up.
    loan.SetUmlage({0, -1, kVorgabenUmlageParameter, param->GetId()});
    loan.SyncPendingUmlage();
    loan.AfterEdit();
    EXPECT_EQ(param->GetUseCount(), 0);
    EXPECT_EQ(UseOf(y), 1);

    // By the parameter, with a share onto a cost unit that is gone: the
    // share's node becomes -1; Y gives its use to the parameter.
    loan.BeforeEdit();
    loan.SetUmlage({0.1L, 424242, kVorgabenUmlageParameter, param->GetId()});
    loan.AfterEdit();
    EXPECT_EQ(loan.GetUmlage(), (TUmlageInfo{0.1L, -1, kVorgabenUmlageParameter, param->GetId()}));
    EXPECT_EQ(UseOf(x), 0);
    EXPECT_EQ(UseOf(y), 0);
    EXPECT_EQ(param->GetUseCount(), 1);

    // Onto a group that does not exist: the kind becomes 0.
    loan.BeforeEdit();
    loan.SetUmlage({0, -1, kVorgabenUmlageGroup, 4711});
    loan.AfterEdit();
    EXPECT_EQ(loan.GetUmlage().kind, kVorgabenUmlageNone);
    EXPECT_EQ(param->GetUseCount(), 0);

    // Deleting the item releases the parameter again.
    loan.BeforeEdit();
    loan.SetUmlage({0, -1, kVorgabenUmlageParameter, param->GetId()});
    loan.AfterEdit();
    EXPECT_EQ(param->GetUseCount(), 1);
    loan.Detach();
    EXPECT_EQ(param->GetUseCount(), 0);
}

// The rules of subsidies, contributions and current-account credits, as
// their dialogs ask them on OK: each case breaks one rule of an item that
// kept them all.
TEST_F(VorgabenTest, ItemsAnswerTheFirstRuleTheyBreak)
{
    using F = TVorgabenField;
    auto make = [this](int kind) -> std::unique_ptr<TVorgabenObject> {
        std::unique_ptr<TVorgabenObject> item;
        if (kind == TFoerder::kKind)
            item = std::make_unique<TFoerder>(m_context);
        else if (kind == TBeitrag::kKind)
            item = std::make_unique<TBeitrag>(m_context);
        else
            item = std::make_unique<TKKKredit>(m_context);
        item->SetName(QStringLiteral("Posten"));
        item->SetAmount(1000);
        return item;
    };
    const struct {
        const char* name;
        int kind;
        std::function<void(TVorgabenObject&)> change;
        F field;
        const char* message;
    } cases[] = {
        {"subsidy without name", TFoerder::kKind, [](auto& i) { i.SetName(QStringLiteral(" ")); }, F::Name,
         "Bitte geben Sie eine Bezeichnung ein."},
        {"negative subsidy", TFoerder::kKind, [](auto& i) { i.SetAmount(-1); }, F::Amount,
         "Der Förderbetrag darf nicht negativ sein."},
        {"release rate above 100 %", TFoerder::kKind,
         [](auto& i) {
             auto& s = static_cast<TFoerder&>(i);
             s.SetReleaseBasis(TFoerder::kAtRate);
             s.SetReleaseRate(1.5L);
         },
         F::Rate, "Die Auflösung muss zwischen 0 und 100 % p.a. liegen."},
        {"contribution without name", TBeitrag::kKind, [](auto& i) { i.SetName(QString()); }, F::Name,
         "Bitte geben Sie eine Bezeichnung ein."},
        {"negative contribution", TBeitrag::kKind, [](auto& i) { i.SetAmount(-1); }, F::Amount,
         "Die Beitragshöhe darf nicht negativ sein."},
        {"negative release rate", TBeitrag::kKind, [](auto& i) { static_cast<TBeitrag&>(i).SetReleaseRate(-0.1L); },
         F::Rate, nullptr},
        {"credit without name", TKKKredit::kKind, [](auto& i) { i.SetName(QString()); }, F::Name,
         "Bitte geben Sie eine Kreditbezeichnung ein."},
        {"negative line", TKKKredit::kKind, [](auto& i) { i.SetAmount(-1); }, F::Amount,
         "Die Kreditlinie darf nicht negativ sein."},
        {"draw above the line", TKKKredit::kKind, [](auto& i) { static_cast<TKKKredit&>(i).SetInitialDraw(1000.01L); },
         F::InitialDraw, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TVorgabenObject> item = make(c.kind);
        EXPECT_TRUE(item->CheckRules().Ok());
        c.change(*item);
        const TVorgabenCheck check = item->CheckRules();
        EXPECT_FALSE(check.Ok());
        EXPECT_EQ(check.field, c.field);
        if (c.message) {
            EXPECT_EQ(check.message, QString::fromUtf8(c.message));
        }
    }
}

} // namespace
