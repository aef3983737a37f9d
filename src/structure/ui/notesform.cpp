/*
 * Shows a note in a separate, non-modal window where it can be edited, saved, deleted or printed,
 * and can switch to a listing of all notes. The text lives in the edit field until Save or the
 * switch to the listing hands it to m_notes, which the window only refers to and which must
 * outlive it. The registered opener keeps one window per note object and brings it forward when
 * asked again.
 */
#include "structure/ui/notesform.h"

#include "platform/errors.h"
#include "platform/uiservices.h"
#include "platform/ui/xprint.h"
#include "shell/watchit.h"
#include "structure/notes.h"
#include "structure/planmodel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace structure {

namespace {

// The printers the program prints on (the system's, or a test's).
platform::ui::PrinterBackend CurrentPrinters()
{
    // The backend can be read only by replacing it, as the setter returns the previous one. The
    // second call puts it back at once; until then an empty backend is installed, so nothing may
    // print between the two.
    platform::ui::PrinterBackend backend = platform::ui::SetPrinterBackend({});
    platform::ui::SetPrinterBackend(backend);
    return backend;
}

} // namespace

TfrmStruktInfo::TfrmStruktInfo(TStruktInfo& notes, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmStruktInfo")), m_notes(notes)
{
    setObjectName(QStringLiteral("frmStruktInfo"));
    // Closing destroys the window, so it has to be created with new, and no pointer to it may be
    // used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    setWindowTitle(notes.Heading());

    m_info = new QTextEdit(this);
    m_info->setObjectName(QStringLiteral("mmoInfo"));
    m_info->setAcceptRichText(false);
    m_info->setPlainText(notes.NoteLines().join(QLatin1Char('\n')));

    QPushButton* print = platform::ui::MakeButton(QStringLiteral("Drucken"), "btnPrint", this);
    m_showAll = platform::ui::MakeButton(QStringLiteral("Alle anzeigen"), "btnShowAll", this);
    m_delete = platform::ui::MakeButton(QStringLiteral("Notiz löschen"), "btnDelete", this);
    m_save = platform::ui::MakeButton(QStringLiteral("Speichern"), "btnSave", this);
    QPushButton* cancel = platform::ui::MakeButton(QStringLiteral("Abbrechen"), "btnCancel", this);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(print);
    buttons->addWidget(m_showAll);
    buttons->addStretch(1);
    buttons->addWidget(m_delete);
    buttons->addWidget(m_save);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_info, 1);
    layout->addLayout(buttons);
    resize(520, 360);

    const bool editable = m_notes.Model().Watcher().IsWriteAllowed();
    m_info->setReadOnly(!editable);
    m_save->setEnabled(editable);
    m_delete->setEnabled(editable);

    connect(print, &QPushButton::clicked, this, &TfrmStruktInfo::PrintClick);
    connect(m_showAll, &QPushButton::clicked, this, &TfrmStruktInfo::ShowAllClick);
    connect(m_delete, &QPushButton::clicked, this, &TfrmStruktInfo::DeleteClick);
    connect(m_save, &QPushButton::clicked, this, &TfrmStruktInfo::SaveClick);
    // Leaves without handing the text to m_notes, so edits since the last hand-over are dropped.
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    FinishSetup();
}

TfrmStruktInfo::~TfrmStruktInfo() = default;

// Splitting an empty text would give one empty line, so it is turned into an empty list. Blank
// lines inside a text count: "a", a blank line and "b" give three entries.
QStringList TfrmStruktInfo::Lines() const
{
    const QString text = m_info->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The permission is asked again at the click, not remembered from when the window was made.
void TfrmStruktInfo::SaveClick()
{
    if (!m_notes.Model().Watcher().IsWriteAllowed())
        return;
    m_notes.SetNoteLines(Lines());
    close();
}

void TfrmStruktInfo::ShowAllClick()
{
    try {
        // What the field holds is kept before it shows the other notes; a
        // protected project keeps its note as it was.
        if (m_notes.Model().Watcher().IsWriteAllowed()) {
            m_notes.SetNoteLines(Lines());
            m_notes.WriteNote();
        }
        // From here the field holds the listing, not this note. Save, or a second click on this
        // button, would pass the whole listing to SetNoteLines as the text of the one note.
        m_save->setEnabled(false);
        m_showAll->setEnabled(false);
        const QStringList all = m_notes.AllNotes();
        m_info->setPlainText(all.join(QLatin1Char('\n')));
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

// Works on the note in m_notes, not on the text shown. The window closes only if the deletion
// succeeds.
void TfrmStruktInfo::DeleteClick()
{
    if (!m_notes.Model().Watcher().IsWriteAllowed())
        return;
    if (!platform::Confirm(QStringLiteral("Wollen Sie die Notiz wirklich löschen")))
        return;
    m_info->clear();
    try {
        m_notes.DeleteNote();
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return;
    }
    close();
}

void TfrmStruktInfo::PrintClick()
{
    const platform::ui::PrinterBackend printers = CurrentPrinters();
    // The backend's functions may be unset, and calling an empty one would throw. A missing
    // function is therefore reported just like a count of zero.
    if (!printers.CountPrinters || printers.CountPrinters() <= 0 || !printers.SelectPrinter) {
        platform::ShowError(QStringLiteral("Es ist kein Drucker installiert."));
        return;
    }
    try {
        QPrinter printer(QPrinter::HighResolution);
        printers.SelectPrinter(printer, -1);
        PrintTo(printer);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

// Prints the field's document as it stands, including text not yet saved, or the listing after
// "Alle anzeigen".
void TfrmStruktInfo::PrintTo(QPrinter& printer)
{
    printer.setDocName(GetCaptionText());
    m_info->document()->print(&printer);
}

void RegisterStruktInfoWindow(platform::UiServices& ui)
{
    ui.RegisterWindow(kStruktInfoWindowKind, [](TStruktInfo& notes) {
        // The cast gives null both when there is no window yet and when it is of another type; a
        // new one is then made and stored for the next call.
        auto* window = qobject_cast<TfrmStruktInfo*>(notes.NoteWindow());
        if (!window) {
            // Beside the node dialog, which stays modal: as its child the
            // window takes input while the dialog is open.
            QWidget* owner = QApplication::activeModalWidget();
            if (!owner)
                owner = QApplication::activeWindow();
            window = new TfrmStruktInfo(notes, owner);
            notes.SetNoteWindow(window);
        }
        // For a window already open, show alone would not bring it to the front, hence the two
        // calls that follow.
        window->show();
        window->raise();
        window->activateWindow();
    });
}

} // namespace structure
