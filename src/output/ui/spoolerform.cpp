/*
 * Provides the user interface of the print spooler: a dialog asking for a report's name and
 * comment, a window listing the stored jobs, and a tool button that opens this window. The window
 * works by position: row i of the list, entry i of m_records and job i of the spooler belong
 * together, and commands pass the selected row as the job index. Fill builds rows and records from
 * the spooler and must run before the window is shown, as the constructor leaves the list empty.
 * Commands run through Guarded, which turns a platform::Exception into an error message and keeps
 * the window open.
 */
#include "output/ui/spoolerform.h"

#include "output/reportobjects.h"
#include "output/ui/printpreviewform.h"
#include "platform/errors.h"
#include "platform/uiservices.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace output {

// ------------------------------------------------------------ description

TfrmSpoolerInfo::TfrmSpoolerInfo(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmSpoolerInfo"));
    setWindowTitle(QStringLiteral("Bericht speichern"));
    setMinimumSize(330, 326);
    auto* layout = new QVBoxLayout(this);
    auto* nameLabel = new QLabel(QStringLiteral("Bezeichnung des Berichtes : "), this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("edtName"));
    nameLabel->setBuddy(m_name);
    auto* commentLabel = new QLabel(QStringLiteral("Kommentar zum Bericht : "), this);
    m_comment = new QPlainTextEdit(this);
    m_comment->setObjectName(QStringLiteral("mmoData"));
    commentLabel->setBuddy(m_comment);
    layout->addWidget(nameLabel);
    layout->addWidget(m_name);
    layout->addWidget(commentLabel);
    layout->addWidget(m_comment, 1);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Both texts are returned as typed, without trimming, and may be empty. They stay readable after
// the dialog is closed, for as long as the object exists.
QString TfrmSpoolerInfo::GetDescription() const { return m_name->text(); }
QString TfrmSpoolerInfo::GetComment() const { return m_comment->toPlainText(); }

// ------------------------------------------------------------ window

TfrmSpooler::TfrmSpooler(TSpooler& spooler, QWidget* parent) : QDialog(parent), m_spooler(spooler)
{
    setObjectName(QStringLiteral("frmSpooler"));
    setWindowTitle(QStringLiteral("Druckerspooler"));
    setMinimumSize(622, 304);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* menuBar = new QMenuBar(this);
    layout->setMenuBar(menuBar);
    QMenu* options = menuBar->addMenu(QStringLiteral("&Optionen"));
    // Creates a menu entry and connects it to a member function. The object name is the fixed
    // identifier of the action, independent of the German caption.
    auto item = [this, options](const char* name, const QString& text, void (TfrmSpooler::*handler)()) {
        QAction* action = options->addAction(text);
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, handler);
    };
    item("meiShow", QStringLiteral("Vorschau"), &TfrmSpooler::btnShowClick);
    options->addSeparator();
    item("meiPrint", QStringLiteral("Drucken"), &TfrmSpooler::btnPrintClick);
    item("meiDelete", QStringLiteral("Löschen"), &TfrmSpooler::btnDeleteClick);
    options->addSeparator();
    item("meiPrintAll", QStringLiteral("Alle drucken"), &TfrmSpooler::btnPrintAllClick);
    item("meiDelAll", QStringLiteral("Alle löschen"), &TfrmSpooler::btnDelAllClick);
    options->addSeparator();
    QAction* close = options->addAction(QStringLiteral("Druckerspooler schließen"));
    close->setObjectName(QStringLiteral("meiClose"));
    connect(close, &QAction::triggered, this, &QDialog::accept);

    auto* splitter = new QSplitter(this);
    m_list = new QTreeWidget(splitter);
    m_list->setObjectName(QStringLiteral("lvwData"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Bericht"), QStringLiteral("Seiten"), QStringLiteral("Datum")});
    m_list->setColumnWidth(0, 150);
    m_list->setColumnWidth(1, 50);
    m_list->setColumnWidth(2, 120);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setMinimumWidth(330);
    m_memo = new QPlainTextEdit(splitter);
    m_memo->setObjectName(QStringLiteral("mmoData"));
    m_memo->setReadOnly(true);
    // Extra width goes to the comment pane at index 1 when the window grows.
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter);
    // Moving the current row by mouse, keyboard or code updates the comment through this signal;
    // Select calls ShowComment in addition.
    connect(m_list, &QTreeWidget::currentItemChanged, this, &TfrmSpooler::ShowComment);
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TfrmSpooler::btnShowClick);
}

