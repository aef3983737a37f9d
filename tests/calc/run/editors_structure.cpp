// The editors of the structure area, for the contract every editor keeps.

#include "editcontract.h"

#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/paramlist.h"
#include "structure/stock.h"

#include <memory>

namespace editcontract {

namespace {

// For edits that reach the calculation, such as payment shares, the allocation target or the cells
// of a cost unit.
constexpr std::uint8_t kRecalcAndData = shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged;
// For edits that only change how an entry is labelled: the cases below use it for a new number of
// a cost centre or a cost unit.
constexpr std::uint8_t kDataOnly = shell::TWatchIt::kDataChanged;

// Node contents are made for each use, as the tree window makes them.
template <class Contents>
auto ContentsOf(model::TNode* TEditProject::*node)
{
    // Only the pointer to the member is captured, so the node is read from whichever project the
    // case is run on, not when the list is built. The contents are returned as a unique_ptr and
    // belong to the caller, unlike the other getters here, which return references to objects the
    // project keeps. Contents cannot be deduced and has to be named at the call.
    return [node](TEditProject& e) { return std::make_unique<Contents>(e.P(), e.*node); };
}

} // namespace

// Builds the cases in two styles: tree nodes get their contents made anew through ContentsOf,
// while parameters, groups and stock articles are edited in place through references from the
// project. Several objects appear twice, because the expected flags depend on which field changes:
// a cost centre's number touches data only, its allocation target also needs a new run.
std::vector<TEditorCase> StructureEditors()
{
    using structure::TKAInhalt;
    using structure::TKSTInhalt;
    using structure::TKTInhalt;
    // The payment shares show the rule by their sum: 60 and 40 make 100 and are accepted, 60 and
    // 50 make 110 and are refused. The parameter, table cell and group cases use the first entry
    // unchecked, so the project must supply one of each.
    return {
        EditorCase(
            "Konto", ContentsOf<TKAInhalt>(&TEditProject::account),
            [](TKAInhalt::TValue& v) { v.name = QStringLiteral("Rohstoffe"); },
            [](TKAInhalt::TValue& v) { v.number = 40000; }, kRecalcAndData),
        EditorCase(
            "Zahlungsanteile eines Kontos", ContentsOf<TKAInhalt>(&TEditProject::account),
            [](TKAInhalt::TValue& v) { v.payment = {60, 40}; },
            [](TKAInhalt::TValue& v) { v.payment = {60, 50}; }, kRecalcAndData),
        EditorCase(
            "Kostenstelle", ContentsOf<TKSTInhalt>(&TEditProject::centre),
            [](TKSTInhalt::TValue& v) { v.number = 42; }, [](TKSTInhalt::TValue& v) { v.kind = 7; }, kDataOnly),
        EditorCase(
            "Umlage einer Kostenstelle", ContentsOf<TKSTInhalt>(&TEditProject::centre),
            [](TKSTInhalt::TValue& v) { v.umlageTarget = 2; }, [](TKSTInhalt::TValue& v) { v.umlageTarget = 3; },
            kRecalcAndData),
        EditorCase(
            "Kostenträger", ContentsOf<TKTInhalt>(&TEditProject::unit),
            [](TKTInhalt::TValue& v) { v.number = 42; }, [](TKTInhalt::TValue& v) { v.groupId = 4711; }, kDataOnly),
        EditorCase(
            "Zellen eines Kostenträgers", ContentsOf<TKTInhalt>(&TEditProject::unit),
            [](TKTInhalt::TValue& v) { v.cells.at(0).at(0).exists = v.cells.at(0).at(0).used = true; },
            [](TKTInhalt::TValue& v) {
                // The cell edit is the same one the good edit makes; only the group id breaks a
                // rule. The refused value therefore carries a valid part too, and refusing it has
                // to cover the cell as well as the group.
                v.cells.at(0).at(0).exists = v.cells.at(0).at(0).used = true;
                v.groupId = 4711;
            },
            kRecalcAndData),
        EditorCase(
            "globaler Parameter",
            [](TEditProject& e) -> structure::TGlobalParam& { return *e.P().GlobalParams().GetParam(0); },
            [](structure::TGlobalParam::TValue& v) { v.name = QStringLiteral("Pacht"); },
            [](structure::TGlobalParam::TValue& v) { v.mode = 7; }, kRecalcAndData),
        EditorCase(
            "Kostenträgerparameter",
            [](TEditProject& e) -> structure::TParam& { return *e.P().KTParams().GetParam(0); },
            [](structure::TParam::TValue& v) {
                v.name = QStringLiteral("Stück");
                v.moneyRelated = true;
            },
            [](structure::TParam::TValue& v) { v.name = QStringLiteral("  "); }, kRecalcAndData),
        EditorCase(
            "Zelle der Parametertabelle",
            [](TEditProject& e) -> structure::TTabObject& { return *e.P().KTParams().GetCell(0, 0); },
            [](structure::TTabObject::TValue& v) {
                v.zd.Values().SetItem(0, 12);
                v.zd.SetCurveType(model::kZDUserDefined);
            },
            [](structure::TTabObject::TValue& v) { v.mode = 3; }, kRecalcAndData),
        EditorCase(
            "Kostenträgergruppen", [](TEditProject& e) -> structure::TKTGroupes& { return e.P().KTGroups(); },
            [](structure::TKTGroupes::TValue& v) { v.Add(QStringLiteral("Handel")); },
            [](structure::TKTGroupes::TValue& v) { v.groups.erase(v.groups.begin()); }, kRecalcAndData),
        EditorCase(
            "Lagerartikel",
            [](TEditProject& e) -> structure::TRHBList& {
                // The articles as the stock table holds them.
                structure::TRHBList& stock = e.P().RHBList();
                // Loading on each call makes the edit start from the stored articles and not from
                // what an earlier edit left in the list. The reference stays valid because the
                // list belongs to the project.
                stock.LoadFromTable();
                return stock;
            },
            [](structure::TRHBList::TValue& v) {
                // The first article is indexed without a check, so the stock table must hold at
                // least one. A text, a number and one entry of a series change together, which
                // covers each of these kinds of field in a single edit.
                v.articles[0].name = QStringLiteral("Roggenmehl");
                v.articles[0].startStock = 250;
                v.articles[0].additions.SetItem(1, 40);
            },
            [](structure::TRHBList::TValue& v) { v.articles[0].name = QStringLiteral(" "); }, kRecalcAndData),
    };
}

} // namespace editcontract
