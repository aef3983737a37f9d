#pragma once
// The allocation control: the share of an amount placed on one cost unit
// ("edtPcnt", "lblKT" "% auf Kostenträger ...", "btnKT" "Kostenträger
// auswählen ...") and the rule for the rest ("Umlage des Restbetrages ...",
// "cboUmlage" with "keine Umlage", "auf Kostenträger ...", "nach
// Kostenträgerparameter ...", "auf Kostenträgergruppe ...", then the
// caller's own kinds, "btnSearch" "···" and "lblUmlage" with the target's
// name). The financing items, the asset register and the balance's options
// all allocate this way and use this one control.
//
// It edits a copy of the allocation; the owner reads Record() when it keeps
// the edit. Choosing another kind in the list clears the target: the kind is
// set only by a target chosen with "···". The caller's own kinds (codes 4,
// 5, ... in the order given) have targets the caller finds: "···" runs
// OnSearchExtra and the caller answers with SetKindAndTarget; or they need
// none (SetExtraKindsWithoutTarget, the asset group's "über Kostenstelle"),
// and choosing one in the list sets it.
//
// Three arrangements: Page, the tab of a financing dialog (the share in one
// row, the picker below it on the right, the rest underneath); Panel, the
// compact grid the balance's dialogs embed; and Trees, the asset register's
// page, which says it the other way round: "Umlage der kalkulatorischen
// Kosten zu" "edtUmlage" "% " by the rule in "cbUmlage", the targets of the
// chosen kind in the tree "tvUmlage" under "lblUmlage" (a click there is the
// choice), and the rest on the cost unit checked in "cbKT" ("Umlage des
// Restbetrages auf Kostenträger...") and clicked in the tree "tvKT" under
// "lblKT". Its field shows the share by the rule, 100 − the percentage; its
// trees follow the cost units, parameters and groups as they change.
//
// Usage:
//   auto* umlage = new TUmlageControl(model, TUmlageControl::Arrangement::Page,
//                                     {QStringLiteral("über Investition")});
//   umlage->SetRecord(item.GetUmlage(), investmentText);
//   ... on OK: value.umlage = umlage->Record();

#include "structure/kstinhalt.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QModelIndex;
class QPushButton;
class QStandardItemModel;
class QTreeView;

namespace model {
class TRealEdit;
}

namespace structure {
class TPlanModel;
class TStruktModel;
} // namespace structure

namespace finance {

class TUmlageControl : public QWidget {
    Q_OBJECT
public:
    enum class Arrangement { Page, Panel, Trees };
    // The first code of the caller's own kinds.
    static constexpr std::uint8_t kFirstExtraKind = 4;

    TUmlageControl(structure::TPlanModel& model, Arrangement arrangement, const QStringList& extraKinds = {},
                   QWidget* parent = nullptr);
    ~TUmlageControl() override;

    // Takes a copy of the allocation and looks its targets up: a target that
    // is gone makes the kind 0 with target -1, a cost unit that is gone -1.
    // One of the caller's kinds shows extraText; an empty text makes it kind
    // 0 as well.
    void SetRecord(const structure::TUmlageInfo& record, const QString& extraText = QString());
    // The allocation with the share the field holds (percent / 100).
    structure::TUmlageInfo Record() const;
    void SetKindAndTarget(std::uint8_t kind, std::int32_t target, const QString& text);
    int KindIndex() const;
    // Without edit permission the pickers stay disabled.
    void SetChangesAllowed(bool allowed);
    // The caller's kinds need no target: chosen in the list they are set,
    // and SetRecord keeps them without a text.
    void SetExtraKindsWithoutTarget() { m_extraWithoutTarget = true; }
    // The share's field, where a broken rule about the share sends the focus.
    QWidget* ShareField() const;

    // After the list's index changed to one other than the kind of the
    // record (the target is cleared by then).
    std::function<void(int index)> OnKindChanged;
    // "···" with one of the caller's kinds chosen.
    std::function<void(int index)> OnSearchExtra;

signals:
    // The user changed the allocation (the share as its field is left).
    void changed();

private:
    void BuildPickers();
    void BuildPage();
    void BuildPanel();
    void BuildTrees();
    // The field's number for a percentage, and back.
    platform::Extended Shown(platform::Extended percentage) const;
    platform::Extended Taken(platform::Extended shown) const;
    void ShowTargets();
    void ShowCostUnitTree();
    void TargetClicked(const QModelIndex& index);
    void CostUnitChecked(bool checked);
    void CostUnitClicked(const QModelIndex& index);
    QString TargetName() const;
    void ShowCostUnit();
    void ShowKind();
    void PickCostUnit();
    void KindChange(int index);
    void SearchClick();
    void TakePercentage();

    structure::TPlanModel& m_model;
    Arrangement m_arrangement;
    structure::TUmlageInfo m_record{0, -1, 0, -1};
    QString m_extraText;
    model::TRealEdit* m_pcnt = nullptr;
    QLabel* m_ktLabel = nullptr;
    QPushButton* m_ktButton = nullptr;
    QLabel* m_restLabel = nullptr;
    QComboBox* m_kindBox = nullptr;
    QPushButton* m_searchButton = nullptr;
    QLabel* m_targetLabel = nullptr;
    // Trees only.
    QCheckBox* m_ktCheck = nullptr;
    QTreeView* m_targetTree = nullptr;
    QTreeView* m_ktTree = nullptr;
    structure::TStruktModel* m_costUnits = nullptr;
    QStandardItemModel* m_targetList = nullptr;
    bool m_allowed = true;
    bool m_showing = false;
    bool m_extraWithoutTarget = false;
};

} // namespace finance
