/*
 * Carries the rules behind the editors of cost centres and cost units: which parameter cells are
 * in use, how they are labelled, how an edit or a configuration is written into them, and where a
 * cost centre's costs are apportioned. The cell functions work on a TCellValues grid passed in by
 * the caller; ConfigFromCells reads row and column flags from it and ApplyConfig writes them back.
 * TUmlageEdit edits its own copy of the apportionment record: the kind fixes the choices, the
 * selection decides what Pick offers, and record and display text are updated together.
 */
#include "structure/inhaltedit.h"

#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/timedynamics.h"
#include "model/tree.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/tabinhalt.h"

#include <algorithm>

namespace structure {

// ------------------------------------------------------------ texts

QStringList KSTKindTexts()
{
    return {QStringLiteral("Allgemeine Kostenstelle"), QStringLiteral("Hilfskostenstelle"),
            QStringLiteral("Hauptkostenstelle"), QStringLiteral("Verwaltung"), QStringLiteral("Vertrieb")};
}

// The position in this list is the rule number: Pick hands the answer of the list dialog to
// ChooseRule, which keeps it as targetId. Reordering the entries would give existing records
// another meaning.
QStringList UmlageRuleTexts()
{
    return {QStringLiteral("proportional der direkten Kosten"), QStringLiteral("proportional der direkten Erlöse"),
            QStringLiteral("proportional der direkten Gesamtkosten (= Kosten - Erlöse)")};
}

QString UmlageRuleText(std::int32_t rule)
{
    const QStringList texts = UmlageRuleTexts();
    return rule >= 0 && rule < texts.size() ? texts[rule] : QString();
}

// The branch test comes first, so a branch gets an empty text whatever the other flags say. For a
// leaf, hasParams separates "configure this node" from "define parameters first".
QString CellViewInfoText(bool costCentre, bool branch, bool hasParams)
{
    if (branch)
        return {};
    if (hasParams)
        return (costCentre ? QStringLiteral("Die Kostentstelle wurde noch nicht oder unzureichend konfiguriert. ")
                           : QStringLiteral("Der Kostenträger wurde noch nicht oder unzureichend konfiguriert. "))
               + QStringLiteral("\n\nKlicken Sie hierfür auf die Schaltfläche \"konfigurieren\".");
    return (costCentre ? QStringLiteral("Es wurden noch keine Parameter definiert. ")
                       : QStringLiteral("Es wurden noch keine Parameterdefiniert. "))
           + QStringLiteral("\n\nSchließen Sie dazu diesen Dialog und wählen Sie aus dem Menü \"Vorgaben\"\n"
                            "den Menüpunkt \"")
           + (costCentre ? QStringLiteral("Kostenstellen --> Parameter definieren")
                         : QStringLiteral("Kostenträger --> Parameter definieren"))
           + QStringLiteral("\".");
}

// ------------------------------------------------------------ cells in use

namespace {

// Rows may differ in length. CellsInUse runs every row up to the length of the longest one, so a
// column that a shorter row lacks must count as unused here and not be read.
bool UsedCell(const TCellValues& cells, int row, int column)
{
    if (row < 0 || row >= int(cells.size()) || column < 0 || column >= int(cells[std::size_t(row)].size()))
        return false;
    const TCellValue& cell = cells[std::size_t(row)][std::size_t(column)];
    return cell.exists && cell.used;
}

int ColumnCount(const TCellValues& cells)
{
    std::size_t columns = 0;
    for (const auto& row : cells)
        columns = std::max(columns, row.size());
    return int(columns);
}

} // namespace

// Rows are collected directly, columns through a flag each, so both lists come out ascending and
// without duplicates. Used cells at (0,2), (3,1) and (3,2) give rows 0, 3 and columns 1, 2.
TCellsInUse CellsInUse(const TCellValues& cells)
{
    TCellsInUse used;
    const int rows = int(cells.size());
    const int columns = ColumnCount(cells);
    std::vector<bool> columnUsed(std::size_t(columns), false);
    for (int row = 0; row < rows; ++row) {
        bool rowUsed = false;
        for (int column = 0; column < columns; ++column)
            if (UsedCell(cells, row, column)) {
                rowUsed = true;
                columnUsed[std::size_t(column)] = true;
            }
        if (rowUsed)
            used.rows.push_back(row);
    }
    for (int column = 0; column < columns; ++column)
        if (columnUsed[std::size_t(column)])
            used.columns.push_back(column);
    return used;
}

QString CellText(const TCellValues& cells, const TParamList* params, int row, int column)
{
    if (row >= 0 && row < int(cells.size()) && column >= 0 && column < int(cells[std::size_t(row)].size())) {
        const TCellValue& cell = cells[std::size_t(row)][std::size_t(column)];
        // An existing cell of the node decides alone, by modeLocal; its used flag plays no part.
        // The parameter table is asked only when the node has no such cell.
        if (cell.exists)
            return cell.modeLocal ? QStringLiteral("firnu") : QStringLiteral("global");
    }
    const TTabObject* table = params ? params->PeekCell(row, column) : nullptr;
    return !table || table->GetCellEmpty() ? QStringLiteral("leer") : QStringLiteral("global");
}

// ------------------------------------------------------------ cell edit

bool TableZDMode(const TParamList* params, int row, int column)
{
    const TTabObject* cell = params ? params->PeekCell(row, column) : nullptr;
    // Without a parameter list or a table cell the answer is true, the same as for cell mode 1.
    return !cell || cell->GetCellMode() == 1;
}

// zdMode may be read only while modeLocal is set. ApplyCellEdit leaves an old value in it when the
// cell follows the table, so other code should ask here and not read the field.
bool CellZDMode(const TCellValue& cell, bool tableMode)
{
    return cell.modeLocal ? cell.zdMode : tableMode;
}

bool ApplyCellEdit(TCellValue& cell, bool tableMode, const TCellEditResult& result)
{
    // Kept for the comparison at the end: the answer tells whether the cell really differs, not
    // whether one of the branches ran.
    const TCellValue before = cell;
    if (result.usesGlobal) {
        cell.zd.reset();
        cell.global = true;
    } else if (result.edited && (!cell.zd || !cell.zd->Equals(result.edited))) {
        // Reached only for new or different content; an edit equal to the present zd leaves both
        // zd and the global flag alone.
        cell.zd = *result.edited;
        cell.global = false;
    }
    // A mode that differs from the table's is always local, even for a cell with the global value.
    // With tableMode true, usesGlobal true and zdMode false, the cell ends up global, yet
    // modeLocal is true and zdMode false. If the modes agree, the mode is local exactly when the
    // value is the cell's own.
    cell.modeLocal = result.zdMode == tableMode ? !cell.global : true;
    // A cell that follows the table keeps the mode it holds: nothing reads
    // it, and an unchanged answer is then no change.
    if (cell.modeLocal)
        cell.zdMode = result.zdMode;
    return !(cell == before);
}

// ------------------------------------------------------------ configuration

TCellConfig ConfigFromCells(const TCellValues& cells, int params, int columns)
{
    TCellConfig config;
    // Negative counts are raised to 0 first, because converted to std::size_t they would become
    // huge sizes.
    config.params.assign(std::size_t(std::max(params, 0)), false);
    config.columns.assign(std::size_t(std::max(columns, 0)), false);
    // The result is a set of rows and a set of columns, not of single cells. Used cells at (0,1)
    // and (2,3) set params 0, 2 and columns 1, 3; ApplyConfig would then also use (0,3) and (2,1).
    // Indices beyond the requested counts are dropped.
    const TCellsInUse used = CellsInUse(cells);
    for (int row : used.rows)
        if (row < params)
            config.params[std::size_t(row)] = true;
    for (int column : used.columns)
        if (column < columns)
            config.columns[std::size_t(column)] = true;
    return config;
}

bool ApplyConfig(TCellValues& cells, TCellConfig config, bool typesMode)
{
    const int rows = int(cells.size());
    const int columns = ColumnCount(cells);
    // The configuration is a by-value copy fitted to the grid: missing flags count as false and
    // surplus ones are cut off, so the indexing below stays in range.
    config.params.resize(std::size_t(rows), false);
    config.columns.resize(std::size_t(columns), false);
    // Outside types mode column 0 cannot be deselected; the flag passed in for it is overridden.
    if (!typesMode && columns > 0)
        config.columns[0] = true;
    bool changed = false;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < int(cells[std::size_t(row)].size()); ++column) {
            TCellValue& cell = cells[std::size_t(row)][std::size_t(column)];
            const bool used = config.params[std::size_t(row)] && config.columns[std::size_t(column)];
            // A cell that is neither wanted nor present is not created, and one that already has
            // the right flag is no change. Deselecting an existing cell only clears used: it stays
            // in place with its values, so selecting it again brings them back.
            if ((!used && !cell.exists) || (cell.exists && cell.used == used))
                continue;
            cell.exists = true;
            cell.used = used;
            changed = true;
        }
    return changed;
}

