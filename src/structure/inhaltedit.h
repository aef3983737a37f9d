#pragma once
// What the dialogs of cost centres and cost units decide without widgets:
// which parameter cells a node shows, the texts of its cells, the working
// copy of a cost centre's apportionment with its kind and option rules, the
// configuration of the cells a node uses and the edit of one cell's time
// dynamics. The cells are the dialog's copy (TTabInhalt::TCellValues, read
// when it opens); the Apply of the node's value stores them on OK, and a
// cancel leaves the node as it was. The dialogs (structure/ui/inhaltdlg.h)
// only show these and pass the user's actions on.
//
// Apportionment of a cost centre. The dialog works on a copy of the record;
// only OK hands it to TKSTInhalt::SetUmlage, which moves the use counts of
// the old and the new target. Opening a leaf looks the record's target up: a
// target that is gone, a rule above 2 and a kind the dialog does not know
// become kind 5 with rule 0. Kind 0 ("no apportionment") is written by the
// dialog only with target -1 (the entry " - Keiner - " of the cost-unit
// picker); a record of kind 0 with target -1 is therefore the user's choice
// and is kept, while a kind 0 with any other target (the all-zero record of a
// cost centre nobody set up) opens as kind 5 with rule 0.

#include "structure/kstinhalt.h"
#include "structure/tabinhalt.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace model {
class TZD;
}

namespace structure {

class TParamList;
class TPlanModel;

// ------------------------------------------------------------ texts

// "Allgemeine Kostenstelle", "Hilfskostenstelle", "Hauptkostenstelle",
// "Verwaltung", "Vertrieb".
QStringList KSTKindTexts();
// The three rule texts of apportionment kind 5; empty outside 0..2.
QStringList UmlageRuleTexts();
QString UmlageRuleText(std::int32_t rule);
inline const QString kNotAssignedText = QStringLiteral("nicht zugewiesen");

// What the information label of a node dialog says when it shows no cells:
// nothing for a branch; for a leaf that the configuration has to set up,
// when parameters exist, else that there are no parameters yet.
QString CellViewInfoText(bool costCentre, bool branch, bool hasParams);

// ------------------------------------------------------------ cells in use

using TCellValue = TTabInhalt::TCellValue;
using TCellValues = TTabInhalt::TCellValues;

// The parameters (rows) and columns a node uses: a position is in use when at
// least one of its cells exists and is used. Both in table order.
struct TCellsInUse {
    std::vector<int> rows;
    std::vector<int> columns;
    bool Empty() const { return rows.empty() || columns.empty(); }
};
TCellsInUse CellsInUse(const TCellValues& cells);

// The text of one cell: its item's status text, or for a cell without item
// "leer" when the table's cell is marked empty (or missing), else "global".
QString CellText(const TCellValues& cells, const TParamList* params, int row, int column);

// ------------------------------------------------------------ cell edit

// The table cell's mode: time dynamics for a cell not made yet.
bool TableZDMode(const TParamList* params, int row, int column);
// The mode the cell editor opens with: the cell's own when it overrides the
// table's, else the table cell's.
bool CellZDMode(const TCellValue& cell, bool tableMode);

// What the time-dynamics dialog answered.
struct TCellEditResult {
    bool usesGlobal = false;
    const model::TZD* edited = nullptr;
    bool zdMode = true;
};
// Takes the dialog's answer into the cell: the global time dynamics drops
// the own one and marks the cell global; a time dynamics that differs from
// the cell's own (or any, when it had none) replaces it and marks the cell
// not global. The cell overrides the table's mode, with the answer's mode,
// when that differs from the table cell's, or when it equals it and the cell
// is not global. True when anything changed.
bool ApplyCellEdit(TCellValue& cell, bool tableMode, const TCellEditResult& result);

// ------------------------------------------------------------ configuration

// The check lists of the configuration: every parameter and every column,
// checked when one of its cells is used.
struct TCellConfig {
    std::vector<bool> params;
    std::vector<bool> columns;
};
TCellConfig ConfigFromCells(const TCellValues& cells, int params, int columns);
// Writes the configuration into the cells: outside the types mode the first
// column is checked; every cell whose parameter and column are both checked
// is used (its item made when missing), every other existing one is not.
// True when anything changed.
bool ApplyConfig(TCellValues& cells, TCellConfig config, bool typesMode);

// ------------------------------------------------------------ apportionment

// The working copy of a cost centre's kind, apportionment option and record,
// with the rules of the dialog's kind list ("Art"), option list ("Umlage")
// and target button ("···").
class TUmlageEdit {
public:
    // What the target button picks.
    enum class TPick { None, Rule, CostUnit, KTParam, KTGroup, KSTParam };

    // A leaf gets its record checked (see above); a branch keeps it as it is
    // and offers no choices.
    TUmlageEdit(TPlanModel& model, std::uint8_t kind, std::uint8_t option, const TUmlageInfo& record, bool leaf);

    std::uint8_t Kind() const { return m_kind; }
    const TUmlageInfo& Record() const { return m_record; }
    // The option list's selection, -1 for none.
    int Selection() const { return m_selection; }
    int RememberedOption() const { return m_remembered; }
    // The label above the option list and the items of the list.
    QString ChoiceLabel() const;
    QStringList Choices() const;
    bool ChoiceVisible() const;
    bool ChoiceEnabled() const;
    bool PickEnabled() const;
    // The target's name (lblParam).
    const QString& TargetText() const { return m_targetText; }

    // The kind list changed: the option list of the kind and its selection.
    void SetKind(std::uint8_t kind);
    // The option list changed; user marks a change the user made (remembered
    // for kinds 0 and 1).
    void SetSelection(int selection, bool user);

    TPick PickKind() const;
    // The target button: asks the user through the pickers and stores the
    // choice in the record. True when something was chosen.
    bool Pick();
    // The choices themselves, as the pickers hand them over.
    void ChooseRule(std::int32_t rule);
    // nullptr chooses " - Keiner - ".
    void ChooseCostUnit(const model::TNode* node);
    void ChooseKTParam(std::int32_t id);
    void ChooseKTGroup(std::int32_t id);
    void ChooseKSTParam(std::int32_t id);

    // The option OK stores: the selection, 0 when there is none.
    std::uint8_t OptionToStore() const { return std::uint8_t(m_selection < 0 ? 0 : m_selection); }

private:
    // Whether a selection of the kind-2 list stands for the record.
    bool MatchesRecord(int selection) const;
    int SelectionOfRecord() const;
    QString NameOfTarget(bool& found) const;

    TPlanModel* m_model;
    bool m_leaf;
    std::uint8_t m_kind;
    TUmlageInfo m_record;
    int m_selection = -1;
    int m_remembered = 0;
    QString m_targetText;
};

// The node at a position of the tree in pre-order (from 0 at the first top
// node), nullptr outside.
model::TNode* NodeAtPosition(const model::TTree& tree, int position);

// ------------------------------------------------------------ opening balance

// After a booking changed data the opening balance is recomputed from the
// data; it lies above the structure, so the model announces it
// (TPlanModel::openingBalanceUpdateWanted) and the project that owns the
// opening balance does it. Asks when the change watcher saw a data change
// since its mark was reset; answers whether it asked.
bool UpdateOpeningBalanceAfterBooking(TPlanModel& model, const QObject* form);

} // namespace structure
