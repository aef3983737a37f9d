/*
 * Leads a currency change through four dialogs that pass one TCurrencyChange along. Either the
 * warning dialog or the source currency dialog prepares the change and moves it into the parameter
 * list, which owns it from then on, lets the user tick rows and edit units, and starts the run
 * with the progress window as its reporter. A flag handed over with the change tells a full
 * conversion from one of the parameters alone; only for a full one does cancelling the list make
 * the old currency current again. The dialogs sit in one static struct and are made on first use.
 */
#include "shell/ui/currencydlgs.h"

#include "calc/run/project.h"
#include "model/currency.h"
#include "platform/errors.h"
#include "platform/htmltext.h"
#include "platform/uiservices.h"
#include "platform/ui/named.h"
#include "shell/ui/propertydlg.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTextEdit>
#include <QVBoxLayout>

namespace shell {

namespace {

using platform::ui::Named;

// The caller gets the OK button back through ok and connects its own handler, while cancel goes
// straight to QDialog::reject. As reject is virtual, a dialog that overrides it has its own
// clean-up run by this button too. The row has no owner until the caller adds it to a layout.
QHBoxLayout* OkCancel(QDialog* dialog, QPushButton*& ok)
{
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok = platform::ui::Named(new QPushButton(QStringLiteral("OK"), dialog), "btnOK");
    ok->setDefault(true);
    auto* cancel = platform::ui::Named(new QPushButton(QStringLiteral("Abbruch"), dialog), "btnCancel");
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// Shown over the modal settings dialog: they take the input while open.
void ShowOnTop(QDialog* dialog)
{
    // Qt applies a new modality only when the window is next shown, so it is set before show().
    // Unlike exec(), show() returns at once: code after it must not expect an answer, which
    // arrives through the button handlers.
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

// Fixed-size cell for the header and the rows. The margin of 10 pixels decides about the hint: a
// cell 72 wide gets one when its text is wider than 62, a cell 184 wide when it is wider than 174.
QLabel* Panel(const QString& text, int width, Qt::Alignment align, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    label->setFixedSize(width, 20);
    label->setAlignment(align | Qt::AlignVCenter);
    // The hint only where the text does not fit.
    if (label->fontMetrics().horizontalAdvance(text) > width - 10)
        label->setToolTip(text);
    return label;
}

// Does nothing without a current model. The table is changed first, because the settings dialog is
// then asked to show whatever the table holds as current; settings may be null when that dialog
// has gone.
void SetCurrentCurrency(TPropertyDlg* settings, int index)
{
    if (!structure::HasCurrentModel())
        return;
    structure::CurrentModel().CurrencyTab().SetCurrent(index);
    if (settings)
        settings->ShowCurrentCurrency();
}

} // namespace

// ---------------------------------------------------------------- progress

TCalcCurrencyDlg::TCalcCurrencyDlg(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // The window flags of the base class call leave a title bar without a close button, so the
    // window is normally taken away by Finish.
    setObjectName(QStringLiteral("CalcCurrencyDlg"));
    setWindowTitle(QStringLiteral("Währungsumrechnung"));
    setMinimumSize(207, 52);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(platform::ui::Named(new QLabel(QStringLiteral("Berechne"), this), "lblCalc"));
    m_phase = platform::ui::Named(new QLabel(this), "lblPhase");
    // Room for the longest phase from the start, so that the window keeps
    // its size while the phases change.
    m_phase->setMinimumWidth(m_phase->fontMetrics().horizontalAdvance(QStringLiteral("Kostenstellen - Parameter")) + 8);
    top->setSpacing(6);
    top->addWidget(m_phase, 1);
    layout->addLayout(top);
    m_bar = platform::ui::Named(new QProgressBar(this), "ProgressBar");
    m_bar->setTextVisible(false);
    layout->addWidget(m_bar);
}

// Must be paired with Finish: Qt keeps override cursors on a stack, so each Start without its
// Finish would leave a wait cursor behind. Events are processed at the end so that the window can
// be painted before the caller goes on working.
void TCalcCurrencyDlg::Start(int maximum)
{
    m_bar->setRange(0, maximum);
    m_bar->setValue(0);
    m_phase->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    show();
    platform::Ui().ProcessEvents();
}

void TCalcCurrencyDlg::Phase(const QString& text)
{
    m_phase->setText(text);
    // A QProgressBar ignores a value beyond its maximum, so the step of 10 is capped. With a
    // maximum of 25 the bar goes 10, 20, 25; without the cap it would stay at 20.
    m_bar->setValue(std::min(m_bar->maximum(), m_bar->value() + 10));
    platform::Ui().ProcessEvents();
}

// Changes the text only; unlike Phase it leaves the bar where it is.
void TCalcCurrencyDlg::Label(const QString& text)
{
    m_phase->setText(text);
    platform::Ui().ProcessEvents();
}

// Takes back the one override cursor that Start set.
void TCalcCurrencyDlg::Finish()
{
    hide();
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- Währungsumstellung

TCalcNewCurrencyDlg::TCalcNewCurrencyDlg(TCurrencyChangeListDlg& list, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TCalcNewCurrencyDlg")), m_list(list)
{
    setObjectName(QStringLiteral("CalcNewCurrencyDlg"));
    SetCaption(QStringLiteral("Währungsumstellung"));
    setMinimumSize(432, 370); // the whole warning and its question without scrolling
    auto* layout = new QVBoxLayout(this);
    m_text = platform::ui::Named(new QTextEdit(this), "RichEdit");
    m_text->setReadOnly(true);
    layout->addWidget(m_text, 1);
    QPushButton* ok = nullptr;
    layout->addLayout(OkCancel(this, ok));
    connect(ok, &QPushButton::clicked, this, &TCalcNewCurrencyDlg::OkClick);
    FinishSetup();
    KeepContextOnlyWhileShown();
}

// Needs a current model. The old name comes from the currency table and the new one from the
// settings dialog's list, because the table is switched only in OkClick. Both names are kept for
// that moment.
void TCalcNewCurrencyDlg::ShowFor(TPropertyDlg& settings)
{
    m_settings = &settings;
    const model::TCurrencyTab& table = structure::CurrentModel().CurrencyTab();
    m_oldName = table.GetName(table.GetCurrent());
    m_newName = settings.CurrencyList()->currentText();
    // The names are put into HTML, so they are escaped; a name with a character such as < or &
    // would otherwise be read as markup.
    const auto red = [](const QString& s) {
        return QStringLiteral("<b><span style=\"color:#ff0000\">") + platform::HtmlEscaped(s)
               + QStringLiteral("</span></b>");
    };
    m_text->setHtml(
        QStringLiteral("<p align=\"center\" style=\"font-size:12pt\"><b><u><span style=\"color:#ff0000\">Warnung:"
                       "</span></u></b></p><p style=\"font-size:4pt\">&nbsp;</p><p style=\"font-size:10pt\">"
                       "Sie sind im Begriff die Währung von ")
        + red(m_oldName) + QStringLiteral(" auf ") + red(m_newName)
        + QStringLiteral(" umzustellen.<br>Wenn Sie fortfahren werden alle geldbezogenen Parameter nach dem "
                         "eingegebenen Kurs umgerechnet. Auch alle geldbezogenen Einheiten werden auf die von Ihnen "
                         "ausgewählte Währung aktualisiert. <br>Bei der Umrechnung kann es zu geringfügigen "
                         "Rundungsfehlern kommen die sich bei einer eventuellen weiteren Umrechnung vergrößern. Wenn "
                         "Sie Ihr Ursprungsprojekt erhalten möchten, speichern Sie das Projekt mit der neuen Währung "
                         "bitte unter einem anderen Namen ab.</p><p style=\"font-size:4pt\">&nbsp;</p>"
                         "<p style=\"font-size:10pt\">Möchten Sie fortfahren ?</p>"));
    ShowOnTop(this);
}

// The settings dialog's list already shows the newly chosen currency while the table still has the
// old one. Asking it to show the current currency brings the two together again.
void TCalcNewCurrencyDlg::reject()
{
    if (m_settings)
        m_settings->ShowCurrentCurrency();
    platform::ui::TUserWin::reject();
}

// Order matters here: write permission, then Prepare, then the switch of the current currency.
// Both refusals leave through reject(), so the table is still untouched and the settings dialog
// falls back to the old currency.
void TCalcNewCurrencyDlg::OkClick()
{
    if (!calc::CurrentProject().Watcher().IsWriteAllowed()) {
        reject();
        return;
    }
    auto change = std::make_unique<TCurrencyChange>(calc::CurrentProject());
    // A rate of 0 has no inverse: refused before anything changes.
    if (!change->Prepare(m_oldName, m_newName)) {
        platform::Ui().ShowMessage(platform::MsgKind::Error, QStringLiteral("Umrechnungsproblem"), change->Problem(),
                                   platform::MbOk);
        reject();
        return;
    }
    // The list position is used as the table index while the settings dialog lives. The QPointer
    // turns null when that dialog is destroyed, and then the index is looked up by name.
    const int index = m_settings ? m_settings->CurrencyList()->currentIndex()
                                 : CurrencyIndex(structure::CurrentModel().CurrencyTab(), m_newName);
    structure::CurrentModel().CurrencyTab().SetCurrent(index);
    // Hidden rather than rejected: reject() would make the settings dialog show its currency again
    // in the middle of the change. From here the parameter list is responsible for undoing the
    // switch if the user cancels.
    hide();
    m_list.ShowFor(std::move(change), true, m_settings);
}

// ---------------------------------------------------------------- Parameterumrechnung

TCurrencyChangeListDlg::TCurrencyChangeListDlg(TCalcCurrencyDlg& progress, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TCurrencyChangeListDlg")), m_progress(progress)
{
    setObjectName(QStringLiteral("CurrencyChangeListDlg"));
    SetCaption(QStringLiteral("Parameterumrechnung"));
    // A little wider than the old form so the rows fit beside a scroll bar.
    setMinimumSize(408, 383);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(platform::ui::Named(new QLabel(QStringLiteral("Bitte haken Sie die umzuwandelnden Parameter an."), this),
                            "lblPrompt"));
    auto* header = new QHBoxLayout;
    header->setSpacing(1);
    header->setContentsMargins(4, 0, 0, 0);
    // 21 is the check box frame of 20 plus the gap of 1, so that the header cells stand over their
    // columns. The widths 184, 72 and 72 below must match those in BuildRows.
    header->addSpacing(21);
    header->addWidget(Panel(QStringLiteral("Parametername"), 184, Qt::AlignLeft, this));
    header->addWidget(Panel(QStringLiteral("Einheit alt"), 72, Qt::AlignCenter, this));
    header->addWidget(Panel(QStringLiteral("Einheit neu"), 72, Qt::AlignCenter, this));
    header->addStretch();
    layout->addLayout(header);
    m_scroll = platform::ui::Named(new QScrollArea(this), "ScrollBox");
    m_scroll->setMinimumSize(379, 292);
    m_scroll->setWidgetResizable(true);
    layout->addWidget(m_scroll, 1);
    QPushButton* ok = nullptr;
    layout->addLayout(OkCancel(this, ok));
    connect(ok, &QPushButton::clicked, this, &TCurrencyChangeListDlg::OkClick);
    FinishSetup();
    KeepContextOnlyWhileShown();
}

TCurrencyChangeListDlg::~TCurrencyChangeListDlg() = default;

// Takes ownership of the change, which must already be prepared. The lists are filled before the
// rows are built, since each row points at an item in them. settings may be null.
void TCurrencyChangeListDlg::ShowFor(std::unique_ptr<TCurrencyChange> change, bool full, TPropertyDlg* settings)
{
    m_change = std::move(change);
    m_full = full;
    m_settings = settings;
    m_change->FillLists();
    BuildRows();
    ShowOnTop(this);
}

// Safe to call when there are no rows yet: takeWidget then returns null and deleting null does
// nothing.
void TCurrencyChangeListDlg::ClearRows()
{
    m_rows.clear();
    // takeWidget hands ownership back to the caller, so the box has to be deleted here. Its
    // children go with it: check boxes, labels and any unit editors. The row entries holding
    // pointers to them were dropped just before.
    delete m_scroll->takeWidget();
    m_box = nullptr;
}

// Puts the three parameter lists under their titles into one column, but numbers the rows straight
// through in m_rows. Starts from an empty list, so it can be called again for another change.
void TCurrencyChangeListDlg::BuildRows()
{
    ClearRows();
    m_box = new QWidget;
    auto* column = new QVBoxLayout(m_box);
    column->setSpacing(2);
    column->setContentsMargins(2, 2, 2, 2);
    const auto title = [&](const QString& text) {
        auto* label = new QLabel(text, m_box);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setAlignment(Qt::AlignCenter);
        // As wide as a whole row: 20 + 184 + 72 + 72 makes 348, and the three gaps of 1 bring it
        // to 351.
        label->setFixedSize(351, 20);
        QFont font = label->font();
        font.setBold(true);
        font.setPointSize(10);
        label->setFont(font);
        column->addWidget(label);
    };
    const auto rows = [&](TParameterListe& list) {
        for (int i = 0; i < list.Count(); ++i) {
            TParamBoxListEntry entry;
            // Points into the change's own list, so ticks and units are written directly to what
            // will be converted. The lists must not be refilled and the change must not be
            // replaced while rows are in use.
            entry.item = &list.Item(i);
            auto* line = new QHBoxLayout;
            line->setSpacing(1);
            auto* box = new QFrame(m_box);
            box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
            box->setFixedSize(20, 20);
            entry.check = new QCheckBox(box);
            entry.check->setObjectName(QStringLiteral("chk_%1_%2").arg(entry.item->kind).arg(entry.item->id));
            entry.check->move(3, 2);
            entry.check->setChecked(entry.item->convert != 0);
            // Taken before push_back, so it is the index this entry will get. If the first list
            // has 2 parameters, the first row of the second list is row 2.
            const int row = int(m_rows.size());
            // clicked comes from the user alone, whereas toggled would also fire on the setChecked
            // calls in SetRow and CheckClicked and start the handling again.
            connect(entry.check, &QCheckBox::clicked, this, [this, row] { CheckClicked(row); });
            entry.name = Panel(entry.item->name, 184, Qt::AlignLeft, m_box);
            entry.oldUnit = Panel(entry.item->oldUnit, 72, Qt::AlignCenter, m_box);
            entry.newUnit = Panel(entry.item->newUnit, 72, Qt::AlignCenter, m_box);
            entry.newUnit->setObjectName(QStringLiteral("new_%1_%2").arg(entry.item->kind).arg(entry.item->id));
            // A QLabel has no signal for a double click, so eventFilter picks it up to open the
            // editor.
            entry.newUnit->installEventFilter(this);
            line->addWidget(box);
            line->addWidget(entry.name);
            line->addWidget(entry.oldUnit);
            line->addWidget(entry.newUnit);
            line->addStretch();
            column->addLayout(line);
            m_rows.push_back(entry);
        }
    };
    title(QStringLiteral("Kostenträger Parameter"));
    rows(m_change->CostUnitParams());
    title(QStringLiteral("Kostenstellen Parameter"));
    rows(m_change->CostCentreParams());
    title(QStringLiteral("Globale Parameter"));
    rows(m_change->GlobalParams());
    column->addStretch();
    // Set last, with the layout already in place, as QScrollArea expects. The scroll area owns the
    // box from now on.
    m_scroll->setWidget(m_box);
}

// Writes the item and its widgets together, so that what is shown stays what will be converted.
void TCurrencyChangeListDlg::SetRow(int row, bool ticked, const QString& newUnit)
{
    TParamBoxListEntry& entry = m_rows[std::size_t(row)];
    entry.item->convert = ticked ? 1 : 0;
    entry.item->newUnit = newUnit;
    entry.check->setChecked(ticked);
    entry.newUnit->setText(newUnit);
}

// Decides by the item's flag and not by the check box, which Qt has already flipped when clicked
// arrives. Unticking puts the old unit back; ticking needs a new unit, either from the change's
// map or typed by the user.
void TCurrencyChangeListDlg::CheckClicked(int row)
{
    TParamBoxListEntry& entry = m_rows[std::size_t(row)];
    if (entry.item->convert) {
        SetRow(row, false, entry.item->oldUnit);
        return;
    }
    // An empty answer means that no new unit is known for this old one, and the editor is opened
    // for it.
    const QString mapped = m_change->MappedUnit(entry.item->oldUnit);
    if (!mapped.isEmpty()) {
        SetRow(row, true, mapped);
        return;
    }
    // Ticked for the time being: CommitEditor keeps the tick or takes it away, depending on the
    // unit typed.
    entry.item->convert = 1;
    entry.check->setChecked(true);
    OpenEditor(row);
}

// The editor is made on first use and reused afterwards, so its signal is connected once per row.
// It is a child of the unit label, covers it completely and is deleted with it. Its "row" property
// tells eventFilter which row a key press belongs to.
void TCurrencyChangeListDlg::OpenEditor(int row)
{
    TParamBoxListEntry& entry = m_rows[std::size_t(row)];
    if (!entry.editor) {
        entry.editor = new QLineEdit(entry.newUnit);
        entry.editor->setObjectName(QStringLiteral("UnitEditor"));
        entry.editor->setProperty("row", row);
        entry.editor->installEventFilter(this);
        connect(entry.editor, &QLineEdit::editingFinished, this, [this, row] { CommitEditor(row); });
    }
    entry.editor->setGeometry(0, 0, entry.newUnit->width(), entry.newUnit->height());
    entry.editor->setText(entry.item->newUnit);
    entry.editor->selectAll();
    entry.editor->show();
    entry.editor->setFocus();
}

// Reached by Enter, by loss of focus and from OkClick. An editor that is already hidden has been
// dealt with, so a second call for the same edit does nothing.
void TCurrencyChangeListDlg::CommitEditor(int row)
{
    TParamBoxListEntry& entry = m_rows[std::size_t(row)];
    if (!entry.editor || !entry.editor->isVisible() || m_committing)
        return;
    // Hiding the editor or opening a message takes the focus away, which makes QLineEdit emit
    // editingFinished and call this method again. The flag stops that inner call.
    m_committing = true;
    const QString typed = entry.editor->text();
    entry.editor->hide();
    const QString name = QStringLiteral("Die Einheit des Parameters \"") + entry.item->name + QStringLiteral("\"");
    // The old symbol is looked for first, so a unit with both symbols is refused as well. In a
    // change with the symbols DM and EUR, "DM/h" and plain "h" untick the row and restore the old
    // unit, while "EUR/h" is accepted.
    if (FindSymbol(typed, m_change->OldName()) >= 0) {
        platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("Warnung"),
                                   name + QStringLiteral(" enthält das \nbisherige Währungssymbol und wird deshalb "
                                                         "NICHT umgerechnet !"),
                                   platform::MbAbort);
        SetRow(row, false, entry.item->oldUnit);
    } else if (FindSymbol(typed, m_change->NewName()) < 0) {
        platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("Warnung"),
                                   name + QStringLiteral(" enthält \nkein Währungssymbol und wird deshalb NICHT "
                                                         "umgerechnet !"),
                                   platform::MbAbort);
        SetRow(row, false, entry.item->oldUnit);
    } else {
        SetRow(row, true, typed);
    }
    m_committing = false;
}

void TCurrencyChangeListDlg::CancelEditor(int row)
{
    TParamBoxListEntry& entry = m_rows[std::size_t(row)];
    if (!entry.editor)
        return;
    // Set around hide() because the loss of focus would otherwise commit the text that Escape is
    // meant to drop.
    m_committing = true;
    const bool ticked = FindSymbol(entry.editor->text(), m_change->NewName()) >= 0;
    entry.editor->hide();
    m_committing = false;
    entry.item->convert = ticked ? 1 : 0;
    entry.check->setChecked(ticked);
    entry.newUnit->setText(entry.item->newUnit);
}

bool TCurrencyChangeListDlg::eventFilter(QObject* watched, QEvent* e)
{
    // Escape is consumed here; passed on, it would reach the dialog and close the whole list.
    if (auto* editor = qobject_cast<QLineEdit*>(watched); editor && e->type() == QEvent::KeyPress
        && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape) {
        CancelEditor(editor->property("row").toInt());
        return true;
    }
    if (qobject_cast<QLineEdit*>(watched) && e->type() == QEvent::KeyPress
        && (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return || static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter)) {
        // Enter commits the unit and does not press OK.
        CommitEditor(watched->property("row").toInt());
        return true;
    }
    // Only ticked rows can have their unit edited. For an unticked one the event goes on to the
    // base class.
    if (e->type() == QEvent::MouseButtonDblClick) {
        for (std::size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].newUnit == watched && m_rows[i].item->convert) {
                OpenEditor(int(i));
                return true;
            }
    }
    return platform::ui::TUserWin::eventFilter(watched, e);
}

// Undoes the switch made by the warning dialog, but only for a full change; a conversion of the
// parameters alone never altered the current currency. Without a change there is nothing to
// restore.
void TCurrencyChangeListDlg::reject()
{
    if (m_full && m_change) {
        // The old currency becomes current again.
        SetCurrentCurrency(m_settings, CurrencyIndex(structure::CurrentModel().CurrencyTab(), m_change->OldName()));
    }
    // The rows point into the lists of the change, so they go first. The old name was needed
    // above, which is why the change is released only now.
    ClearRows();
    m_change.reset();
    m_full = true;
    platform::ui::TUserWin::reject();
}

// Ends with accept() and not reject(), since reject() would make the old currency current again
// after a full conversion.
void TCurrencyChangeListDlg::OkClick()
{
    if (!m_change)
        return;
    // A unit still being typed is committed before the run. If it is refused, its row loses the
    // tick and the conversion goes on without that parameter.
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].editor && m_rows[i].editor->isVisible())
            CommitEditor(int(i));
    try {
        m_change->BuildUnitMap();
        m_change->Run(m_full, &m_progress);
    } catch (const platform::Exception& e) {
        platform::Ui().ShowMessage(platform::MsgKind::Error, QStringLiteral("Währungsumrechnung"),
                                   e.Message() + QStringLiteral("\nDas Projekt bleibt unverändert."), platform::MbOk);
        if (m_settings)
            m_settings->ShowCurrentCurrency();
    }
    // The symbol is read through the change's model, so this has to come before the change is
    // released.
    emit currencyStatus(m_change ? m_change->Model().CurrencyTab().Symbol() : QString());
    ClearRows();
    m_change.reset();
    m_full = true;
    accept();
}

// ---------------------------------------------------------------- Werte wandeln

TCurrencyChangeDlg::TCurrencyChangeDlg(TCurrencyChangeListDlg& list, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TCurrencyChangeDlg")), m_list(list)
{
    setObjectName(QStringLiteral("CurrencyChangeDlg"));
    SetCaption(QStringLiteral("Werte wandeln"));
    setMinimumSize(280, 121);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(platform::ui::Named(new QLabel(QStringLiteral("Wählen Sie bitte die Quellwährung aus"), this), "lblPrompt"));
    m_currencies = platform::ui::Named(new QComboBox(this), "CurrencyList");
    layout->addWidget(m_currencies);
    auto* target = new QHBoxLayout;
    target->addWidget(new QLabel(QStringLiteral("Zielwährung ist "), this));
    m_target = platform::ui::Named(new QLabel(this), "lblTarget");
    target->addWidget(m_target, 1);
    layout->addLayout(target);
    QPushButton* ok = nullptr;
    layout->addLayout(OkCancel(this, ok));
    connect(ok, &QPushButton::clicked, this, &TCurrencyChangeDlg::OkClick);
    FinishSetup();
    KeepContextOnlyWhileShown();
}

// Fills the list in table order, so its index is also the table index. The current currency is
// preselected although it is the target: pressing OK without choosing another source leads to the
// message about identical currencies.
void TCurrencyChangeDlg::ShowFor(TPropertyDlg& settings)
{
    m_settings = &settings;
    const model::TCurrencyTab& table = structure::CurrentModel().CurrencyTab();
    m_currencies->clear();
    for (int i = 0; i < table.Count(); ++i)
        m_currencies->addItem(table.GetName(i));
    m_currencies->setCurrentIndex(table.GetCurrent());
    m_target->setText(table.GetName(table.GetCurrent()));
    ShowOnTop(this);
}

// Converts from the chosen currency to the current one. Identical currencies or a failed Prepare
// leave the dialog open for another choice; a missing write permission closes it.
void TCurrencyChangeDlg::OkClick()
{
    const model::TCurrencyTab& table = structure::CurrentModel().CurrencyTab();
    const QString oldName = m_currencies->currentText();
    const QString newName = table.GetName(table.GetCurrent());
    if (oldName == newName) {
        platform::Ui().ShowMessage(platform::MsgKind::Warning, QStringLiteral("Umrechnungsproblem"),
                                   QStringLiteral("Die Zielwährung ist mit der Quellwährung identisch !"),
                                   platform::MbOk);
        return;
    }
    if (!calc::CurrentProject().Watcher().IsWriteAllowed()) {
        reject();
        return;
    }
    auto change = std::make_unique<TCurrencyChange>(calc::CurrentProject());
    if (!change->Prepare(oldName, newName)) {
        platform::Ui().ShowMessage(platform::MsgKind::Error, QStringLiteral("Umrechnungsproblem"), change->Problem(),
                                   platform::MbOk);
        return;
    }
    hide();
    // false marks a conversion of the parameters alone, so cancelling the list leaves the current
    // currency as it is.
    m_list.ShowFor(std::move(change), false, m_settings);
}

// ---------------------------------------------------------------- set-up

namespace {
// The struct holds plain pointers and deletes nothing itself when the program ends, so the widgets
// must be freed explicitly or by their parent.
TCurrencyDialogs& Dialogs()
{
    static TCurrencyDialogs dialogs;
    return dialogs;
}
} // namespace

// parent counts only in the call that makes the dialogs; later calls ignore it and return the same
// struct. The progress pointer alone tells whether they exist, so the four must be set and cleared
// together.
TCurrencyDialogs& CurrencyDialogs(QWidget* parent)
{
    TCurrencyDialogs& dialogs = Dialogs();
    if (!dialogs.progress) {
        // Made in order of dependence: the list keeps a reference to the progress window, and the
        // two dialogs after it keep one to the list.
        dialogs.progress = new TCalcCurrencyDlg(parent);
        dialogs.list = new TCurrencyChangeListDlg(*dialogs.progress, parent);
        dialogs.change = new TCalcNewCurrencyDlg(*dialogs.list, parent);
        dialogs.reconvert = new TCurrencyChangeDlg(*dialogs.list, parent);
        // Without an owner they go with the application; an owner frees
        // them itself, and then they are forgotten here.
        if (!parent)
            QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { FreeCurrencyDialogs(); });
        else
            QObject::connect(parent, &QObject::destroyed, [] { Dialogs() = {}; });
    }
    return dialogs;
}

// Deletes in the reverse order, so that no dialog outlives one it refers to. Clearing the struct
// lets a later CurrencyDialogs call make new ones, and a repeated call here only deletes null
// pointers.
void FreeCurrencyDialogs()
{
    TCurrencyDialogs& dialogs = Dialogs();
    delete dialogs.reconvert;
    delete dialogs.change;
    delete dialogs.list;
    delete dialogs.progress;
    dialogs = {};
}

void ConnectCurrencyDialogs(TPropertyDlg& settings)
{
    TCurrencyDialogs& dialogs = CurrencyDialogs();
    // The receiving dialog is the context of the connection, so Qt drops it when that dialog is
    // deleted. The lambda may hold the struct by reference because it is static.
    QObject::connect(&settings, &TPropertyDlg::currencyChosen, dialogs.change,
                     [&dialogs](TPropertyDlg& d) { dialogs.change->ShowFor(d); });
    QObject::connect(&settings, &TPropertyDlg::convertValuesRequested, dialogs.reconvert,
                     [&dialogs](TPropertyDlg& d) { dialogs.reconvert->ShowFor(d); });
}

} // namespace shell
