#pragma once
// The allocation page of the financing dialogs: the share of an item's
// costs or releases placed on one cost unit ("% auf Kostenträger ...") and
// the rule for the rest ("Umlage des Restbetrages ..."). The page works on a
// copy of the item's allocation, the pending allocation, which the dialog
// hands to the item on OK (TVorgabenObject::SetUmlage).
//
// The kinds are those of the items: 0 "keine Umlage", 1 "auf Kostenträger
// ...", 2 "nach Kostenträgerparameter ...", 3 "auf Kostenträgergruppe ..."
// and, for subsidies and loans, 4 "über Investition" (the asset the item is
// linked to). Changing the list clears the target; the kind is set only by
// a choice made with "···" (the dialog decides what kind 4 means: the
// subsidy links an asset with its own button, the loan picks one here).
//
// Assets are picked in the asset register's dialog in pick mode, which the
// user interface registers under kAbuPickEditorKind; without it the page
// offers no asset search.

#include "finance/vorgaben.h"

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;

namespace model {
class TRealEdit;
}

namespace structure {
class TPlanModel;
}

namespace finance {

class TAbus;

// The asset dialog in pick mode on the register: preset with assetId (-1
// none) and shown with the caption; on OK assetId is the chosen asset, -1
// for none.
inline const QString kAbuPickEditorKind = QStringLiteral("TAbusPick");
struct TAbuPickRequest {
    TAbus* assets = nullptr;
    std::int32_t assetId = -1;
    QString caption;
};
// Opens the pick dialog; false when it was cancelled or is not registered.
bool PickAsset(TAbuPickRequest& request);
bool CanPickAssets();

// "Kostenstelle\Anlage" of an asset whose cost centre exists; empty when the
// asset or its cost centre is gone.
QString AssetTargetText(structure::TPlanModel& model, TAbus* assets, std::int32_t assetId);

class TUmlagePage : public QWidget {
    Q_OBJECT
public:
    TUmlagePage(structure::TPlanModel& model, bool withInvestment, QWidget* parent = nullptr);
    ~TUmlagePage() override;

    // Takes a copy of the allocation and looks its targets up: a target that
    // is gone makes the kind 0 with target -1, a cost unit that is gone -1.
    // Kind 4 shows investmentText; an empty text makes it kind 0 as well.
    void Bind(const TUmlageInfo& umlage, const QString& investmentText = QString());
    // The pending allocation with the share of the field (percent / 100).
    TUmlageInfo Pending();
    const TUmlageInfo& PendingKindAndTarget() const { return m_pending; }
    void SetKindAndTarget(std::uint8_t kind, std::int32_t target, const QString& text);
    int KindIndex() const;

    // Runs after the list's index changed to one other than the pending kind
    // (after the target was cleared).
    std::function<void(int index)> OnKindChanged;
    // "···" with "über Investition" chosen.
    std::function<void()> OnSearchInvestment;

    // Without edit permission the pickers stay disabled.
    void SetChangesAllowed(bool allowed);

private:
    void KTClick();
    void KindChange(int index);
    void SearchClick();
    void ShowCostUnit(const QString& caption);

    structure::TPlanModel& m_model;
    TUmlageInfo m_pending{0, -1, 0, -1};
    model::TRealEdit* m_pcnt = nullptr;
    QLabel* m_ktLabel = nullptr;
    QPushButton* m_ktButton = nullptr;
    QComboBox* m_kindBox = nullptr;
    QPushButton* m_searchButton = nullptr;
    QLabel* m_targetLabel = nullptr;
    bool m_binding = false;
};

} // namespace finance
