/*
 * Edits a private copy of the horizon, m_edited, and hands it to the bound horizon only on OK. A
 * field that is left signals its handler, which changes one part of the copied value and passes it
 * to Take; Take has the bound horizon check it, stores it and lets Refresh redraw the fields.
 * m_refreshing keeps that redrawing from counting as input. m_refused carries a refusal from Take
 * to OkClick, because the left() signals between them return nothing.
 */
#include "model/ui/timeform.h"

#include "model/horizon.h"
#include "model/ui/applyvalue.h"
#include "model/ui/realedit.h"
#include "model/ui/timeedit.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace model {

namespace {

constexpr int kCountEditWidth = 48;

QLabel* Caption(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // The buddy makes the letter after & in the caption a shortcut to the field: Alt+A in "&Anzahl
    // Perioden" goes to the count.
    label->setBuddy(buddy);
    return label;
}

} // namespace

TTimeForm::TTimeForm(TTime& horizon, QWidget* parent) : platform::ui::TUserWin(parent, QStringLiteral("TTimeForm"))
{
    setObjectName(QStringLiteral("TimeForm"));
    setWindowTitle(QStringLiteral("Zeitvorgaben"));

    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setFrameShadow(QFrame::Sunken);

    m_periodBox = new QComboBox(panel);
    m_periodBox->setObjectName(QStringLiteral("PeriodBox"));
    // Items are added in the order of the kinds, so an item's index is the kind itself; Refresh
    // and PeriodChosen use it without a mapping.
    for (int kind = 0; kind < kPeriodKindCount; ++kind)
        m_periodBox->addItem(PeriodKindCaption(kind));
    m_periodBox->setProperty("helpContext", 970);

    // Bound to m_edited, not to the horizon passed in, so that stepping follows a period kind
    // chosen here before OK applies it.
    m_beginEdit = new TTimeEdit(m_edited, panel);
    m_beginEdit->setObjectName(QStringLiteral("BeginEdit"));
    m_beginEdit->setProperty("helpContext", 940);

    m_countEdit = new TIntEdit(panel);
    m_countEdit->setObjectName(QStringLiteral("AnzahlEdit"));
    // Only the upper bound is set here; a count that is too low is left to the check in Take.
    m_countEdit->SetMax(kMaxPeriodCount);
    m_countEdit->setToolTip(QStringLiteral("Gibt die Anzahl der Perioden an"));
    m_countEdit->setProperty("helpContext", 950);

    m_endEdit = new TTimeEdit(m_edited, panel);
    m_endEdit->setObjectName(QStringLiteral("EndEdit"));
    m_endEdit->setProperty("helpContext", 960);

    // The month edits are twice as wide as the count.
    m_countEdit->setFixedWidth(kCountEditWidth);
    m_beginEdit->setFixedWidth(2 * kCountEditWidth);
    m_endEdit->setFixedWidth(2 * kCountEditWidth);

    auto* fields = new QGridLayout(panel);
    fields->addWidget(Caption(QStringLiteral("&Rechnungsperiode :"), m_periodBox, panel), 0, 0);
    fields->addWidget(m_periodBox, 0, 1, Qt::AlignLeft);
    fields->addWidget(Caption(QStringLiteral("Projekt&beginn :"), m_beginEdit, panel), 1, 0);
    fields->addWidget(m_beginEdit, 1, 1, Qt::AlignLeft);
    fields->addWidget(Caption(QStringLiteral("&Anzahl Perioden :"), m_countEdit, panel), 2, 0);
    fields->addWidget(m_countEdit, 2, 1, Qt::AlignLeft);
    fields->addWidget(Caption(QStringLiteral("Projekt&ende :"), m_endEdit, panel), 3, 0);
    fields->addWidget(m_endEdit, 3, 1, Qt::AlignLeft);
    fields->setColumnStretch(1, 1);

    const TButtonRow buttons = MakeButtonRow();
    m_okButton = buttons.ok;
    QPushButton* cancelButton = buttons.cancel;
    QPushButton* helpButton = buttons.help;

    // A click on OK or Cancel leaves the focus in the field: OK takes over
    // what the field holds (and stays open when it is no number), Cancel
    // drops it without a word about it.
    m_okButton->setFocusPolicy(Qt::TabFocus);
    cancelButton->setFocusPolicy(Qt::TabFocus);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(buttons.layout);
    // Keeps the dialog at the size its contents ask for; the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(m_periodBox, m_beginEdit);
    setTabOrder(m_beginEdit, m_countEdit);
    setTabOrder(m_countEdit, m_endEdit);
    setTabOrder(m_endEdit, m_okButton);
    setTabOrder(m_okButton, cancelButton);
    setTabOrder(cancelButton, helpButton);

    // Connected after the box is filled, since adding the first item already changes the current
    // index.
    connect(m_periodBox, &QComboBox::currentIndexChanged, this, &TTimeForm::PeriodChosen);
    connect(m_beginEdit, &TTimeEdit::left, this, &TTimeForm::BeginLeft);
    connect(m_countEdit, &TIntEdit::left, this, &TTimeForm::CountLeft);
    connect(m_endEdit, &TTimeEdit::left, this, &TTimeForm::EndLeft);
    connect(m_okButton, &QPushButton::clicked, this, &TTimeForm::OkClick);

    FinishSetup();
    SetData(horizon);
}