// Runs the command at once, so lambdas that capture local variables by reference are fine here.
// Exceptions of other types pass through to the caller.
void TfrmSpooler::Guarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const platform::Exception& error) {
        platform::ShowError(error.Message());
    }
}

void TfrmSpooler::Fill()
{
    m_records.clear();
    m_list->clear();
    for (int i = 0; i < m_spooler.JobCount(); ++i) {
        // Stays empty when reading fails or gives no job.
        std::optional<TSpoolerInfo> job;
        try {
            job = m_spooler.ReadJob(i, true);
        } catch (const platform::Exception&) {
            // A damaged job shows as such and can still be deleted.
        }
        auto* entry = new QTreeWidgetItem(m_list);
        if (job) {
            entry->setText(0, job->description);
            entry->setText(1, QString::number(job->pageCount));
            entry->setText(2, FromReportDate(job->created).toString(QStringLiteral("dd.MM.yy  hh:mm")));
        } else {
            // The row shows the job's name in place of a description, and its page and date
            // columns stay blank.
            entry->setText(0, QStringLiteral("(beschädigter Auftrag %1)").arg(m_spooler.GetJobName(i)));
        }
        // An unreadable job is stored as an empty entry too; leaving it out would shift all later
        // records against their rows.
        m_records.push_back(std::move(job));
    }
    Select(0);
}

int TfrmSpooler::EntryCount() const { return m_list->topLevelItemCount(); }

int TfrmSpooler::Selected() const
{
    // Gives -1 when no row is current, which the commands take as nothing to do.
    return m_list->currentItem() ? m_list->indexOfTopLevelItem(m_list->currentItem()) : -1;
}

void TfrmSpooler::Select(int index)
{
    // An index out of range clears the current row, so Select(0) also works on an empty list.
    m_list->setCurrentItem(index >= 0 && index < EntryCount() ? m_list->topLevelItem(index) : nullptr);
    // Needed because the list sends no signal when the current item stays the same, for example
    // none before and none after; the memo could then keep an old comment.
    ShowComment();
}

QString TfrmSpooler::ShownComment() const { return m_memo->toPlainText(); }

void TfrmSpooler::ShowComment()
{
    const int index = Selected();
    // Covers no selection, a row whose record has not been added yet while Fill is running, and a
    // damaged job. In each case the memo is emptied, so no other job's comment remains visible.
    if (index < 0 || index >= int(m_records.size()) || !m_records[std::size_t(index)]) {
        m_memo->clear();
        return;
    }
    m_memo->setPlainText(m_records[std::size_t(index)]->comment);
}

void TfrmSpooler::btnShowClick()
{
    const int index = Selected();
    if (index < 0)
        return;
    Guarded([&] {
        // The job is read again from the spooler instead of being taken from m_records, so the
        // command works with its present state.
        const std::optional<TSpoolerInfo> job = m_spooler.ReadJob(index, false);
        if (!job)
            return;
        TPrintPreview report;
        report.LoadReport(m_spooler.ReportPath(*job));
        ShowPreview(report, nullptr, true);
    });
    // The list is rebuilt after the preview closes, also after an error. Fill selects the first
    // row, so the former row is selected again; if it no longer exists, nothing is selected.
    Fill();
    Select(index);
}

void TfrmSpooler::btnPrintClick()
{
    const int index = Selected();
    if (index < 0)
        return;
    Guarded([&] {
        const std::optional<TSpoolerInfo> job = m_spooler.ReadJob(index, false);
        if (job)
            PrintReportFile(m_spooler.ReportPath(*job));
    });
}

