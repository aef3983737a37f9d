#pragma once
// The structure put together: the model objects the structure works on
// (TStructureModel: the six dimension lists and thirteen value cubes of the
// model set-up, the two parameter tables, the cost-unit groups and the price
// index) and the one place that connects the structure's classes through the
// seams they built for each other (WireStructure).
//
// What WireStructure connects:
//  - per tree kind (SetStruktEnvironment): the contents factory (TKSTInhalt,
//    TKAInhalt, TKTInhalt), the data of the fixed account branches, the
//    cubes, dimension lists and side files that travel with each tree, and
//    the account list's "KALIST.LST" with the accounts tree;
//  - the node contents (contentseams.h): the cubes, the account list as
//    account source, the registered trees, the global parameters' values,
//    the price index;
//  - the account list (SetKAServices, SetAccountTree), following the
//    registered accounts tree and its node store as they change;
//  - the global parameters (calculateTree, rootSeries) and the structure
//    calculation (CalculateStructures' hooks);
//  - KTParamList, KSTParamList, KTGroups and the working folder of the
//    account list, the global parameters and the unit list.
// Seams of parts outside the structure stay at their harmless defaults:
// calculation window and cancel flag, postings into the result tables,
// asset bookings, the cost-unit cube, reports, the distribution of direct
// costs and DirectCostList, the check list, stock use counts, the global
// parameters' table window.
//
// Order at start-up: make the TStructureModel, WireStructure, then make the
// trees (TStrukt or their windows), which copy the wired environment, and
// register them with SetStrukt. Order at project open (each needs the ones
// before it): GlobalParams().LoadFromFile; the cost-unit and cost-centre
// trees' LoadFromProject (parameter tables, groups, units, cubes and
// dimension lists travel with them); GlobalParams().ResolveReferences; the
// accounts tree's LoadFromProject (the account list, then the account node
// store, whose formulas find accounts, parameters and global parameters).

#include "model/alea.h"
#include "model/dimensions.h"
#include "model/preisrate.h"
#include "structure/contentseams.h"
#include "structure/ktgroups.h"
#include "structure/paramlist.h"

#include <QString>

#include <array>
#include <memory>

namespace structure {

// The model objects of the structure, made as the model set-up makes them.
// Cubes 0 to 3 live in the working folder, cubes 4 to 12 in the folder of
// the current variant slot.
class TStructureModel {
public:
    // The cubes in the order of the set-up.
    enum Cube {
        kEKCube = 0,
        kGKCube,
        kKTTabCube,
        kKSTTabCube,
        kEKZDCube,
        kGKZDCube,
        kKAZDCube,
        kKTZDCube,
        kKSTZDCube,
        kEKResuCube,
        kGKResuCube,
        kKTResuCube,
        kKSTResuCube,
        kCubeCount
    };

    // An empty variant folder means the working folder.
    explicit TStructureModel(const QString& workFolder, const QString& variantFolder = {});
    // Unwires the structure when this model is the wired one.
    ~TStructureModel();
    TStructureModel(const TStructureModel&) = delete;
    TStructureModel& operator=(const TStructureModel&) = delete;

    const QString& WorkFolder() const { return m_workFolder; }
    model::TAlea& GetCube(Cube cube) const { return *m_cubes[std::size_t(cube)]; }
    // The cubes and dimension lists as the node contents see them.
    TContentCubes ContentCubes() const;

    std::shared_ptr<model::TDimensionList> ekDims;    // "EKDIM.DIM": "KT", "EK"
    std::shared_ptr<model::TDimensionList> gkDims;    // "GKDIM.DIM": "KST", "GK"
    std::shared_ptr<model::TDimensionList> gkResDims; // "GKRESDIM.DIM": "KST", "PARAM"
    std::shared_ptr<model::TDimensionList> kaDims;    // "KADIM.DIM": "KA"
    std::shared_ptr<model::TDimensionList> ktDims;    // "KTDIM.DIM": "KT", "PARAM", "PROP"
    std::shared_ptr<model::TDimensionList> kstDims;   // "KSTDIM.DIM": "KST", "PARAM", "PROP"

private:
    QString m_workFolder;
    std::array<std::unique_ptr<model::TAlea>, kCubeCount> m_cubes;

public:
    // After the cubes: they go first.
    TKTGroupes ktGroups;
    TKTParamList ktParams;
    TKSTParamList kstParams;
    model::TPreisRate priceIndex;
};

// Connects the structure's classes with each other and with the model's
// objects (see above). Replaces an earlier wiring.
void WireStructure(TStructureModel& model);
// Every seam back to its default; the account list forgets its tree.
void UnwireStructure();

} // namespace structure