TTimeForm::~TTimeForm() = default;

void TTimeForm::SetData(TTime& horizon)
{
    m_time = &horizon;
    const TTime::TValue value = horizon.Values();
    m_edited.SetPeriodType(value.kind);
    m_edited.SetPeriodCount(value.count);
    m_edited.SetBeginMonth(value.begin);

    // Read once for the look of the fields; CanWrite asks the watcher again at each edit, as the
    // permission may change while the dialog is open.
    const bool editable = m_time->Watcher().IsWriteAllowed();
    SetEditable(editable);
    m_okButton->setEnabled(editable);
    m_periodBox->setEnabled(editable);
    m_beginEdit->setReadOnly(!editable);
    m_countEdit->setReadOnly(!editable);
    m_endEdit->setReadOnly(!editable);
    Refresh();
}

void TTimeForm::Refresh()
{
    // setCurrentIndex emits currentIndexChanged when the kind differs. The flag makes CanWrite
    // answer false meanwhile, so PeriodChosen does not send a half-redrawn form back through Take.
    m_refreshing = true;
    m_periodBox->setCurrentIndex(m_edited.GetPeriodType());
    m_beginEdit->SetMonthText(m_edited.GetBeginText());
    m_countEdit->SetValue(m_edited.GetPeriodCount());
    m_endEdit->SetMonthText(m_edited.GetEndText());
    m_refreshing = false;
}

bool TTimeForm::CanWrite() const
{
    return m_time && !m_refreshing && IsEditable() && m_time->Watcher().IsWriteAllowed();
}

void TTimeForm::PeriodChosen(int kind)
{
    // A combo box reports -1 when it has no current item, which is no period kind.
    if (!CanWrite() || kind < 0)
        return;
    TTime::TValue value = m_edited.Values();
    value.kind = kind;
    Take(value, m_periodBox);
}

void TTimeForm::BeginLeft()
{
    if (!CanWrite())
        return;
    TTime::TValue value = m_edited.Values();
    // An empty text passes the edit as a month but does not parse; the fallback then keeps the
    // present begin, and Refresh writes it back into the field.
    value.begin = TTime::ParseMonth(m_beginEdit->GetMonthText(), value.begin);
    Take(value, m_beginEdit);
}

void TTimeForm::CountLeft()
{
    if (!CanWrite())
        return;
    // The edit emits left() only for a text it read as a whole number.
    TTime::TValue value = m_edited.Values();
    value.count = m_countEdit->GetValue();
    Take(value, m_countEdit);
}

