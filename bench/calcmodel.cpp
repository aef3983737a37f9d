// The whole-model run and its result cache on a generated project of 100
// periods and two variants ("Ist" and "Plan") with the deviation as amount.
// The full project has 500 leaf cost centres (5 % general, 15 % auxiliary,
// 50 % main, 15 % administration, 15 % sales, in branches of 25 under one
// branch per kind) with every apportionment option and record kind, 2 000
// accounts (direct costs and revenues, structure costs and revenues, formulas
// over parameters, global parameters and other accounts), 300 leaf cost
// units in six product lines of four groups, three cost-centre and three
// cost-unit parameters (own time courses per leaf and table formulas), six
// global parameters (time courses and formulas). Each leaf cost centre books
// 12 structure costs (sales and main ones also a revenue), each leaf cost
// unit 8 direct costs and 2 direct revenues, every fifth of them sending one
// direct cost on to a main cost centre. "Ist" takes other own time courses
// than "Plan", so the deviation column is not empty.
//
//   BM_CalculateModel/N  CalculateModel with the structure-cost allocation
//       onto cost units (CalcKTWithUmlage on) on 1/N of the full project,
//       N = 32, 16, 8, 4, 2, and N = 1 only with TVR_BENCH_FULL=1 in the
//       environment: the full project needs some 8 GB and minutes, and runs
//       once the run, the save with its results (BM_SaveProject/1/1: the
//       save in the foreground, the cache complete aside, its size) and the
//       open with the cache (BM_OpenProject/1/1). Each iteration drops every result
//       (RecalculationRequired) and runs. Counters: the project's size, the
//       seconds its building took, the heap's peak growth during a run
//       (bytes through malloc and new, Qt's and SQLite's included; 0 under
//       the sanitizers, which own malloc), plus the peak growth of the
//       blocks mapped in large pages (platform/largepages.h), of the
//       size's first run (a later one reuses what the one before it gave
//       back, which the system and the large-page pool keep, and would
//       show a fraction of what a run needs), and the event pumps of a run
//       (each one a processEvents in the program).
//   BM_SaveCalcCache/N   writes that run's results as the result cache.
//   BM_LoadCalcCache/N   reads the cache into the registry again.
//   BM_SaveProject/N     SaveProject of the open project through the
//       program's own file command: every member written anew, packed into
//       the ".tvr" file, then the result cache beside it, whose members are
//       made in the save and packed and compressed on a thread while the
//       user goes on (counter cache_aside_ms: how long that took after the
//       save returned, not timed; the next save would wait for it; counter
//       cache_written: 1 when that packing succeeded). The
//       cubes' tables of results are built there too, from snapshots of
//       their stores taken by the save (counter peak_heap_MB: the heap's
//       peak growth over the save and its packing). The first save after a run is the
//       one a user meets: '--benchmark_min_time=0.01' times only it. The
//       second argument: 1 saves the run's results (the cache carries their values;
//       a project not yet calculated is calculated first, outside the timing),
//       0 saves with a recalculation pending, so no cache is written.
//   BM_OpenProject/N     LoadProject of the file that save left, with its
//       cache when there is one, once the cache's packing aside is done (it
//       is not the open's). Counters: the file's and the cache's size.
//
// Every benchmark also prints the process's processor time over what it
// times (cpu_user_s, cpu_sys_s: every thread's, per iteration), which a busy
// machine does not stretch as it stretches the real time; the save prints
// that of the packing aside apart (aside_user_s, aside_sys_s), the open the
// cache's size (cache_MB), the run the process's peak resident memory so far
// (max_rss_MB).
//
// Each size is built once, outside the timed loop. The allocation sums the
// pools of the senders that share alike and shares each sum out once; the
// cubes sum every booking per cell and period before their store takes it,
// so a run grows with the cells it fills (counter cube_cells, with the peak
// memory per cell beside it) rather than with the shares. The cubes keep
// 50000 cells in their caches and the rest in memory beside them until the
// result cache writes them. Choose sizes with --benchmark_filter, e.g.
// 'BM_.*/(32|16|8)/'.
#include "calc/babcube.h"
#include "calc/calcform.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/sourcerec.h"
#include "model/timedynamics.h"
#include "platform/largepages.h"
#include "platform/scriptedui.h"
#include "shell/project.h"
#include "shell/watchit.h"
#include "shell/workfolder.h"
#include "structure/cubeitems.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/strukt.h"
#include "structure/tabinhalt.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

// ------------------------------------------------------------ heap counter

