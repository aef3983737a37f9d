#pragma once
// TKAForm: the dialog of one account leaf (TKAInhalt::Edit): name and
// number, attribute, price index, whether the costs draw on stock or go into
// provisions, the payment split of a neutral account, and the formula or time
// dynamics (F_T_Btn opens TZDForm).
//
// The dialog edits the account's value (TKAInhalt::TValue), read when it
// opens: the formula, the time-dynamics flag, the account's own time dynamics
// (KAZDCube at the account id, a new default when none is stored), the 25
// payment shares and the stock article among it. OK applies the value;
// Cancel leaves the account, the cube and every use count as they were.
//
// Kinds (kainhalt.h) decide the title, which options may be chosen, the
// operands and pages of the formula dialog, and whether the payment panel is
// shown (neutral accounts only).
//
// An account that no longer draws on stock ("in Rückstellungen buchen" or
// "keine ..." chosen, or " - keiner - " picked) lets go of its article on OK,
// which lowers the article's user count.
//
// The account's rules (an int16 number among them) are its own: a value that
// breaks one is refused on OK with the message, and the dialog stays open at
// the field.
//
// Without edit permission the fields are read-only and OK changes nothing.
//
// RegisterKAForm installs the dialog for kKAFormEditorKind.

#include "model/sourcerec.h"
#include "model/timedynamics.h"
#include "platform/ui/userwin.h"
#include "structure/kainhalt.h"
#include "structure/references.h"

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QToolButton;
class QWidget;

namespace model {
class TIntEdit;
}

namespace platform {
class UiServices;
}

namespace structure {

class TKAForm : public platform::ui::TUserWin {
    Q_OBJECT

public:
    static constexpr int kVisibleShares = 6;

    TKAForm(TKAInhalt& contents, QWidget* parent = nullptr);
    ~TKAForm() override;

private:
    void BuildControls();
    void BuildOptions();
    void BuildPaymentPanel();
    void BuildButtons();
    void FillTitleAndKind();
    void FillFromContents();
    void rboClick();
    void btnLagerClick();
    void F_T_BtnClick();
    void scrPcntChange();
    void edtPcntExit(int tag);
    void btnOKClick();
    void NotesClick();

    // Reads the stock articles once, for the name of the account's article.
    bool LoadStock();
    void ShowArticle();
    void ShowShares();
    void ShowTotal();
    // Commits a focused share edit (Enter does not leave it); false when
    // its text was refused.
    bool LeaveFocusedShare();
    // The number of the number field; a text that is no whole number reads
    // as a number no account may have.
    int ReadNumber() const;
    // The value as the fields show it.
    TKAInhalt::TValue EditedValue(int number) const;
    // The operands of the formula dialog by kind.
    TReferenceList Operands() const;

    TKAInhalt& m_contents;
    // The project's edit permission, asked once when the dialog is made.
    bool m_editable = true;
    int m_kind = 0;
    // The value edited; formula, time dynamics, shares and article live only
    // here, the other fields in their widgets until OK.
    TKAInhalt::TValue m_value;
    // The offset of the first share edit as last shown.
    int m_shownFirst = 0;
    bool m_stockLoaded = false;
    bool m_notesOpened = false;

    QLineEdit* m_name = nullptr;
    model::TIntEdit* m_number = nullptr;
    QGroupBox* m_options = nullptr;
    QLabel* m_attribLabel = nullptr;
    QComboBox* m_attrib = nullptr;
    QCheckBox* m_priceIndex = nullptr;
    QRadioButton* m_normal = nullptr;
    QRadioButton* m_provisions = nullptr;
    QRadioButton* m_stock = nullptr;
    QPushButton* m_stockButton = nullptr;
    QWidget* m_periodPanel = nullptr;
    std::array<QLabel*, kVisibleShares> m_sharePanels{};
    std::array<model::TIntEdit*, kVisibleShares> m_shareEdits{};
    QScrollBar* m_scroll = nullptr;
    QLabel* m_total = nullptr;
    QPushButton* m_formulaButton = nullptr;
    QToolButton* m_notesButton = nullptr;
    QLabel* m_noteSign = nullptr;
    QPushButton* m_okButton = nullptr;
};

void RegisterKAForm(platform::UiServices& ui);

} // namespace structure
