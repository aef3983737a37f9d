#pragma once
// The two editors a parameter table hands to the user interface besides its
// table dialog:
//
// TfrmKTParam, the parameter dialog ("Kostenträgerparameter definieren", or
// "Kostenstellenparameter definieren" for a cost-centre parameter). It shows
// the parameter's name, short name, unit, category and flags, and applies
// them as the parameter's value on OK. OK is only enabled with edit
// permission; a value that breaks the parameter's rules (an empty name)
// keeps the dialog open with a warning at its field. A unit
// text with "/" in it is a quantity per something: typing one switches the
// category to "spezifische Menge", any other text to "allgemeine Menge". The
// flags "geldbezogen" and "immer berechnen" have no visible box; the hidden
// boxes carry them through unchanged.
//
// The cell editor: the time-dynamics dialog (TZDForm) on one cell of a
// table, with the global parameters and the table's other parameters as
// operands of the calculation rule. OK applies the cell's value (through the
// table's change watcher, which marks the change once); the form's OK is
// only offered with edit permission.
//
// A new parameter, not in a table yet, is edited as a value only
// (EditNewParam): OK checks the parameter's rules and hands the value back,
// so that the table takes the parameter with it as one change.
//
// RegisterParamDialogs installs the parameter dialog for "TfrmKTParam" and
// "TfrmKSTParam" (a TParam&) and the cell editor for kTabObjectEditorKind (a
// TTabObject&).

#include "platform/ui/userwin.h"
#include "structure/paramlist.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace platform {
class UiServices;
}

namespace structure {

class TParamAccess;
class TTabObject;
class TUnitBox;
class TUnitList;

class TfrmKTParam : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // costCentres: the caption of a cost-centre parameter. The unit box
    // offers the list's units; the parameter's own unit joins the list when
    // the list lacks it.
    TfrmKTParam(TParam& param, TUnitList& units, bool costCentres, QWidget* parent = nullptr);
    ~TfrmKTParam() override;

    // OK writes the checked value here instead of applying it to the
    // parameter.
    void TakeValueInto(TParam::TValue* value) { m_takenValue = value; }

    void OkClick();

private:
    void UnitTextChanged(const QString& text);

    TParam& m_param;
    TParam::TValue* m_takenValue = nullptr;
    // The project's edit permission, asked once when the dialog is made.
    bool m_editable = true;
    QLineEdit* m_nameEdit = nullptr;
    QLineEdit* m_shortNameEdit = nullptr;
    TUnitBox* m_unitBox = nullptr;
    QComboBox* m_artBox = nullptr;
    QCheckBox* m_showCheck = nullptr;
    QCheckBox* m_roundCheck = nullptr;
    QCheckBox* m_moneyCheck = nullptr;
    QCheckBox* m_calcCheck = nullptr;
    QPushButton* m_okButton = nullptr;
};

// The parameter dialog on a new parameter: true with its value, checked,
// when closed with OK; the parameter itself stays as it is.
bool EditNewParam(TParam& param, TParam::TValue& value, bool costCentres, QWidget* parent = nullptr);

// The cell editor; true when closed with OK on an editable project. In the
// types mode its caption names the cell's column.
bool EditTabCell(TTabObject& cell, bool typesMode = false, QWidget* parent = nullptr);

// The cell editor follows the session's types mode.
void RegisterParamDialogs(platform::UiServices& ui, const TParamAccess& access);

} // namespace structure