// The heap's live bytes and their peak, through malloc itself so that Qt's
// containers and SQLite count too. The sanitizers replace malloc; there the
// counter stays 0.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TVR_BENCH_HEAP_COUNTER 0
#else
#define TVR_BENCH_HEAP_COUNTER 1
#endif

namespace {
std::atomic<std::int64_t> g_heapLive{0};
std::atomic<std::int64_t> g_heapPeak{0};

[[maybe_unused]] void HeapGrew(std::int64_t bytes)
{
    const std::int64_t live = g_heapLive.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t peak = g_heapPeak.load(std::memory_order_relaxed);
    while (live > peak && !g_heapPeak.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
}
[[maybe_unused]] void HeapShrank(std::int64_t bytes) { g_heapLive.fetch_sub(bytes, std::memory_order_relaxed); }

// Starts a peak measurement; answers the live bytes now.
std::int64_t ResetHeapPeak()
{
    const std::int64_t live = g_heapLive.load(std::memory_order_relaxed);
    g_heapPeak.store(live, std::memory_order_relaxed);
    return live;
}
} // namespace

#if TVR_BENCH_HEAP_COUNTER
#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* pointer);

void* malloc(std::size_t size)
{
    void* p = __libc_malloc(size);
    if (p)
        HeapGrew(std::int64_t(malloc_usable_size(p)));
    return p;
}
void* calloc(std::size_t count, std::size_t size)
{
    void* p = __libc_calloc(count, size);
    if (p)
        HeapGrew(std::int64_t(malloc_usable_size(p)));
    return p;
}
void* realloc(void* pointer, std::size_t size)
{
    const std::int64_t old = pointer ? std::int64_t(malloc_usable_size(pointer)) : 0;
    void* p = __libc_realloc(pointer, size);
    if (p) {
        HeapShrank(old);
        HeapGrew(std::int64_t(malloc_usable_size(p)));
    } else if (size == 0) {
        HeapShrank(old);
    }
    return p;
}
void* memalign(std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign(alignment, size);
    if (p)
        HeapGrew(std::int64_t(malloc_usable_size(p)));
    return p;
}
void* aligned_alloc(std::size_t alignment, std::size_t size) { return memalign(alignment, size); }
int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    void* p = memalign(alignment, size);
    if (!p)
        return 12; // ENOMEM
    *result = p;
    return 0;
}
void free(void* pointer)
{
    if (!pointer)
        return;
    HeapShrank(std::int64_t(malloc_usable_size(pointer)));
    __libc_free(pointer);
}
}
#endif

namespace {

using namespace structure;

// The process's processor time so far, every thread's.
struct TCpuTime {
    double user = 0;
    double system = 0;

    static TCpuTime Now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
        return {seconds(usage.ru_utime), seconds(usage.ru_stime)};
    }
    TCpuTime operator-(const TCpuTime& other) const { return {user - other.user, system - other.system}; }
    TCpuTime& operator+=(const TCpuTime& other)
    {
        user += other.user;
        system += other.system;
        return *this;
    }
};

// Processor time, summed over the timed parts of a benchmark's iterations.
class TCpuMeter {
public:
    void Start() { m_start = TCpuTime::Now(); }
    void Stop() { m_sum += TCpuTime::Now() - m_start; }
    void Report(benchmark::State& state, const char* prefix = "cpu") const
    {
        const double n = std::max<double>(1, double(state.iterations()));
        state.counters[std::string(prefix) + "_user_s"] = m_sum.user / n;
        state.counters[std::string(prefix) + "_sys_s"] = m_sum.system / n;
    }

private:
    TCpuTime m_start;
    TCpuTime m_sum;
};

double MaxRssMB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

constexpr int kPeriods = 100;
const QString kFileName = QStringLiteral("Bench.tvr");

// The full project; the benchmarks' argument divides it.
constexpr int kCostCentres = 500;
constexpr int kAccounts = 2000;
constexpr int kCostUnits = 300;

QString Ref(const model::THandleObject* item) { return QStringLiteral("#%1#(T)").arg(item->Handle()); }

model::TSourceRec Formula(const QString& text)
{
    model::TSourceRec record;
    record.formula = text;
    return record;
}

// A course over the horizon: base, growing by step per period, with a
// wave of the seed's period so that the leaves differ.
model::TZD Course(double base, double step, int seed)
{
    model::TZD zd(kPeriods);
    for (int p = 0; p < kPeriods; ++p)
        zd.Values().SetItem(p, base + step * p + (p + seed) % 7);
    return zd;
}

model::TNode* ChildNamed(model::TNode* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->ChildCount(); ++i)
        if (parent->GetChild(i)->GetCaption() == text)
            return parent->GetChild(i);
    return nullptr;
}

