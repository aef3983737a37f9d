// The financing item base, through a loan: a new item's defaults, the edit
// (Apply of a value: a real change stored and marked once), the investment
// link moving the loan part between assets, the allocation's use counts and
// Detach.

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
    EXPECT_EQ(loan.GetKind(), 2);
}

// The value applied as it was read marks nothing; a changed one is stored
// and marked once; a protected project refuses it and keeps the item.
TEST_F(VorgabenTest, ApplyStoresARealChangeAndMarksItOnce)
{
    TKredit loan(m_context);
    loan.SetName(QStringLiteral("Darlehen"));
    shell::TWatchIt& watcher = m_model.Watcher();
    watcher.ResetChangeMark();
    TKreditValues v = loan.Values();
    EXPECT_TRUE(loan.Apply(v).Ok());
    EXPECT_FALSE(loan.Apply(v).changed);
    EXPECT_FALSE(watcher.GetDataChanged());
    EXPECT_EQ(watcher.ChangedSinceMark(), 0);

    v.unit = 1;
    EXPECT_TRUE(loan.Apply(v).changed);
    EXPECT_EQ(loan.GetUnit(), 1);
    EXPECT_TRUE(watcher.GetDataChanged());
    EXPECT_TRUE(watcher.GetNeedsRecalc());

    testsupport::ClearWatchFlags(watcher);
    watcher.SetWriteAllowed(false);
    v.unit = 2;
    EXPECT_TRUE(loan.Apply(v).refused);
    EXPECT_EQ(loan.GetUnit(), 1);
    EXPECT_FALSE(watcher.GetDataChanged());
    watcher.SetWriteAllowed(true);
}

// The loan part of the linked asset follows the edit: linking adds the
// amount, a new amount replaces it, re-linking moves it from A (old amount)
// to B (new amount), Detach takes it away. An asset that is gone is skipped.
TEST_F(VorgabenTest, InvestmentLinkMovesTheLoanPartBetweenAssets)
{
    const auto [a, b] = TwoAssets();
    ASSERT_EQ(LoanPart(a), 0);
    TKredit loan(m_context);
    loan.SetName(QStringLiteral("Darlehen"));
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
        TKreditValues v = loan.Values();
        v.investment = s.investment;
        v.ChangeAmount(s.amount);
        EXPECT_TRUE(loan.Apply(v).Ok());
        EXPECT_EQ(LoanPart(a), s.partA);
        EXPECT_EQ(LoanPart(b), s.partB);
    }
    loan.Detach();
    EXPECT_EQ(LoanPart(b), 0);
}

// The allocation: an applied one moves the use counts (the old references
// released, the new ones taken), the same one again moves none; a target
// that is gone is dropped; Detach releases what is left.
TEST_F(VorgabenTest, AllocationMovesUseCountsOnlyWhenApplied)
{
    structure::TStrukt& kt = m_model.Strukt(structure::StructureKind::KT);
    model::TNode* x = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt X"));
    model::TNode* y = kt.AddChildNode(kt.Root(), QStringLiteral("Produkt Y"));
    structure::TParam* param = m_model.KTParams().AddParam(m_model.KTParams().NewParam());
    ASSERT_TRUE(x && y && param);

    TKredit loan(m_context);
    loan.SetName(QStringLiteral("Darlehen"));
    auto apply = [&loan](const TUmlageInfo& umlage) {
        TKreditValues v = loan.Values();
        v.umlage = umlage;
        return loan.Apply(v);
    };
    const TUmlageInfo first{0.3L, IdOf(x), kVorgabenUmlageCostUnit, IdOf(y)};
    apply(first);
    EXPECT_EQ(loan.GetUmlage(), first);
    EXPECT_EQ(UseOf(x), 1);
    EXPECT_EQ(UseOf(y), 1);

    // The same allocation again changes nothing.
    EXPECT_FALSE(apply(first).changed);
    EXPECT_EQ(UseOf(x), 1);
    EXPECT_EQ(UseOf(y), 1);

    // By the parameter, with a share onto a cost unit that is gone: the
    // share's node becomes -1; Y gives its use to the parameter.
    apply({0.1L, 424242, kVorgabenUmlageParameter, param->GetId()});
    EXPECT_EQ(loan.GetUmlage(), (TUmlageInfo{0.1L, -1, kVorgabenUmlageParameter, param->GetId()}));
    EXPECT_EQ(UseOf(x), 0);
    EXPECT_EQ(UseOf(y), 0);
    EXPECT_EQ(param->GetUseCount(), 1);

    // Onto a group that does not exist: the kind becomes 0.
    apply({0, -1, kVorgabenUmlageGroup, 4711});
    EXPECT_EQ(loan.GetUmlage().kind, kVorgabenUmlageNone);
    EXPECT_EQ(param->GetUseCount(), 0);

    // Deleting the item releases the parameter again.
    apply({0, -1, kVorgabenUmlageParameter, param->GetId()});
    EXPECT_EQ(param->GetUseCount(), 1);
    loan.Detach();
    EXPECT_EQ(param->GetUseCount(), 0);
}

// The rules of subsidies, contributions and current-account credits, as
// their Apply holds them: each case breaks one rule of an item that kept
// them all; the item as it stands names the same rule (BrokenRule), and
// Apply refuses the value and keeps the item.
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
    // The broken value applied to a fresh item that keeps the rules.
    auto applyBroken = [this, &make](int kind, TVorgabenObject& broken) -> TVorgabenCheck {
        std::unique_ptr<TVorgabenObject> fresh = make(kind);
        const QByteArray before = fresh->SaveToBlob();
        TVorgabenCheck answer;
        if (auto* contribution = dynamic_cast<TBeitrag*>(fresh.get()))
            answer = contribution->Apply(static_cast<TBeitrag&>(broken).Values());
        else if (auto* subsidy = dynamic_cast<TFoerder*>(fresh.get()))
            answer = subsidy->Apply(static_cast<TFoerder&>(broken).Values());
        else
            answer = static_cast<TKKKredit&>(*fresh).Apply(static_cast<TKKKredit&>(broken).Values());
        EXPECT_EQ(fresh->SaveToBlob(), before);
        EXPECT_FALSE(m_model.Watcher().GetDataChanged());
        return answer;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<TVorgabenObject> item = make(c.kind);
        EXPECT_TRUE(item->BrokenRule().isEmpty());
        c.change(*item);
        const TVorgabenCheck check = applyBroken(c.kind, *item);
        EXPECT_FALSE(check.Ok());
        EXPECT_EQ(check.field, c.field);
        EXPECT_EQ(item->BrokenRule(), check.message);
        if (c.message) {
            EXPECT_EQ(check.message, QString::fromUtf8(c.message));
        }
    }
}

} // namespace
