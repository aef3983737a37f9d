#pragma once
// The base of the editors of one financing item (credit, subsidy,
// contribution, loan). A dialog reads the item's value when it opens, its
// fields edit only that value, and OK applies it (model/edit.h): the item's
// rules are checked there, a broken one keeps the dialog open with the field
// in front, and an accepted value is stored and marked as one change. Any
// other close leaves the item as it was, since nothing reached it.
//
// Without edit permission the dialog shows the item, its fields can be
// typed into, but OK and the buttons that change things are disabled.

#include "finance/vorgaben.h"
#include "platform/ui/userwin.h"

#include <functional>
#include <initializer_list>
#include <memory>

class QGridLayout;
class QLabel;
class QPushButton;

namespace platform {
class UiServices;
}

namespace finance {

class TVorgabenForm : public platform::ui::TUserWin {
    Q_OBJECT
public:
    TVorgabenForm(TVorgabenObject& item, const QString& contextKey, QWidget* parent);
    ~TVorgabenForm() override;

    TVorgabenObject& Item() const { return m_item; }
    bool WriteAllowed() const;

protected:
    // The OK, Cancel and help row; OK runs OkClick, which accepts when it
    // answers true.
    TButtonRow MakeItemButtons();
    virtual bool OkClick() = 0;
    // OK refused by one of the item's rules: the message, then the field in
    // front (its page chosen) with the focus. Answers false, for OkClick.
    bool RefuseOk(const QString& message, QWidget* field);
    // The answer of an Apply (or a check) at OK, with the dialog's field of
    // each rule: true when it was taken; a broken rule as RefuseOk, a refused
    // edit (the watcher warned already) keeps the dialog open as it is.
    bool Taken(const TVorgabenCheck& answer, std::initializer_list<std::pair<TVorgabenField, QWidget*>> fields);
    // The immediate feedback as a field is left: the message of its rule,
    // shown at the field; true when there is none.
    static bool FieldKeepsRule(QWidget* field, const QString& message);
    // Call last in the derived constructor.
    void FinishItemSetup();

private:
    TVorgabenObject& m_item;
    QPushButton* m_ok = nullptr;
};

// One row of a form: the caption (its buddy the field), the field and an
// optional unit beside it. Answers the caption's label.
QLabel* AddFormRow(QGridLayout* grid, int row, const QString& caption, QWidget* field, QWidget* unit = nullptr);
// A label with the text (a unit or a currency symbol beside a field).
QLabel* UnitLabel(const QString& text, QWidget* parent, const char* name = nullptr);

// The edit of an item in its dialog: the dialog made by make, run modally;
// answers whether it was closed with OK (its OK applied the value).
bool EditItem(const std::function<std::unique_ptr<TVorgabenForm>()>& make);

} // namespace finance