std::int32_t IdOf(const model::TNode* node) { return NodeDataOf(node)->GetId(); }

// The generated project of one size, with the scripted user interface of
// the run (it only counts the event pumps).
class TBenchProject {
public:
    explicit TBenchProject(int divisor)
        : m_costCentres(kCostCentres / divisor), m_accounts(kAccounts / divisor), m_costUnits(kCostUnits / divisor)
    {
        QDir(m_folder.path()).mkdir(QStringLiteral("tmp"));
        QDir(m_folder.path()).mkdir(QStringLiteral("files"));
        m_work = shell::TWorkFolder::Create(m_folder.filePath(QStringLiteral("tmp")));
        m_files = std::make_unique<shell::TProjectFiles>(*m_work, m_folder.path());
        m_files->SetIdentity(m_folder.filePath(QStringLiteral("files")), kFileName);
        P().Time().SetPeriodCount(kPeriods);
        MakeParameters();
        MakeAccounts();
        MakeCostUnits();
        MakeCostCentres();
        // "Plan" (current after the set-up), then "Ist" with other courses.
        SetOwnCourses(1.0);
        P().Vari().SelectVariant(0);
        SetOwnCourses(0.9);
        calc::TVari& vari = P().Vari();
        vari.SetCalcSet(std::uint8_t(0x03 | calc::kCalcSetAmount));
        vari.NormalizeCalcSet();
        Registry().SetCalcKTWithUmlage(true);
        // As after a save: the result cache keeps results only when no
        // recalculation is pending.
        P().Watcher().SetNeedsRecalc(false);
        P().Watcher().SetDataChanged(false);

        // The project file the result cache belongs to, until a save writes
        // the real one.
        QFile file(ProjectFile());
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(4096, 'P'));
    }

    // The open project: after an open, the one read from the file.
    calc::TProject& P() const { return m_files->Project(); }
    shell::TProjectFiles& Files() { return *m_files; }
    calc::TCalcTable& Registry() { return P().CalcTable(); }
    const QString& WorkFolder() const { return P().WorkFolder(); }
    QString ProjectFile() const { return m_files->FullPath(); }
    platform::ScriptedUi& Ui() { return m_ui.ui(); }

    int CostCentres() const { return m_costCentres; }
    int Accounts() const { return m_accounts; }
    int CostUnits() const { return m_costUnits; }