void TTimeForm::EndLeft()
{
    if (!CanWrite())
        return;
    TTime::TValue value = m_edited.Values();
    // The end is not stored: it becomes a count of periods from the edited begin. A text that does
    // not parse stands for the present end month.
    value.count = m_edited.PeriodsUntil(TTime::ParseMonth(m_endEdit->GetMonthText(), m_edited.GetEndMonth()));
    Take(value, m_endEdit);
}

bool TTimeForm::Take(const TTime::TValue& value, QWidget* field)
{
    // The horizon's rules, before the edited horizon's setters bound the
    // value: a count of 0 must not quietly become 2.
    const auto result = m_time->Check(value);
    if (result.Ok()) {
        m_edited.SetPeriodType(value.kind);
        m_edited.SetBeginMonth(value.begin);
        m_edited.SetPeriodCount(value.count);
        Refresh();
        return true;
    }
    // m_edited has not been touched yet, so Refresh alone brings the earlier value back into the
    // fields. It runs before the message, so that they already show that value while the user
    // reads it.
    m_refused = true;
    Refresh();
    platform::ShowError(result.message);
    field->setFocus(Qt::OtherFocusReason);
    return false;
}

void TTimeForm::OkClick()
{
    if (!m_time)
        return;
    // Enter presses OK without leaving the field; what it holds counts, and
    // a text the field or the horizon refused keeps the dialog open.
    m_refused = false;
    // Because a click on OK does not take the focus, this finds the field last typed in for a
    // click as well as for Enter. The period box needs no such step: PeriodChosen has taken its
    // kind at once.
    QWidget* focused = focusWidget();
    if (focused == m_countEdit) {
        if (!m_countEdit->LeaveField())
            return;
    } else if (focused == m_beginEdit || focused == m_endEdit) {
        // The comparison above has shown focused to be one of the two month edits, so the cast
        // needs no test.
        if (!static_cast<TTimeEdit*>(focused)->LeaveField())
            return;
    }
    // LeaveField answers true for a readable text even if the handler of left() then failed in
    // Take. A month the horizon refuses is caught only here.
    if (m_refused)
        return;
    // A change that drops or reinterprets planned values asks first; "Nein"
    // keeps the dialog open with what was entered and the project untouched.
    const TTime::TValue value = EditedValue();
    // The question is put only for a value that passes the check. One that fails goes straight to
    // Apply, whose result is passed on together with ShowField as the way to the field at fault.
    if (m_time->Check(value).Ok() && !m_time->ConfirmChange(value))
        return;
    CloseOnApplied(*this, m_time->Apply(value), [this](TTime::TField field) { ShowField(field); });
}

void TTimeForm::ShowField(TTime::TField field)
{
    switch (field) {
    case TTime::TField::Kind:
        m_periodBox->setFocus();
        break;
    case TTime::TField::Begin:
        m_beginEdit->setFocus();
        break;
    case TTime::TField::Count:
        m_countEdit->setFocus();
        break;
    case TTime::TField::End:
        m_endEdit->setFocus();
        break;
    }
}

void TTimeForm::showEvent(QShowEvent* event)
{
    platform::ui::TUserWin::showEvent(event);
    if (m_centred)
        return;
    // Centres on the first showing only; a dialog hidden and shown again stays where the user
    // moved it.
    m_centred = true;
    if (const QScreen* screen = this->screen()) {
        // The frame geometry includes the title bar and borders, and move() places that same
        // frame, so the whole window is centred.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void RegisterTimeForm(platform::UiServices& ui)
{
    ui.RegisterEditor(QStringLiteral("TTime"), [](TTime& horizon) {
        // The form lives for this call only: exec() blocks until it is closed, and the horizon has
        // to last just as long.
        TTimeForm form(horizon, QApplication::activeWindow());
        return form.exec() == QDialog::Accepted;
    });
}

} // namespace model
