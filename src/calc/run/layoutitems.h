#pragma once
// What the report layouts take from the open project: the three structure
// trees, each listed in pre-order from its root with the node ids, the
// cost-centre kinds and the cost-unit groups, and the items of the opening
// balance.
//
// The model holds no opening balance: a project has no manual tangible
// assets and no liabilities to banks, so reports 0, 14 and 15 get their fixed
// rows only. The four answers below are where the balance's items go.

#include "calc/reportlayouts.h"

namespace structure {
class TPlanModel;
}

namespace calc {

class TModelLayoutItems final : public ILayoutItems {
public:
    // The model must outlive the object.
    explicit TModelLayoutItems(structure::TPlanModel& model) : m_model(model) {}

    bool HasManualTangibleAssets() const override { return false; }
    QStringList OldAssetGroups() const override { return {}; }
    bool HasBankLiabilities() const override { return false; }
    QStringList ExistingLoans() const override { return {}; }

    std::vector<TLayoutNode> AccountTree() const override;
    std::vector<TLayoutNode> CostCentreTree() const override;
    std::vector<TLayoutNode> CostUnitTree() const override;

private:
    structure::TPlanModel& m_model;
};

} // namespace calc