private:
    TStrukt& Tree(StructureKind kind) { return P().Strukt(kind); }

    void MakeParameters()
    {
        TGlobalParamList& globals = P().GlobalParams();
        const auto global = [&](const QString& name, const model::TZD& course) {
            auto param = std::make_unique<TGlobalParam>(globals);
            param->SetName(name);
            param->SetZD(course);
            return globals.AddParam(std::move(param));
        };
        m_priceIndex = global(QStringLiteral("Preisindex"), Course(1, 0.02, 0));
        m_wageIndex = global(QStringLiteral("Lohnindex"), Course(1, 0.03, 1));
        m_energy = global(QStringLiteral("Energiepreis"), Course(20, 0.5, 2));
        global(QStringLiteral("Zinssatz"), Course(4, 0, 3));

        TKTParamList& kt = P().KTParams();
        TKSTParamList& kst = P().KSTParams();
        const auto param = [](TParamList& table, const QString& name, int category) {
            auto p = table.NewParam();
            p->SetName(name);
            p->SetCategory(category);
            return table.AddParam(std::move(p));
        };
        const auto formulaCell = [](TParamList& table, int row, const QString& formula) {
            TTabObject* cell = table.GetCell(row, 0);
            cell->SetCellMode(0);
            cell->SetFormula(Formula(formula));
        };
        m_quantity = param(kt, QStringLiteral("Menge"), 0);
        m_price = param(kt, QStringLiteral("Preis"), 1);
        m_hours = param(kt, QStringLiteral("Fertigungszeit"), 0);
        formulaCell(kt, 1, Ref(m_priceIndex) + QStringLiteral(" * 20"));
        formulaCell(kt, 2, Ref(m_quantity) + QStringLiteral(" / 4"));
        m_area = param(kst, QString::fromUtf8("Fläche"), 0);
        m_staff = param(kst, QStringLiteral("Mitarbeiter"), 0);
        m_machineHours = param(kst, QStringLiteral("Maschinenstunden"), 1);
        formulaCell(kst, 2, Ref(m_staff) + QStringLiteral(" * 160"));

        // Globals over globals and over the cost-unit parameters.
        auto rent = std::make_unique<TGlobalParam>(globals);
        rent->SetName(QStringLiteral("Mietindex"));
        rent->SetMode(TGlobalParam::kModeFormula);
        rent->SetFormula(Formula(Ref(m_priceIndex) + QStringLiteral(" * 11 / 10")));
        m_rentIndex = globals.AddParam(std::move(rent));
        auto total = std::make_unique<TGlobalParam>(globals);
        total->SetName(QStringLiteral("Gesamtmenge"));
        total->SetMode(TGlobalParam::kModeFormula);
        total->SetFormula(Formula(Ref(m_quantity)));
        globals.AddParam(std::move(total));
    }

    // 40 % direct costs, 10 % direct revenues, 42.5 % structure costs,
    // 7.5 % structure revenues.
    void MakeAccounts()
    {
        TStrukt& tree = Tree(StructureKind::KA);
        const auto branch = [&](const char* group, const char* side) {
            return ChildNamed(ChildNamed(tree.Root(), QString::fromUtf8(group)), QString::fromUtf8(side));
        };
        model::TNode* directCosts = branch("direkte Kosten/Erlöse", "Kosten");
        model::TNode* directRevenues = branch("direkte Kosten/Erlöse", "Erlöse");
        model::TNode* structureCosts = branch("Strukturkosten/-erlöse", "Kosten");
        model::TNode* structureRevenues = branch("Strukturkosten/-erlöse", "Erlöse");
        const int directCostCount = m_accounts * 40 / 100;
        const int directRevenueCount = m_accounts * 10 / 100;
        const int structureRevenueCount = m_accounts * 75 / 1000;
        const int structureCostCount = m_accounts - directCostCount - directRevenueCount - structureRevenueCount;

        const auto add = [&](model::TNode* parent, const QString& name, const QString& formula, int attribute) {
            model::TNode* node = tree.AddChildNode(parent, name);
            TKAInhalt contents(P(), node);
            contents.SetFormula(Formula(formula));
            contents.SetAttrib(attribute);
            contents.Commit();
            P().Accounts().TakeFlags(contents);
            return node;
        };
        for (int i = 0; i < directCostCount; ++i) {
            const QString formula = i % 2 == 0 ? Ref(m_quantity) + QStringLiteral(" * %1").arg(3 + i % 11)
                                               : Ref(m_hours) + QStringLiteral(" * ") + Ref(m_wageIndex)
                                                     + QStringLiteral(" * %1").arg(40 + i % 13);
            m_directCosts.push_back(add(directCosts, QStringLiteral("Einzelkosten %1").arg(i), formula, 1 + i % 2));
        }
        for (int i = 0; i < directRevenueCount; ++i) {
            const QString formula = Ref(m_quantity) + QStringLiteral(" * ") + Ref(m_price)
                                    + QStringLiteral(" * %1 / 10").arg(10 + i % 5);
            m_directRevenues.push_back(add(directRevenues, QString::fromUtf8("Erlös %1").arg(i), formula, 1));
        }
        for (int i = 0; i < structureCostCount; ++i) {
            QString formula;
            switch (i % 5) {
            case 0: formula = Ref(m_staff) + QStringLiteral(" * 4000 * ") + Ref(m_wageIndex); break;
            case 1: formula = Ref(m_area) + QStringLiteral(" * 12 * ") + Ref(m_rentIndex); break;
            case 2: formula = Ref(m_machineHours) + QStringLiteral(" * ") + Ref(m_energy); break;
            case 3: // social charges on the wages before it
                formula = Ref(NodeDataOf(m_structureCosts.back())) + QStringLiteral(" * 21 / 100");
                break;
            default: formula = QStringLiteral("%1 * ").arg(100 + i % 17) + Ref(m_priceIndex); break;
            }
            m_structureCosts.push_back(add(structureCosts, QStringLiteral("Gemeinkosten %1").arg(i), formula, i % 3));
        }
        for (int i = 0; i < structureRevenueCount; ++i) {
            const QString formula = Ref(m_staff) + QStringLiteral(" * %1").arg(50 + i % 9);
            m_structureRevenues.push_back(
                add(structureRevenues, QString::fromUtf8("Sonstiger Erlös %1").arg(i), formula, 0));
        }
    }

    // Six product lines below the root, in groups "Standard", "Serie",
    // "Handel" and "Sonder".
    void MakeCostUnits()
    {
        TKTGroupes& groups = P().KTGroups();
        m_groups.push_back(TKTGroupe::kStandardId);
        for (const char* name : {"Serie", "Handel", "Sonder"}) {
            QString text;
            m_ui->inputs.push_back(QString::fromUtf8(name));
            groups.NewGroupe(text);
            m_groups.push_back(groups.GetGroupe(groups.Count() - 1)->GetId());
        }
        TStrukt& tree = Tree(StructureKind::KT);
        const int lines = 6;
        std::vector<model::TNode*> lineNodes;
        for (int line = 0; line < lines; ++line) {
            model::TNode* node = tree.AddChildNode(tree.Root(), QStringLiteral("Produktlinie %1").arg(line + 1));
            TKTInhalt contents(P(), node);
            contents.SetGroupeId(m_groups[std::size_t(line % 4)]);
            contents.Commit();
            lineNodes.push_back(node);
        }
        for (int i = 0; i < m_costUnits; ++i) {
            model::TNode* node = tree.AddChildNode(lineNodes[std::size_t(i % lines)], QStringLiteral("Produkt %1").arg(i));
            TKTInhalt contents(P(), node);
            contents.SetGroupeId(m_groups[std::size_t(i % lines % 4)]);
            contents.Commit();
            m_leafUnits.push_back(node);
        }
    }

    void MakeCostCentres()
    {
        struct TKindShare {
            std::uint8_t kind;
            int percent;
            const char* name;
        };
        static const TKindShare shares[] = {
            {kKSTGeneral, 5, "Allgemeine Kostenstellen"}, {kKSTAuxiliary, 15, "Hilfskostenstellen"},
            {kKSTMain, 50, "Fertigung"},                  {kKSTAdministration, 15, "Verwaltung"},
            {kKSTSales, 15, "Vertrieb"},
        };
        TStrukt& tree = Tree(StructureKind::KST);
        for (const TKindShare& share : shares) {
            model::TNode* top = tree.AddChildNode(tree.Root(), QString::fromUtf8(share.name));
            const int count = std::max(1, m_costCentres * share.percent / 100);
            model::TNode* branch = nullptr;
            for (int i = 0; i < count; ++i) {
                if (i % 25 == 0)
                    branch = tree.AddChildNode(top, QString::fromUtf8(share.name) + QStringLiteral(" %1").arg(i / 25 + 1));
                model::TNode* node = tree.AddChildNode(branch, QStringLiteral("KST %1").arg(m_leafCentres.size() + 1));
                SetUpCostCentre(node, share.kind, i);
                m_leafCentres.push_back(node);
                if (share.kind == kKSTMain)
                    m_mainCentres.push_back(node);
            }
        }
        // The account items after the contents, which keep only their
        // parameter items.
        for (std::size_t i = 0; i < m_leafCentres.size(); ++i) {
            model::TNode* node = m_leafCentres[i];
            TKSTInhalt contents(P(), node);
            for (std::size_t j = 0; j < 12; ++j)
                UseAccount(kGKCube, node, kKAStructure, m_structureCosts[(i * 12 + j) % m_structureCosts.size()]);
            if (contents.GetArt() == kKSTSales || contents.GetArt() == kKSTMain)
                UseAccount(kGKCube, node, kKAStructure, m_structureRevenues[i % m_structureRevenues.size()]);
        }
        for (std::size_t i = 0; i < m_leafUnits.size(); ++i) {
            model::TNode* node = m_leafUnits[i];
            for (std::size_t j = 0; j < 8; ++j) {
                TKAItem& item =
                    UseAccount(kEKCube, node, kKADirect, m_directCosts[(i * 8 + j) % m_directCosts.size()], false);
                if (j == 0 && i % 5 == 0) {
                    item.SetKind(1); // on to a main cost centre
                    item.SetTargetId(IdOf(m_mainCentres[i % m_mainCentres.size()]));
                }
                Store(kEKCube, node, m_directCosts[(i * 8 + j) % m_directCosts.size()], item);
            }
            for (std::size_t j = 0; j < 2; ++j)
                UseAccount(kEKCube, node, kKADirect, m_directRevenues[(i * 2 + j) % m_directRevenues.size()]);
        }
    }

    // Kind and apportionment of a leaf cost centre, its index within its
    // kind choosing among the options and records.
    void SetUpCostCentre(model::TNode* node, std::uint8_t kind, int index)
    {
        TKSTInhalt contents(P(), node);
        contents.SetArt(kind);
        TUmlageInfo record = contents.GetUmlage();
        if (kind == kKSTGeneral || kind == kKSTAuxiliary) {
            const int option = index % 3;
            contents.SetUmlageArt(std::uint8_t(option));
            if (option == 2) {
                record.kind = kUmlageKSTParam;
                record.targetId = m_area->GetId();
            }
        } else if (kind == kKSTMain) {
            switch (index % 8) {
            case 0:
            case 1:
            case 2:
            case 3: record.kind = kUmlageRule; record.targetId = index % 3; break;
            case 4:
            case 5: record.kind = kUmlageKTGroup; record.targetId = m_groups[std::size_t(index % m_groups.size())]; break;
            case 6: record.kind = kUmlageKTParam; record.targetId = m_quantity->GetId(); break;
            default:
                record.kind = kUmlageCostUnit;
                record.targetId = IdOf(m_leafUnits[std::size_t(index) % m_leafUnits.size()]);
                break;
            }
        }
        contents.SetUmlage(record);
        contents.Commit();
    }

    // The account is used on the node in every variant, its use counted.
    TKAItem& UseAccount(TCube cube, model::TNode* node, int kind, model::TNode* account, bool store = true)
    {
        model::TAlea& items = P().Cube(cube);
        m_item = items.GetPrototype()->Create();
        auto& item = dynamic_cast<TKAItem&>(*m_item);
        TTabInhalt::SetAccountItemUsed(P().Accounts(), item, kind, IdOf(account), true);
        for (int slot = 0; slot < calc::kVariSlotCount; ++slot)
            item.ChangeStatus(slot, TItemObject::kUsed, true);
        if (store)
            Store(cube, node, account, item);
        return item;
    }
    void Store(TCube cube, model::TNode* node, model::TNode* account, const TKAItem& item)
    {
        P().Cube(cube).SetObject({IdOf(node), IdOf(account)}, &item);
    }

    // The leaves' own courses in the current variant: quantities of the cost
    // units, area and staff of the cost centres; the other cells take the
    // table's formula.
    void SetOwnCourses(double factor)
    {
        const auto own = [](TTabInhalt& contents, int row, const model::TZD& course) {
            contents.SetCellUsed(row, 0, true);
            TTabItem* item = contents.GetItem(row, 0);
            item->SetModeLocal(true);
            item->SetZDMode(true);
            item->SetGlobal(false);
            item->SetZD(std::make_unique<model::TZD>(course));
        };
        for (std::size_t i = 0; i < m_leafUnits.size(); ++i) {
            TKTInhalt contents(P(), m_leafUnits[i]);
            own(contents, 0, Course(factor * (100 + double(i % 37) * 10), factor * 2, int(i)));
            contents.SetCellUsed(1, 0, true);
            contents.SetCellUsed(2, 0, true);
            contents.Commit();
        }
        for (std::size_t i = 0; i < m_leafCentres.size(); ++i) {
            TKSTInhalt contents(P(), m_leafCentres[i]);
            own(contents, 0, Course(50 + double(i % 23) * 20, 0, int(i)));
            own(contents, 1, Course(factor * (2 + double(i % 11)), factor * 0.05, int(i) + 3));
            contents.SetCellUsed(2, 0, true);
            contents.Commit();
        }
    }

    QTemporaryDir m_folder;
    platform::ScriptedUiGuard m_ui;
    std::unique_ptr<shell::TWorkFolder> m_work;
    std::unique_ptr<shell::TProjectFiles> m_files;
    const int m_costCentres, m_accounts, m_costUnits;

    TGlobalParam *m_priceIndex = nullptr, *m_wageIndex = nullptr, *m_energy = nullptr, *m_rentIndex = nullptr;
    TParam *m_quantity = nullptr, *m_price = nullptr, *m_hours = nullptr;
    TParam *m_area = nullptr, *m_staff = nullptr, *m_machineHours = nullptr;
    std::vector<model::TNode*> m_directCosts, m_directRevenues, m_structureCosts, m_structureRevenues;
    std::vector<std::int32_t> m_groups;
    std::vector<model::TNode*> m_leafUnits, m_leafCentres, m_mainCentres;
    std::unique_ptr<model::TAleaObject> m_item;
};

