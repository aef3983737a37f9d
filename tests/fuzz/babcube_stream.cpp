// Reads arbitrary bytes as the stream form of both result cubes, as the
// result cache does. Either a cube comes out, which then books, answers and
// writes itself and reads back again, or the read error, which leaves no file
// in the working folder. The cubes see a small structure of their own: a
// cost-centre tree of four leaves, a cost-unit tree of three, direct and
// structure accounts and one parameter.
#include "memoryfiles.h"

#include "calc/babcube.h"
#include "calc/drilldown.h"
#include "calc/vari.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/errors.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>

namespace {

// Answers the cubes' questions from fixed rules, mostly arithmetic on node numbers. It keeps only
// a reference to the horizon, so the horizon must outlive it.
class FuzzStructure : public calc::ICubeStructure {
    // Bound before the variants and the drill-down store, which are made with it.
    const model::TTime& m_horizon;

public:
    explicit FuzzStructure(const model::TTime& horizon) : m_horizon(horizon)
    {
        model::TNode* kst = m_costCentres.AddNamedNode(nullptr, "Kostenstellen");
        for (int kind = 0; kind < 4; ++kind)
            costCentres.push_back(m_costCentres.AddNamedNode(kst, QString("KST %1").arg(kind)));
        model::TNode* kt = m_costUnits.AddNamedNode(nullptr, "Kostenträger");
        model::TNode* branch = m_costUnits.AddNamedNode(kt, "Gruppe");
        costUnits = {m_costUnits.AddNamedNode(branch, "A"), m_costUnits.AddNamedNode(branch, "B"),
                     m_costUnits.AddNamedNode(kt, "C")};
    }

    const model::TTree& Tree(calc::TCubeTree tree) const override
    {
        return tree == calc::TCubeTree::CostCentres ? m_costCentres : m_costUnits;
    }
    // FindNodeById undoes this shift, so the two offsets must stay equal: node number 3 has id 13,
    // and 13 - 10 finds node 3 again.
    std::int32_t NodeId(const model::TNode& node) const override { return node.GetNumber() + 10; }
    const model::TNode* FindNodeById(calc::TCubeTree tree, std::int32_t id) const override
    {
        return Tree(tree).FindNode(id - 10);
    }
    platform::db::Database& TvrBase() const override { return base; }
    int CostCentreKind(const model::TNode& node) const override { return node.GetNumber() % 5; }
    // Gives only 2 or 3, the very ids GroupIds lists: node number 4 falls in group 2, number 5 in
    // group 3. Change both together.
    std::int32_t CostUnitGroup(const model::TNode& node) const override { return 2 + node.GetNumber() % 2; }
    std::vector<std::int32_t> GroupIds() const override { return {2, 3}; }
    QString GroupName(std::int32_t group) const override { return QString::number(group); }
    bool GroupHasDistributionParameter(std::int32_t) const override { return false; }
    calc::TCubeAccount Account(int kind, int position) const override
    {
        // A kind or position outside the small set gets a default-made account instead of an
        // error, because the indices may come from the bytes read.
        if ((kind != 1 && kind != 2) || position < 0 || position > 2)
            return {};
        return {true, true, position == 1, position, QString("Konto %1").arg(position)};
    }
    std::optional<std::pair<int, int>> FindAccount(std::int32_t nodeId) const override
    {
        // Ids 20 to 22 map to positions 0 to 2 of kind 1, which Account answers: 21 gives {1, 1}.
        // Accounts of kind 2 are not found by id.
        if (nodeId >= 20 && nodeId < 23)
            return std::pair{1, nodeId - 20};
        return std::nullopt;
    }
    std::unique_ptr<model::TRealList> CostUnitParamValues(std::int32_t, const model::TNode& node) const override
    {
        // The length is taken at each call, so it follows the period count set after the structure
        // is made. The value is the node's number, so leaves with different numbers get different
        // series.
        auto values = std::make_unique<model::TRealList>(m_horizon.GetPeriodCount());
        values->Fill(node.GetNumber());
        return values;
    }
    int CostCentreOption(const model::TNode& node) const override { return node.GetNumber() % 3; }
    calc::TCubeApportionment CostCentreApportionment(const model::TNode&) const override { return {5, 0}; }
    std::optional<calc::TCubeApportionment> StructureAccountItem(const model::TNode&, std::int32_t) const override
    {
        return std::nullopt;
    }
    std::unique_ptr<model::TRealList> CostCentreParamValues(std::int32_t, const model::TNode&) const override
    {
        // Null stands for no values here, whereas CostUnitParamValues returns a list for each
        // node.
        return nullptr;
    }
    std::vector<const model::TNode*> CostUnitLeaves() const override
    {
        return {costUnits.begin(), costUnits.end()};
    }
    const calc::TVari& Variants() const override { return variants; }
    calc::TDrillDown& DrillDown() const override { return drillDown; }

