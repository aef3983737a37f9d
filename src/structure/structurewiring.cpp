/*
 * Builds the dimension lists and value cubes the structure works on and joins the structure's
 * classes through their setter functions. The constructor makes the dimension lists first, then
 * the cubes that use them, then hands the parameter tables their list and cube. WireStructure
 * passes pointers into that model to the program-wide setters; the adapters here hold no data and
 * ask the account list and the registered trees again at every call. UnwireStructure takes the
 * connections back, and the model's destructor runs it while the cubes still exist.
 */
#include "structure/structurewiring.h"

#include "model/aleaobject.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "structure/cubeitems.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "structure/units.h"

#include <QFileInfo>

namespace structure {

namespace {

// Not owned. WireStructure sets it, UnwireStructure clears it, and the destructor compares it with
// its own model.
TStructureModel* g_wired = nullptr;

// The order of the names is the order of a cube's coordinates: "KT", "PARAM", "PROP" goes with
// {node id, parameter id, column id}, as RootSeries addresses it. The list is shared because
// several cubes use the same one.
std::shared_ptr<model::TDimensionList> MakeDims(const QString& fileName, const QString& folder,
                                                std::initializer_list<const char*> dimensions)
{
    auto list = std::make_shared<model::TDimensionList>();
    list->SetFileName(fileName);
    list->SetPath(folder);
    for (const char* name : dimensions)
        list->AddDimension(QString::fromLatin1(name));
    return list;
}

std::unique_ptr<model::TAlea> MakeCube(const QString& table, const QString& folder,
                                       const std::shared_ptr<model::TDimensionList>& dims,
                                       std::unique_ptr<model::TAleaObject> itemClass, std::int32_t capacity)
{
    auto cube = std::make_unique<model::TAlea>();
    cube->SetTableName(table);
    cube->SetPath(folder);
    cube->SetDimensionList(dims);
    cube->SetCellType(model::kCellObject);
    // Must come before the move below: afterwards itemClass is null and could no longer make the
    // default value.
    std::unique_ptr<model::TAleaObject> defaultValue = itemClass->Create();
    cube->SetObjectClass(std::move(itemClass));
    cube->SetDefaultValue(std::move(defaultValue));
    cube->SetCapacity(capacity);
    return cube;
}

// The elements of a table's present columns and parameters: a table starts
// with the column "Standard" before any dimension list is set, and nobody
// else adds its element, so without this no node could use that column.
void AddTableElements(const TParamList& table, model::TDimensionList& dims)
{
    // A table cell is addressed by node, PARAM and PROP, so columns and rows both need elements.
    // The nodes add their own when they are made.
    for (int column = 0; column < table.GetPropertyCount(); ++column) {
        const TProperty* property = table.GetProperty(column);
        if (const auto element = dims.NewElement(QStringLiteral("PROP"), property->columnId, property->columnName))
            dims.AddElement(element.get());
    }
    for (int row = 0; row < table.Count(); ++row) {
        const TParam* param = table.GetParam(row);
        if (const auto element = dims.NewElement(QStringLiteral("PARAM"), param->GetId(), param->GetName()))
            dims.AddElement(element.get());
    }
}

// ------------------------------------------------------------ adapters

// The account list as the node contents see it. Formulas name an account by
// the handle of its node's record; the list keeps the node.
class TKAListSource final : public TAccountSource {
public:
    int GetCount(int kind) const override { return KAList().GetCount(kind); }
    std::int32_t GetAccountId(int kind, int position) const override
    {
        return KAList().GetAccountId(kind, position);
    }
    // Goes from the record's id to a position and from there back to the account's node, whose
    // record must be the very same object. Gives -1 for null, for an object of another class and
    // for an id this kind does not hold.
    int IndexOfItem(int kind, const model::THandleObject* item) const override
    {
        const auto* data = dynamic_cast<const TNodeData*>(item);
        if (!data)
            return -1;
        // Each tree counts its ids from 10 by itself, so a cost centre and an account can both
        // have id 12. The position found for 12 is then the account's, and only the comparison of
        // the records turns the cost centre away.
        const int position = KAList().IndexOfAccountId(kind, data->GetId());
        // Ids are unique per tree only: the record must be the account's own.
        return position >= 0 && NodeDataOf(KAList().GetAccountNode(kind, position)) == data ? position : -1;
    }
    bool IsZDMode(int kind, int position) const override { return KAList().IsZDMode(kind, position); }
    bool UsesPriceIndex(int kind, int position) const override { return KAList().UsesPriceIndex(kind, position); }
    model::TSourceRec GetFormula(int kind, int position) const override
    {
        return KAList().GetFormula(kind, position);
    }
    std::unique_ptr<model::TAleaZD> GetGlobalZD(int kind, int position) const override
    {
        return KAList().GetGlobalZD(kind, position);
    }
    // Takes the account's id, where the formula and mode queries above take its position.
    void ChangeLinkCount(int kind, std::int32_t id, int delta) override { KAList().ChangeLinkCount(kind, id, delta); }
};

// The registered trees, looked up at every call: the windows make and free
// them.
class TRegisteredTrees final : public TStructureTrees {
public:
    // The record belongs to the tree's node, so look it up again after the tree has changed rather
    // than keep the pointer.
    TNodeData* FindNodeData(int structureKind, std::int32_t id) const override
    {
        const TStrukt* tree = TreeOf(structureKind);
        return tree ? NodeDataOf(tree->FindNodeById(id)) : nullptr;
    }
    // A tree that is not registered counts as one without nodes, so a caller needs no test of its
    // own.
    int GetNodeCount(int structureKind) const override
    {
        const TStrukt* tree = TreeOf(structureKind);
        return tree ? tree->NodeCount() : 0;
    }
    const model::TTree* GetTree(int structureKind) const override
    {
        const TStrukt* tree = TreeOf(structureKind);
        return tree ? &tree->Tree() : nullptr;
    }

