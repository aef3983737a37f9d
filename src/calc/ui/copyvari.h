#pragma once
// The dialog "Variante kopieren": which variant goes into the current one,
// which periods of its time courses, and which statuses and transaction
// memberships come along. It edits a TVariCopyRequest (editor
// "TfrmCopyVari", installed by RegisterCopyVariForm) and writes the choice
// into it only when the user confirms the warning on OK; the run layer's
// CopyVariant does the copy.

#include "calc/vari.h"
#include "platform/ui/userwin.h"

class QCheckBox;
class QGroupBox;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace platform {
class UiServices;
}

namespace calc {

class TfrmCopyVari : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TfrmCopyVari(QWidget* parent = nullptr);
    ~TfrmCopyVari() override;

    // Shows the request's entries, periods and options; the first entry is
    // selected. The request must outlive the dialog; OK writes into it.
    void SetRequest(TVariCopyRequest& request);

    // The position kept for the selected entry, -1 without selection.
    int GetSourceIndex() const;
    // Low byte configuration, high byte bookings.
    std::uint16_t GetKTOptions() const;
    std::uint16_t GetKSTOptions() const;
    // Byte 0 assets, 1 contributions, 2 subsidies, 3 loans.
    std::uint32_t GetTransactionOptions() const;
    std::vector<bool> GetPeriods() const;

private:
    void ShowCaption();
    void SetAllPeriods(bool on);
    void btnOKClick();

    TVariCopyRequest* m_request = nullptr;

    QTabWidget* m_pages = nullptr;
    QGroupBox* m_gboVaris = nullptr;
    QListWidget* m_lbxVaris = nullptr;
    QGroupBox* m_gboPeriods = nullptr;
    QListWidget* m_cbxPeriods = nullptr;
    QCheckBox* m_chkKTConfig = nullptr;
    QCheckBox* m_chkKTBooks = nullptr;
    QCheckBox* m_chkKSTConfig = nullptr;
    QCheckBox* m_chkKSTBooks = nullptr;
    QCheckBox* m_chkAbu = nullptr;
    QCheckBox* m_chkBeitrag = nullptr;
    QCheckBox* m_chkFoerder = nullptr;
    QCheckBox* m_chkKredit = nullptr;
    QPushButton* m_okButton = nullptr;
};

// Installs the dialog as the editor "TfrmCopyVari" of a TVariCopyRequest;
// the start-up of the user interface calls it once.
void RegisterCopyVariForm(platform::UiServices& ui);

} // namespace calc