// One project at a time: the first one made is the current model, so a new
// size replaces the old project. The last one goes at the end of main,
// before the statics of the layers beneath it (the cubes' table names, the
// user-interface services that its guard puts back).
std::unique_ptr<TBenchProject>& Holder()
{
    static std::unique_ptr<TBenchProject> project;
    return project;
}
double g_buildSeconds = 0;

TBenchProject& Project(int divisor)
{
    static int current = 0;
    std::unique_ptr<TBenchProject>& project = Holder();
    if (current != divisor) {
        project.reset();
        const auto start = std::chrono::steady_clock::now();
        project = std::make_unique<TBenchProject>(divisor);
        g_buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        current = divisor;
    }
    return *project;
}

bool Run(TBenchProject& project)
{
    calc::TCalcTable& registry = project.Registry();
    registry.RecalculationRequired();
    return registry.CalculateModel();
}

QString CacheFile(const TBenchProject& project)
{
    return calc::TCalcTable::ChangeFileExtension(QStringLiteral("cal"), project.ProjectFile());
}

void BM_CalculateModel(benchmark::State& state)
{
    TBenchProject& project = Project(int(state.range(0)));
    // The benchmark library may run a size more than once; the peak is that
    // of its first run.
    static std::map<std::int64_t, std::int64_t> firstPeaks;
    const bool first = !firstPeaks.contains(state.range(0));
    std::int64_t peak = 0;
    int pumps = 0;
    TCpuMeter cpu;
    for (auto _ : state) {
        cpu.Start();
        const int pumpsBefore = project.Ui().processEventsCalls;
        const std::int64_t before = ResetHeapPeak();
        platform::ResetMappedBytesPeak();
        const std::int64_t mappedBefore = platform::MappedBytes();
        if (!Run(project)) {
            state.SkipWithError("the run failed");
            break;
        }
        const std::int64_t growth = g_heapPeak.load() - before + platform::MappedBytesPeak() - mappedBefore;
        if (first && !firstPeaks.contains(state.range(0)))
            firstPeaks[state.range(0)] = growth;
        pumps = project.Ui().processEventsCalls - pumpsBefore;
        cpu.Stop();
    }
    cpu.Report(state);
    state.counters["max_rss_MB"] = MaxRssMB();
    if (const auto found = firstPeaks.find(state.range(0)); found != firstPeaks.end())
        peak = found->second;
    state.counters["cost_centres"] = project.CostCentres();
    state.counters["accounts"] = project.Accounts();
    state.counters["cost_units"] = project.CostUnits();
    state.counters["periods"] = kPeriods;
    state.counters["peak_heap_MB"] = double(peak) / (1024.0 * 1024.0);
    // The cubes' cells, and the peak memory per cell: what the result cells
    // cost while a run books them.
    double cells = 0;
    for (int report : {calc::kReportBAB, calc::kReportKostentraeger}) {
        if (calc::TBAB_KT* cube = project.Registry().HeldCube(report))
            cells += double(cube->Store().CellsInMemory());
    }
    state.counters["cube_cells"] = cells;
    state.counters["peak_bytes_per_cell"] = cells > 0 ? double(peak) / cells : 0;
    state.counters["pumps"] = pumps;
    state.counters["build_s"] = g_buildSeconds;
}

