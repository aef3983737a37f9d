/*
 * Builds and owns what one open plan works with: options, variants, dimension lists, cubes,
 * parameter lists, accounts and the three structure trees. The constructor makes them in
 * dependency order, since later objects take references or addresses of earlier ones, and the
 * destructor takes most of them down in a fixed order of its own. Calculation roles are reached
 * through accessors that throw when no implementation is registered. One model at a time can be
 * the current one, and the global functions lead to it. At the end, a calculation run goes through
 * the global parameters, the KT tree and the KST tree, then optionally distributes direct costs.
 */
#include "structure/planmodel.h"

#include "calc/baboptions.h"
#include "calc/calcform.h"
#include "calc/drilldown.h"
#include "calc/kumufeld.h"
#include "calc/vari.h"
#include "model/aleaobject.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/options.h"
#include "platform/db/database.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "shell/settings.h"
#include "structure/cubeitems.h"
#include "structure/cubestructure.h"
#include "structure/directcosts.h"
#include "structure/kainhalt.h"
#include "structure/kstinhalt.h"
#include "structure/notes.h"
#include "structure/posting.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace structure {

namespace {

// Does not own the model. It is set by MakeCurrent and goes back to null when the model it points
// to is destroyed.
TPlanModel* g_current = nullptr;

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

// Object cells whose default is a new instance of the item class.
std::unique_ptr<model::TAlea> MakeCube(platform::db::Database& base, const char* table, const QString& folder,
                                       const std::shared_ptr<model::TDimensionList>& dims,
                                       std::unique_ptr<model::TAleaObject> itemClass, std::int32_t capacity)
{
    return std::make_unique<model::TAlea>(model::TAleaSetup{
        .base = &base,
        .tableName = QString::fromLatin1(table),
        .folder = folder,
        .dimensions = dims,
        .objectClass = std::move(itemClass),
        .capacity = capacity,
    });
}

// The elements of a table's present columns and parameters: a table starts
// with the column "Standard" before any dimension list is set, and nobody
// else adds its element, so without this no node could use that column.
void AddTableElements(const TParamList& table, model::TDimensionList& dims)
{
    for (int column = 0; column < table.GetPropertyCount(); ++column) {
        const TProperty* property = table.GetProperty(column);
        // NewElement can yield null, and then there is nothing to add; the row or column is passed
        // over without an error.
        if (const auto element = dims.NewElement(QStringLiteral("PROP"), property->columnId, property->columnName))
            dims.AddElement(element.get());
    }
    for (int row = 0; row < table.Count(); ++row) {
        const TParam* param = table.GetParam(row);
        if (const auto element = dims.NewElement(QStringLiteral("PARAM"), param->GetId(), param->GetName()))
            dims.AddElement(element.get());
    }
}

// Marked noreturn so that the accessors may dereference their pointer right after the check. The
// text is read as UTF-8 because names such as "Kostenträgerwürfel" contain umlauts.
[[noreturn]] void RaiseMissing(const char* what)
{
    throw calc::ECalcException(QStringLiteral("Die Berechnung kann nicht ausgeführt werden: %1 fehlt.")
                                   .arg(QString::fromUtf8(what)));
}

} // namespace

// ------------------------------------------------------------ roles

IAccountPosting::~IAccountPosting() = default;
IAssetBooking::~IAssetBooking() = default;
ICostUnitCube::~ICostUnitCube() = default;
IDirectCosts::~IDirectCosts() = default;
INodeReports::~INodeReports() = default;
ITableWindows::~ITableWindows() = default;

// Fallback for windows that cannot show group titles: the titles are dropped and the table is
// shown plainly. Ownership of the table passes on to ShowTable.
void ITableWindows::ShowTableWithGroupTitles(int windowKind, const QString& title,
                                             std::unique_ptr<calc::TKumuFeld> table,
                                             const std::vector<calc::TTitleObject>&)
{
    ShowTable(windowKind, title, std::move(table));
}

const calc::ICubeStructure& TPlanModel::CubeStructure() const { return *m_cubeStructure; }

