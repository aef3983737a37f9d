#pragma once
// What the fixed assets and the financing hold of a cost centre, for the
// structure windows before they delete one (structure::INodeUses): the
// asset groups of the cost centre, its assets, the assets under
// construction that pass into those assets and the financing items linked
// to them. The project registers it on the model (structure/nodeuses.h).
//
// It reads the stored tables; the asset dialogs write what they changed
// before they close, so that nothing unsaved is missed.
//
// Only the user-interface thread uses it.

#include "structure/nodeuses.h"

#include <QStringList>

#include <cstdint>

namespace finance {

class TAbus;
class TVorgabenDB;

class TAssetNodeUses final : public structure::INodeUses {
public:
    // Registered on the register's model, which owns it. The financing
    // items (nullptr: none) are read from their tables. The register and
    // the database must outlive it.
    TAssetNodeUses(TAbus& assets, TVorgabenDB* financing);

    // Cost centres only: "Anlagengruppe >G<", "Anlage >A<", "Anlage im Bau
    // >B<", then the financing items by kind ("Darlehen >D<"). Groups valid
    // in all cost centres and the Papierkorb are no use of one cost centre.
    QStringList UsesOf(structure::StructureKind kind, std::int32_t nodeId) override;

private:
    TAbus& m_assets;
    TVorgabenDB* m_financing;
};

} // namespace finance
