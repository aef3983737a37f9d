// Saving and opening whole projects through the program's own file
// commands, on generated projects of 12 monthly periods with N structure
// nodes spread over the three trees: 40 % cost centres (leaves of every
// kind in branches of 25), 30 % cost units (in branches of 25) and 30 %
// accounts (structure costs and direct costs, each with a formula over a
// global parameter). Every leaf cost centre books two structure costs and
// every fourth leaf cost unit one direct cost, one cube cell each.
//
//   BM_SaveProject/N  SaveProject of the open project to a ".tvr" file:
//       every member written anew into the project's folder, packed, the
//       trailer appended, synced and renamed over the file before.
//   BM_OpenProject/N  LoadProject of that file: read into a fresh folder,
//       every member loaded, then the open project replaced.
//   N = 1 000, 10 000, 50 000. Counters: the nodes of the three trees, the
//   accounts, the cube cells, the file's size and its member count.
//   The second argument: 0 saves with nothing calculated and the allocation
//   on, so no result cache is written (an older one goes); 1 saves with the
//   allocation off, so a cache (without values) is written beside the file
//   and bound to it by its fingerprint, and the open reads it.
//   cache_KB counts the cache's size.
//
// Each size is built once, outside the timed loops; the save of a size runs
// first and leaves the file that its open reads. Building 50 000 nodes takes
// most of a minute, so every generated project is kept as a file in
// QDir::tempPath() + "/tvr-bench-projectio" and opened from there by later
// runs (delete the folder after changing the generator). build_s is the time
// of the generator, or of the open from that folder.
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/sourcerec.h"
#include "model/timedynamics.h"
#include "platform/scriptedui.h"
#include "shell/project.h"
#include "shell/watchit.h"
#include "shell/workfolder.h"
#include "structure/cubeitems.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "structure/tabinhalt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace structure;

constexpr int kPeriods = 12;
constexpr int kBranchSize = 25;
const QString kFileName = QStringLiteral("Bench.tvr");
// Bump when the generator changes, so that no older file is taken.
constexpr int kGeneratorVersion = 1;

std::int32_t IdOf(const model::TNode* node) { return NodeDataOf(node)->GetId(); }

model::TNode* ChildNamed(model::TNode* parent, const char* text)
{
    const QString caption = QString::fromUtf8(text);
    for (int i = 0; parent && i < parent->ChildCount(); ++i)
        if (parent->GetChild(i)->GetCaption() == caption)
            return parent->GetChild(i);
    return nullptr;
}

// The member count in the directory of a project file (it always carries
// the information record, so the directory starts at a fixed offset).
int MemberCount(const QString& path)
{
    constexpr qint64 kCountOffset = 512 + 4 + 10000 + 1 + 1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(kCountOffset))
        return -1;
    const QByteArray bytes = file.read(4);
    return bytes.size() == 4 ? qFromLittleEndian<std::int32_t>(bytes.constData()) : -1;
}

// How the nodes of one size are spread, and what they book.
struct TSizes {
    explicit TSizes(int nodes)
        : accountNodes(nodes * 30 / 100), costUnitNodes(nodes * 30 / 100),
          costCentreNodes(nodes - accountNodes - costUnitNodes)
    {
    }
    // Leaves of a tree part of count nodes, the branches among them.
    static int Leaves(int count) { return count * kBranchSize / (kBranchSize + 1); }
    int Accounts() const { return Leaves(accountNodes); }
    int DirectCosts() const { return Accounts() / 4; }
    // Two per leaf cost centre, one per fourth leaf cost unit.
    int Cells() const { return 2 * Leaves(costCentreNodes) + (Leaves(costUnitNodes) + 3) / 4; }

    int accountNodes, costUnitNodes, costCentreNodes;
};

QString CachedFile(int nodes)
{
    return QDir::tempPath() + QStringLiteral("/tvr-bench-projectio/v%1-%2.tvr").arg(kGeneratorVersion).arg(nodes);
}

// The working folder, the open project and the file of one size.
class TBenchProject {
public:
    explicit TBenchProject(int nodes) : m_nodes(nodes), m_sizes(nodes)
    {
        QDir(m_root.path()).mkdir(QStringLiteral("tmp"));
        QDir(m_root.path()).mkdir(QStringLiteral("files"));
        m_work = shell::TWorkFolder::Create(m_root.filePath(QStringLiteral("tmp")));
        m_files = std::make_unique<shell::TProjectFiles>(*m_work, m_root.path());
        // A cached file that cannot be opened leaves a fresh project, which
        // is then generated and cached anew.
        const QFileInfo cached(CachedFile(nodes));
        if (!cached.isFile() || !m_files->LoadProject(cached.absolutePath(), cached.fileName())) {
            Generate();
            QDir().mkpath(cached.absolutePath());
            m_files->SetIdentity(cached.absolutePath(), cached.fileName());
            m_files->SaveProject();
        }
        m_files->SetIdentity(Folder(), kFileName);
        m_files->Project().Watcher().SetDataChanged(false);
    }