// ------------------------------------------------------------ apportionment

model::TNode* NodeAtPosition(const model::TTree& tree, int position)
{
    // The root itself has no position; counting starts with its first child. For a root with
    // children A and B, where A has children A1 and A2, the positions are A 0, A1 1, A2 2 and B 3.
    if (position < 0 || !tree.GetRoot())
        return nullptr;
    int index = 0;
    // Pre-order without recursion: the next node is the first child, else the
    // next sibling of the node or of its nearest ancestor that has one.
    model::TNode* node = tree.GetRoot()->GetFirstChild();
    while (node) {
        if (index++ == position)
            return node;
        if (node->HasChildren()) {
            node = node->GetFirstChild();
            continue;
        }
        model::TNode* next = nullptr;
        // From A2 in such a tree the first step finds no sibling, the climb to A finds B. Reaching
        // the root leaves next null, which ends the outer loop after the last node.
        for (model::TNode* up = node; up && up != tree.GetRoot() && !next; up = up->GetParent())
            next = up->GetParent() ? up->GetParent()->GetNextChild(up) : nullptr;
        node = next;
    }
    return nullptr;
}

TUmlageEdit::TUmlageEdit(TPlanModel& model, std::uint8_t kind, std::uint8_t option, const TUmlageInfo& record,
                         bool leaf)
    : m_model(&model), m_leaf(leaf), m_kind(kind), m_record(record), m_remembered(option)
{
    // An option outside 0 to 2 falls back to 0 before anything derives a selection from it.
    if (m_remembered > 2)
        m_remembered = 0;
    if (!m_leaf) {
        // A branch only shows what it holds; nothing may change it.
        bool found = false;
        m_targetText = NameOfTarget(found);
        m_selection = m_kind <= kKSTAuxiliary ? m_remembered : m_kind == kKSTMain ? SelectionOfRecord() : -1;
        return;
    }
    // kUmlageNone with target -1 is what ChooseCostUnit writes for a deliberate "no cost unit". It
    // has to be told apart from a target that can't be found, which is replaced by rule 0 below.
    const bool userNone = m_record.kind == kUmlageNone && m_record.targetId == -1;
    bool found = false;
    m_targetText = NameOfTarget(found);
    if (!found && !userNone) {
        m_record.kind = kUmlageRule;
        m_record.targetId = 0;
        m_targetText = UmlageRuleText(0);
    }
    // Comes last because the selection and the text are derived from the record, which must be
    // repaired by then.
    SetKind(m_kind);
}

