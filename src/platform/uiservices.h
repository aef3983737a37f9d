#pragma once
// The one door through which core code reaches the user: message boxes, input
// boxes, the password prompt, file dialogs, progress and event pumping, and the
// dialogs that edit a model object. The user interface installs the Qt
// implementation at start-up; tests install ScriptedUi.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

namespace platform {

enum class MsgKind { Error, Warning, Information, Confirmation };

// Buttons and answers, as a bit set for the buttons offered.
enum MsgButton : int {
    MbNone = 0,
    MbOk = 1,
    MbCancel = 2,
    MbYes = 4,
    MbNo = 8,
    MbAbort = 16,
    MbRetry = 32,
    MbIgnore = 64,
    MbAll = 128,
    // Not a button: a question whose safe answer is No (a file about to be
    // overwritten) takes No on Enter, and as the answer of a user interface
    // that asks no one.
    MbDefaultNo = 256,
};
using MsgButtons = int;

struct FileDialogRequest {
    QString caption;
    QString directory;
    QString filter;        // Qt filter string, e.g. "Projekte (*.tvr)"
    QString defaultSuffix; // without the dot
};

class UiServices {
public:
    virtual ~UiServices();

    // Shows a modal message and answers the button pressed.
    virtual MsgButton ShowMessage(MsgKind kind, const QString& title, const QString& text,
                                  MsgButtons buttons) = 0;
    // A one-line text input; nullopt when cancelled.
    virtual std::optional<QString> InputText(const QString& title, const QString& prompt,
                                             const QString& initial) = 0;
    // The password prompt; nullopt when cancelled.
    virtual std::optional<QString> AskPassword(const QString& title, const QString& prompt) = 0;
    virtual std::optional<QString> OpenFileName(const FileDialogRequest& request) = 0;
    virtual std::optional<QString> SaveFileName(const FileDialogRequest& request) = 0;
    // Several existing files at once; empty when cancelled. The default asks
    // for one file.
    virtual QStringList OpenFileNames(const FileDialogRequest& request);

    // Lets the user interface handle pending events between steps of long work.
    virtual void ProcessEvents() = 0;
    // While held, mouse and keyboard input reaches only dialogs opened
    // meanwhile (a password prompt): work that pumps events while it
    // replaces or writes the project (a load, a save) takes no edits into
    // a project it is about to replace. Input that comes meanwhile is
    // dropped, not kept for later. Holds nest; use TUserInputHold.
    virtual void HoldUserInput(bool held);
    // Progress of long work without a window of its own (project load).
    virtual void SetProgress(int position, int maximum) = 0;

    // The desktop's clipboard as text (empty when it holds none) and the
    // system's "open" action for a file. The defaults have no desktop: an
    // empty clipboard that keeps nothing, and nothing opens.
    virtual QString ClipboardText();
    virtual void SetClipboardText(const QString& text);
    virtual bool OpenDocument(const QString& path);

    // The dialog that edits a kind of model object (for example
    // "TVorgabenObject") is registered for the object's type:
    //   ui.RegisterEditor(QStringLiteral("TKalkKost"), [](model::TOptionObject& o) { ... });
    // Registering a kind again replaces its dialog.
    template <class F>
    void RegisterEditor(const QString& kind, F editor)
    {
        using Object = typename EditorTraits<decltype(&F::operator())>::Object;
        RegisterErased(kind, typeid(Object), [editor = std::move(editor)](void* object) mutable {
            return bool(editor(*static_cast<Object*>(object)));
        });
    }
    // Opens the dialog registered for the kind; false when none is
    // registered, when it was cancelled, or when the kind was registered for
    // another type (then a warning is logged and no dialog opens).
    template <class T>
    bool Edit(const QString& kind, T& object)
    {
        static_assert(!std::is_pointer_v<T>, "Edit takes the object, not a pointer to it");
        return EditErased(kind, typeid(T), &object);
    }

    // Whether a dialog is registered for the kind, so that a command can be
    // disabled while its dialog does not exist.
    bool HasEditor(const QString& kind) const;

    // The window that shows a core object while the object works (the
    // calculation window of a calc::TCalcForm, the progress window of a
    // calc::TBarForm) is registered for the object's type, like a dialog:
    //   ui.RegisterWindow(QStringLiteral("TCalcForm"), [](calc::TCalcForm& form) { ... });
    // The window follows the object's signals and goes when the object is
    // done. Registering a kind again replaces its window.
    template <class F>
    void RegisterWindow(const QString& kind, F window)
    {
        using Object = typename EditorTraits<decltype(&F::operator())>::Object;
        RegisterWindowErased(kind, typeid(Object), [window = std::move(window)](void* object) mutable {
            window(*static_cast<Object*>(object));
            return true;
        });
    }
    // Whether a window is registered for the kind.
    bool HasWindow(const QString& kind) const;
    // Opens the window registered for the kind without waiting for it; false
    // when none is registered or it was registered for another type.
    template <class T>
    bool ShowWindow(const QString& kind, T& object)
    {
        static_assert(!std::is_pointer_v<T>, "ShowWindow takes the object, not a pointer to it");
        return ShowWindowErased(kind, typeid(T), &object);
    }

private:
    template <class M>
    struct EditorTraits;
    template <class C, class R, class A>
    struct EditorTraits<R (C::*)(A&) const> {
        using Object = A;
    };
    template <class C, class R, class A>
    struct EditorTraits<R (C::*)(A&)> {
        using Object = A;
    };

    using ErasedEditor = std::function<bool(void* object)>;
    struct EditorEntry {
        QString kind;
        std::type_index type;
        ErasedEditor editor;
    };
    void RegisterErased(const QString& kind, std::type_index type, ErasedEditor editor);
    bool EditErased(const QString& kind, std::type_index type, void* object);
    void RegisterWindowErased(const QString& kind, std::type_index type, ErasedEditor window);
    bool ShowWindowErased(const QString& kind, std::type_index type, void* object);

    std::vector<EditorEntry> m_editors;
    std::vector<EditorEntry> m_windows;
};

// The installed implementation. Before anything is installed a silent one
// answers every question with its default (Ok, cancel for inputs).
UiServices& Ui();
// Installs an implementation and answers the one it replaced.
std::unique_ptr<UiServices> SetUi(std::unique_ptr<UiServices> ui);

// Holds the user's input for its lifetime, through the user interface
// installed when it was made.
class TUserInputHold {
public:
    TUserInputHold() : m_ui(Ui()) { m_ui.HoldUserInput(true); }
    ~TUserInputHold() { m_ui.HoldUserInput(false); }
    TUserInputHold(const TUserInputHold&) = delete;
    TUserInputHold& operator=(const TUserInputHold&) = delete;

private:
    UiServices& m_ui;
};

// Short forms for the message kinds the program uses.
void ShowError(const QString& text);
void ShowInfo(const QString& text);
// A warning or confirmation with the title "ACHTUNG"; true for Yes or Ok.
bool Confirm(const QString& text);

} // namespace platform
