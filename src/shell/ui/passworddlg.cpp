/*
 * Asks for a project password and lets the user replace it. One dialog compares entries through a
 * TPasswordCheck until it matches or gives up; the other unlocks its fields for a new password
 * once the old one is confirmed, and yields the new hash. The check is registered with the UI
 * services as an editor, so callers need not know the dialog, while ChangeProjectPassword runs the
 * second dialog and stores its result through the project's watcher.
 */
#include "shell/ui/passworddlg.h"

#include "model/passwordhash.h"
#include "platform/uiservices.h"
#include "calc/run/project.h"
#include "shell/settings.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

namespace {

QLineEdit* MaskedEdit(QWidget* parent, const QString& name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(kMaxPasswordLength);
    return edit;
}

// OK is returned through ok for the caller to connect; cancel is already tied to reject. The
// caller must add the row to a layout, which then owns it.
QHBoxLayout* Buttons(QDialog* dialog, QPushButton*& ok)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// May be null when no window of the application is active; the dialog then has no parent.
QWidget* ActiveParent()
{
    return QApplication::activeWindow();
}

} // namespace

// ------------------------------------------------------------ TCheckPWDlg

TCheckPWDlg::TCheckPWDlg(QWidget* parent) : platform::ui::TUserWin(parent, QStringLiteral("TCheckPWDlg"))
{
    setWindowTitle(QStringLiteral("Kennwortabfrage"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(QStringLiteral("Kennwort :"), this);
    m_edit = MaskedEdit(this, QStringLiteral("PWEdit"));
    label->setBuddy(m_edit);
    row->addWidget(label);
    row->addWidget(m_edit, 1);
    layout->addLayout(row);
    QPushButton* ok = nullptr;
    layout->addLayout(Buttons(this, ok));
    connect(ok, &QPushButton::clicked, this, &TCheckPWDlg::OKClick);
    setMinimumWidth(280);
    FinishSetup();
    // Typing a password is no change of the project: the edit stays open on
    // a protected one.
    m_edit->setFocus();
}

TCheckPWDlg::~TCheckPWDlg() = default;

// Starts from a fresh TPasswordCheck, so nothing from earlier tries is carried over. Must be
// called before the dialog is run.
void TCheckPWDlg::SetExpected(const QString& expected)
{
    m_check = TPasswordCheck();
    m_check.expected = expected;
}

// The check object decides how often the user may try; the dialog only acts on its answer.
void TCheckPWDlg::OKClick()
{
    switch (m_check.Try(m_edit->text())) {
    case TPasswordCheck::Answer::Match:
        accept();
        return;
    case TPasswordCheck::Answer::GiveUp:
        reject();
        return;
    case TPasswordCheck::Answer::TryAgain:
        m_edit->setFocus();
        // Selects up to 20 characters of the wrong entry, so that the next typing replaces them.
        m_edit->setSelection(0, 20);
        return;
    }
}

// ------------------------------------------------------------ TGetPWDlg

TGetPWDlg::TGetPWDlg(QWidget* parent) : platform::ui::TUserWin(parent, QStringLiteral("TGetPWDlg"))
{
    setWindowTitle(QStringLiteral("Kennwort eingeben"));
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    const auto addRow = [&](int row, const QString& text, const QString& labelName, const QString& editName,
                            QLabel*& label, QLineEdit*& edit) {
        label = new QLabel(text, this);
        label->setObjectName(labelName);
        edit = MaskedEdit(this, editName);
        label->setBuddy(edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
    };
    addRow(0, QStringLiteral("altes Kennwort :"), QStringLiteral("lblOld"), QStringLiteral("OldEdit"), m_oldLabel,
           m_oldEdit);
    addRow(1, QStringLiteral("neues Kennwort :"), QStringLiteral("lblNew"), QStringLiteral("NewEdit"), m_newLabel,
           m_newEdit);
    addRow(2, QStringLiteral("Kennwort bestätigen :"), QStringLiteral("lblCheck"), QStringLiteral("CheckEdit"),
           m_checkLabel, m_checkEdit);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    QPushButton* ok = nullptr;
    layout->addLayout(Buttons(this, ok));
    connect(ok, &QPushButton::clicked, this, &TGetPWDlg::OKClick);
    connect(m_oldEdit, &QLineEdit::textChanged, this, &TGetPWDlg::OldEditChanged);
    connect(m_oldEdit, &QLineEdit::editingFinished, this, &TGetPWDlg::OldEditChanged);
    setMinimumWidth(320);
    FinishSetup();
    SetOldPassword(QString());
}

TGetPWDlg::~TGetPWDlg() = default;

// Switches the new password, its confirmation and both labels together. OKClick relies on this, as
// it looks at the new edit alone to see whether the old password was accepted.
void TGetPWDlg::EnableNew(bool on)
{
    for (QWidget* widget : {static_cast<QWidget*>(m_newLabel), static_cast<QWidget*>(m_newEdit),
                            static_cast<QWidget*>(m_checkLabel), static_cast<QWidget*>(m_checkEdit)})
        widget->setEnabled(on);
}

// value is the stored form, not the typed text. With an empty one there is nothing to confirm: the
// old field is disabled and the new ones are open at once. The result starts as the old value, so
// a dialog left without a new password reports no change.
void TGetPWDlg::SetOldPassword(const QString& value)
{
    m_old = value;
    m_result = value;
    const bool hasOld = !value.isEmpty();
    m_oldLabel->setEnabled(hasOld);
    m_oldEdit->setEnabled(hasOld);
    EnableNew(!hasOld);
    (hasOld ? m_oldEdit : m_newEdit)->setFocus();
}

void TGetPWDlg::OldEditChanged()
{
    // A disabled old field means that there is no old password, and the new fields must stay open.
    // Otherwise they follow each change of the text and lock again as soon as it stops matching.
    if (m_oldEdit->isEnabled())
        EnableNew(model::PasswordMatches(m_oldEdit->text(), m_old));
}

// With the new fields still locked, OK counts as cancel. If the confirmation differs, the dialog
// stays open with the focus there, and the result is not touched.
void TGetPWDlg::OKClick()
{
    if (!m_newEdit->isEnabled()) {
        reject();
        return;
    }
    if (m_newEdit->text() != m_checkEdit->text()) {
        m_checkEdit->setFocus();
        return;
    }
    m_result = model::HashPassword(m_newEdit->text().left(kMaxPasswordLength));
    accept();
}

// ------------------------------------------------------------ wiring

void RegisterPasswordDialogs(platform::UiServices& ui)
{
    ui.RegisterEditor(QStringLiteral("TCheckPWDlg"), [](TPasswordCheck& check) {
        // Kept apart from the dialog's own check, which SetExpected makes anew with just the
        // expected value. Copying that check back would lose the mark, so it is saved and put back
        // around the copy.
        check.shown = true;
        TCheckPWDlg dialog(ActiveParent());
        dialog.SetExpected(check.expected);
        const bool ok = dialog.exec() == QDialog::Accepted;
        const bool shown = check.shown;
        check = dialog.Check();
        check.shown = shown;
        return ok;
    });
}

// Returns false when the user cancels or the stored value stays the same, without calling the
// watcher. Otherwise the answer is that of Change, which is given the new password as a change of
// data only.
bool ChangeProjectPassword(TProjectFiles& files, QWidget* parent)
{
    TGetPWDlg dialog(parent ? parent : ActiveParent());
    dialog.SetOldPassword(files.ProjectPassword());
    if (dialog.exec() != QDialog::Accepted || dialog.Result() == files.ProjectPassword())
        return false;
    const QString result = dialog.Result();
    return files.Project().Watcher().Change([&] { files.SetProjectPassword(result); }, ChangeKind::DataOnly);
}

} // namespace shell
