/*
 * Lets the user edit the cost-unit groups on a working copy, m_value, and writes it back in one
 * step on OK. A row of the list is also the position in m_value.groups, so adding and deleting
 * must change both alike before Refresh runs. Refresh is the meeting point: it moves the parameter
 * choice from the box into the copy and then sets the box and the delete button for the current
 * row. New groups exist only in the copy until Apply.
 */
#include "structure/ui/ktgroupdlg.h"

#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/ktgroups.h"
#include "structure/paramlist.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace structure {

// The edit permission and the working copy are both taken once, when the dialog is made.
TfrmKTGroupes::TfrmKTGroupes(TKTGroupes& groups, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmKTGroupes")), m_groups(groups),
      m_editable(groups.Watcher().IsWriteAllowed()), m_value(groups.Values())
{
    setObjectName(QStringLiteral("frmKTGroupes"));
    setWindowTitle(QStringLiteral("Kostenträgergruppen"));

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lbxKTGroupes"));
    m_newButton = platform::ui::MakeButton(QStringLiteral("&Neu"), "btnNew", this);
    m_deleteButton = platform::ui::MakeButton(QStringLiteral("&Löschen"), "btnDelete", this);
    m_renameButton = platform::ui::MakeButton(QStringLiteral("&Umbenennen"), "btnRename", this);
    m_paramBox = new QComboBox(this);
    m_paramBox->setObjectName(QStringLiteral("cboKTParams"));
    auto* paramLabel = new QLabel(QStringLiteral("zugeordneter Kostenträgerparameter :"), this);
    paramLabel->setObjectName(QStringLiteral("lblKTParams"));
    paramLabel->setBuddy(m_paramBox);

    const TButtonRow buttons = MakeButtonRow();
    m_okButton = buttons.ok;

    auto* commands = new QVBoxLayout;
    commands->addWidget(m_newButton);
    commands->addWidget(m_deleteButton);
    commands->addWidget(m_renameButton);
    commands->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(commands);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(paramLabel);
    layout->addWidget(m_paramBox);
    layout->addLayout(buttons.layout);
    setMinimumSize(340, 280);

    // Entry 0 stands for no parameter, so the parameter at index i sits at entry i + 1: index 2 is
    // entry 3. Refresh relies on this shift in both directions.
    m_paramBox->addItem(QStringLiteral(" - keiner - "));
    if (const TParamList* params = m_groups.GetParamList())
        for (int i = 0; i < params->Count(); ++i)
            m_paramBox->addItem(params->GetParam(i)->GetCaption());
    for (const TKTGroupes::TGroupValue& group : m_value.groups)
        m_list->addItem(group.name);
    // Selected before the signals are connected; the explicit Refresh below then shows the group.
    // As m_shown is still -1, that first run stores nothing.
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);

    // The delete button is not set here because Refresh decides it anew for each selected group.
    m_okButton->setEnabled(m_editable);
    m_newButton->setEnabled(m_editable);
    m_renameButton->setEnabled(m_editable);
    m_paramBox->setEnabled(m_editable);

    connect(m_list, &QListWidget::currentRowChanged, this, &TfrmKTGroupes::Refresh);
    connect(m_paramBox, &QComboBox::currentIndexChanged, this, &TfrmKTGroupes::Refresh);
    connect(m_newButton, &QPushButton::clicked, this, &TfrmKTGroupes::NewClick);
    connect(m_deleteButton, &QPushButton::clicked, this, &TfrmKTGroupes::DeleteClick);
    connect(m_renameButton, &QPushButton::clicked, this, &TfrmKTGroupes::RenameClick);
    connect(m_okButton, &QPushButton::clicked, this, &TfrmKTGroupes::OkClick);

    Refresh();
    FinishSetup();
    SetEditable(m_editable);
}

TfrmKTGroupes::~TfrmKTGroupes() = default;

// Positions outside the copy, -1 for no selection among them, give false. A group whose id is not
// found among the stored ones is new and can go; a stored one answers for itself.
bool TfrmKTGroupes::CanDelete(int position) const
{
    if (position < 0 || position >= int(m_value.groups.size()))
        return false;
    const TKTGroupe* stored = m_groups.FindGroupeById(m_value.groups[std::size_t(position)].id);
    return !stored || stored->CanDelete();
}

