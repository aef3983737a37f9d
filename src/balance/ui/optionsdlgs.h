#pragma once
// Two small option dialogs of the balance:
//   TfrmUVOptions "Kalkulatorische Zinsen für Umlaufvermögen": how the
//                 imputed interest on current assets is apportioned onto
//                 cost units (TUVOptions);
//   TfrmLiqui     "Vorgaben Liquiditätsplanung": the balancing mode, the
//                 take-over of the cost-unit result and the fixed-deposit
//                 interest rates (TLiquiditaet).
// Both show a write-protected project's values with OK disabled.
//
// RegisterOptionsDialogs installs them under "TUVOptions" and
// "TLiquiditaet".

#include "balance/liquiditaet.h"
#include "model/timedynamics.h"
#include "platform/ui/userwin.h"

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace model {
class TRealEdit;
class TTime;
} // namespace model

namespace platform {
class UiServices;
}

namespace structure {
class TPlanModel;
}

namespace finance {
class TUmlageControl;
}

namespace balance {

struct TUVOptions;

class TfrmUVOptions final : public platform::ui::TUserWin {
    Q_OBJECT

public:
    TfrmUVOptions(TUVOptions& options, structure::TPlanModel& model, bool writeAllowed, QWidget* parent = nullptr);
    finance::TUmlageControl& Panel() const { return *m_panel; }

private:
    void OkClick();

    TUVOptions& m_options;
    finance::TUmlageControl* m_panel = nullptr;
};

class TfrmLiqui final : public platform::ui::TUserWin {
    Q_OBJECT

public:
    TfrmLiqui(TLiquiditaet& options, const model::TTime& horizon, bool writeAllowed, QWidget* parent = nullptr);
    const model::TZD& EditedRates() const { return m_value.festgeldzinsen; }

private:
    void TakeClick();
    void RatesClick();
    void OkClick();

    TLiquiditaet& m_options;
    const model::TTime& m_horizon;
    bool m_writeAllowed;
    // What the dialog edits, read when it opens.
    TLiquiditaet::TValue m_value;
    QRadioButton* m_noneRadio = nullptr;
    QRadioButton* m_creditRadio = nullptr;
    QCheckBox* m_takeBox = nullptr;
    model::TRealEdit* m_takeEdit = nullptr;
    QLabel* m_percentLabel = nullptr;
};

void RegisterOptionsDialogs(platform::UiServices& ui);

} // namespace balance
