#pragma once
// What the register's calculation and its statistics share.
//
// Only the user-interface thread uses it.

#include <vector>

namespace model {
class TNode;
}

namespace structure {
class TPlanModel;
}

namespace finance {

// The leaf cost centres of the model's cost-centre tree in tree order (a
// node without children below the tree's hidden root): the cost centres
// whose assets the whole-register sums and the statistics visit.
std::vector<const model::TNode*> LeafCostCentres(const structure::TPlanModel& model);

} // namespace finance