// Example: group 0 shows entry 0 and the user picks entry 2. As 2 differs from m_shownEntry, the
// id of parameter 1 goes into group 0; the second half then finds index 1 and sets m_shownEntry to
// 2, so the next run stores nothing.
void TfrmKTGroupes::Refresh()
{
    const TParamList* params = m_groups.GetParamList();
    const int entry = m_paramBox->currentIndex();
    // Only a choice the user made changes the group: a parameter the box
    // does not know shows as " - keiner - " and stays.
    if (m_shown >= 0 && m_editable && entry >= 0 && entry != m_shownEntry) {
        // Entry 0, or a missing table or parameter, is stored as -1.
        const TParam* param = entry > 0 && params ? params->GetParam(entry - 1) : nullptr;
        m_value.groups[std::size_t(m_shown)].paramId = param ? param->GetId() : -1;
    }

    const int row = m_list->currentRow();
    m_shown = row >= 0 && row < int(m_value.groups.size()) ? row : -1;
    m_deleteButton->setEnabled(m_editable && CanDelete(m_shown));
    m_shownEntry = 0;
    if (m_shown >= 0 && params)
        if (const TParam* param = params->FindParamById(m_value.groups[std::size_t(m_shown)].paramId))
            m_shownEntry = std::max(params->IndexOf(param) + 1, 0);
    // Without the blocker, setting the index would call Refresh again from inside itself.
    const QSignalBlocker blocker(m_paramBox);
    m_paramBox->setCurrentIndex(m_shownEntry);
}

void TfrmKTGroupes::NewClick()
{
    if (!m_editable)
        return;
    const std::optional<QString> name = AskNewGroupeName();
    if (!name)
        return;
    // The copy gets the group before the list does, so that every row has a group behind it when
    // Refresh looks it up.
    m_value.Add(*name);
    {
        // Holds back currentRowChanged until the list is complete; the one Refresh afterwards
        // covers both changes. A new group becomes the current one only if no row was selected
        // before.
        const QSignalBlocker blocker(m_list);
        m_list->addItem(*name);
        if (m_list->currentRow() < 0)
            m_list->setCurrentRow(0);
    }
    Refresh();
}

void TfrmKTGroupes::DeleteClick()
{
    const int row = m_list->currentRow();
    if (!m_editable || !CanDelete(row))
        return;
    // The group goes; its choice was stored when it was made.
    m_shown = -1;
    // Later groups move up by one: after erasing row 1 of 3, position 1 holds the former group 2.
    // An old m_shown would now mean another group or lie past the end, which is why it was reset
    // first.
    m_value.groups.erase(m_value.groups.begin() + row);
    {
        const QSignalBlocker blocker(m_list);
        // takeItem hands the item over to the caller, so it must be deleted here.
        delete m_list->takeItem(row);
        m_list->setCurrentRow(m_list->count() > 0 ? 0 : -1);
    }
    Refresh();
}

void TfrmKTGroupes::RenameClick()
{
    const int row = m_list->currentRow();
    if (!m_editable || row < 0 || row >= int(m_value.groups.size()))
        return;
    // A reference into the copy: the assignment below renames the group itself, and the row's text
    // is then set to match. No answer leaves both untouched.
    QString& name = m_value.groups[std::size_t(row)].name;
    const std::optional<QString> answer = AskGroupeRename(name);
    if (!answer)
        return;
    name = *answer;
    m_list->item(row)->setText(name);
}

void TfrmKTGroupes::OkClick()
{
    if (!m_editable)
        return;
    // The choice in the box belongs to the group shown.
    Refresh();
    try {
        const auto result = m_groups.Apply(m_value);
        // A refusal keeps the dialog and the copy as they are. If it names a group, selecting its
        // row runs Refresh, so the box shows that group's parameter before it gets the focus.
        if (!result.message.isEmpty()) {
            platform::ShowError(result.message);
            if (result.field.position >= 0)
                m_list->setCurrentRow(result.field.position);
            (result.field.what == TKTGroupField::Param ? static_cast<QWidget*>(m_paramBox) : m_list)->setFocus();
            return;
        }
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return;
    }
    accept();
}

void RegisterKTGroupesDlg(platform::UiServices& ui)
{
    // The dialog runs modally, and the result is true only after OkClick has applied the value and
    // accepted.
    ui.RegisterEditor(kKTGroupesEditorKind, [](TKTGroupes& groups) {
        TfrmKTGroupes dialog(groups, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace structure
