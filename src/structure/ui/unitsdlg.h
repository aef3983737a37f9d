#pragma once
// TUnitBox: the unit field of the parameter dialogs, an editable combo box
// over the project's unit list (TUnitList). It offers the listed units and
// takes any text up to the length of a parameter's unit.
//
// The list learns every unit that a dialog shows or stores: SetUnit adds a
// unit that the list lacks before showing it, CommitUnit adds the typed text
// when the dialog is confirmed. Texts compare without regard to case, as the
// list does; the field keeps the spelling it was given.

#include <QComboBox>
#include <QString>

namespace structure {

class TUnitList;

class TUnitBox : public QComboBox {
    Q_OBJECT

public:
    explicit TUnitBox(TUnitList& units, QWidget* parent = nullptr);

    // The list's units as the box's entries, in list order; the text shown
    // stays.
    void Reload();
    // Shows a unit; a non-empty unit that the list lacks is added to it and
    // to the entries first.
    void SetUnit(const QString& unit);
    // The text shown, as typed.
    QString Unit() const { return currentText(); }
    // Adds the text shown to the list (an empty text adds nothing) and answers
    // it.
    QString CommitUnit();

private:
    TUnitList& m_units;
};

} // namespace structure
