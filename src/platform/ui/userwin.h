#pragma once
// The base of every dialog of the program.
//
// A TUserWin gives its dialog three things:
// - a caption that shows a read-only project: "!  -  " + text + "  -  !";
// - a help topic looked up by the dialog's context key in "Hlp.DB", opened by
//   the button named "btnhelp" and by F1;
// - the assistant panel beside the dialog (see assistant.h), which comes up on
//   the first show when the dialog has a text and the assistant setting is on.
//
// The context key is the dialog's class name in lower case ("tzdform"). A
// derived dialog passes its class name to the constructor and calls
// FinishSetup() at the end of its own constructor, after it built its
// controls, so that "btnhelp" is found and the caption is taken over.
//
// While the dialog is not the active window (a message box or the assistant
// panel lies over it) all its push buttons are disabled; on re-activation each
// gets back the state it had, so a button the dialog disabled itself stays
// disabled. A modal window over the dialog that closes gives them back too,
// and the dialog asks to be active again, however the window closed (Enter,
// Escape, a click) and whether or not the window system activates it.
//
// The caption's help button of the old window frame is Qt's context-help
// button (Qt::WindowContextHelpButtonHint): pressing it enters What's-This
// mode as before. A double click on the dialog right after pressing it shows
// the assistant forced (an empty panel that can be edited); with Ctrl held
// while pressing the button, the help-button hook runs instead. Ctrl+F1 is the
// keyboard way to show the assistant forced.
//
// Enter in an entry field that would refuse its text when left (a numeric or
// a month field, which offer TextAccepted and LeaveField) does not press the
// default button: the field refuses the text with its message and shows its
// earlier value again, and the dialog stays open. So no OK takes a refused
// entry as some other value.

#include <QDialog>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QRect>
#include <QString>

#include <functional>

class QHBoxLayout;
class QPushButton;

class QAbstractButton;

namespace platform::ui {

class TUserWin : public QDialog {
    Q_OBJECT

public:
    // contextKey: the dialog's class name as the program names it
    // ("TZDForm"); kept in lower case. Empty: the class name from the
    // derived dialog's meta object, taken in FinishSetup().
    explicit TUserWin(QWidget* parent = nullptr, const QString& contextKey = QString());
    ~TUserWin() override;

    // The caption as last set, without the read-only marks.
    QString GetCaptionText() const { return m_captionText; }
    // Sets the caption; the window title carries the marks while the dialog
    // is not editable.
    void SetCaption(const QString& text);
    // Dialogs call it with their project's Watcher().IsWriteAllowed(); until
    // then the open project's permission holds. Decided per dialog: the
    // caption is set again whenever the state changes for this dialog.
    void SetEditable(bool editable);
    bool IsEditable() const { return m_editable; }

    QString ContextKey() const { return m_contextKey; }
    // The topic id from "Hlp.DB"; empty until found.
    QString HelpTopic() const { return m_helpTopic; }

    // The handler of "btnhelp": the dialog's topic in the help window, or the
    // help window's contents page when the dialog has no topic.
    void ShowHelp();
    // Brings up the assistant panel for this dialog. Not forced (the first
    // show), a dialog without text gets no panel; forced, an empty panel
    // comes up so a text can be entered.
    void ShowAssistant(bool forced = true);

    // Runs on a double click after the caption's help button was pressed with
    // Ctrl held. Descendants set it where they offer something extra there.
    using HelpButtonHook = std::function<void(TUserWin&)>;
    void SetHelpButtonHook(HelpButtonHook hook) { m_helpButtonHook = std::move(hook); }

    // The assistant setting of the project (TPropertyObject::IsAssistant),
    // mirrored here for all dialogs; on at start.
    static void SetAssistantEnabled(bool on);
    static bool AssistantEnabled();

    // 0 none, 1 the caption's help button was pressed, 2 pressed with Ctrl
    // (and a hook set); a double click on the dialog then acts on it.
    int HelpButtonState() const { return m_helpButtonState; }

    // The last screen rectangle of the dialog, stored when it moves.
    QRect StoredBounds() const { return m_bounds; }

    // A dialog that is made once and lives hidden between its uses holds
    // its assistant context only while it is shown; otherwise its context
    // would stand for whatever window is active for the program's life.
    void KeepContextOnlyWhileShown();

protected:
    // Call at the end of the derived dialog's constructor: wires "btnhelp"
    // (any button of that name, case ignored, among the dialog's children),
    // takes over the window title as caption text (unless SetCaption came
    // first) and applies the edit permission of the open project.
    void FinishSetup();

    // The row most dialogs end with, right-aligned: OK (the default button;
    // the dialog connects it), "Abbrechen" (rejects) and "&Hilfe", named
    // "btnOK", "btnCancel" and helpName as the dialog's form names them. A
    // leading widget (a status text) takes the free space on the left.
    struct TButtonRow {
        QPushButton* ok;
        QPushButton* cancel;
        QPushButton* help;
        QHBoxLayout* layout;
    };
    TButtonRow MakeButtonRow(const QString& okText = QStringLiteral("OK"), const QString& helpName = QStringLiteral("btnHelp"),
                             QWidget* leading = nullptr);

    // The edit permission of the open project; true without one.
    static bool OpenProjectWriteAllowed();

    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Activated(bool active);
    void Unblocked();
    void LookUpTopic();
    void HelpButtonPressed();
    void HelpModeLeft();
    void HelpDoubleClick();
    void SaveButtonStates();
    void RestoreButtonStates();
    void ApplyCaption();
    void FinishInput();

    QString m_captionText;
    bool m_contextWhileShown = false;
    bool m_editable = true;
    QString m_contextKey;
    QString m_helpTopic;
    bool m_activated = false;
    bool m_active = true;
    bool m_firstActivationSeen = false;
    bool m_showAssistantOnShow = false;
    bool m_finished = false;
    // The buttons while inactive, each with whether this window disabled it.
    QList<QPair<QPointer<QAbstractButton>, bool>> m_savedButtons;
    bool m_buttonsSaved = false;
    // 0 none, 1 the caption's help button was pressed, 2 pressed with Ctrl.
    int m_helpButtonState = 0;
    HelpButtonHook m_helpButtonHook;
    class QTimer* m_helpStateTimer = nullptr;
    QRect m_bounds;
};

// A push button of a dialog with its control name that does not take Enter
// for itself (Enter stays with the dialog's default button).
QPushButton* MakeButton(const QString& text, const char* name, QWidget* parent);

} // namespace platform::ui
