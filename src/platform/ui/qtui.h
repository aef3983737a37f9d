#pragma once
// The Qt implementation of UiServices: message boxes with German buttons,
// the text input, the password prompt, the file dialogs, event pumping and
// the progress of long work. Start-up installs it (platform::SetUi) and then
// registers the dialogs on it; editors and windows go through the base.
//
// Every box and dialog names its controls, so that a test can answer it
// through findChild: message boxes "btnOK", "btnCancel", "btnYes", "btnNo",
// "btnAbort", "btnRetry", "btnIgnore", "btnAll"; the text input "InputDlg"
// with "edtInput"; the password prompt "PasswordDlg" with "PWEdit"; the file
// dialogs "OpenDialog" and "SaveDialog". They are modal to the active window.
//
// Progress: the main window offers its progress bar with SetProgressSink;
// what the sink does not take (it answers false) shows in a small progress
// window of its own. A maximum of 0 (or less) ends the progress.
//
// TApplication is the program's QApplication: an exception that escapes an
// event handler is caught there and its message shown in an error box, so
// no exception leaves the event loop.

#include "platform/uiservices.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTranslator>

#include <functional>

class QProgressDialog;

namespace platform::ui {

class TQtUi : public UiServices {
public:
    TQtUi();
    ~TQtUi() override;

    MsgButton ShowMessage(MsgKind kind, const QString& title, const QString& text,
                          MsgButtons buttons) override;
    std::optional<QString> InputText(const QString& title, const QString& prompt,
                                     const QString& initial) override;
    std::optional<QString> AskPassword(const QString& title, const QString& prompt) override;
    std::optional<QString> OpenFileName(const FileDialogRequest& request) override;
    QStringList OpenFileNames(const FileDialogRequest& request) override;
    std::optional<QString> SaveFileName(const FileDialogRequest& request) override;
    void ProcessEvents() override;
    void HoldUserInput(bool held) override;
    void SetProgress(int position, int maximum) override;
    QString ClipboardText() override;
    void SetClipboardText(const QString& text) override;
    bool OpenDocument(const QString& path) override;

    // Where SetProgress goes first; it answers whether it showed the
    // progress. An empty function gives everything to the progress window.
    using ProgressSink = std::function<bool(int position, int maximum)>;
    void SetProgressSink(ProgressSink sink);

    // The German caption of a button ("&Ja", "Abbrechen", ...) and its
    // object name ("btnYes", ...).
    static QString ButtonText(MsgButton button);
    static QString ButtonName(MsgButton button);

protected:
    // The open project's file folder, where the file dialogs start; empty
    // here, where there is no project (a companion program). The main
    // program's user interface asks its open project.
    virtual QString ProjectFolder() const;

private:
    static constexpr qint64 kPumpIntervalMs = 50;

    ProgressSink m_sink;
    QElapsedTimer m_lastPump;
    QPointer<QProgressDialog> m_progress;
    int m_inputHolds = 0;
    std::unique_ptr<QObject> m_inputFilter;
};

// The active window, or else the first visible top-level window: the parent
// of the boxes, so that they stay above it.
QWidget* DialogParent();

// The application of the four programs: every window shows the program's
// icon, Qt's own dialogs (file, font, colour, print) speak German whatever
// the machine's language, and what escapes an event handler is shown in an
// error box.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Whether Qt's German texts were found (Debian's qt6-translations-l10n).
    bool HasGermanQtTexts() const { return m_germanQtTexts; }

private:
    QTranslator m_qtTexts;
    bool m_germanQtTexts = false;
};

// Loads Qt's German texts into the translator from Qt's translation folder;
// false when they are not installed.
bool LoadGermanQtTexts(QTranslator& translator);

} // namespace platform::ui