void BM_SaveCalcCache(benchmark::State& state)
{
    TBenchProject& project = Project(int(state.range(0)));
    if (!project.Registry().IsCalculated(calc::kReportBAB) && !Run(project)) {
        state.SkipWithError("the run failed");
        return;
    }
    TCpuMeter cpu;
    for (auto _ : state) {
        cpu.Start();
        project.Registry().SaveCalcCache(project.WorkFolder(), project.ProjectFile());
        cpu.Stop();
    }
    cpu.Report(state);
    state.counters["cache_MB"] = double(QFile(CacheFile(project)).size()) / (1024.0 * 1024.0);
}

void BM_LoadCalcCache(benchmark::State& state)
{
    TBenchProject& project = Project(int(state.range(0)));
    if (!project.Registry().IsCalculated(calc::kReportBAB) && !Run(project)) {
        state.SkipWithError("the run failed");
        return;
    }
    if (!QFile::exists(CacheFile(project)))
        project.Registry().SaveCalcCache(project.WorkFolder(), project.ProjectFile());
    TCpuMeter cpu;
    for (auto _ : state) {
        cpu.Start();
        project.Registry().LoadCalcCache(project.WorkFolder(), project.ProjectFile());
        cpu.Stop();
    }
    cpu.Report(state);
    if (!project.Registry().IsCalculated(calc::kReportBAB))
        state.SkipWithError("the cache was not taken");
}
// Readies the project for a save with or without the run's results.
bool ChooseResults(TBenchProject& project, benchmark::State& state)
{
    if (state.range(1) == 0) {
        project.Registry().RecalculationRequired();
        project.P().Watcher().SetNeedsRecalc(true);
        return true;
    }
    project.P().Watcher().SetNeedsRecalc(false);
    return project.Registry().IsCalculated(calc::kReportBAB) || Run(project);
}

