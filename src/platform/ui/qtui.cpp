/*
 * Carries out the program's messages, questions, file dialogs, clipboard access and progress
 * display with Qt widgets. The dialogs are modal: each is built on the stack under the window
 * DialogParent picks, runs its own event loop and returns the answer, with cancelling reported as
 * an empty optional or list. During long work ProcessEvents keeps the windows alive, while
 * HoldUserInput puts a filter on the application that drops input from the user. TApplication sets
 * up the German texts and stops exceptions from event handlers before they reach Qt's event loop.
 */
#include "platform/ui/qtui.h"

#include "platform/errors.h"
#include "platform/mnemonics.h"
#include "platform/numberformat.h"
#include "platform/ui/filedialogs.h"
#include "platform/ui/icons.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <array>
#include <utility>

namespace platform::ui {

namespace {

// The buttons in the order the boxes show them.
constexpr std::array<MsgButton, 8> kButtonOrder = {MbYes, MbNo, MbOk, MbAll, MbAbort, MbRetry, MbIgnore, MbCancel};

QMessageBox::Icon IconOf(MsgKind kind)
{
    switch (kind) {
    case MsgKind::Error: return QMessageBox::Critical;
    case MsgKind::Warning: return QMessageBox::Warning;
    case MsgKind::Information: return QMessageBox::Information;
    case MsgKind::Confirmation: return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// The role does not decide the answer: OK, All, Retry and Ignore share AcceptRole, and ShowMessage
// tells them apart by the button clicked.
QMessageBox::ButtonRole RoleOf(MsgButton button)
{
    switch (button) {
    case MbYes: return QMessageBox::YesRole;
    case MbNo: return QMessageBox::NoRole;
    case MbCancel:
    case MbAbort: return QMessageBox::RejectRole;
    default: return QMessageBox::AcceptRole;
    }
}

// A dialog with a label, one line edit and OK / "Abbrechen".
std::optional<QString> RunLineDialog(const QString& name, const QString& title, const QString& prompt,
                                     const QString& editName, const QString& initial, bool password)
{
    // The dialog lives on the stack and owns its controls, so they all go when the function
    // returns; the text is copied out before that.
    QDialog dialog(DialogParent());
    dialog.setObjectName(name);
    dialog.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&dialog);
    auto* form = new QFormLayout;
    auto* edit = new QLineEdit(initial, &dialog);
    edit->setObjectName(editName);
    edit->setMinimumWidth(220);
    if (password) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(255);
    }
    // The prompt may name things from outside (a node, a variant): it shows
    // as written, no tag read and no letter underlined.
    auto* label = new QLabel(&dialog);
    label->setTextFormat(Qt::PlainText);
    // A label with a buddy reads "&" as the mark of an access key. Unescaped, "R&D" would show as
    // "RD" with the D underlined.
    label->setText(EscapeMnemonics(prompt));
    label->setBuddy(edit);
    form->addRow(label, edit);
    layout->addLayout(form);
    auto* box = new QDialogButtonBox(&dialog);
    QPushButton* ok = box->addButton(TQtUi::ButtonText(MbOk), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    box->addButton(TQtUi::ButtonText(MbCancel), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    QObject::connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(box);
    // The initial text is selected so that typing replaces it.
    edit->selectAll();
    edit->setFocus();
    // Cancelling gives nullopt, while OK on an empty line gives an empty string; callers can tell
    // the two apart.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return edit->text();
}

enum class FileMode { Open, OpenMany, Save };

QStringList RunFileDialog(const FileDialogRequest& request, FileMode mode, const QString& projectFolder)
{
    const bool save = mode == FileMode::Save;
    QFileDialog dialog(DialogParent(), request.caption, QString(), request.filter);
    dialog.setObjectName(save ? QStringLiteral("SaveDialog") : QStringLiteral("OpenDialog"));
    PrepareFileDialog(dialog, save);
    // AnyFile lets the user name a file that does not exist yet; the other two modes accept
    // existing files only.
    dialog.setFileMode(save ? QFileDialog::AnyFile
                            : mode == FileMode::OpenMany ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    // Qt appends the suffix to a name typed without one: "plan" with the suffix "txt" becomes
    // "plan.txt".
    if (!request.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(request.defaultSuffix);
    StartFileDialogAt(dialog, request.directory, projectFolder);
    if (dialog.exec() != QDialog::Accepted)
        return QStringList();
    return dialog.selectedFiles();
}

// Turns the empty list of a cancelled dialog into nullopt. Open and Save select a single file, so
// nothing is lost by taking the first.
std::optional<QString> FirstFile(const QStringList& files)
{
    if (files.isEmpty())
        return std::nullopt;
    return files.constFirst();
}

} // namespace

// The active modal dialog comes first, because it blocks the other windows and a box opened under
// one of those could end up behind it. No window is active while another program has the focus;
// then a visible top-level window serves, tooltips excluded. With null the dialog opens without a
// parent.
QWidget* DialogParent()
{
    if (QWidget* active = QApplication::activeModalWidget())
        return active;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() && !widget->windowFlags().testFlag(Qt::ToolTip))
            return widget;
    }
    return nullptr;
}

namespace {

// Drops the user's input to every window but a modal dialog opened while
// the input is held, and the popups it opens. Only widgets are judged: an
// event for a window reaches a widget next and is judged there.
class TUserInputFilter final : public QObject {
protected:
    // Returning true swallows the event. Types not listed, such as paint and timer events, pass,
    // so windows still redraw while input is held.
    bool eventFilter(QObject* receiver, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            break;
        case QEvent::Shortcut:
            // A menu command's shortcut goes to its action, not to a widget;
            // while a modal dialog is open only that dialog's shortcuts fire.
            return !QApplication::activeModalWidget();
        default:
            return false;
        }
        const auto* widget = qobject_cast<const QWidget*>(receiver);
        if (!widget)
            return false;
        // Climbs from the receiver through its parents. A button in the modal dialog, or a popup
        // opened from it, reaches the dialog and gets its event; a button in the main window runs
        // out of parents and loses it. Without a modal dialog the loop does not run and the event
        // is dropped.
        const QWidget* modal = QApplication::activeModalWidget();
        for (; widget && modal; widget = widget->parentWidget()) {
            if (widget == modal)
                return false;
        }
        return true;
    }
};

} // namespace

TQtUi::TQtUi() = default;

TQtUi::~TQtUi()
{
    // The progress dialog hangs on the window DialogParent found, which may outlive this object,
    // so it is deleted here. If none was made, deleting null does nothing.
    delete m_progress.data();
}

QString TQtUi::ButtonText(MsgButton button)
{
    switch (button) {
    case MbOk: return QStringLiteral("OK");
    case MbCancel: return QStringLiteral("Abbrechen");
    case MbYes: return QStringLiteral("&Ja");
    case MbNo: return QStringLiteral("&Nein");
    case MbAbort: return QStringLiteral("&Abbruch");
    case MbRetry: return QStringLiteral("&Wiederholen");
    case MbIgnore: return QStringLiteral("&Ignorieren");
    case MbAll: return QStringLiteral("A&lle");
    case MbNone:
    case MbDefaultNo: break;
    }
    return QString();
}

QString TQtUi::ButtonName(MsgButton button)
{
    switch (button) {
    case MbOk: return QStringLiteral("btnOK");
    case MbCancel: return QStringLiteral("btnCancel");
    case MbYes: return QStringLiteral("btnYes");
    case MbNo: return QStringLiteral("btnNo");
    case MbAbort: return QStringLiteral("btnAbort");
    case MbRetry: return QStringLiteral("btnRetry");
    case MbIgnore: return QStringLiteral("btnIgnore");
    case MbAll: return QStringLiteral("btnAll");
    case MbNone:
    case MbDefaultNo: break;
    }
    return QString();
}

MsgButton TQtUi::ShowMessage(MsgKind kind, const QString& title, const QString& text, MsgButtons buttons)
{
    // The code below takes made.front(), so at least one real button is needed.
    if (buttons == MbNone)
        buttons = MbOk;
    QMessageBox box(IconOf(kind), title, QString(), QMessageBox::NoButton, DialogParent());
    box.setObjectName(QStringLiteral("MessageBox"));
    // Messages carry file names, project names and engine texts: shown as
    // written, never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    // Pairs each button with its answer, in the order of kButtonOrder: a set of Cancel, No and Yes
    // is stored as Yes, No, Cancel. The first entry is therefore the default.
    std::vector<std::pair<QPushButton*, MsgButton>> made;
    for (MsgButton button : kButtonOrder) {
        if (!(buttons & button))
            continue;
        QPushButton* pushButton = box.addButton(ButtonText(button), RoleOf(button));
        pushButton->setObjectName(ButtonName(button));
        made.emplace_back(pushButton, button);
    }
    // Enter takes the first button (Yes or OK), or No where the question
    // asks for it; Escape takes Cancel, else No, else the only button.
    box.setDefaultButton(made.front().first);
    for (const auto& [pushButton, button] : made) {
        if ((buttons & MbDefaultNo) && button == MbNo)
            box.setDefaultButton(pushButton);
    }
    // The outer loop sets the priority and the test on escape keeps the first hit: Yes and No give
    // No; Abort, Retry and Ignore give Abort. If none of the three is present, escapeAnswer stays
    // the first button's answer.
    QPushButton* escape = nullptr;
    MsgButton escapeAnswer = made.front().second;
    for (MsgButton wanted : {MbCancel, MbNo, MbAbort}) {
        for (const auto& [pushButton, button] : made) {
            if (!escape && button == wanted) {
                escape = pushButton;
                escapeAnswer = button;
            }
        }
    }
    if (!escape && made.size() == 1)
        escape = made.front().first;
    if (escape)
        box.setEscapeButton(escape);
    box.exec();
    for (const auto& [pushButton, button] : made) {
        if (box.clickedButton() == pushButton)
            return button;
    }
    // Closed by the window's frame: as Escape.
    return escapeAnswer;
}

std::optional<QString> TQtUi::InputText(const QString& title, const QString& prompt, const QString& initial)
{
    return RunLineDialog(QStringLiteral("InputDlg"), title, prompt, QStringLiteral("edtInput"), initial, false);
}

// Empty arguments are replaced by the German standard texts. The line starts empty and shows no
// clear text.
std::optional<QString> TQtUi::AskPassword(const QString& title, const QString& prompt)
{
    return RunLineDialog(QStringLiteral("PasswordDlg"), title.isEmpty() ? QStringLiteral("Kennwortabfrage") : title,
                         prompt.isEmpty() ? QStringLiteral("Kennwort :") : prompt, QStringLiteral("PWEdit"),
                         QString(), true);
}

// The three file dialog methods pass this on as the project folder; empty means there is none.
QString TQtUi::ProjectFolder() const
{
    return QString();
}

std::optional<QString> TQtUi::OpenFileName(const FileDialogRequest& request)
{
    return FirstFile(RunFileDialog(request, FileMode::Open, ProjectFolder()));
}

QStringList TQtUi::OpenFileNames(const FileDialogRequest& request)
{
    return RunFileDialog(request, FileMode::OpenMany, ProjectFolder());
}

std::optional<QString> TQtUi::SaveFileName(const FileDialogRequest& request)
{
    return FirstFile(RunFileDialog(request, FileMode::Save, ProjectFolder()));
}

QString TQtUi::ClipboardText()
{
    return QGuiApplication::clipboard()->text();
}

void TQtUi::SetClipboardText(const QString& text)
{
    QGuiApplication::clipboard()->setText(text);
}

bool TQtUi::OpenDocument(const QString& path)
{
    // fromLocalFile takes the path literally, so a "#" or "%" in a file name is not read as URL
    // syntax.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void TQtUi::ProcessEvents()
{
    // Long work calls this between its steps, and their number grows with
    // the model; the window needs pumping only as often as a person can see
    // a change or click, so steps in between cost nothing.
    if (m_lastPump.isValid() && m_lastPump.elapsed() < kPumpIntervalMs)
        return;
    QCoreApplication::processEvents();
    // Restarted after the events have run, so the time they took does not count towards the
    // interval. The timer is invalid before the first call, which therefore always pumps.
    m_lastPump.start();
}

// Holds are counted, so nested work can hold input independently. After two holds the first
// release leaves the count at 1 and the filter in place; the second brings it to 0 and removes it.
// A release without a hold is ignored. The filter object is kept for the next hold.
void TQtUi::HoldUserInput(bool held)
{
    if (held) {
        if (m_inputHolds++ == 0) {
            if (!m_inputFilter)
                m_inputFilter = std::make_unique<TUserInputFilter>();
            qApp->installEventFilter(m_inputFilter.get());
        }
    } else if (m_inputHolds > 0 && --m_inputHolds == 0) {
        qApp->removeEventFilter(m_inputFilter.get());
    }
}

void TQtUi::SetProgressSink(ProgressSink sink)
{
    m_sink = std::move(sink);
}

// A sink that returns true has taken the report, and the dialog is left alone. Otherwise a maximum
// of 0 or less ends the display; the dialog is only hidden and serves again for the next piece of
// work.
void TQtUi::SetProgress(int position, int maximum)
{
    if (m_sink && m_sink(position, maximum))
        return;
    if (maximum <= 0) {
        if (m_progress)
            m_progress->hide();
        return;
    }
    if (!m_progress) {
        m_progress = new QProgressDialog(DialogParent());
        m_progress->setObjectName(QStringLiteral("ProgressDlg"));
        m_progress->setWindowTitle(QStringLiteral("TIVARO"));
        // No cancel button: this display offers no way to stop the work.
        m_progress->setCancelButton(nullptr);
        m_progress->setMinimumDuration(0);
        // By default the dialog resets and hides itself on reaching the maximum. Here it stays
        // until a call with a maximum of 0 or less, so work in several stages does not make it
        // flicker.
        m_progress->setAutoReset(false);
        m_progress->setAutoClose(false);
    }
    // The maximum goes first, so that the value is measured against the new range. Positions
    // outside are clamped: with a maximum of 10, 12 becomes 10 and -1 becomes 0.
    m_progress->setMaximum(maximum);
    m_progress->setValue(qBound(0, position, maximum));
    m_progress->show();
}

bool LoadGermanQtTexts(QTranslator& translator)
{
    // "qt_de" bundles the base module with the others that are installed.
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The second name is tried only when the first does not load. The translator is merely filled;
    // the caller must install it.
    return translator.load(QStringLiteral("qt_de"), folder) || translator.load(QStringLiteral("qtbase_de"), folder);
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setWindowIcon(ProgramIcon());
    // The program speaks German whatever the machine's language: Qt's own
    // dialogs and widgets take their dates, numbers and kinds of document
    // from the default locale.
    QLocale::setDefault(GermanLocale());
    // installTranslator keeps only a pointer, so the translator is a member and not a local
    // variable.
    m_germanQtTexts = LoadGermanQtTexts(m_qtTexts);
    if (m_germanQtTexts)
        installTranslator(&m_qtTexts);
}

// Catches what an event handler throws, shows it and lets the program go on; the event then counts
// as not handled. A modal dialog's own event loop also comes through here, so an error in one of
// its handlers is caught at that level and does not tear down the dialog. Exceptions of other
// types pass through.
bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const Exception& e) {
        ShowError(e.Message());
    } catch (const std::exception& e) {
        ShowError(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

} // namespace platform::ui