// found separates a target with an empty name from one that doesn't exist. Each lookup that fails
// breaks out of the switch to the shared ending that clears it.
QString TUmlageEdit::NameOfTarget(bool& found) const
{
    found = true;
    switch (m_record.kind) {
    case kUmlageNone:
        found = false;
        return {};
    case kUmlageCostUnit:
        if (const model::TNode* node = m_model->Strukt(StructureKind::KT).FindNodeById(m_record.targetId))
            return node->GetCaption();
        break;
    case kUmlageKTParam:
        if (const TParam* param = m_model->KTParams().FindParamById(m_record.targetId))
            return param->GetName();
        break;
    case kUmlageKTGroup:
        if (const TKTGroupe* group = m_model->KTGroups().FindGroupeById(m_record.targetId))
            return group->GetName();
        break;
    case kUmlageRule:
        if (m_record.targetId >= 0 && m_record.targetId <= 2)
            return UmlageRuleText(m_record.targetId);
        break;
    case kUmlageKSTParam:
        if (const TParam* param = m_model->KSTParams().FindParamById(m_record.targetId))
            return param->GetName();
        break;
    default:
        break;
    }
    found = false;
    return {};
}

QString TUmlageEdit::ChoiceLabel() const
{
    if (m_kind == kKSTGeneral || m_kind == kKSTAuxiliary)
        return QStringLiteral("Strukturkostenumlage auf Kostenstellen");
    if (m_kind == kKSTMain)
        return QStringLiteral("Strukturkostenumlage auf Kostenträger");
    return {};
}

