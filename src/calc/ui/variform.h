#pragma once
// The dialog "Varianten" in its two uses.
//
// Calculation mode (the default; TVari::EditCalcVariants through the editor
// "TVariForm" that RegisterVariForm installs): the check list VariBox holds the
// used variants in slot order, checked as the calculation set says; with
// exactly two checked, PcntCheck "&Abweichung berechnen" adds a deviation
// column, in percent or as an amount by the radio group rgoPcnt. At least one
// variant stays checked: unchecking the last checks the current variant
// again. OK writes the set and the columns per period into the TVari.
//
// Item mode (SetCalcMode(false)): an item dialog lets the user pick the
// variants an item exists in. The dialog writes nothing; its caller does:
//   TVariForm form(parent);
//   form.SetCalcMode(false);
//   form.SetVari(model.Vari());
//   form.SetVariantSet(item.variants);
//   if (form.exec() == QDialog::Accepted)
//       ... store form.GetVariantSet() through the edit helper ...
//
// On a read-only project OK is disabled in both modes and the caption carries
// the marks of the dialog base.

#include "calc/vari.h"
#include "platform/ui/userwin.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QRadioButton;

namespace platform {
class UiServices;
}

namespace calc {

class TVariForm : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TVariForm(QWidget* parent = nullptr);
    ~TVariForm() override;

    // Call before SetVari. False: item mode, label "Varianten auswählen",
    // no deviation controls.
    void SetCalcMode(bool calcMode);
    bool IsCalcMode() const { return m_calcMode; }
    // Lists the used variants; in calculation mode checks them from the
    // calculation set. The first entry is selected. The TVari must outlive
    // the dialog.
    void SetVari(TVari& vari);
    // Item mode: the checks from and to a five-flag array; unused slots read
    // as false.
    void SetVariantSet(const TVariArray& flags);
    TVariArray GetVariantSet() const;

    // What the dialog shows, in the terms of the core.
    const TVariCalcChoice& Choice() const { return m_choice; }

private:
    // The edit permission of the variants\' project; the open project\'s
    // until SetVari.
    bool WriteAllowed() const;
    void ShowChoice();
    void VariBoxClickCheck(QListWidgetItem* item);
    void PcntCheckClick();
    void btnOKClick();

    TVari* m_vari = nullptr;
    TVariCalcChoice m_choice;
    bool m_calcMode = true;
    bool m_showing = false;

    QLabel* m_label = nullptr;
    QListWidget* m_variBox = nullptr;
    QCheckBox* m_pcntCheck = nullptr;
    QGroupBox* m_rgoPcnt = nullptr;
    QRadioButton* m_percent = nullptr;
    QRadioButton* m_amount = nullptr;
    QPushButton* m_okButton = nullptr;
};

// Installs the dialog as the editor "TVariForm" of a TVari (calculation
// mode); the start-up of the user interface calls it once.
void RegisterVariForm(platform::UiServices& ui);

} // namespace calc
