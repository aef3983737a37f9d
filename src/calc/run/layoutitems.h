#pragma once
// What the report layouts take from the open project: the three structure
// trees, each listed in pre-order from its root with the node ids, the
// cost-centre kinds and the cost-unit groups, and the items of the opening
// balance.
//
// The items of the opening balance come from the balance's own answer
// (balance::FillOpeningBalanceItems), which SetBilanzTableRows reads too, so
// that the layouts and the row counters never disagree.

#include "calc/reportlayouts.h"

namespace structure {
class TPlanModel;
}

namespace calc {

class TModelLayoutItems final : public ILayoutItems {
public:
    // The model must outlive the object.
    explicit TModelLayoutItems(structure::TPlanModel& model) : m_model(model) {}

    bool HasManualTangibleAssets() const override { return OpeningBalance().manualTangibleAssets; }
    QStringList OldAssetGroups() const override { return OpeningBalance().oldAssetGroups; }
    bool HasBankLiabilities() const override { return OpeningBalance().bankLiabilities; }
    QStringList ExistingLoans() const override { return OpeningBalance().existingLoans; }

    std::vector<TLayoutNode> AccountTree() const override;
    std::vector<TLayoutNode> CostCentreTree() const override;
    std::vector<TLayoutNode> CostUnitTree() const override;
    QString CurrencyUnit() const override;

private:
    TLayoutItemLists OpeningBalance() const;

    structure::TPlanModel& m_model;
};

} // namespace calc