QStringList TUmlageEdit::Choices() const { return UmlageOptionTexts(m_kind); }

// Relies on the numeric order of the kinds: those that offer a choice must not be numbered above
// kKSTMain. SetSelection uses the same limit.
bool TUmlageEdit::ChoiceVisible() const { return m_kind <= kKSTMain; }

bool TUmlageEdit::ChoiceEnabled() const { return m_leaf && ChoiceVisible(); }

bool TUmlageEdit::PickEnabled() const
{
    if (!m_leaf)
        return false;
    // Selection 0 has no target to pick for these two kinds, whereas for a main cost centre
    // selection 0 is the rule and can be picked.
    if (m_kind == kKSTGeneral || m_kind == kKSTAuxiliary)
        return m_selection > 0;
    return m_kind == kKSTMain && m_selection >= 0;
}

bool TUmlageEdit::MatchesRecord(int selection) const
{
    if (m_record.kind == kUmlageRule)
        return selection == 0;
    if (m_record.kind == kUmlageNone)
        return selection == 1 && m_record.targetId == -1;
    // Compares the record kind with the selection as plain numbers, so the values for cost unit,
    // parameter and group must stay in step with cases 1, 2 and 3 in PickKind.
    return selection == m_record.kind;
}

int TUmlageEdit::SelectionOfRecord() const
{
    switch (m_record.kind) {
    case kUmlageRule: return 0;
    // A deliberate "no cost unit" was made under the cost unit choice, so it is shown there and
    // not under the rule.
    case kUmlageNone: return m_record.targetId == -1 ? 1 : 0;
    case kUmlageCostUnit:
    case kUmlageKTParam:
    case kUmlageKTGroup: return m_record.kind;
    default: return 0;
    }
}

// The selection is passed on as not made by the user, so m_remembered survives a change of kind: a
// general cost centre with selection 2 that becomes a main one and then general again returns to
// 2. Kinds without a choice lose selection and text, but the record stays untouched.
void TUmlageEdit::SetKind(std::uint8_t kind)
{
    m_kind = kind;
    if (!m_leaf)
        return;
    if (m_kind == kKSTGeneral || m_kind == kKSTAuxiliary)
        SetSelection(m_remembered, false);
    else if (m_kind == kKSTMain)
        SetSelection(SelectionOfRecord(), false);
    else {
        m_selection = -1;
        m_targetText.clear();
    }
}

void TUmlageEdit::SetSelection(int selection, bool user)
{
    if (!m_leaf || m_kind > kKSTMain)
        return;
    const int count = int(Choices().size());
    if (selection < 0 || selection >= count)
        selection = 0;
    m_selection = selection;
    bool found = false;
    if (m_kind == kKSTMain) {
        // A record that doesn't fit the new selection becomes rule 0 at once, while the text reads
        // as not assigned until something is picked. Going from rule 1 to selection 2 and back to
        // 0 therefore shows rule 0, not rule 1.
        if (!MatchesRecord(selection)) {
            m_record.kind = kUmlageRule;
            m_record.targetId = 0;
            m_targetText = selection > 0 ? kNotAssignedText : UmlageRuleText(0);
        } else {
            m_targetText = NameOfTarget(found);
        }
        return;
    }
    // Main cost centres have returned above, so only the options of general and auxiliary ones are
    // remembered.
    if (user)
        m_remembered = selection;
    if (selection == 1) {
        // A valid rule in the record is kept; anything else is replaced by rule 0.
        if (m_record.kind != kUmlageRule || m_record.targetId < 0 || m_record.targetId > 2) {
            m_record.kind = kUmlageRule;
            m_record.targetId = 0;
        }
        m_targetText = UmlageRuleText(m_record.targetId);
    } else if (selection == 2) {
        // The record is not changed here; ChooseKSTParam writes it once a parameter is picked.
        m_targetText = m_record.kind == kUmlageKSTParam ? NameOfTarget(found) : kNotAssignedText;
    } else {
        // Only the text goes. A record with rule 2 still holds it, so returning to selection 1
        // shows rule 2 again.
        m_targetText.clear();
    }
}

TUmlageEdit::TPick TUmlageEdit::PickKind() const
{
    if (!PickEnabled())
        return TPick::None;
    if (m_kind == kKSTMain) {
        switch (m_selection) {
        case 0: return TPick::Rule;
        case 1: return TPick::CostUnit;
        case 2: return TPick::KTParam;
        case 3: return TPick::KTGroup;
        default: return TPick::None;
        }
    }
    return m_selection == 1 ? TPick::Rule : m_selection == 2 ? TPick::KSTParam : TPick::None;
}