// The role pointers do not own anything; the m_own members do, so those must exist before this
// call. Calling it again puts the model's own implementations back in place of others. Asset
// booking, node reports and table windows are not touched here, and their accessors throw as long
// as nobody has registered them.
void TPlanModel::RegisterOwnRoles()
{
    m_posting = m_ownPosting.get();
    m_costUnitCube = m_ownCostUnitCube.get();
    m_directCosts = m_ownDirectCosts.get();
}

// Throws instead of returning null, so callers need no check. Code that can do without a role asks
// for the pointer instead, as CalculateStructures does with DirectCostsOrNull.
IAccountPosting& TPlanModel::AccountPosting() const
{
    if (!m_posting)
        RaiseMissing("die Buchung der Kontenwerte in die Ergebnistabellen");
    return *m_posting;
}

IAssetBooking& TPlanModel::AssetBooking() const
{
    if (!m_assetBooking)
        RaiseMissing("die Anlagenbuchung der Kostenstellen");
    return *m_assetBooking;
}

ICostUnitCube& TPlanModel::CostUnitCube() const
{
    if (!m_costUnitCube)
        RaiseMissing("der Kostenträgerwürfel");
    return *m_costUnitCube;
}

IDirectCosts& TPlanModel::DirectCosts() const
{
    if (!m_directCosts)
        RaiseMissing("die Verteilung der direkten Kosten auf die Kostenstellen");
    return *m_directCosts;
}

// Has its own message, as does TableWindows, because here a report or a table fails and not a
// calculation.
INodeReports& TPlanModel::NodeReports() const
{
    if (!m_nodeReports)
        throw calc::ECalcException(
            QStringLiteral("Der Bericht kann nicht erstellt werden: die Berichte der Knoten fehlen."));
    return *m_nodeReports;
}

ITableWindows& TPlanModel::TableWindows() const
{
    if (!m_tableWindows)
        throw calc::ECalcException(
            QStringLiteral("Die Tabelle kann nicht angezeigt werden: das Tabellenfenster fehlt."));
    return *m_tableWindows;
}

// ------------------------------------------------------------ set-up