    // Static, so that RootSeries and the calculateTree service can use it without the adapter
    // object.
    static TStrukt* TreeOf(int structureKind)
    {
        // Tested before the cast, which would accept any number. The test needs cost centres as
        // the lowest and cost units as the highest constant. Callers pass kKind and kTree
        // constants alike, so both sets must number the trees as StructureKind does.
        if (structureKind < kKindCostCentres || structureKind > kKindCostUnits)
            return nullptr;
        return Strukt(StructureKind(structureKind));
    }
};

// Both adapters are stateless and live as long as the program, so the addresses WireStructure
// hands out stay valid whichever model is wired.
TKAListSource g_accountSource;
TRegisteredTrees g_trees;

// The account list's file, which travels with the accounts tree. It names
// nodes by position, so it is checked against the tree being loaded.
TSideFile AccountListSideFile()
{
    TSideFile side;
    side.fileName = TKAList::kFileName;
    // The returned path tells the saving tree which file to pack into its archive.
    side.save = [] {
        KAList().SaveToFile();
        return KAList().GetFileName();
    };
    // Runs before the load changes anything: the file is read into a scratch list, so an error
    // thrown here leaves the current list and tree as they were.
    side.checkWithTree = [](const QString& path, model::TTree& loadedTree) {
        // A missing account list is an error, unlike a missing cube archive, which stands for an
        // empty cube.
        if (!QFileInfo(path).isFile())
            throw platform::EInOutError(platform::ReadErrorText());
        TKAList scratch;
        // Needed before the bytes are read, because the positions in them are resolved against
        // this tree.
        scratch.SetAccountTree(&loadedTree);
        scratch.LoadFromBytes(platform::ReadFileBytes(path));
    };
    // Runs after the loaded nodes have been exchanged into the accounts tree, so the positions
    // meet the same nodes they were checked against.
    side.load = [](const QString& path) { KAList().LoadFromBytes(platform::ReadFileBytes(path)); };
    return side;
}

// The contents of a cost-centre or cost-unit node: without node and store the
// bare contents, else the contents of that node.
template <class TContents>
std::unique_ptr<TInhalt> TreeContents(model::TNode* node, model::TAlea* store)
{
    // One of the two is enough to take the constructor, which then gets null for the other.
    if (!node && !store)
        return TInhalt::Create<TContents>();
    return std::make_unique<TContents>(node, store);
}

// The fixed branches of the accounts tree: kind, revenue bit and flags.
void InitAccountData(model::TAleaObject& data, int accountKind, bool revenue, std::uint8_t accountFlags)
{
    // Data of any other class has no kind or flags and is left as it is.
    auto* account = dynamic_cast<TKAObject*>(&data);
    if (!account)
        return;
    account->kind = static_cast<std::uint8_t>(accountKind);
    // Replaces the flags instead of adding to them, so a revenue bit set earlier is lost when
    // revenue is false. For the branch "a.o. Erträge", with kind 3, revenue true and flags 0x01,
    // the result is 0x01 | kKAFlagErloes.
    account->flags = static_cast<std::uint8_t>(accountFlags | (revenue ? kKAFlagErloes : 0));
}

// Returns a copy that the caller owns, or null when the tree is not registered, its root has no
// record, or the cube holds no series at that place.
std::unique_ptr<model::TRealList> RootSeries(const TStructureModel& model, int treeKind, std::int32_t paramId,
                                             std::int32_t columnId)
{
    const TStrukt* tree = TRegisteredTrees::TreeOf(treeKind);
    const TNodeData* root = tree ? NodeDataOf(tree->Root()) : nullptr;
    // The accounts tree passes TreeOf and has to be turned away here. Otherwise the choice below
    // would send it to the cost-centre cube, where its root id may belong to a cost centre.
    if (!root || (treeKind != kTreeCostUnits && treeKind != kTreeCostCentres))
        return nullptr;
    model::TAlea& cube =
        model.GetCube(treeKind == kTreeCostUnits ? TStructureModel::kKTResuCube : TStructureModel::kKSTResuCube);
    // The list below points into the object held here, so its values are copied before this
    // reference ends.
    model::TAleaObjectRef stored(cube.GetObject({root->GetId(), paramId, columnId}, false));
    const auto* list = dynamic_cast<const model::TAleaRealList*>(stored.get());
    return list ? std::make_unique<model::TRealList>(list->Values()) : nullptr;
}

} // namespace

// ------------------------------------------------------------ the model objects

TStructureModel::TStructureModel(const QString& workFolder, const QString& variantFolder)
    : m_workFolder(platform::WithTrailingSeparator(workFolder))
{
    const QString& work = m_workFolder;
    // Without a variant folder all cubes share the working folder. That works because their table
    // names all differ.
    const QString variant = variantFolder.isEmpty() ? work : platform::WithTrailingSeparator(variantFolder);

    // The lists lie in the working folder even where they serve cubes of the variant folder, so
    // every variant uses the same elements.
    ekDims = MakeDims(QStringLiteral("EKDIM.DIM"), work, {"KT", "EK"});
    gkDims = MakeDims(QStringLiteral("GKDIM.DIM"), work, {"KST", "GK"});
    // PARAM holds the account nodes' ids here, together with 0 "AFA" and 1 "ZINS". These cannot
    // collide, as node ids start at 10.
    gkResDims = MakeDims(QStringLiteral("GKRESDIM.DIM"), work, {"KST", "PARAM"});
    kaDims = MakeDims(QStringLiteral("KADIM.DIM"), work, {"KA"});
    ktDims = MakeDims(QStringLiteral("KTDIM.DIM"), work, {"KT", "PARAM", "PROP"});
    kstDims = MakeDims(QStringLiteral("KSTDIM.DIM"), work, {"KST", "PARAM", "PROP"});

    // Places each cube by its enum value, not by the order of the calls: kKAZDCube (6) is made
    // before kGKZDCube (5). GetCube dereferences without a test, so a new enum value needs a call
    // here too.
    const auto make = [this](Cube index, const char* table, const QString& folder,
                             const std::shared_ptr<model::TDimensionList>& dims,
                             std::unique_ptr<model::TAleaObject> itemClass, std::int32_t capacity) {
        m_cubes[std::size_t(index)] =
            MakeCube(QString::fromLatin1(table), folder, dims, std::move(itemClass), capacity);
    };
    make(kEKCube, "EK.DB", work, ekDims, std::make_unique<TEKObject>(), 3500);
    make(kGKCube, "GK.DB", work, gkDims, std::make_unique<TGKObject>(), 3500);
    make(kKTTabCube, "KTTAB.DB", work, ktDims, std::make_unique<TKTItem>(), 10000);
    make(kKSTTabCube, "KSTTAB.DB", work, kstDims, std::make_unique<TKSTItem>(), 10000);
    make(kEKZDCube, "EKZDS.DB", variant, ekDims, std::make_unique<model::TAleaZD>(), 1000);
    make(kKAZDCube, "KAZDS.DB", variant, kaDims, std::make_unique<model::TAleaZD>(), 1000);
    make(kGKZDCube, "GKZDS.DB", variant, gkDims, std::make_unique<model::TAleaZD>(), 1000);
    make(kKTZDCube, "KTZD.DB", variant, ktDims, std::make_unique<model::TAleaZD>(), 1000);
    make(kKSTZDCube, "KSTZD.DB", variant, kstDims, std::make_unique<model::TAleaZD>(), 1000);
    make(kEKResuCube, "EKRESU.DB", variant, ekDims, std::make_unique<model::TAleaRealList>(), 2500);
    // Pairs cost centres with PARAM instead of GK, so it cannot share gkDims the way EKRESU.DB
    // shares ekDims.
    make(kGKResuCube, "GKRESU.DB", variant, gkResDims, std::make_unique<model::TAleaRealList>(), 2500);
    make(kKTResuCube, "KTRESU.DB", variant, ktDims, std::make_unique<model::TAleaRealList>(), 2500);
    make(kKSTResuCube, "KSTRESU.DB", variant, kstDims, std::make_unique<model::TAleaRealList>(), 2500);

    ktGroups.SetFolder(work);
    ktParams.SetFolder(work);
    ktParams.SetDimensionList(ktDims);
    // A borrowed pointer. It holds for the table's whole life because the tables are declared
    // after the cubes and so are destroyed before them.
    ktParams.SetItemCube(&GetCube(kKTTabCube));
    AddTableElements(ktParams, *ktDims);
    kstParams.SetFolder(work);
    kstParams.SetDimensionList(kstDims);
    kstParams.SetItemCube(&GetCube(kKSTTabCube));
    AddTableElements(kstParams, *kstDims);
    priceIndex.SetFolder(work);
}

TStructureModel::~TStructureModel()
{
    // In the destructor's body the members still exist, so the setters let go of them in time.
    // After wiring model A and then model B, destroying A changes nothing, while destroying B
    // unwires.
    if (g_wired == this)
        UnwireStructure();
}

// The pointers are borrowed and hold only while this model lives. The cube kKAZDCube and kaDims
// are left out, since they reach the account list through its services.
TContentCubes TStructureModel::ContentCubes() const
{
    TContentCubes cubes;
    cubes.ekCube = &GetCube(kEKCube);
    cubes.gkCube = &GetCube(kGKCube);
    cubes.ktTabCube = &GetCube(kKTTabCube);
    cubes.kstTabCube = &GetCube(kKSTTabCube);
    cubes.ekZDCube = &GetCube(kEKZDCube);
    cubes.gkZDCube = &GetCube(kGKZDCube);
    cubes.ktZDCube = &GetCube(kKTZDCube);
    cubes.kstZDCube = &GetCube(kKSTZDCube);
    cubes.ekResuCube = &GetCube(kEKResuCube);
    cubes.gkResuCube = &GetCube(kGKResuCube);
    cubes.ktResuCube = &GetCube(kKTResuCube);
    cubes.kstResuCube = &GetCube(kKSTResuCube);
    cubes.ekDims = ekDims.get();
    cubes.gkDims = gkDims.get();
    cubes.gkResDims = gkResDims.get();
    cubes.ktDims = ktDims.get();
    cubes.kstDims = kstDims.get();
    return cubes;
}

// ------------------------------------------------------------ wiring

void WireStructure(TStructureModel& model)
{
    // Set before the other steps, so that if one of them throws, the model's destructor still
    // undoes what was connected.
    g_wired = &model;
    const QString& folder = model.WorkFolder();

    // The program-wide lists work in the working folder.
    KAList().SetFolder(folder);
    GlobalParams().SetFolder(folder); // also installs the parameter tables' GlobalParamLookup
    UnitList().SetFolder(folder);
    SetKTParamList(&model.ktParams);
    SetKSTParamList(&model.kstParams);
    SetKTGroups(&model.ktGroups);

    // The trees.
    TStruktEnvironment kst;
    kst.contents = TreeContents<TKSTInhalt>;
    kst.gkResuCube = &model.GetCube(TStructureModel::kGKResuCube);
    kst.gkCube = &model.GetCube(TStructureModel::kGKCube);
    kst.gkDims = model.gkDims;
    kst.kstTabCube = &model.GetCube(TStructureModel::kKSTTabCube);
    kst.kstDims = model.kstDims;
    kst.kstParams = &model.kstParams;
    SetStruktEnvironment(StructureKind::KST, std::move(kst));

    TStruktEnvironment ka;
    // Accounts get their contents from CreateForNode instead of a constructor, so TreeContents
    // does not fit this kind.
    ka.contents = [](model::TNode* node, model::TAlea* store) -> std::unique_ptr<TInhalt> {
        if (!node && !store)
            return TInhalt::Create<TKAInhalt>();
        return TKAInhalt::CreateForNode(node, store);
    };
    ka.accountData = InitAccountData;
    // The same cube as in the cost-centre environment: cost centres are its KST elements and
    // accounts its PARAM elements, so both trees add to it.
    ka.gkResuCube = &model.GetCube(TStructureModel::kGKResuCube);
    ka.kaDims = model.kaDims;
    ka.accountList = AccountListSideFile();
    SetStruktEnvironment(StructureKind::KA, std::move(ka));

    TStruktEnvironment kt;
    kt.contents = TreeContents<TKTInhalt>;
    kt.ekCube = &model.GetCube(TStructureModel::kEKCube);
    kt.ekDims = model.ekDims;
    kt.ktTabCube = &model.GetCube(TStructureModel::kKTTabCube);
    kt.ktDims = model.ktDims;
    kt.ktParams = &model.ktParams;
    kt.ktGroups = &model.ktGroups;
    // Program-wide, while the parameters and groups above belong to the model.
    kt.units = &UnitList();
    SetStruktEnvironment(StructureKind::KT, std::move(kt));

    // The account list and its services; the node store and the tree follow
    // the registered accounts tree.
    TKAServices services;
    services.kaZDCube = &model.GetCube(TStructureModel::kKAZDCube);
    services.kaDims = model.kaDims;
    services.gkResuCube = &model.GetCube(TStructureModel::kGKResuCube);
    services.ekDims = model.ekDims;
    services.gkDims = model.gkDims;
    SetKAServices(std::move(services));
    const auto followAccounts = [](TStrukt* tree) {
        // The services are set as a whole, so the present ones are fetched and only the node store
        // is exchanged. Starting from an empty object would lose the cubes and dimension lists set
        // above.
        TKAServices current = KAServices();
        current.nodeStore = tree ? &tree->NodeStore() : nullptr;
        SetKAServices(std::move(current));
        // Without a tree both the store and the tree become null, so the list keeps no pointer
        // into a tree that is gone.
        KAList().SetAccountTree(tree ? &tree->Tree() : nullptr);
    };
    // An accounts tree may already be registered at this point, and the listener below is set too
    // late to be told of it.
    followAccounts(KAStrukt());
    // The copied lambda captures nothing, so it can outlive this function. Changes of the other
    // two trees do not concern the account list.
    SetStruktListener([followAccounts](StructureKind kind, TStrukt* tree) {
        if (kind == StructureKind::KA)
            followAccounts(tree);
    });

    // The node contents.
    SetContentCubes(model.ContentCubes());
    SetAccountSource(&g_accountSource);
    SetStructureTrees(&g_trees);
    // Looks the parameter up at each call. An item that yields no parameter, or a parameter
    // without values, gives null. The caller owns the clone and can change it without touching the
    // parameter's own series.
    SetGlobalParamValues([](const model::THandleObject* item) -> std::unique_ptr<model::TRealList> {
        TGlobalParamList& list = GlobalParams();
        const TGlobalParam* param = list.GetParam(list.IndexOf(item));
        const model::TRealList* values = param ? param->GetValues() : nullptr;
        return values ? values->Clone() : nullptr;
    });
    SetPriceIndex(&model.priceIndex);

    // The global parameters read the trees.
    TGlobalParamServices globals;
    globals.calculateTree = [](int treeKind, calc::TCalcForm* form, calc::TCalcResults* results, int flags) {
        // Without a registered tree nothing is calculated and the results stay as they were passed
        // in.
        if (TStrukt* tree = TRegisteredTrees::TreeOf(treeKind))
            tree->CalculateTree(form, results, flags);
    };
    // Holds the model by reference, so this service must be dropped before the model goes;
    // UnwireStructure does that by setting empty services.
    globals.rootSeries = [&model](int treeKind, std::int32_t paramId, std::int32_t columnId) {
        return RootSeries(model, treeKind, paramId, columnId);
    };
    GlobalParams().SetServices(std::move(globals));

    // The structure calculation.
    TStructureCalcHooks hooks;
    // The hooks count when the calculation asks, not now, so they see references and accounts
    // added after the wiring.
    hooks.globalParamsReferToKST = [] { return GlobalParams().GetKSTRefs() > 0; };
    hooks.globalParamsReferToKT = [] { return GlobalParams().GetKTRefs() > 0; };
    hooks.calculateGlobalParams = [](calc::TCalcForm* form) { GlobalParams().Calculate(form, nullptr, 0); };
    hooks.hasDirectAccounts = [] { return KAList().GetCount(kKADirect) > 0; };
    hooks.distributeDirectCosts = [](TInhalt& root, calc::TCalcForm* form, calc::TCalcResults* results) {
        // Only cost-centre contents can distribute direct costs; for a root of another class the
        // cast gives null and nothing happens.
        if (auto* costCentres = dynamic_cast<TKSTInhalt*>(&root))
            costCentres->DistributeDirectCosts(form, results);
    };
    SetStructureCalcHooks(std::move(hooks));
}

// Uses no model and does not ask whether one is wired. The folders given to the account list, the
// global parameters and the unit list stay set.
void UnwireStructure()
{
    g_wired = nullptr;
    // Dropped before the account list is reset below. Otherwise a tree registered later would put
    // its store and nodes back into the list.
    SetStruktListener({});
    SetStructureCalcHooks({});
    GlobalParams().SetServices({});
    SetPriceIndex(nullptr);
    SetGlobalParamValues({});
    SetStructureTrees(nullptr);
    SetAccountSource(nullptr);
    SetContentCubes({});
    KAList().SetAccountTree(nullptr);
    SetKAServices({});
    // The filled environments hold plain pointers to the model's cubes and tables, which would
    // dangle once the model is gone.
    for (StructureKind kind : {StructureKind::KST, StructureKind::KA, StructureKind::KT})
        SetStruktEnvironment(kind, {});
    SetKTGroups(nullptr);
    SetKSTParamList(nullptr);
    SetKTParamList(nullptr);
}

} // namespace structure
