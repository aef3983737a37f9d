#pragma once
// The dialog "Anlagengruppe" (TfrmAbuGroupe) that edits one asset group,
// and the question "Vorgabe für die Nutzungsdauer geändert" (TfrmAfaChange)
// that decides, for a group of all cost centres, whose assets follow a
// changed useful life.
//
// The dialog edits a value of the group (TAbuGroupEdit), never the group:
// OK holds the value to the group's rules (a broken one keeps the dialog
// open at its field); when the useful life of a stored group changed it
// asks whose assets follow and hands the answer back as lifeChangeMode: 0
// none, 1 the group's assets in the cost centre shown, 2 the group's assets
// in every cost centre. The register dialog applies all of it with its own
// OK. The life is read in the unit shown. A text that is no number, a
// fraction of a month where months are shown, and a life of 0 months or
// less or beyond kMaxAssetLife (a rate of 0 "% Afa/Jahr" among them) are
// refused, each with its own message, and the dialog stays open. The
// apportionment is edited in the one allocation control (umlagecontrol.h).
// On a protected project the dialog shows the group and OK is disabled.
//
// Only the user-interface thread uses it.

#include "finance/abuitem.h"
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

class TUmlageControl;

// What the group dialog edits of one group: the number it shows, whether the
// group is new, the cost centre the register dialog shows (a new group of
// one cost centre belongs to it), the group's value, and the answer whose
// assets follow a new life.
struct TAbuGroupEdit {
    std::int32_t id = 0;
    bool isNew = true;
    std::int32_t contextKst = kKSTAll;
    TAssetGroupValue value;
    std::uint8_t lifeChangeMode = 0;
};

class TfrmAbuGroupe : public platform::ui::TUserWin {
    Q_OBJECT

public:
    TfrmAbuGroupe(structure::TPlanModel& model, QWidget* parent = nullptr);
    ~TfrmAbuGroupe() override;

    void SetGroup(const TAbuGroupEdit& edit);
    // The edit as OK left it.
    const TAbuGroupEdit& Edited() const { return m_edit; }
    // The life in months as the dialog holds it.
    std::int32_t LifeMonths() const { return m_life; }

private:
    void UnitChanged(int unit);
    // Reads redtUseTime in the unit shown; false, with the message why, when
    // it gives no life.
    bool ReadLife();
    void PickVariants();
    // Whose assets follow a new life: the group's LifeChangeMode.
    std::uint8_t AskLifeChange(const QString& name, std::int32_t kst);
    void ShowBroken(TAssetGroupField field, const QString& message);
    void btnOKClick();

    structure::TPlanModel& m_model;
    TAbuGroupEdit m_edit;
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
    TUmlageControl* m_umlage = nullptr;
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

// TAbuGroupe.Edit: the dialog on the edit; true, and the edit as OK left
// it, when the dialog closed with OK.
bool EditAbuGroup(structure::TPlanModel& model, TAbuGroupEdit& edit, QWidget* parent = nullptr);

} // namespace finance