void FileCounters(benchmark::State& state, const TBenchProject& project)
{
    state.counters["file_KB"] = double(QFile(project.ProjectFile()).size()) / 1024.0;
    state.counters["cache_MB"] = double(QFile(CacheFile(project)).size()) / (1024.0 * 1024.0);
    state.counters["build_s"] = g_buildSeconds;
}

void BM_SaveProject(benchmark::State& state)
{
    TBenchProject& project = Project(int(state.range(0)));
    if (!ChooseResults(project, state)) {
        state.SkipWithError("the run failed");
        return;
    }
    double aside = 0;
    std::int64_t peak = 0;
    bool cacheWritten = true;
    TCpuMeter cpu;
    TCpuMeter asideCpu;
    for (auto _ : state) {
        cpu.Start();
        const std::int64_t before = ResetHeapPeak();
        platform::ResetMappedBytesPeak();
        const std::int64_t mappedBefore = platform::MappedBytes();
        if (!project.Files().SaveProject()) {
            state.SkipWithError("the save failed");
            return;
        }
        // The result cache is packed aside: how long it takes on after the
        // save has given the user back the program, outside the timing (the
        // next save would wait for it).
        cpu.Stop();
        state.PauseTiming();
        asideCpu.Start();
        const auto start = std::chrono::steady_clock::now();
        cacheWritten = project.Registry().FinishCacheWrite() && cacheWritten;
        aside += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        asideCpu.Stop();
        peak = std::max(peak, g_heapPeak.load() - before + platform::MappedBytesPeak() - mappedBefore);
        state.ResumeTiming();
    }
    state.counters["cache_aside_ms"] = aside / double(state.iterations());
    cpu.Report(state);
    asideCpu.Report(state, "aside");
    // 0 when the packing aside failed: the cache is then missing, and its
    // size below is that of none.
    state.counters["cache_written"] = cacheWritten ? 1 : 0;
    // The heap's peak growth over the save and its packing aside.
    state.counters["peak_heap_MB"] = double(peak) / (1024.0 * 1024.0);
    FileCounters(state, project);
}