void TfrmSpooler::btnDeleteClick()
{
    const int index = Selected();
    if (index < 0)
        return;
    Guarded([&] {
        // Must come first: if it throws, the row and its record are kept and still match the
        // spooler. After success both are removed at the same index, so the later rows keep their
        // partners.
        m_spooler.DeleteJob(index);
        // Taking the item out hands its ownership to the caller, hence the delete.
        delete m_list->takeTopLevelItem(index);
        m_records.erase(m_records.begin() + index);
    });
    // Also refreshes the memo, since the signal sent while the row was taken out came before its
    // record was erased.
    Select(0);
}

void TfrmSpooler::btnPrintAllClick()
{
    // Prints by selecting each row and running the single print command. That command has its own
    // Guarded call, so a job failing with a platform::Exception shows its message and the loop
    // goes on with the next.
    for (int i = 0; i < m_spooler.JobCount(); ++i) {
        Select(i);
        btnPrintClick();
        platform::Ui().ProcessEvents();
    }
}

void TfrmSpooler::btnDelAllClick()
{
    Guarded([&] {
        // Counting down keeps the open indexes valid when a job is removed: with three jobs the
        // order is 2, 1, 0. Counting up would skip jobs as the rest move forward.
        for (int i = m_spooler.JobCount() - 1; i >= 0; --i) {
            m_spooler.DeleteJob(i);
            platform::Ui().ProcessEvents();
        }
    });
    // Runs after a failure as well. Guarded encloses the whole loop here, so the first error ends
    // it, and the rebuilt list shows the jobs that are left.
    Fill();
}

// ------------------------------------------------------------ button

namespace {

// The two glyphs: an empty tray, and a tray with a sheet on it.
QIcon SpoolIcon(bool full)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(Qt::black);
    painter.setBrush(QColor(0xC0, 0xC0, 0xC0));
    painter.drawRect(1, 9, 13, 5);
    if (full) {
        // The sheet is painted after the tray and overlaps its upper edge, so it appears to lie on
        // it. The two short lines suggest writing.
        painter.setBrush(Qt::white);
        painter.drawRect(4, 2, 7, 9);
        painter.drawLine(6, 5, 9, 5);
        painter.drawLine(6, 7, 9, 7);
    }
    return QIcon(pixmap);
}

} // namespace

TPrintSpooler::TPrintSpooler(TSpooler& spooler, QWidget* parent) : QToolButton(parent), m_spooler(spooler)
{
    setObjectName(QStringLiteral("btnSpooler"));
    setAutoRaise(true);
    setFixedSize(18, 18);
    connect(this, &QToolButton::clicked, this, &TPrintSpooler::ShowSpooler);
    // Keeps the button in step with the spooler wherever a job is added or removed; the direct
    // call below sets the initial state, for which no signal arrives.
    connect(&m_spooler, &TSpooler::jobsChanged, this, &TPrintSpooler::UpdateButton);
    UpdateButton();
}

void TPrintSpooler::UpdateButton()
{
    const bool full = m_spooler.JobCount() > 0;
    setToolTip(m_spooler.Hint());
    setIcon(SpoolIcon(full));
    // The property names the glyph shown, since the state can't be read back from the icon itself.
    setProperty("glyph", full ? QStringLiteral("SPOOL_FULL") : QStringLiteral("SPOOL_EMPTY"));
}

void TPrintSpooler::ShowSpooler()
{
    // With no jobs a message appears and the window isn't opened.
    if (m_spooler.JobCount() == 0) {
        platform::ShowInfo(QStringLiteral("Es sind keine Druckobjekte im Druckerspooler vorhanden."));
        return;
    }
    // The dialog lives on the stack and exec blocks until it is closed, so Fill has to come before
    // it. Using window() as parent attaches it to the top-level window and not to the small
    // button.
    TfrmSpooler dialog(m_spooler, window());
    dialog.Fill();
    dialog.exec();
}

} // namespace output
