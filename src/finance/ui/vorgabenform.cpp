/*
 * Carries an item editor through the steps its kinds share: making the buttons, fitting the dialog
 * to the write permission, and handling OK. A click on OK first settles the focused number or
 * month field and then asks the derived OkClick, which can hand the item's answer to Taken; a
 * broken rule passes from there to RefuseOk and the dialog stays open. A derived constructor has
 * to call MakeItemButtons before FinishItemSetup, because the second sets the state of the button
 * that the first one stores.
 */
#include "finance/ui/vorgabenform.h"

#include "model/ui/fieldhint.h"
#include "model/ui/realedit.h"
#include "model/ui/timeedit.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include <algorithm>

namespace finance {

TVorgabenForm::TVorgabenForm(TVorgabenObject& item, const QString& contextKey, QWidget* parent)
    : platform::ui::TUserWin(parent, contextKey), m_item(item)
{
}

TVorgabenForm::~TVorgabenForm() = default;

bool TVorgabenForm::WriteAllowed() const
{
    return m_item.Watcher().IsWriteAllowed();
}

platform::ui::TUserWin::TButtonRow TVorgabenForm::MakeItemButtons()
{
    TButtonRow buttons = MakeButtonRow();
    m_ok = buttons.ok;
    // The permission is asked again at the click, since FinishItemSetup sets the button's state
    // only once.
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (!WriteAllowed())
            return;
        // Enter presses OK while a field still holds what was typed: it
        // counts as left first. A text the field refuses keeps the dialog
        // open.
        QWidget* focus = focusWidget();
        if (auto* number = qobject_cast<model::TIntEdit*>(focus)) {
            if (!number->LeaveField())
                return;
        } else if (auto* month = qobject_cast<model::TTimeEdit*>(focus)) {
            if (!month->LeaveField())
                return;
        }
        if (OkClick())
            accept();
    });
    return buttons;
}

bool TVorgabenForm::RefuseOk(const QString& message, QWidget* field)
{
    platform::ShowError(message);
    if (!field)
        return false;
    // Climbs from the field through its parents until it meets a widget that is a page of the tab
    // control; indexOf answers -1 for the others. The page comes to the front before the field
    // gets the focus, so the user sees where to correct.
    if (auto* pages = findChild<QTabWidget*>(QStringLiteral("pcoMain")))
        for (QWidget* page = field; page; page = page->parentWidget())
            if (pages->indexOf(page) >= 0)
                pages->setCurrentWidget(page);
    field->setFocus();
    return false;
}

bool TVorgabenForm::Taken(const TVorgabenCheck& answer,
                          std::initializer_list<std::pair<TVorgabenField, QWidget*>> fields)
{
    // Asked before Ok, so that a refused edit ends here without a second message.
    if (answer.refused)
        return false;
    if (answer.Ok())
        return true;
    // A rule with no field in the list leaves this null, and RefuseOk then shows only the message.
    QWidget* field = nullptr;
    for (const auto& [rule, widget] : fields)
        if (rule == answer.field)
            field = widget;
    return RefuseOk(answer.message, field);
}

bool TVorgabenForm::FieldKeepsRule(QWidget* field, const QString& message)
{
    if (!message.isEmpty())
        model::ShowFieldHint(field, message);
    return message.isEmpty();
}

void TVorgabenForm::FinishItemSetup()
{
    // Every page's tab stays in sight.
    if (auto* pages = findChild<QTabWidget*>(QStringLiteral("pcoMain"))) {
        // Hidden tabs take no room in this sum, and a larger minimum width already set is kept.
        int tabs = 0;
        for (int i = 0; i < pages->count(); ++i)
            if (pages->isTabVisible(i))
                tabs += pages->tabBar()->tabRect(i).width();
        setMinimumWidth(std::max(minimumWidth(), tabs + 40));
    }
    FinishSetup();
    const bool editable = WriteAllowed();
    SetEditable(editable);
    if (m_ok)
        m_ok->setEnabled(editable);
}

QLabel* AddFormRow(QGridLayout* grid, int row, const QString& caption, QWidget* field, QWidget* unit)
{
    auto* label = new QLabel(caption);
    label->setBuddy(field);
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    if (unit)
        grid->addWidget(unit, row, 2);
    return label;
}

QLabel* UnitLabel(const QString& text, QWidget* parent, const char* name)
{
    auto* label = new QLabel(text, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    return label;
}

bool EditItem(const std::function<std::unique_ptr<TVorgabenForm>()>& make)
{
    // The form lives only for this call: it is destroyed on return, whichever way it was closed.
    std::unique_ptr<TVorgabenForm> form = make();
    return form->exec() == QDialog::Accepted;
}

} // namespace finance