// True means that one of the Choose methods has run. A cancelled dialog or a target that can't be
// resolved gives false and leaves record and text as they were.
bool TUmlageEdit::Pick()
{
    switch (PickKind()) {
    case TPick::None:
        return false;
    case TPick::Rule: {
        const int rule = SelectFromList(QStringLiteral("Verteilungsart auswählen"), UmlageRuleTexts());
        if (rule < 0)
            return false;
        ChooseRule(rule);
        return true;
    }
    case TPick::CostUnit: {
        QString text;
        const int chosen = SelectKTNode(*m_model, -1, text, true);
        if (chosen < 0)
            return false;
        // Answer 0 stands for "no cost unit", so the nodes are shifted by one: answer 3 is the
        // node at position 2.
        if (chosen == 0) {
            ChooseCostUnit(nullptr);
            return true;
        }
        const model::TNode* node = NodeAtPosition(m_model->Strukt(StructureKind::KT).Tree(), chosen - 1);
        if (!node)
            return false;
        ChooseCostUnit(node);
        return true;
    }
    case TPick::KTParam: {
        const int position = m_model->KTParams().SelectParam(QStringLiteral("Kostenträgerparameter auswählen"));
        const TParam* param = m_model->KTParams().GetParam(position);
        if (!param)
            return false;
        // The id is kept, not the list position, because NameOfTarget looks the target up by id.
        ChooseKTParam(param->GetId());
        return true;
    }
    case TPick::KTGroup: {
        const TKTGroupe* group = m_model->KTGroups().GetGroupe(m_model->KTGroups().SelectGroupe());
        if (!group)
            return false;
        ChooseKTGroup(group->GetId());
        return true;
    }
    case TPick::KSTParam: {
        const int position = m_model->KSTParams().SelectParam(QStringLiteral("Kostenstellenparameter auswählen"));
        const TParam* param = m_model->KSTParams().GetParam(position);
        if (!param)
            return false;
        ChooseKSTParam(param->GetId());
        return true;
    }
    }
    return false;
}

// Expects a rule from 0 to 2, the range for which UmlageRuleText has a text.
void TUmlageEdit::ChooseRule(std::int32_t rule)
{
    m_record.kind = kUmlageRule;
    m_record.targetId = rule;
    m_targetText = UmlageRuleText(rule);
}

void TUmlageEdit::ChooseCostUnit(const model::TNode* node)
{
    const TNodeData* data = NodeDataOf(node);
    // Without node data the record gets the pair the constructor accepts as a deliberate choice,
    // so reopening the editor doesn't turn it into rule 0.
    if (!data) {
        m_record.kind = kUmlageNone;
        m_record.targetId = -1;
        m_targetText.clear();
        return;
    }
    m_record.kind = kUmlageCostUnit;
    m_record.targetId = data->GetId();
    m_targetText = node->GetCaption();
}

void TUmlageEdit::ChooseKTParam(std::int32_t id)
{
    m_record.kind = kUmlageKTParam;
    m_record.targetId = id;
    bool found = false;
    // Must follow the two assignments, since NameOfTarget reads the record. An unknown id leaves
    // the text empty; found is not needed here.
    m_targetText = NameOfTarget(found);
}

void TUmlageEdit::ChooseKTGroup(std::int32_t id)
{
    m_record.kind = kUmlageKTGroup;
    m_record.targetId = id;
    bool found = false;
    m_targetText = NameOfTarget(found);
}

void TUmlageEdit::ChooseKSTParam(std::int32_t id)
{
    m_record.kind = kUmlageKSTParam;
    m_record.targetId = id;
    bool found = false;
    m_targetText = NameOfTarget(found);
}

// ------------------------------------------------------------ opening balance

bool UpdateOpeningBalanceAfterBooking(TPlanModel& model, const QObject* form)
{
    // Without a change since the watcher's mark no update is requested, so the mark has to be set
    // before the booking starts.
    if (model.Watcher().ChangedSinceMark() == 0)
        return false;
    emit model.openingBalanceUpdateWanted(form);
    // Says only that the signal was sent, not that a receiver updated anything.
    return true;
}

} // namespace structure
