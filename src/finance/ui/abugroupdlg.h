#pragma once
// The dialog "Anlagengruppe" (TfrmAbuGroupe) that edits one asset group,
// and the question "Vorgabe für die Nutzungsdauer geändert" (TfrmAfaChange)
// that decides, for a group of all cost centres, whose assets follow a
// changed useful life.
//
// EditAbuGroup runs both: OK applies the dialog's value to the group
// through its edit (a refused rule keeps the dialog open), and the group's LifeChangeMode tells the caller what
// the assets shall do: 0 nothing, 1 the loaded assets of the group take its
// life, 2 the assets of the group in every cost centre take it, which
// RewriteGroupAssets does in "ABU.DB" once the caller has saved the group
// (the caller then reloads). A useful life of 0 months, or a rate of 0 "%
// Afa/Jahr", is refused with a message and the dialog stays open. On a
// protected project the dialog shows the group and OK is disabled.
//
// Only the user-interface thread uses it.

#include "platform/ui/userwin.h"
#include "structure/kstinhalt.h"

#include <array>
#include <cstdint>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;

namespace structure {
class TPlanModel;
}

namespace finance {

class TAbus;
class TAbuGroupe;

class TfrmAbuGroupe : public platform::ui::TUserWin {
    Q_OBJECT

public:
    TfrmAbuGroupe(structure::TPlanModel& model, QWidget* parent = nullptr);
    ~TfrmAbuGroupe() override;

    void SetGroup(TAbuGroupe& group);
    // The life in months as the dialog holds it.
    std::int32_t LifeMonths() const { return m_life; }

private:
    void UnitChanged(int unit);
    // Reads redtUseTime; false (with the message) for no life.
    bool ReadLife();
    void SearchTarget();
    void PickPercentageKT();
    void PickVariants();
    void ShowUmlage();
    void btnOKClick();

    structure::TPlanModel& m_model;
    TAbuGroupe* m_group = nullptr;
    structure::TUmlageInfo m_umlage{};
    std::int32_t m_life = 120;
    std::array<bool, 5> m_variants{};
    int m_shownUnit = 0;

    QTabWidget* m_pages = nullptr;
    QLineEdit* m_edtGrpNr = nullptr;
    QLineEdit* m_edtGrpName = nullptr;
    QComboBox* m_cboAfa = nullptr;
    QLabel* m_lblKST = nullptr;
    QComboBox* m_cboKST = nullptr;
    QLabel* m_lblVaris = nullptr;
    QLineEdit* m_edtPrice = nullptr;
    QLineEdit* m_redtUseTime = nullptr;
    QComboBox* m_cbNDEinheit = nullptr;
    QLineEdit* m_edtPcnt = nullptr;
    QLabel* m_lblKT = nullptr;
    QComboBox* m_cboUmlage = nullptr;
    QLabel* m_lblUmlage = nullptr;
    QPushButton* m_btnOK = nullptr;
};

class TfrmAfaChange : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TfrmAfaChange(QWidget* parent = nullptr);
    void SetGroupName(const QString& name);
    int GetChoice() const;

private:
    QLabel* m_label4 = nullptr;
    QRadioButton* m_thisKst = nullptr;
    QRadioButton* m_allKst = nullptr;
};

// TAbuGroupe.Edit: true when the dialog closed with OK; sets the group's
// LifeChangeMode (see above).
bool EditAbuGroup(structure::TPlanModel& model, TAbuGroupe& group, std::int32_t contextKst,
                  QWidget* parent = nullptr);
// Gives every stored asset of the group the group's useful life and
// apportionment; the assets keep their cost centres.
void RewriteGroupAssets(TAbus& abus, const TAbuGroupe& group);

} // namespace finance