    // Must stay above the variants and the drill-down store: members are built in declaration
    // order, and both take this watcher.
    shell::TWatchIt watcher;
    calc::TVari variants{QString(), watcher, m_horizon};
    mutable calc::TDrillDown drillDown{watcher, m_horizon};

    // Plain pointers to nodes of the trees below, filled by the constructor and not deleted here.
    // Exercise picks its leaves by index, so it relies on four entries here and three in
    // costUnits.
    std::vector<model::TNode*> costCentres;
    std::vector<model::TNode*> costUnits;
    mutable platform::db::Database base{platform::db::Durability::Scratch};

private:
    model::TTree m_costCentres;
    model::TTree m_costUnits;

    const model::TTime& Time() const override { return m_horizon; }
};

QByteArray Save(calc::TBAB_KT& cube)
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    cube.SaveToStream(writer);
    return bytes;
}

// What a loaded cube must stand: reading, booking, distributing, writing and
// reading back.
void Exercise(calc::TBAB_KT& cube, FuzzStructure& structure, bool costUnits)
{
    // Sized from the loaded cube rather than from the structure, so the series booked below has
    // the cube's own length.
    model::TRealList series(cube.GetPeriodCount());
    series.Fill(3);
    // An overflow skips the remaining reads of this block only; the bookings below still run.
    try {
        calc::TCubeCoordinate coordinate = cube.BuildCoordinate();
        for (int kind = 0; kind <= 8; ++kind)
            cube.GetValueSeries(coordinate, kind);
        coordinate.fill(1);
        cube.GetPeriodCells(coordinate);
    } catch (const platform::EOverflow&) {
        // Amounts far beyond what a series holds.
    }
    if (costUnits) {
        // The cast is unchecked: the flag must match the class the caller created, or the
        // behaviour is undefined.
        auto& kt = static_cast<calc::TKTCube&>(cube);
        for (model::TNode* node : structure.costUnits)
            kt.AddCostUnitElement(node);
        // The bookings stand outside the try blocks, so an exception from them, even an overflow,
        // ends the run as a failure.
        kt.Book(structure.costUnits[0], 2, &series, 0, 1, 0);
        kt.Book(structure.costUnits[2], 3, &series, calc::kBookOther, 4, 5);
        kt.DistributeByParameter(1, 1, &series, 0, 1);
        kt.AddToKTNodeAndAncestors(structure.costUnits[1], 3, &series);
        try {
            for (int kind : {1, -2, -3, -4, -9, 20, 5, 0})
                kt.GetNodeValues(nullptr, kind, kind == 1);
        } catch (const platform::EOverflow&) {
        }
    } else {
        auto& bab = static_cast<calc::TBABCube&>(cube);
        for (model::TNode* node : structure.costCentres)
            bab.AddCostCentreElement(node);
        bab.Book(structure.costCentres[2], 0, &series, calc::kBookAllocated, 1, 1);
        bab.Book(structure.costCentres[0], 0, &series, calc::kBookOther, 4, 7);
    }
    // Saved after the bookings, so the copy is read from the changed cube and not from the input's
    // own bytes.
    const QByteArray again = Save(cube);
    platform::BinaryReader reader(again);
    std::unique_ptr<calc::TBAB_KT> copy;
    if (costUnits)
        copy = calc::TKTCube::CreateFromStream(structure, reader);
    else
        copy = calc::TBABCube::CreateFromStream(structure, reader);
    // Compares the number of cells, not their values. The reader must also be at its end, so that
    // reading takes exactly what writing produced.
    if (copy->Store().Cache().Count() != cube.Store().Cache().Count() || !reader.AtEnd())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static shell::TWatchIt watcher;
    static model::TTime time(watcher);
    // Shared by all inputs and built after the folder and horizon. Statics are destroyed in
    // reverse order, so the structure and its database go first and the folder last.
    static FuzzStructure structure(time);
    // Runs once, on the first input, and gives the database its path and the horizon its three
    // periods before any cube is made.
    static const bool ready = [] {
        structure.base.SetPath(folder.path());
        time.SetPeriodCount(3);
        return true;
    }();
    (void)ready;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    for (bool costUnits : {false, true}) {
        // Declared inside the loop so that each cube is destroyed before the folder is checked
        // below.
        std::unique_ptr<calc::TBAB_KT> cube;
        try {
            platform::BinaryReader reader(bytes);
            if (costUnits)
                cube = calc::TKTCube::CreateFromStream(structure, reader);
            else
                cube = calc::TBABCube::CreateFromStream(structure, reader);
        } catch (const platform::EInOutError& e) {
            // A refusal counts as correct only with the standard read error text; other exception
            // types are not caught here.
            if (e.Message() != platform::ReadErrorText())
                std::abort();
            continue;
        }
        Exercise(*cube, structure, costUnits);
    }
    // Once for both cubes: a file a refused read left stays until here, as
    // no other cube removes files of its name.
    if (!fuzzfiles::EntryNames(folder.path()).isEmpty())
        std::abort();
    return 0;
}
