#pragma once
// TKAForm: the dialog of one account leaf (TKAInhalt::Edit): name and
// number, attribute, price index, whether the costs draw on stock or go into
// provisions, the payment split of a neutral account, and the formula or time
// dynamics (F_T_Btn opens TZDForm).
//
// The dialog works on copies: the formula, the time-dynamics flag, the
// account's own time dynamics (KAZDCube at the account id, a new default when
// none is stored), the 25 payment shares and the stock article. OK stores
// them through the account's setters and the time dynamics into KAZDCube;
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
// The account number is an int16: OK refuses a number outside -32768..32767
// with a message and the dialog stays open.
//
// Without edit permission OK writes nothing into the account but still hands
// the account's flags to its entry in the account list.
//
// RegisterKAForm installs the dialog for kKAFormEditorKind.

#include "model/sourcerec.h"
#include "model/timedynamics.h"
#include "platform/ui/userwin.h"
#include "structure/kainhalt.h"
#include "structure/references.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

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

    // The working copies.
    const model::TSourceRec& WorkingFormula() const { return m_formula; }
    bool WorkingZDMode() const { return m_zdMode; }
    const model::TZD& WorkingZD() const { return *m_zd; }
    const TPaymentSplit& WorkingShares() const { return m_shares; }
    std::int32_t WorkingArticle() const { return m_article; }
    bool IsChanged() const { return m_changed; }

private:
    void BuildControls();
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
    // The number of the number field, or nothing after a message.
    std::optional<int> ReadNumber();
    // The operands of the formula dialog by kind.
    TReferenceList Operands() const;

    TKAInhalt& m_contents;
    // The project's edit permission, asked once when the dialog is made.
    bool m_editable = true;
    int m_kind = 0;
    model::TSourceRec m_formula;
    bool m_zdMode = false;
    std::unique_ptr<model::TZD> m_zd;
    TPaymentSplit m_shares{};
    // The offset of the first share edit as last shown.
    int m_shownFirst = 0;
    std::int32_t m_article = -1;
    bool m_changed = false;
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
