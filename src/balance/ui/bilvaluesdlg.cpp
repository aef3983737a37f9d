/*
 * Edits the named period series of a TBilValues with one combo box, a start field and a block of
 * period rows. ChooseEntry loads an entry, and ShowRows and ShowTotal read back from m_values, the
 * one store behind everything shown. Leaving a field writes straight into m_values, so cancelling
 * takes nothing back and only the editor's result tells the caller how the dialog ended. Copying a
 * value across periods takes two steps that share m_fillFrom: StartFill sets it, and a click
 * caught by eventFilter ends the copy in ValueClicked.
 */
#include "balance/ui/bilvaluesdlg.h"

#include "balance/bilvalues.h"
#include "balance/ui/periodrows.h"
#include "model/horizon.h"
#include "model/ui/realedit.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace balance {

// The controls are all built before the first entry is chosen, since ChooseEntry touches the group
// title, the start field, the rows and the total. The values are kept by reference and have to
// outlive the form.
TBilOptForm::TBilOptForm(TBilValues& values, const model::TTime& horizon, bool writeAllowed, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TBilOptForm")), m_values(values)
{
    setObjectName(QStringLiteral("BilOptForm"));
    setWindowTitle(values.Caption());

    m_artBox = new QComboBox(this);
    m_artBox->setObjectName(QStringLiteral("ArtBox"));
    auto* artLabel = new QLabel(QStringLiteral("&Wertart : "), this);
    artLabel->setBuddy(m_artBox);
    m_startEdit = new model::TRealEdit(this);
    m_startEdit->setObjectName(QStringLiteral("edtStart"));
    m_startEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* startLabel = new QLabel(QStringLiteral("&Anfangswert : "), this);
    startLabel->setBuddy(m_startEdit);
    auto* head = new QGridLayout;
    head->addWidget(artLabel, 0, 0);
    head->addWidget(m_artBox, 0, 1);
    head->addWidget(startLabel, 1, 0);
    head->addWidget(m_startEdit, 1, 1);
    head->setColumnStretch(1, 1);

    m_group = new QGroupBox(this);
    m_group->setObjectName(QStringLiteral("GroupBox"));
    m_rows = new TPeriodRows(horizon, {{QStringLiteral("Wert :"), QStringLiteral("Val%1Edit"), true}}, m_group);
    m_total = new QLabel(m_group);
    m_total->setObjectName(QStringLiteral("GesamtLabel"));
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* totalRow = new QHBoxLayout;
    totalRow->addWidget(new QLabel(QStringLiteral("Gesamt :"), m_group));
    totalRow->addWidget(m_total, 1);
    auto* groupLayout = new QVBoxLayout(m_group);
    groupLayout->addWidget(m_rows);
    groupLayout->addLayout(totalRow);

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("ValuePopup"));
    m_menu->addAction(QStringLiteral("Wert übernehmen bis..."), this, [this] { StartFill(m_menuPeriod); })
        ->setObjectName(QStringLiteral("miTakeOver"));
    for (int row = 1; row <= TPeriodRows::kRows; ++row) {
        model::TRealEdit* field = m_rows->Field(0, row);
        field->setContextMenuPolicy(Qt::CustomContextMenu);
        field->installEventFilter(this);
        // popup() returns at once, so the period waits in m_menuPeriod until the menu action reads
        // it. A row without a period gives a negative number and opens no menu.
        connect(field, &QWidget::customContextMenuRequested, this, [this, row, field](const QPoint& at) {
            m_menuPeriod = m_rows->PeriodOfRow(row);
            if (m_menuPeriod >= 0)
                m_menu->popup(field->mapToGlobal(at));
        });
    }

    const TButtonRow buttons = MakeButtonRow();
    m_ok = buttons.ok;
    // The form has OK and "Abbrechen" only.
    buttons.help->hide();
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_group, 1);
    layout->addLayout(buttons.layout);

    connect(m_rows, &TPeriodRows::redrawRequested, this, &TBilOptForm::ShowRows);
    // The signal names a period, not a row, so the field is found through RowOfPeriod. The total
    // is rebuilt only when SetPeriodValue returns true.
    connect(m_rows, &TPeriodRows::fieldLeft, this, [this](int, int period) {
        model::TRealEdit* field = m_rows->Field(0, m_rows->RowOfPeriod(period));
        if (field && m_values.SetPeriodValue(m_entry, period, field->GetValue()))
            ShowTotal();
    });
    // An entry of kind 0 shows its start value read-only, and leaving the field must not write it
    // back.
    connect(m_startEdit, &model::TIntEdit::left, this, [this] {
        if (m_values.GetKind(m_entry) != 0)
            m_values.SetStart(m_entry, m_startEdit->GetValue());
    });
    connect(m_artBox, &QComboBox::currentIndexChanged, this, &TBilOptForm::ChooseEntry);
    connect(m_ok, &QPushButton::clicked, this, &TBilOptForm::OkClick);

    // The index signal is already connected: the first item moves the index from -1 to 0 and so
    // runs ChooseEntry. The call after the loop loads entry 0 again once the list is complete.
    // Without entries m_entry stays -1.
    for (int entry = 0; entry < values.Count(); ++entry)
        m_artBox->addItem(values.GetCaption(entry));
    if (values.Count() > 0)
        ChooseEntry(0);
    m_ok->setEnabled(writeAllowed);
    FinishSetup();
}

