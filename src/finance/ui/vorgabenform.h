#pragma once
// The base of the editors of one financing item (credit, subsidy,
// contribution, loan). The dialog works on the item itself through its
// setters and keeps a clone taken when it opened; when it closes any other
// way than with OK, the item is restored from the clone (Assign), so nothing
// of a cancelled edit stays. The change watcher learns of an edit only from
// the item's AfterEdit, which EditItem runs after OK.
//
// Without edit permission the dialog shows the item, its fields can be
// typed into, but OK and the buttons that change things are disabled, so
// every change is undone on closing.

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

    void done(int result) override;

protected:
    // The OK, Cancel and help row; OK runs OkClick, which accepts when it
    // answers true.
    TButtonRow MakeItemButtons();
    virtual bool OkClick() = 0;
    // OK refused by one of the item's rules: the message, then the field in
    // front (its page chosen) with the focus. Answers false, for OkClick.
    bool RefuseOk(const QString& message, QWidget* field);
    // The same for the item's CheckRules, with the dialog's field of each
    // rule; true when the item keeps them.
    bool ItemKeepsRules(std::initializer_list<std::pair<TVorgabenField, QWidget*>> fields);
    // Call last in the derived constructor.
    void FinishItemSetup();

private:
    TVorgabenObject& m_item;
    std::unique_ptr<TVorgabenObject> m_clone;
    QPushButton* m_ok = nullptr;
};

// One row of a form: the caption (its buddy the field), the field and an
// optional unit beside it. Answers the caption's label.
QLabel* AddFormRow(QGridLayout* grid, int row, const QString& caption, QWidget* field, QWidget* unit = nullptr);
// A label with the text (a unit or a currency symbol beside a field).
QLabel* UnitLabel(const QString& text, QWidget* parent, const char* name = nullptr);

// The edit of an item in its dialog: BeforeEdit, the dialog made by make and
// run modally, AfterEdit on OK; answers whether it was closed with OK.
bool EditItem(TVorgabenObject& item, const std::function<std::unique_ptr<TVorgabenForm>()>& make);

} // namespace finance