void BM_OpenProject(benchmark::State& state)
{
    TBenchProject& project = Project(int(state.range(0)));
    if (!ChooseResults(project, state) || !project.Files().SaveProject()) {
        state.SkipWithError("the save failed");
        return;
    }
    // The cache the save packs aside is finished first: the open would wait
    // for it, and its packing would count as the open's.
    if (!project.Registry().FinishCacheWrite()) {
        state.SkipWithError("the cache was not written");
        return;
    }
    const QString folder = QFileInfo(project.ProjectFile()).absolutePath();
    TCpuMeter cpu;
    for (auto _ : state) {
        cpu.Start();
        if (!project.Files().LoadProject(folder, kFileName)) {
            state.SkipWithError("the open failed");
            return;
        }
        cpu.Stop();
    }
    cpu.Report(state);
    if (state.range(1) != 0 && !project.Registry().IsCalculated(calc::kReportBAB))
        state.SkipWithError("the cache was not taken");
    FileCounters(state, project);
}

// Per size the run, then the cache of its results, so that each project is
// built once; then the project file with and without the results. Sizes from
// 1/32 up; the full project only when asked for (see the top of this file),
// each of its benchmarks once.
const bool g_registered = [] {
    std::vector<int> divisors{32, 16, 8, 4, 2};
    if (qEnvironmentVariableIntValue("TVR_BENCH_FULL") == 1)
        divisors.push_back(1);
    for (int divisor : divisors) {
        const auto timing = [divisor](benchmark::internal::Benchmark* b) {
            b->Unit(benchmark::kMillisecond)->UseRealTime();
            if (divisor == 1)
                b->Iterations(1);
        };
        timing(benchmark::RegisterBenchmark("BM_CalculateModel", BM_CalculateModel)->Arg(divisor));
        // The full project: what a user meets, the run, the save with its
        // results and the open with them.
        if (divisor == 1) {
            timing(benchmark::RegisterBenchmark("BM_SaveProject", BM_SaveProject)
                       ->Args({divisor, 1})
                       ->ArgNames({"", "results"}));
            timing(benchmark::RegisterBenchmark("BM_OpenProject", BM_OpenProject)
                       ->Args({divisor, 1})
                       ->ArgNames({"", "results"}));
            continue;
        }
        timing(benchmark::RegisterBenchmark("BM_SaveCalcCache", BM_SaveCalcCache)->Arg(divisor));
        timing(benchmark::RegisterBenchmark("BM_LoadCalcCache", BM_LoadCalcCache)->Arg(divisor));
        for (int results : {1, 0}) {
            timing(benchmark::RegisterBenchmark("BM_SaveProject", BM_SaveProject)
                       ->Args({divisor, results})
                       ->ArgNames({"", "results"}));
            timing(benchmark::RegisterBenchmark("BM_OpenProject", BM_OpenProject)
                       ->Args({divisor, results})
                       ->ArgNames({"", "results"}));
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
