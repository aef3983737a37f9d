#pragma once
// What the result cubes read of the structure, answered from a model: its
// cost-centre and cost-unit trees, the kinds and groups of their nodes, the
// account list, the cost-unit groups and the parameters, and how cost
// centres and their structure accounts pass their amounts on. The model
// owns one; it lives as long as the model, and so longer than every cube of
// a run.

#include "calc/babcube.h"

namespace structure {

class TPlanModel;

class TCubeStructure final : public calc::ICubeStructure {
public:
    explicit TCubeStructure(TPlanModel& model) : m_model(model) {}

    platform::db::Database& TvrBase() const override;
    const model::TTime& Time() const override;
    const model::TTree& Tree(calc::TCubeTree tree) const override;
    std::int32_t NodeId(const model::TNode& node) const override;
    const model::TNode* FindNodeById(calc::TCubeTree tree, std::int32_t id) const override;
    int CostCentreKind(const model::TNode& node) const override;
    std::int32_t CostUnitGroup(const model::TNode& node) const override;
    std::vector<std::int32_t> GroupIds() const override;
    QString GroupName(std::int32_t group) const override;
    bool GroupHasDistributionParameter(std::int32_t group) const override;
    calc::TCubeAccount Account(int kind, int position) const override;
    std::optional<std::pair<int, int>> FindAccount(std::int32_t nodeId) const override;
    std::unique_ptr<model::TRealList> CostUnitParamValues(std::int32_t parameterId,
                                                          const model::TNode& node) const override;
    int CostCentreOption(const model::TNode& costCentre) const override;
    calc::TCubeApportionment CostCentreApportionment(const model::TNode& costCentre) const override;
    // The item in GKCube at (cost centre's node id, account id), as stored.
    std::optional<calc::TCubeApportionment> StructureAccountItem(const model::TNode& costCentre,
                                                                 std::int32_t accountId) const override;
    std::unique_ptr<model::TRealList> CostCentreParamValues(std::int32_t parameterId,
                                                            const model::TNode& node) const override;
    std::vector<const model::TNode*> CostUnitLeaves() const override;
    const calc::TVari& Variants() const override;
    calc::TDrillDown& DrillDown() const override;

private:
    TPlanModel& m_model;
};

} // namespace structure