void TBilOptForm::ChooseEntry(int entry)
{
    // A combo box reports -1 when nothing is selected; m_entry then keeps the last valid entry.
    if (entry < 0 || entry >= m_values.Count())
        return;
    m_entry = entry;
    // A fill begun in the previous entry is dropped, or the next click would apply its source
    // period to the new entry's series.
    m_fillFrom = -1;
    m_group->setTitle(m_values.GroupCaption(entry));
    m_startEdit->SetValue(m_values.GetStart(entry));
    const bool editable = m_values.GetKind(entry) != 0;
    m_startEdit->setReadOnly(!editable);
    // One field serves both kinds of entry, so the colour is set on each choice; going from a
    // read-only entry to an editable one has to bring the normal background back.
    QPalette palette = m_startEdit->palette();
    palette.setColor(QPalette::Base, editable ? QApplication::palette().color(QPalette::Base)
                                              : QColor::fromRgb(TBilValues::kReadOnlyColor));
    m_startEdit->setPalette(palette);
    // The rows are filled by ShowRows, which is connected to redrawRequested and reads m_entry, so
    // the entry must be set before this call.
    m_rows->Redraw();
    ShowTotal();
}

void TBilOptForm::ShowRows()
{
    // An entry without a series shows 0 in each row that has a period.
    const model::TRealList* series = m_values.GetValues(m_entry);
    for (int row = 1; row <= TPeriodRows::kRows; ++row) {
        const int period = m_rows->PeriodOfRow(row);
        if (period >= 0)
            m_rows->SetValue(0, period, series ? series->GetItem(period) : 0);
    }
}

void TBilOptForm::ShowTotal()
{
    m_total->setText(m_values.TotalText(m_entry));
}

void TBilOptForm::StartFill(int period)
{
    if (period < 0)
        return;
    // FillDown later receives only the entry and two periods, so text still being typed in the
    // source field has to be stored now.
    if (model::TRealEdit* field = m_rows->Field(0, m_rows->RowOfPeriod(period)))
        m_values.SetPeriodValue(m_entry, period, field->GetValue());
    m_fillFrom = period;
    for (int row = 1; row <= TPeriodRows::kRows; ++row)
        m_rows->Field(0, row)->setCursor(Qt::DragMoveCursor);
    ShowTotal();
}

void TBilOptForm::ValueClicked(int period)
{
    // A click on a row without a period leaves the fill pending, so the user can still pick a
    // valid target.
    if (m_fillFrom < 0 || period < 0)
        return;
    for (int row = 1; row <= TPeriodRows::kRows; ++row)
        m_rows->Field(0, row)->setCursor(Qt::IBeamCursor);
    // After StartFill(2) a click on period 5 calls FillDown with 2 and 5. The source is reset only
    // afterwards because it is an argument here; from then on clicks are ordinary ones again.
    m_values.FillDown(m_entry, m_fillFrom, period);
    m_fillFrom = -1;
    ShowRows();
    ShowTotal();
}

bool TBilOptForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only the left button ends a fill. The press is still passed on below, so the clicked field
    // handles it as usual.
    if (event->type() == QEvent::MouseButtonPress && m_fillFrom >= 0 &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        for (int row = 1; row <= TPeriodRows::kRows; ++row) {
            if (watched == m_rows->Field(0, row)) {
                ValueClicked(m_rows->PeriodOfRow(row));
                break;
            }
        }
    }
    return platform::ui::TUserWin::eventFilter(watched, event);
}

void TBilOptForm::OkClick()
{
    // Enter closes while a field still has the focus: what it holds counts.
    if (auto* field = qobject_cast<model::TIntEdit*>(focusWidget()); field && !field->isReadOnly())
        if (!field->LeaveField())
            return;
    accept();
}

void RegisterBilValuesDlg(platform::UiServices& ui)
{
    // The model is fetched anew at each opening, so horizon and write permission belong to the
    // project current at that moment.
    ui.RegisterEditor(QStringLiteral("TBilValues"), [](TBilValues& values) {
        structure::TPlanModel& model = structure::CurrentModel();
        TBilOptForm dialog(values, model.Time(), model.Watcher().IsWriteAllowed(), QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace balance