TPlanModel::TPlanModel(const QString& workFolder, int periodCount)
    : m_workFolder(platform::WithTrailingSeparator(workFolder))
{
    // The separator at the end was ensured in the initializer list; file names can be appended to
    // this folder directly.
    const QString& work = m_workFolder;
    m_tvrBase.SetPath(work);

    // The option objects in the record order of "OPTIONS.OPT".
    m_options = std::make_unique<model::TOptionList>(m_watcher);
    m_options->SetFolder(work);
    m_time = &m_options->Register<model::TTime>();
    // Must come before the objects below that take the time by reference, and before MakeCubes,
    // which reads the period count for its item classes.
    m_time->SetPeriodCount(periodCount);
    m_currencyTab = &m_options->Register<model::TCurrencyTab>();
    m_kalkKost = &m_options->Register<model::TKalkKost>(*m_time);
    m_userInfo = &m_options->Register<shell::TUserInfo>();
    m_propertyObject = &m_options->Register<shell::TPropertyObject>();
    m_moreInfo = &m_options->Register<model::TMoreInfo>();
    m_babSettings = &m_options->Register<calc::TBABOptions>();
    m_drillDown = &m_options->Register<calc::TDrillDown>(*m_time, &m_tvrBase);

    m_vari = std::make_unique<calc::TVari>(work, m_watcher, *m_time);
    // The callbacks let the variants carry a change of the periods over to the cost object. They
    // capture this, so they may be called only while the model lives.
    m_vari->RegisterOptionObject(
        m_kalkKost,
        [this](int shift, int oldCount, int newCount) { m_kalkKost->AdaptPeriods(shift, oldCount, newCount); },
        [this](model::TValuedPeriods& periods) { m_kalkKost->MarkValuedPeriods(periods); });
    m_currencyTab->SetEuroDefaults();

    // All dimension lists lie in the work folder, also those used by cubes in the variant folder.
    // Elements are therefore common to the variants, while the values differ.
    m_ekDims = MakeDims(QStringLiteral("EKDIM.DIM"), work, {"KT", "EK"});
    m_gkDims = MakeDims(QStringLiteral("GKDIM.DIM"), work, {"KST", "GK"});
    m_gkResDims = MakeDims(QStringLiteral("GKRESDIM.DIM"), work, {"KST", "PARAM"});
    m_kaDims = MakeDims(QStringLiteral("KADIM.DIM"), work, {"KA"});
    m_ktDims = MakeDims(QStringLiteral("KTDIM.DIM"), work, {"KT", "PARAM", "PROP"});
    m_kstDims = MakeDims(QStringLiteral("KSTDIM.DIM"), work, {"KST", "PARAM", "PROP"});
    // Needs the variants, the dimension lists and the period count. The write check follows at
    // once, so that an unusable folder ends the construction before the lists and trees are built.
    MakeCubes(m_vari->GetVariantDir());
    RequireWritableCubeFolders();

    m_ktGroups = std::make_unique<TKTGroupes>(m_watcher);
    m_ktParams = std::make_unique<TKTParamList>(m_watcher, *m_time);
    m_kstParams = std::make_unique<TKSTParamList>(m_watcher, *m_time);
    m_priceIndex = std::make_unique<model::TPreisRate>(m_watcher, *m_time);
    m_ktGroups->SetFolder(work);
    m_ktGroups->SetParamList(m_ktParams.get());
    m_ktParams->SetFolder(work);
    m_ktParams->SetDimensionList(m_ktDims);
    // The lists get plain addresses of cubes, so MakeCubes must have run before.
    m_ktParams->SetItemCube(&Cube(kKTTabCube));
    AddTableElements(*m_ktParams, *m_ktDims);
    m_kstParams->SetFolder(work);
    m_kstParams->SetDimensionList(m_kstDims);
    m_kstParams->SetItemCube(&Cube(kKSTTabCube));
    AddTableElements(*m_kstParams, *m_kstDims);
    m_priceIndex->SetFolder(work);

    m_units = std::make_unique<TUnitList>();
    m_units->SetFolder(work);
    m_globalParams = std::make_unique<TGlobalParamList>(*this);
    m_globalParams->SetFolder(work);
    // Set only now because the global parameters are made after the two parameter lists.
    m_ktParams->SetGlobalParams(m_globalParams.get());
    m_kstParams->SetGlobalParams(m_globalParams.get());
    m_accounts = std::make_unique<TKAList>(*this);
    m_accounts->SetFolder(work);
    m_rhbList = std::make_unique<TRHBList>(*this);
    // Keeps the use counts of the articles up to date through a signal, so senders need not know
    // the list. The destructor does not reset m_rhbList explicitly, so it is still there for
    // signals sent while the trees are taken down.
    connect(this, &TPlanModel::stockUseChanged, this,
            [this](int articleId, int delta) { m_rhbList->CountUse(articleId, delta); });

    // In the order the windows are made.
    for (StructureKind kind : {StructureKind::KA, StructureKind::KST, StructureKind::KT})
        m_trees[std::size_t(kind)] = std::make_unique<TStrukt>(*this, kind);
    m_notes = std::make_unique<TStruktInfo>(*this);

    // Made before the posting, which takes a reference to it. RegisterOwnRoles comes after all
    // three role objects exist.
    m_ownDirectCosts = std::make_unique<TDirectCosts>(*this);
    m_ownPosting = std::make_unique<TAccountPosting>(*this, *m_ownDirectCosts);
    m_ownCostUnitCube = std::make_unique<TCostUnitCube>();
    m_cubeStructure = std::make_unique<TCubeStructure>(*this);
    RegisterOwnRoles();

    // Only happens when no model is current; a second model opened beside the first has to be made
    // current explicitly. As this is the last step, a constructor that throws leaves no pointer to
    // a half-built model.
    if (!g_current)
        MakeCurrent();
}