    shell::TProjectFiles& Files() { return *m_files; }
    QString Folder() const { return m_root.filePath(QStringLiteral("files")); }
    QString Path() const { return Folder() + QLatin1Char('/') + kFileName; }
    int Nodes() const { return m_nodes; }
    const TSizes& Sizes() const { return m_sizes; }

    // The nodes of the three trees of the open project.
    int TreeNodes()
    {
        calc::TProject& project = m_files->Project();
        return project.Strukt(StructureKind::KST).NodeCount() + project.Strukt(StructureKind::KT).NodeCount()
               + project.Strukt(StructureKind::KA).NodeCount();
    }

private:
    calc::TProject& P() { return m_files->Project(); }

    void Generate()
    {
        P().Time().SetPeriodType(model::kPeriodMonth);
        P().Time().SetPeriodCount(kPeriods);
        MakeGlobals();
        MakeAccounts();
        MakeCostUnits();
        MakeCostCentres();
    }

    void MakeGlobals()
    {
        TGlobalParamList& globals = P().GlobalParams();
        const char* names[] = {"Preisindex", "Lohnindex", "Energiepreis"};
        for (int g = 0; g < 3; ++g) {
            auto param = std::make_unique<TGlobalParam>(globals);
            param->SetName(QString::fromUtf8(names[g]));
            model::TZD course(kPeriods);
            for (int p = 0; p < kPeriods; ++p)
                course.Values().SetItem(p, 1.0 + 0.01 * (p + g));
            param->SetZD(course);
            m_globals.push_back(globals.AddParam(std::move(param)));
        }
    }

    // Branches of kBranchSize leaves below parent; answers the leaves.
    std::vector<model::TNode*> Leaves(TStrukt& tree, model::TNode* parent, int count, const QString& prefix)
    {
        std::vector<model::TNode*> leaves;
        leaves.reserve(std::size_t(count));
        model::TNode* branch = nullptr;
        for (int i = 0; i < count; ++i) {
            if (i % kBranchSize == 0)
                branch = tree.AddChildNode(parent, prefix + QStringLiteral(" Gruppe %1").arg(i / kBranchSize + 1));
            leaves.push_back(tree.AddChildNode(branch, prefix + QStringLiteral(" %1").arg(i + 1)));
        }
        return leaves;
    }

    // Three quarters structure costs, the rest direct costs.
    void MakeAccounts()
    {
        TStrukt& tree = P().Strukt(StructureKind::KA);
        const int leaves = m_sizes.Accounts();
        const int direct = m_sizes.DirectCosts();
        model::TNode* structureCosts = ChildNamed(ChildNamed(tree.Root(), "Strukturkosten/-erlöse"), "Kosten");
        model::TNode* directCosts = ChildNamed(ChildNamed(tree.Root(), "direkte Kosten/Erlöse"), "Kosten");
        const auto commit = [&](const std::vector<model::TNode*>& nodes, int attribute) {
            int i = 0;
            for (model::TNode* node : nodes) {
                TKAInhalt contents(P(), node);
                model::TSourceRec formula;
                formula.formula = QStringLiteral("#%1#(T) * %2")
                                      .arg(m_globals[std::size_t(i % 3)]->Handle())
                                      .arg(100 + i % 17);
                contents.SetFormula(formula);
                contents.SetAttrib(attribute + i % 2);
                contents.Commit();
                P().Accounts().TakeFlags(contents);
                ++i;
            }
        };
        m_structureCosts = Leaves(tree, structureCosts, leaves - direct, QStringLiteral("Gemeinkosten"));
        m_directCosts = Leaves(tree, directCosts, direct, QStringLiteral("Einzelkosten"));
        commit(m_structureCosts, 0);
        commit(m_directCosts, 1);
    }

