// The manual slots taken from the items of the opening balance after its
// items dialog: tangible assets and bank liabilities from the items, and the
// subsidies and contributions by their balance options exactly as the
// re-derivation after an option change (UpdateFMBE) gives them, for every
// combination of the two options.

#include "balance/bilanz.h"
#include "balance/bilanzoptions.h"
#include "calc/run/project.h"
#include "finance/fmbeproperties.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

// Builds a project with one item in each of four opening-balance lists and sends those items down
// two paths whose results must agree. TakeOverItems fills a separate value, while UpdateFMBE works
// on the balance itself, whose slots ManualSlots then reads. Both options have to be set before
// either path runs.
class TakeOverItemsTest : public ::testing::TestWithParam<std::pair<int, int>> {
protected:
    TakeOverItemsTest()
    {
        m_project = calc::CreateModelObjects(m_folder.Path(), 3);
        balance::TBilanzOptions& items = Bilanz().Options();
        auto group = std::make_unique<balance::TAfaObject>(m_project.get());
        // The amounts in this constructor all differ, so a slot filled from the wrong field or
        // item shows up as a wrong number.
        group->SetRestbuchwert(700);
        group->SetFMSumme(300);
        group->SetFMRestwert(200);
        items.List(balance::TBilanzListKind::Afa).Add(std::move(group));
        auto subsidy = std::make_unique<balance::TFMObject>(m_project.get());
        subsidy->SetFMSumme(50);
        subsidy->SetFMRestwert(40);
        items.List(balance::TBilanzListKind::FM).Add(std::move(subsidy));
        auto contribution = std::make_unique<balance::TBEObject>(m_project.get());
        contribution->SetBetrag(90);
        contribution->SetRestwert(0, 60);
        items.List(balance::TBilanzListKind::BE).Add(std::move(contribution));
        auto loan = std::make_unique<balance::TKreditObject>(m_project.get());
        loan->SetRestschuld(400);
        items.List(balance::TBilanzListKind::Kredit).Add(std::move(loan));
    }
    ~TakeOverItemsTest() override { m_project.reset(); }

    balance::TBilanz& Bilanz() { return m_project->Bilanz(); }
    // The order must match takenOver in the test, because the two arrays are compared position by
    // position.
    std::array<double, 3> ManualSlots()
    {
        return {double(Bilanz().GetZweckgebundeneRuecklage(1)), double(Bilanz().GetFoerdermittel(1)),
                double(Bilanz().GetBeitraege(1))};
    }

    // Declared before the project so that it is destroyed after it; the constructor also needs its
    // path to create the project.
    testsupport::TempFolder m_folder;
    std::unique_ptr<calc::TProject> m_project;
};

TEST_P(TakeOverItemsTest, ManualSlotsEqualTheReDerivation)
{
    const auto [subsidyOption, contributionOption] = GetParam();
    m_project->FMBEProperties().SetSubsidyBalanceOption(std::uint8_t(subsidyOption));
    m_project->FMBEProperties().SetContributionBalanceOption(std::uint8_t(contributionOption));
    // A copy, so what TakeOverItems writes here can be told apart from the balance's own slots.
    balance::TBilanzValues values = Bilanz().Values();
    Bilanz().TakeOverItems(values);
    EXPECT_EQ(double(values.sachanlagen[1]), 700);
    EXPECT_EQ(double(values.kreditinstitute[1]), 400);
    const std::array<double, 3> takenOver = {double(values.zweckRuecklage[1]), double(values.foerdermittel[1]),
                                             double(values.beitraege[1])};
    // Only the value took them.
    EXPECT_EQ(double(Bilanz().GetSachanlagen(1)), 0);
    EXPECT_EQ(double(Bilanz().GetVBKKreditinstitute(1)), 0);
    Bilanz().UpdateFMBE();
    // Compares exactly, without a tolerance, after conversion to double.
    EXPECT_EQ(takenOver, ManualSlots());
}

// Each pair holds the subsidy option, then the contribution option: {1, 0} sets them to 1 and 0.
// Every pair runs on a newly built fixture, so no result carries over.
INSTANTIATE_TEST_SUITE_P(BothOptions, TakeOverItemsTest,
                         ::testing::Values(std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 0}, std::pair{1, 1}));

} // namespace
