#pragma once
// The dialog "Vorgaben Kostenstellen" (TfrmBABOptions): the editor of the
// cost-centre sheet option (calc::TBABOptions), registered under the tag
// "TBABOptions". It shows the stored basis and on OK applies the chosen one
// (TBABOptions::Apply), which marks a change only when it differs. On a
// protected project it shows read-only and OK is disabled.

#include "calc/baboptions.h"
#include "platform/ui/userwin.h"

class QButtonGroup;
class QGroupBox;
class QPushButton;

namespace platform {
class UiServices;
}

namespace calc {

class TfrmBABOptions : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TfrmBABOptions(TBABOptions& options, QWidget* parent = nullptr);
    ~TfrmBABOptions() override;

    // Modal; true on OK.
    bool Execute();
    // The index of the checked item of "rgoBAB".
    int CheckedBasis() const;

private:
    void OkClick();

    TBABOptions& m_options;
    TBABOptions::TValue m_value; // as read when the dialog opened
    QGroupBox* m_group = nullptr;
    QButtonGroup* m_basis = nullptr;
    QPushButton* m_okButton = nullptr;
};

// Registers the dialog as the editor of TBABOptions.
void RegisterBABOptionsDlg(platform::UiServices& ui);

} // namespace calc