    void MakeCostUnits()
    {
        TStrukt& tree = P().Strukt(StructureKind::KT);
        const std::vector<model::TNode*> leaves =
            Leaves(tree, tree.Root(), TSizes::Leaves(m_sizes.costUnitNodes), QStringLiteral("Produkt"));
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            TKTInhalt contents(P(), leaves[i]);
            contents.Commit();
            if (i % 4 == 0)
                UseAccount(kEKCube, leaves[i], kKADirect, m_directCosts[i % m_directCosts.size()]);
        }
    }

    void MakeCostCentres()
    {
        static const std::uint8_t kinds[] = {kKSTGeneral, kKSTAuxiliary, kKSTMain, kKSTMain,
                                             kKSTAdministration, kKSTSales};
        TStrukt& tree = P().Strukt(StructureKind::KST);
        const std::vector<model::TNode*> leaves =
            Leaves(tree, tree.Root(), TSizes::Leaves(m_sizes.costCentreNodes), QStringLiteral("Kostenstelle"));
        for (std::size_t i = 0; i < leaves.size(); ++i) {
            TKSTInhalt contents(P(), leaves[i]);
            contents.SetArt(kinds[i % std::size(kinds)]);
            contents.Commit();
        }
        for (std::size_t i = 0; i < leaves.size(); ++i)
            for (std::size_t j = 0; j < 2; ++j)
                UseAccount(kGKCube, leaves[i], kKAStructure, m_structureCosts[(i * 2 + j) % m_structureCosts.size()]);
    }

    // The account is used on the node in every variant: one cube cell.
    void UseAccount(TCube cube, model::TNode* node, int kind, model::TNode* account)
    {
        model::TAlea& items = P().Cube(cube);
        std::unique_ptr<model::TAleaObject> object = items.GetPrototype()->Create();
        auto& item = dynamic_cast<TKAItem&>(*object);
        TTabInhalt::SetAccountItemUsed(P().Accounts(), item, kind, IdOf(account), true);
        for (int slot = 0; slot < calc::kVariSlotCount; ++slot)
            item.ChangeStatus(slot, TItemObject::kUsed, true);
        items.SetObject({IdOf(node), IdOf(account)}, object.get());
    }

    QTemporaryDir m_root;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<shell::TWorkFolder> m_work;
    std::unique_ptr<shell::TProjectFiles> m_files;
    const int m_nodes;
    const TSizes m_sizes;
    std::vector<TGlobalParam*> m_globals;
    std::vector<model::TNode*> m_structureCosts, m_directCosts;
};

// One project at a time: the first one made is the current model, so a new
// size replaces the old one. The last goes at the end of main, before the
// statics of the layers beneath it.
std::unique_ptr<TBenchProject>& Holder()
{
    static std::unique_ptr<TBenchProject> project;
    return project;
}
double g_buildSeconds = 0;

TBenchProject& Project(int nodes)
{
    std::unique_ptr<TBenchProject>& project = Holder();
    if (!project || project->Nodes() != nodes) {
        project.reset();
        const auto start = std::chrono::steady_clock::now();
        project = std::make_unique<TBenchProject>(nodes);
        g_buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return *project;
}

void Counters(benchmark::State& state, TBenchProject& project)
{
    state.counters["tree_nodes"] = project.TreeNodes();
    state.counters["accounts"] = project.Sizes().Accounts();
    state.counters["cube_cells"] = project.Sizes().Cells();
    state.counters["file_KB"] = double(QFile(project.Path()).size()) / 1024.0;
    state.counters["members"] = MemberCount(project.Path());
    state.counters["build_s"] = g_buildSeconds;
    state.counters["cache_KB"] =
        double(QFile(calc::TCalcTable::ChangeFileExtension(QStringLiteral("cal"), project.Path())).size()) / 1024.0;
}

// The allocation switch decides whether a save writes a result cache.
void ChooseCache(TBenchProject& project, benchmark::State& state)
{
    project.Files().Project().CalcTable().SetCalcKTWithUmlage(state.range(1) == 0);
    project.Files().Project().Watcher().SetNeedsRecalc(true);
}

void BM_SaveProject(benchmark::State& state)
{
    TBenchProject& project = Project(int(state.range(0)));
    ChooseCache(project, state);
    const int nodes = project.TreeNodes();
    for (auto _ : state) {
        if (!project.Files().SaveProject()) {
            state.SkipWithError("the save failed");
            return;
        }
    }
    if (project.TreeNodes() != nodes)
        state.SkipWithError("the save changed the trees");
    Counters(state, project);
}

void BM_OpenProject(benchmark::State& state)
{
    TBenchProject& project = Project(int(state.range(0)));
    ChooseCache(project, state);
    if (!QFile::exists(project.Path()) && !project.Files().SaveProject()) {
        state.SkipWithError("the save failed");
        return;
    }
    const int nodes = project.TreeNodes();
    for (auto _ : state) {
        if (!project.Files().LoadProject(project.Folder(), kFileName)) {
            state.SkipWithError("the open failed");
            return;
        }
    }
    if (project.TreeNodes() != nodes)
        state.SkipWithError("the trees did not come back whole");
    Counters(state, project);
}

// Per size and cache choice the save, then the open of the file it left.
const bool g_registered = [] {
    for (int nodes : {1000, 10000, 50000}) {
        for (int cache : {0, 1}) {
            benchmark::RegisterBenchmark("BM_SaveProject", BM_SaveProject)
                ->Args({nodes, cache})
                ->ArgNames({"", "cache"})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
            benchmark::RegisterBenchmark("BM_OpenProject", BM_OpenProject)
                ->Args({nodes, cache})
                ->ArgNames({"", "cache"})
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    return true;
}();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    Holder().reset();
    benchmark::Shutdown();
    return 0;
}