// Fills the slots of m_cubes. The four item cubes lie in the work folder and get the variants; the
// nine cubes for time courses and results lie in the variant folder and get the period count.
// RequireWritableCubeFolders dereferences every slot, so a new cube index also needs a line here.
void TPlanModel::MakeCubes(const QString& variantFolder)
{
    const QString& work = m_workFolder;
    const QString& variant = variantFolder;
    const int periods = m_time->GetPeriodCount();
    const auto make = [this](TCube index, const char* table, const QString& folder, const TDims& dims,
                             std::unique_ptr<model::TAleaObject> itemClass, std::int32_t capacity) {
        m_cubes[std::size_t(index)] = MakeCube(m_tvrBase, table, folder, dims, std::move(itemClass), capacity);
    };
    // In the order of the set-up.
    const calc::TVari* variants = m_vari.get();
    make(kEKCube, "EK.DB", work, m_ekDims, std::make_unique<TEKObject>(variants), 3500);
    make(kGKCube, "GK.DB", work, m_gkDims, std::make_unique<TGKObject>(variants), 3500);
    make(kKTTabCube, "KTTAB.DB", work, m_ktDims, std::make_unique<TKTItem>(variants), 10000);
    make(kKSTTabCube, "KSTTAB.DB", work, m_kstDims, std::make_unique<TKSTItem>(variants), 10000);
    make(kEKZDCube, "EKZDS.DB", variant, m_ekDims, std::make_unique<model::TAleaZD>(periods), 1000);
    make(kKAZDCube, "KAZDS.DB", variant, m_kaDims, std::make_unique<model::TAleaZD>(periods), 1000);
    make(kGKZDCube, "GKZDS.DB", variant, m_gkDims, std::make_unique<model::TAleaZD>(periods), 1000);
    make(kKTZDCube, "KTZD.DB", variant, m_ktDims, std::make_unique<model::TAleaZD>(periods), 1000);
    make(kKSTZDCube, "KSTZD.DB", variant, m_kstDims, std::make_unique<model::TAleaZD>(periods), 1000);
    make(kEKResuCube, "EKRESU.DB", variant, m_ekDims, std::make_unique<model::TAleaRealList>(periods), 2500);
    // Uses its own list with KST and PARAM, unlike the other two GK cubes, which use KST and GK.
    make(kGKResuCube, "GKRESU.DB", variant, m_gkResDims, std::make_unique<model::TAleaRealList>(periods), 2500);
    make(kKTResuCube, "KTRESU.DB", variant, m_ktDims, std::make_unique<model::TAleaRealList>(periods), 2500);
    make(kKSTResuCube, "KSTRESU.DB", variant, m_kstDims, std::make_unique<model::TAleaRealList>(periods), 2500);

    // The variants handle their cubes in this order, time courses first.
    for (TCube cube : {kEKZDCube, kGKZDCube, kKAZDCube, kKTZDCube, kKSTZDCube})
        m_vari->RegisterCube(&Cube(cube), calc::TVariCubeKind::TimeCourse);
    for (TCube cube : {kEKResuCube, kGKResuCube, kKTResuCube, kKSTResuCube})
        m_vari->RegisterCube(&Cube(cube), calc::TVariCubeKind::Result);
}

void TPlanModel::RequireWritableCubeFolders() const
{
    // Several cubes share a folder, so each folder is probed once: thirteen cubes in a work and a
    // variant folder need two probes. The message names the first cube met in the failing folder.
    QStringList checked;
    for (const auto& cube : m_cubes) {
        const QString& folder = cube->GetFolder();
        if (checked.contains(folder))
            continue;
        checked << folder;
        // Really creating a file is the test. QTemporaryFile replaces the XXXXXX with a unique
        // part and removes the file when the probe goes out of scope, so nothing stays behind.
        QTemporaryFile probe(folder + QStringLiteral("probe_XXXXXX.tmp"));
        if (probe.open())
            continue;
        throw platform::Exception(
            QStringLiteral("Die Tabelle \"%1\" kann nicht angelegt werden: in den Ordner \"%2\" kann nicht "
                           "geschrieben werden.")
                .arg(cube->GetTableName(), QDir::toNativeSeparators(folder)));
    }
}

TPlanModel::~TPlanModel()
{
    const bool current = g_current == this;
    // Done before anything is taken down, so that CurrentModel throws instead of handing out a
    // model in destruction. Another model that is current stays so, and none is promoted in place
    // of this one.
    if (current) {
        g_current = nullptr;
    }
    m_notes.reset();
    // The trees first: their nodes' records are named by the lists' formulas
    // and counts. The variants close the cubes' tables before the cubes go.
    for (auto& tree : m_trees)
        tree.reset();
    m_accounts.reset();
    m_globalParams.reset();
    m_units.reset();
    m_priceIndex.reset();
    m_kstParams.reset();
    m_ktParams.reset();
    m_ktGroups.reset();
    m_vari.reset();
    for (auto& cube : m_cubes)
        cube.reset();
}

