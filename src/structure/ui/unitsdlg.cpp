/*
 * An editable combo box whose entries mirror the unit list by position. Both grow at the end
 * together, so an index from TUnitList::IndexOf is also valid in the box.
 */
#include "structure/ui/unitsdlg.h"

#include "structure/paramlist.h"
#include "structure/units.h"

#include <QLineEdit>

namespace structure {

TUnitBox::TUnitBox(TUnitList& units, QWidget* parent) : QComboBox(parent), m_units(units)
{
    setEditable(true);
    // New units reach the list through CommitUnit, when the dialog is
    // confirmed, not by Enter in the field.
    setInsertPolicy(QComboBox::NoInsert);
    lineEdit()->setMaxLength(TParam::kMaxUnitNameLength);
    Reload();
}

void TUnitBox::Reload()
{
    // clear() empties the edit field too, so the text is kept first.
    const QString shown = currentText();
    clear();
    addItems(m_units.Units());
    setCurrentIndex(m_units.IndexOf(shown));
    // setCurrentIndex puts the entry's spelling in the field; with "kg" listed and "KG" shown,
    // this line brings "KG" back.
    setEditText(shown);
}

void TUnitBox::SetUnit(const QString& unit)
{
    if (!unit.isEmpty() && m_units.IndexOf(unit) < 0) {
        m_units.AddUnit(unit);
        addItem(unit);
    }
    setCurrentIndex(unit.isEmpty() ? -1 : m_units.IndexOf(unit));
    setEditText(unit);
}

QString TUnitBox::CommitUnit()
{
    const QString unit = currentText();
    if (!unit.isEmpty() && m_units.IndexOf(unit) < 0) {
        m_units.AddUnit(unit);
        addItem(unit);
    }
    return unit;
}

} // namespace structure
