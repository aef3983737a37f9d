/*
 * Computes what the two cube windows show: descriptor trees built from a cube's dimensions, the
 * value of a cell for the current row, column and page choices, and the table filled from them.
 * The tree builders give folders and groups fixed negative ids, and the cell functions read those
 * ids back to set up a cube coordinate, so both sides must change together. Tables are filled
 * through a callback, which keeps them independent of the report. The rest writes and reads the
 * head of the window file and recovers roles and page selections from a saved caption.
 */
#include "calc/cubetables.h"

#include "calc/babcube.h"
#include "calc/kumufeld.h"
#include "model/dimensions.h"
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/errors.h"

#include <algorithm>
#include <span>

namespace calc {

using platform::Extended;

namespace {

// The longest text the window form takes; a length beyond it is damage.
constexpr std::int32_t kMaxFormText = 1 << 16;

// Value kinds of TCubeItem::GetValue.
enum class Mode { Revenue, Costs, Net };

// The two functions are used as a pair on the same mode: BABCellValue subtracts the allocated kind
// from the amount kind, for Net kind 8 from kind 5.
int AmountKind(Mode mode) { return mode == Mode::Revenue ? 1 : mode == Mode::Costs ? 3 : 5; }
int AllocatedKind(Mode mode) { return mode == Mode::Revenue ? 6 : mode == Mode::Costs ? 7 : 8; }

// One account folder trio: costs, revenues and, when both have members, the
// sum folder holding them.
struct Trio {
    // Positions in the cube coordinate, set by ApplyTrio.
    int costDim, revenueDim;
    // Ids of the three folders. ApplyTrio recognises folders and their members by them, so they
    // must be unique within one account tree and must not meet the other ids used there, such as
    // -11 to -13 in the BAB tree.
    std::int32_t sumId, costId, revenueId;
    const char* sumName;
    const char* costName;
    const char* revenueName;
};

// The trios of the two cubes' account trees, in the order they stand there.
constexpr Trio kBABTrios[] = {
    {TBABDim::DK, TBABDim::DE, -2, -3, -4, "SUMME DIREKTE KOSTEN/ERLÖSE", "DIREKTE KOSTEN", "DIREKTE ERLÖSE"},
    {TBABDim::SK, TBABDim::SE, -5, -6, -7, "SUMME STRUKTURKOSTEN/-ERLÖSE", "STRUKTURKOSTEN", "STRUKTURERLÖSE"},
    {TBABDim::SOK, TBABDim::SOE, -8, -9, -10, "SUMME SONSTIGE KOSTEN/ERLÖSE", "SONSTIGE KOSTEN", "SONSTIGE ERLÖSE"},
};
// The first three make up the manufacturing costs folder.
constexpr Trio kKTTrios[] = {
    {TKTDim::DK, TKTDim::DE, -6, -7, -8, "SUMME DIREKTE KOSTEN/ERLÖSE", "DIREKTE KOSTEN", "DIREKTE ERLÖSE"},
    {TKTDim::SK, TKTDim::SE, -9, -10, -11, "SUMME STRUKTURKOSTEN/-ERLÖSE", "STRUKTURKOSTEN", "STRUKTURERLÖSE"},
    {TKTDim::SOK, TKTDim::SOE, -12, -13, -14, "SUMME SONSTIGE KOSTEN/ERLÖSE", "SONSTIGE KOSTEN", "SONSTIGE ERLÖSE"},
    {TKTDim::VVK, TKTDim::VVE, -15, -16, -17, "SUMME V+V-KOSTEN/-ERLÖSE", "V+V-KOSTEN", "V+V-ERLÖSE"},
};

// The folder picture is more than decoration: ApplyTrio and the cell functions use it to tell a
// folder from a single element.
TDimObject* AddFolder(TDimObject& parent, std::int32_t id, const QString& name, int kind)
{
    TDimObject* folder = parent.Add(id, name, kind, &parent);
    folder->SetFolderPicture(true);
    return folder;
}

// Lists only real members of the dimension. A null unit keeps the plain element names, as the cost
// centres need; an empty but non-null unit would still append brackets.
void AddMembers(const TBAB_KT& cube, int position, TDimObject& parent, int kind, const QString& unit)
{
    const model::TDimension* dim = cube.Dimension(position);
    if (!dim)
        return;
    for (int i = 0; i < dim->GetElementCount(); ++i) {
        const std::int32_t id = dim->GetElementId(i);
        if (IsMemberElement(id))
            parent.Add(id, unit.isNull() ? dim->GetElementName(i) : UnitCaption(dim->GetElementName(i), unit), kind,
                       &parent);
    }
}

// Unlike AddMembers this takes every element without the member test and leaves the names as they
// are. A dimension the cube lacks adds nothing.
void AddAll(const TBAB_KT& cube, int position, TDimObject& parent, int kind)
{
    const model::TDimension* dim = cube.Dimension(position);
    for (int i = 0; dim && i < dim->GetElementCount(); ++i)
        parent.Add(dim->GetElementId(i), dim->GetElementName(i), kind, &parent);
}

// Adds what the cube has of a trio. With both sides the cost and revenue folders stand below a sum
// folder, with one side that folder hangs directly on root, and with neither nothing is added.
void AddTrio(const TBAB_KT& cube, TDimObject& root, const Trio& t, int kind, const QString& unit)
{
    const bool costs = HasMembers(cube, t.costDim);
    const bool revenues = HasMembers(cube, t.revenueDim);
    TDimObject* sum = nullptr;
    if (costs) {
        TDimObject* parent = &root;
        if (revenues)
            parent = sum = AddFolder(root, t.sumId, UnitCaption(QString::fromUtf8(t.sumName), unit), kind);
        TDimObject* folder = AddFolder(*parent, t.costId, UnitCaption(QString::fromUtf8(t.costName), unit), kind);
        AddMembers(cube, t.costDim, *folder, kind, unit);
    }
    // sum is set only when the cost branch ran and found revenues too, so a lone revenue folder
    // goes to root.
    if (revenues) {
        TDimObject* folder =
            AddFolder(sum ? *sum : root, t.revenueId, UnitCaption(QString::fromUtf8(t.revenueName), unit), kind);
        AddMembers(cube, t.revenueDim, *folder, kind, unit);
    }
}

std::unique_ptr<TDimObject> Root(std::int32_t id, const char* name, int kind)
{
    auto root = std::make_unique<TDimObject>(id, QString::fromUtf8(name), kind);
    root->SetFolderPicture(true);
    return root;
}

// The variants as a dimension of their own, when there are two or more.
void AddVariants(const TBAB_KT& cube, int position, int kind, TDimList& dims)
{
    const model::TDimension* vari = cube.Dimension(position);
    // With fewer than two variants there is no root of this kind, and the cell functions leave the
    // VARI position as BuildCoordinate set it.
    if (vari && vari->GetElementCount() >= 2) {
        auto variants = Root(-200, "Varianten", kind);
        AddAll(cube, position, *variants, kind);
        dims.push_back(std::move(variants));
    }
}

// Copies the cost unit tree node by node, depth first, so the descriptors keep its nesting. The
// name comes from the cube's dimension, and the node's caption steps in when that has none.
void AddCostUnits(const TBAB_KT& cube, const model::TNode& node, TDimObject& parent)
{
    const model::TDimension* dim = cube.Dimension(TKTDim::KT);
    const std::int32_t id = TBAB_KT::MemberId(node);
    QString name = dim ? dim->GetElementNameById(id) : QString();
    if (name.isEmpty())
        name = node.GetCaption();
    TDimObject* d = parent.Add(id, name, TKTKind::CostUnits, &parent);
    // A cost unit with children looks like a folder but is still a cube element: KTCellValue uses
    // its id directly, whatever its picture.
    d->SetFolderPicture(node.HasChildren());
    for (const model::TNode* child = node.GetFirstChild(); child; child = node.GetNextChild(child))
        AddCostUnits(cube, *child, *d);
}

// The element a dimension gives the cell: the row's or column's listed
// element, the selected one of a page.
const TDimObject* ElementOf(const TDimObject& root, int row, int column)
{
    // Key 0 is the row dimension, key 1 the column dimension, and every other key a page, where
    // row and column play no part.
    if (root.key == 0)
        return root.ListedAt(row);
    if (root.key == 1)
        return root.ListedAt(column);
    return SelectedElement(root);
}

// 0 stands for an element without a parent; it matches none of the folder ids, which are all
// negative.
std::int32_t ParentId(const TDimObject& element) { return element.link ? element.link->id : 0; }

// What an account element of a trio gives the cell: a trio folder sets both
// sides to their totals and picks the amount shown (revenues, costs or the
// net of both), a member sets its own side. False for any other element.
bool ApplyTrio(std::span<const Trio> trios, const TDimObject& e, TCubeCoordinate& at, Mode& mode)
{
    // The folder flag separates the two tests below: folders are matched by their own id, members
    // by the id of their parent.
    const bool folder = e.HasFolderPicture();
    const std::int32_t parent = ParentId(e);
    for (const Trio& t : trios) {
        if (folder && (e.id == t.sumId || e.id == t.costId || e.id == t.revenueId)) {
            at[std::size_t(t.costDim)] = kTotal;
            at[std::size_t(t.revenueDim)] = kTotal;
            // In the BAB tree id -4 gives Revenue, -3 gives Costs and -2 gives Net.
            mode = e.id == t.revenueId ? Mode::Revenue : e.id == t.costId ? Mode::Costs : Mode::Net;
            return true;
        }
        // A member leaves mode alone, so with the callers' starting value a single account is
        // shown as Net. An account 400 below folder -3 sets the DK position to 400 and does not
        // touch DE.
        if (!folder && (parent == t.costId || parent == t.revenueId)) {
            at[std::size_t(parent == t.costId ? t.costDim : t.revenueDim)] = e.id;
            return true;
        }
    }
    return false;
}

// Adds a row or column for each descriptor, depth first. BuildCubeTable later addresses them by
// listed position plus one, so this order has to agree with the one ListedAt counts in.
void AddNested(TKumuFeld& table, const TDimObject& node, int parent, bool columns)
{
    for (const auto& child : node.Children()) {
        int under = parent;
        // A group gets no row or column of its own; its children move up to the group's parent.
        if (!child->IsGroup()) {
            model::TNode* made = columns ? table.AddColumn(parent, child->name, true) : table.AddRow(parent, child->name);
            if (made)
                under = made->GetNumber();
        }
        AddNested(table, *child, under, columns);
    }
}

} // namespace

bool HasMembers(const TBAB_KT& cube, int position)
{
    const model::TDimension* dim = cube.Dimension(position);
    for (int i = 0; dim && i < dim->GetElementCount(); ++i) {
        if (IsMemberElement(dim->GetElementId(i)))
            return true;
    }
    return false;
}

QString UnitCaption(const QString& name, const QString& unit, bool perUnit, const QString& parameterUnit)
{
    QString text = name;
    // Cutting the old unit first makes repeated calls harmless: "STRUKTURKOSTEN [EUR]" with unit
    // "TEUR" and parameter unit "kg" becomes "STRUKTURKOSTEN [TEUR/kg]" in per-unit mode.
    const qsizetype at = text.indexOf(QStringLiteral(" ["));
    if (at >= 0)
        text.truncate(at);
    text += QStringLiteral(" [") + unit;
    if (perUnit)
        text += QStringLiteral("/") + parameterUnit;
    return text + QStringLiteral("]");
}

TDimList BuildBABDimensions(const TBAB_KT& cube, bool showDirect, const QString& unit)
{
    TDimList dims;
    auto accounts = Root(-1, "Kostenarten", TBABKind::Accounts);
    const int k = TBABKind::Accounts;
    for (const Trio& t : kBABTrios) {
        // showDirect governs only the trio of direct costs and revenues; the other two are offered
        // whenever the cube has members for them.
        if (showDirect || t.costDim != TBABDim::DK)
            AddTrio(cube, *accounts, t, k, unit);
    }
    // BABCellValue tests for -11, -12 and -13 by number. The two entries below have no folder
    // picture, and that is how it tells them from the folder itself.
    TDimObject* umlagen = AddFolder(*accounts, -11, UnitCaption(QStringLiteral("Umlagen"), unit), k);
    umlagen->Add(-12, UnitCaption(QStringLiteral("Umlage Allgemeine Kostenstellen"), unit), k, umlagen);
    umlagen->Add(-13, UnitCaption(QStringLiteral("Umlage Hilfskostenstellen"), unit), k, umlagen);
    dims.push_back(std::move(accounts));

    auto centres = Root(-14, "Kostenstellen", TBABKind::CostCentres);
    static const char* const groups[] = {"Allgemeine Kostenstellen", "Hilfskostenstellen", "Hauptkostenstellen",
                                         "V+V-Kostenstellen"};
    // Level 0 to 3 gives the group ids -15 to -18, which BABCellValue maps back to KST0 to KST3.
    // The loop relies on these four positions being consecutive.
    for (int level = 0; level < 4; ++level) {
        if (!HasMembers(cube, TBABDim::KST0 + level))
            continue;
        TDimObject* group = AddFolder(*centres, -15 - level, QString::fromUtf8(groups[level]), TBABKind::CostCentres);
        // As a group it structures the descriptors, but AddNested makes no row or column for it.
        group->SetGroup(true);
        AddMembers(cube, TBABDim::KST0 + level, *group, TBABKind::CostCentres, QString());
    }
    dims.push_back(std::move(centres));

    auto periods = Root(-100, "Perioden", TBABKind::Periods);
    AddAll(cube, TBABDim::TIME, *periods, TBABKind::Periods);
    dims.push_back(std::move(periods));

    AddVariants(cube, TBABDim::VARI, TBABKind::Variants, dims);
    // Keys are given out last, when it is settled whether the variants take part, so that every
    // root in the list receives one.
    AssignKeys(dims);
    return dims;
}

TDimList BuildKTDimensions(const TBAB_KT& cube, const QString& unit, bool perUnit, const QString& parameterUnit)
{
    TDimList dims;
    auto units = Root(-1, "Kostenträger", TKTKind::CostUnits);
    // A cube without cost units still gets the root, just without children.
    if (const model::TNode* top = cube.Structure().Tree(TCubeTree::CostUnits).GetFirst())
        AddCostUnits(cube, *top, *units);
    dims.push_back(std::move(units));

    auto periods = Root(-100, "Perioden", TKTKind::Periods);
    AddAll(cube, TKTDim::TIME, *periods, TKTKind::Periods);
    dims.push_back(std::move(periods));

    const int k = TKTKind::Accounts;
    auto accounts = Root(-3, "Kostenarten", k);
    TDimObject* total = AddFolder(*accounts, -4, QStringLiteral("GESAMT"), k);
    const std::span<const Trio> manufacturing = std::span(kKTTrios).first(3);
    // The manufacturing folder appears only when at least one of its three trios has a member on
    // either side.
    if (std::any_of(manufacturing.begin(), manufacturing.end(), [&](const Trio& t) {
            return HasMembers(cube, t.costDim) || HasMembers(cube, t.revenueDim);
        })) {
        TDimObject* hk = AddFolder(*total, -5, QStringLiteral("HERSTELLKOSTEN"), k);
        for (const Trio& t : manufacturing)
            AddTrio(cube, *hk, t, k, unit);
    }
    // The V+V trio hangs directly below GESAMT because it is not part of the manufacturing costs.
    AddTrio(cube, *total, kKTTrios[3], k, unit);
    // Runs after the whole tree is built: it gives GESAMT and HERSTELLKOSTEN their unit and
    // replaces the plain units from AddTrio by the per-unit form where that is asked for.
    RenameAccounts(*accounts, unit, perUnit, parameterUnit);
    dims.push_back(std::move(accounts));

    auto groups = Root(-2, "Kostenträgergruppen", TKTKind::Groups);
    const model::TDimension* grp = cube.Dimension(TKTDim::GRP);
    std::vector<std::pair<std::int32_t, QString>> members;
    for (int i = 0; grp && i < grp->GetElementCount(); ++i) {
        if (grp->GetElementId(i) > kTotal)
            members.emplace_back(grp->GetElementId(i), grp->GetElementName(i));
    }
    // The choice of all groups is offered only when there are at least two; a single group stands
    // alone. Its id 0 is what SelectedGroup reports and what KTCellValue puts into the GRP
    // position.
    if (members.size() >= 2)
        groups->Add(0, QStringLiteral("Alle Gruppen"), TKTKind::Groups, groups.get());
    for (const auto& [id, name] : members)
        groups->Add(id, name, TKTKind::Groups, groups.get());
    dims.push_back(std::move(groups));

    AddVariants(cube, TKTDim::VARI, TKTKind::Variants, dims);
    AssignKeys(dims);
    return dims;
}

void RenameAccounts(TDimObject& accounts, const QString& unit, bool perUnit, const QString& parameterUnit)
{
    // The root passed in keeps its name; only its descendants are renamed, at any depth.
    for (const auto& child : accounts.Children()) {
        child->name = UnitCaption(child->name, unit, perUnit, parameterUnit);
        RenameAccounts(*child, unit, perUnit, parameterUnit);
    }
}

std::int32_t SelectedGroup(const TDimList& dimensions)
{
    for (const auto& root : dimensions) {
        // Both kind and id are checked because kind numbers are shared between the reports: 3 is
        // Groups here but Variants in the BAB window.
        if (root->kind == TKTKind::Groups && root->id == -2) {
            const TDimObject* e = SelectedElement(*root);
            return e ? e->id : 0;
        }
    }
    return 0;
}

// Walks the dimensions in key order, lets each chosen element set its part of the coordinate, and
// then reads a single cube cell. The marker carries what an earlier dimension decided about
// allocations to the later ones, so that combinations without a meaningful value can end with an
// empty cell.
std::optional<Extended> BABCellValue(TBAB_KT& cube, const TDimList& dimensions, int row, int column)
{
    using D = TBABDim;
    TCubeCoordinate at = cube.BuildCoordinate();
    Mode mode = Mode::Net;
    // Which allocation the cell shows: none, what a general (KST0) or an
    // auxiliary (KST1) cost centre holds, or a received total (-12, -13).
    enum Marker { None, Kst0, Kst1, FromGeneral = -12, FromAuxiliary = -13 };
    int marker = None;
    auto set = [&](std::initializer_list<int> positions, std::int32_t value) {
        for (int p : positions)
            at[std::size_t(p)] = value;
    };
    // Going by key instead of list position means rows come first, then columns, then pages. A key
    // without a root or an element empties the cell, so the keys must run from 0 without gaps.
    for (int key = 0; key < int(dimensions.size()); ++key) {
        const TDimObject* root = FindDimension(dimensions, key);
        const TDimObject* e = root ? ElementOf(*root, row, column) : nullptr;
        if (!e)
            return std::nullopt;
        switch (root->kind) {
        case TBABKind::Periods:
            at[D::TIME] = e->id;
            break;
        case TBABKind::Variants:
            at[D::VARI] = e->id;
            break;
        case TBABKind::CostCentres:
            // Only the parent group tells which of the four cost centre positions an element
            // belongs to. Centres below -17 and -18 leave the marker as it is and can be combined
            // with every allocation entry.
            switch (ParentId(*e)) {
            case -18: at[D::KST3] = e->id; break;
            case -17: at[D::KST2] = e->id; break;
            case -16:
                // An auxiliary centre shows nothing for the total received from auxiliary centres,
                // whichever of the two was met first; the check under -13 covers the other order.
                if (marker == FromAuxiliary)
                    return std::nullopt;
                at[D::KST1] = e->id;
                // A marker of FromGeneral must survive here: an auxiliary centre can itself
                // receive from the general ones, and the cell then shows that allocated amount.
                if (marker == None)
                    marker = Kst1;
                break;
            case -15:
                if (marker != None)
                    return std::nullopt;
                at[D::KST0] = e->id;
                marker = Kst0;
                break;
            default: break;
            }
            break;
        case TBABKind::Accounts:
            if (ApplyTrio(kBABTrios, *e, at, mode))
                break;
            if (e->HasFolderPicture()) {
                if (e->id == -11) {
                    if (marker != None)
                        return std::nullopt;
                    set({D::SK, D::SE, D::SOK, D::SOE}, kTotal);
                }
            } else if (e->id == -12) {
                // The counterpart to the check under -15: a general centre has no value in the row
                // or column of allocations from general centres, in either order.
                if (marker == Kst0)
                    return std::nullopt;
                set({D::KST0, D::SK, D::SE, D::SOK, D::SOE}, kTotal);
                // Besides choosing the allocated amount at the end, this makes a general centre
                // met later return an empty cell.
                marker = FromGeneral;
            } else if (e->id == -13) {
                if (marker == Kst1)
                    return std::nullopt;
                set({D::KST1, D::SK, D::SE, D::SOK, D::SOE}, kTotal);
                marker = FromAuxiliary;
            }
            break;
        default: break;
        }
    }
    const TCubeItem cell = cube.GetCell(at);
    const Extended allocated = cell.GetValue(AllocatedKind(mode));
    // The two received totals show the allocated amount itself, everything else the amount without
    // it. With an amount of 1000 of which 200 is allocated, -12 or -13 shows 200 and other entries
    // 800.
    Extended value = (marker == FromGeneral || marker == FromAuxiliary) ? allocated
                                                                       : cell.GetValue(AmountKind(mode)) - allocated;
    // Only a revenue folder switches the sign; sum folders and single accounts have mode Net and
    // pass through unchanged.
    return mode == Mode::Revenue ? -value : value;
}

// Follows the same walk as BABCellValue but without allocations: no marker, and the amount is
// shown as the cube gives it, divided by a weight in per-unit mode.
std::optional<Extended> KTCellValue(TBAB_KT& cube, const TDimList& dimensions, int row, int column, bool perUnit)
{
    using D = TKTDim;
    TCubeCoordinate at = cube.BuildCoordinate();
    Mode mode = Mode::Net;
    auto set = [&](std::initializer_list<int> positions, std::int32_t value) {
        for (int p : positions)
            at[std::size_t(p)] = value;
    };
    for (int key = 0; key < int(dimensions.size()); ++key) {
        const TDimObject* root = FindDimension(dimensions, key);
        const TDimObject* e = root ? ElementOf(*root, row, column) : nullptr;
        if (!e)
            return std::nullopt;
        switch (root->kind) {
        case TKTKind::CostUnits: at[D::KT] = e->id; break;
        case TKTKind::Periods: at[D::TIME] = e->id; break;
        case TKTKind::Groups: at[D::GRP] = e->id; break;
        case TKTKind::Variants: at[D::VARI] = e->id; break;
        case TKTKind::Accounts:
            // ApplyTrio must run first, since it handles trio folders and their members. What
            // remains for the ids below are the two folders above the trios.
            if (ApplyTrio(kKTTrios, *e, at, mode) || !e->HasFolderPicture())
                break;
            // Manufacturing costs total the first three trios and set the V+V positions to
            // kNotSplit, while GESAMT totals all four trios.
            if (e->id == -5) {
                set({D::DK, D::DE, D::SK, D::SE, D::SOK, D::SOE}, kTotal);
                set({D::VVK, D::VVE}, kNotSplit);
            } else if (e->id == -4) {
                set({D::DK, D::DE, D::SK, D::SE, D::VVK, D::VVE, D::SOK, D::SOE}, kTotal);
            }
            break;
        default: break;
        }
    }
    Extended value = cube.GetCell(at).GetValue(AmountKind(mode));
    if (mode == Mode::Revenue)
        value = -value;
    // A value of 0 needs no division, which saves the second cube lookup.
    if (perUnit && value != 0) {
        // The weight belongs to the cost unit, group, period and variant alone, so the account
        // positions are not copied and keep their initial value.
        TCubeCoordinate weightAt{};
        for (int p : {int(D::KT), int(D::GRP), int(D::TIME), int(D::VARI)})
            weightAt[std::size_t(p)] = at[std::size_t(p)];
        const Extended weight = cube.GetCell(weightAt).Get(TCubeItem::AmountB);
        // A value of 500 with weight 20 gives 25. A weight of 0 gives 0 instead of a division by
        // zero, and BuildCubeTable then leaves the cell empty.
        value = weight == 0 ? Extended(0) : value / weight;
    }
    return value;
}

void BuildCubeTable(std::unique_ptr<TKumuFeld>& table, bool full, const TDimList& dimensions,
                    const TCellValue& value)
{
    const TDimObject* rows = FindDimension(dimensions, 0);
    const TDimObject* columns = FindDimension(dimensions, 1);
    // Refilling keeps the existing rows and columns, so a caller must ask for a full build
    // whenever roles or listed elements have changed; otherwise values would land under the wrong
    // titles.
    const bool fresh = full || !table;
    if (fresh) {
        table = TKumuFeld::CreateSize(0, 0);
        if (columns)
            AddNested(*table, *columns, 0, true);
        if (rows)
            AddNested(*table, *rows, 0, false);
    } else {
        table->ClearValues();
        // The state has to be saved before everything is expanded, or RestoreExpanded would bring
        // back the fully open table.
        table->SaveExpanded();
        table->ExpandAll();
    }
    const int rowCount = rows ? rows->CountListed() : 0;
    const int columnCount = columns ? columns->CountListed() : 0;
    for (int r = 0; r < rowCount; ++r) {
        for (int c = 0; c < columnCount; ++c) {
            const std::optional<Extended> v = value(r, c);
            // Listed positions count from 0 while the table's row 0 and column 0 hold the titles,
            // hence the + 1.
            if (v && *v != 0)
                table->SetValue(r + 1, c + 1, *v);
            else
                table->SetText(r + 1, c + 1, QString());
        }
    }
    if (!fresh)
        table->RestoreExpanded();
}

// The order of the writes is the file format and must match ReadCubeWindowForm field by field. Any
// report other than kBABReport is written in the cost unit layout.
void WriteCubeWindowForm(platform::BinaryWriter& writer, int report, const TCubeWindowForm& form)
{
    writer.WriteLongString(form.unit);
    writer.WriteBool(form.freedByRegistry);
    writer.WriteI32(form.dimensionCount);
    if (report == kBABReport) {
        writer.WriteBool(form.showDirect);
    } else {
        writer.WriteBool(form.perUnit);
        writer.WriteLongString(form.parameterUnit);
    }
    for (std::int32_t v : form.rect)
        writer.WriteI32(v);
    writer.WriteU8(form.windowState);
    writer.WriteLongString(form.caption);
}

TCubeWindowForm ReadCubeWindowForm(platform::BinaryReader& reader, int report)
{
    auto text = [&] {
        const std::int32_t n = reader.ReadCount(kMaxFormText);
        // Checked before reading, so a length that runs past the end of the data raises the error
        // instead of asking for bytes that are not there.
        if (n > reader.Remaining())
            throw platform::EInOutError(platform::ReadErrorText());
        return platform::FromCp1252(reader.ReadBytes(n));
    };
    auto flag = [&] {
        const std::uint8_t b = reader.ReadU8();
        // The writer stores flags as a bool, so any byte above 1 is taken as a sign of damage.
        if (b > 1)
            throw platform::EInOutError(platform::ReadErrorText());
        return b != 0;
    };
    TCubeWindowForm form;
    form.unit = text();
    form.freedByRegistry = flag();
    form.dimensionCount = reader.ReadI32();
    // The extra dimension allowed above the minimum is the optional one for variants: 3 or 4 for
    // the BAB, 4 or 5 for cost units.
    const int low = report == kBABReport ? 3 : 4;
    if (form.dimensionCount < low || form.dimensionCount > low + 1)
        throw platform::EInOutError(platform::ReadErrorText());
    if (report == kBABReport) {
        form.showDirect = flag();
    } else {
        form.perUnit = flag();
        form.parameterUnit = text();
    }
    for (std::int32_t& v : form.rect)
        v = reader.ReadI32();
    form.windowState = reader.ReadU8();
    if (form.windowState > 2)
        throw platform::EInOutError(platform::ReadErrorText());
    form.caption = text();
    return form;
}

namespace {

// The pages (in key order) matched against caption[0, end): the last page's
// element ends the text after ", " (" - " for the first page). Fills the
// chosen positions and the base caption; false when no choice fits.
bool MatchPages(const std::vector<TDimObject*>& pages, std::size_t page, const QString& caption, qsizetype end,
                std::vector<std::int32_t>& chosen, QString& base)
{
    const TDimObject& root = *pages[page];
    const QString separator = page == 0 ? QStringLiteral(" - ") : QStringLiteral(", ");
    const QStringView text = QStringView(caption).first(end);
    // A page without listed elements still gets one try, with a null element and an empty name.
    const int count = std::max(root.CountListed(), 1);
    for (int i = 0; i < count; ++i) {
        const TDimObject* element = root.ListedAt(i);
        const QString name = element ? element->name : QString();
        // The name is tested first, which guarantees that end - name.size() is not negative when
        // the separator is looked for.
        if (!text.endsWith(name) || !text.first(end - name.size()).endsWith(separator))
            continue;
        // For "BAB 1 - 2020, Plan" the last page matches "Plan" at end 18 and leaves 12; the first
        // page then matches "2020" and leaves 5, the base "BAB 1".
        const qsizetype rest = end - name.size() - separator.size();
        chosen[page] = i;
        if (page == 0) {
            // An empty base caption does not count as a fit, so the search goes on with the next
            // element.
            if (rest == 0)
                continue;
            base = caption.first(rest);
            return true;
        }
        // When the earlier pages do not fit the remaining text, the loop tries this page's next
        // element. That matters when one name is the ending of another.
        if (MatchPages(pages, page - 1, caption, rest, chosen, base))
            return true;
    }
    return false;
}

} // namespace

QString RestorePagesFromCaption(TDimList& dimensions, const QString& caption)
{
    const int n = int(dimensions.size());
    // With two dimensions or fewer there are no pages, and only the cut at the end applies.
    if (n > 2) {
        std::vector<std::int32_t> keys;
        for (const auto& root : dimensions)
            keys.push_back(root->key);
        std::vector<std::int32_t> arrangement = keys;
        // next_permutation reaches every arrangement only when it starts from the sorted one.
        std::sort(arrangement.begin(), arrangement.end());
        std::vector<std::vector<std::int32_t>> tries{keys};
        do {
            // The present keys already stand first in tries and are not added twice.
            if (arrangement != keys)
                tries.push_back(arrangement);
        } while (std::next_permutation(arrangement.begin(), arrangement.end()));
        // The fewest changed roles first: a swap of two dimensions, as the
        // window makes them, before anything that moves three.
        const auto changed = [&](const std::vector<std::int32_t>& a) {
            int count = 0;
            for (std::size_t i = 0; i < a.size(); ++i)
                count += a[i] != keys[i];
            return count;
        };
        // Sorting starts behind the first entry, so the present roles keep their precedence. For
        // keys 0, 1, 2, 3 a swap counts 2 changes and comes before a rotation of three, which
        // counts 3.
        std::stable_sort(tries.begin() + 1, tries.end(),
                         [&](const auto& a, const auto& b) { return changed(a) < changed(b); });
        for (const auto& tryKeys : tries) {
            std::vector<TDimObject*> pages(std::size_t(n - 2), nullptr);
            for (int i = 0; i < n; ++i) {
                const std::int32_t key = tryKeys[std::size_t(i)];
                // Key 2 is the first page and lands at index 0; row and column keys are left out.
                if (key >= 2 && key < n)
                    pages[std::size_t(key - 2)] = dimensions[std::size_t(i)].get();
            }
            // A gap means the keys do not cover every page, and MatchPages would dereference the
            // null pointer.
            if (std::find(pages.begin(), pages.end(), nullptr) != pages.end())
                continue;
            std::vector<std::int32_t> chosen(pages.size(), 0);
            QString base;
            // Matching starts with the last page, because the caption is taken apart from its end.
            if (!MatchPages(pages, pages.size() - 1, caption, caption.size(), chosen, base))
                continue;
            // Keys and selections are written only after a full match, so failed tries leave the
            // dimensions untouched.
            for (int i = 0; i < n; ++i)
                dimensions[std::size_t(i)]->key = tryKeys[std::size_t(i)];
            for (std::size_t p = 0; p < pages.size(); ++p)
                pages[p]->selected = chosen[p];
            return base;
        }
    }
    const qsizetype cut = caption.indexOf(QStringLiteral(" - "));
    return cut < 0 ? caption : caption.first(cut);
}

} // namespace calc