// ------------------------------------------------------------ current model

void TPlanModel::MakeCurrent()
{
    // Replaces the previous current model without closing or changing it.
    g_current = this;
}

// The two parts are joined as they are, with no blank put between them.
QString TPlanModel::CurrencyUnit() const
{
    return m_propertyObject->ScaleText() + m_currencyTab->Symbol();
}

bool TPlanModel::IsCurrent() const
{
    return g_current == this;
}

// Throws when no model is open; ask HasCurrentModel first where that is a normal state. The
// reference belongs to the model current at the time of the call, so fetch it anew after a switch.
TPlanModel& CurrentModel()
{
    if (!g_current)
        throw platform::Exception(QStringLiteral("Es ist kein Modell geöffnet."));
    return *g_current;
}

bool HasCurrentModel()
{
    return g_current != nullptr;
}

// Unlike the other global names, gives an empty string instead of throwing when no model is open.
QString CurrentFileFolder()
{
    return g_current ? g_current->FileFolder() : QString();
}

// The global names, each a door to the current model.
TKAList& KAList() { return CurrentModel().Accounts(); }
TGlobalParamList& GlobalParams() { return CurrentModel().GlobalParams(); }
TUnitList& UnitList() { return CurrentModel().Units(); }
TKTParamList& KTParamList() { return CurrentModel().KTParams(); }
TKSTParamList& KSTParamList() { return CurrentModel().KSTParams(); }
TKTGroupes& KTGroups() { return CurrentModel().KTGroups(); }
TStrukt& Strukt(StructureKind kind) { return CurrentModel().Strukt(kind); }
TStruktInfo& StruktNotes() { return CurrentModel().StruktNotes(); }
shell::TPropertyObject& PropertyObject() { return CurrentModel().PropertyObject(); }
shell::TUserInfo& UserInfo() { return CurrentModel().UserInfo(); }
calc::TBABOptions& BABSettings() { return CurrentModel().BABSettings(); }
const QString& PrjPath() { return CurrentModel().WorkFolder(); }

// ------------------------------------------------------------ calculation forms

calc::TOwnCalcForm TPlanModel::OpenCalcForm(int maximum)
{
    calc::TOwnCalcForm form(new calc::TCalcForm);
    // Sent before Start, so that directly connected receivers can attach to the form before it
    // begins. They get a bare pointer; the form belongs to the returned handle.
    emit calcFormCreated(form.get());
    form->Start(maximum);
    return form;
}

// ------------------------------------------------------------ the structure calculation

void CalculateStructures(TPlanModel& model, calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags)
{
    // Without the list of direct costs nothing was recorded for cost
    // centres: there is nothing to empty.
    if (IDirectCosts* directCosts = model.DirectCostsOrNull())
        directCosts->Clear();

    TStrukt& kst = model.Strukt(StructureKind::KST);
    TStrukt& kt = model.Strukt(StructureKind::KT);
    TGlobalParamList& globals = model.GlobalParams();

    calc::TOwnCalcForm own; // closed also when a step raises
    // A form passed in by the caller takes precedence. With neither a form nor the flag, calcForm
    // stays null and is handed on like that to every step below.
    if (!calcForm && (flags & kCalcOwnWindow)) {
        // Example: 4 KST nodes and 6 KT nodes give 11 steps; with KST references it becomes 13,
        // with KT references too 15, and the form opens with a maximum of 150.
        int steps = kst.NodeCount() + kt.NodeCount() + 1;
        if (globals.GetKSTRefs() > 0)
            steps += 2;
        if (globals.GetKTRefs() > 0)
            steps += 2;
        own = model.OpenCalcForm(steps * 10);
        calcForm = own.get();
    }
    globals.Calculate(calcForm, nullptr, 0);
    kt.CalculateTree(calcForm, results, flags);
    kst.CalculateTree(calcForm, results, flags);
    // Comes last, after both trees are calculated, and is skipped when there are no accounts of
    // the direct kind, even if the flag is set.
    if ((flags & kCalcDistributeDirectCosts) && model.Accounts().GetCount(kKADirect) > 0)
        kst.DistributeDirectCosts(calcForm, results);
}

} // namespace structure
