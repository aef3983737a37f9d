/*
 * Holds the installed user interface and the registries of dialogs and windows that core code
 * opens by name. Calls go through Ui(), which answers with a silent implementation until SetUi
 * installs another. Dialogs and windows are kept as type-erased functions beside the type they
 * were registered for, and that type is compared before the object pointer is passed on.
 * ShowError, ShowInfo and Confirm are thin wrappers over ShowMessage.
 */
#include "platform/uiservices.h"

#include "platform/eventpump.h"

#include <QtGlobal>

namespace platform {

namespace {

class SilentUi final : public UiServices {
public:
    MsgButton ShowMessage(MsgKind, const QString&, const QString&, MsgButtons buttons) override
    {
        // The order decides: a question marked MbDefaultNo that offers No gets No, otherwise Ok
        // wins over Yes. MbYes | MbNo gives MbYes, adding MbDefaultNo gives MbNo, and MbAbort |
        // MbRetry gives MbNone.
        if ((buttons & MbDefaultNo) && (buttons & MbNo)) return MbNo;
        if (buttons & MbOk) return MbOk;
        if (buttons & MbYes) return MbYes;
        return MbNone;
    }
    std::optional<QString> InputText(const QString&, const QString&, const QString&) override { return {}; }
    std::optional<QString> AskPassword(const QString&, const QString&) override { return {}; }
    std::optional<QString> OpenFileName(const FileDialogRequest&) override { return {}; }
    std::optional<QString> SaveFileName(const FileDialogRequest&) override { return {}; }
    void ProcessEvents() override {}
    void SetProgress(int, int) override {}
};

// Created on first use and kept non-null by SetUi, so Ui() can dereference it without a test.
std::unique_ptr<UiServices>& Installed()
{
    static std::unique_ptr<UiServices> ui = std::make_unique<SilentUi>();
    return ui;
}

} // namespace

UiServices::~UiServices() = default;

QString UiServices::ClipboardText()
{
    return QString();
}

void UiServices::SetClipboardText(const QString&) {}

void UiServices::HoldUserInput(bool) {}

bool UiServices::OpenDocument(const QString&)
{
    return false;
}

QStringList UiServices::OpenFileNames(const FileDialogRequest& request)
{
    const std::optional<QString> name = OpenFileName(request);
    // An empty name counts as cancelled, so callers need to test just for an empty list.
    return name && !name->isEmpty() ? QStringList{*name} : QStringList();
}

// Looks at the name alone; Edit can still answer false when the object's type does not match.
bool UiServices::HasEditor(const QString& kind) const
{
    for (const auto& entry : m_editors) {
        if (entry.kind == kind)
            return true;
    }
    return false;
}

bool UiServices::HasWindow(const QString& kind) const
{
    for (const auto& entry : m_windows) {
        if (entry.kind == kind)
            return true;
    }
    return false;
}

// Type and function are replaced together, because the function casts its pointer to exactly that
// type. Each kind thus has one entry, and the lookups can stop at the first hit.
void UiServices::RegisterErased(const QString& kind, std::type_index type, ErasedEditor editor)
{
    for (auto& entry : m_editors) {
        if (entry.kind == kind) {
            entry.type = type;
            entry.editor = std::move(editor);
            return;
        }
    }
    m_editors.push_back(EditorEntry{kind, type, std::move(editor)});
}

bool UiServices::EditErased(const QString& kind, std::type_index type, void* object)
{
    for (auto& entry : m_editors) {
        if (entry.kind != kind)
            continue;
        // The stored function casts the void pointer blindly, so the types must be identical. A
        // reference typed as a derived class is refused even when the dialog is registered for its
        // base.
        if (entry.type != type) {
            qWarning("Der Dialog \"%s\" bearbeitet eine andere Art von Objekt.", qUtf8Printable(kind));
            return false;
        }
        return entry.editor(object);
    }
    return false;
}

// Windows have a list of their own, so a kind may name both a dialog and a window.
void UiServices::RegisterWindowErased(const QString& kind, std::type_index type, ErasedEditor window)
{
    for (auto& entry : m_windows) {
        if (entry.kind == kind) {
            entry.type = type;
            entry.editor = std::move(window);
            return;
        }
    }
    m_windows.push_back(EditorEntry{kind, type, std::move(window)});
}

bool UiServices::ShowWindowErased(const QString& kind, std::type_index type, void* object)
{
    for (auto& entry : m_windows) {
        if (entry.kind != kind)
            continue;
        if (entry.type != type) {
            qWarning("Das Fenster \"%s\" zeigt eine andere Art von Objekt.", qUtf8Printable(kind));
            return false;
        }
        // The wrapper made by RegisterWindow returns true as soon as the window function returns.
        return entry.editor(object);
    }
    return false;
}

UiServices& Ui()
{
    return *Installed();
}

std::unique_ptr<UiServices> SetUi(std::unique_ptr<UiServices> ui)
{
    if (!ui)
        ui = std::make_unique<SilentUi>();
    // After the swap ui holds the previous implementation. The caller must keep it alive while a
    // TUserInputHold made under it exists, since the hold refers to it directly.
    std::swap(Installed(), ui);
    // A new user interface is pumped at the first step of work.
    RestartPumpClock();
    return ui;
}

void ShowError(const QString& text)
{
    Ui().ShowMessage(MsgKind::Error, QStringLiteral("Fehler"), text, MbOk);
}

void ShowInfo(const QString& text)
{
    Ui().ShowMessage(MsgKind::Information, QStringLiteral("Information"), text, MbOk);
}

// Sends no MbDefaultNo, so the silent implementation answers Yes and the work goes ahead. A caller
// whose safe answer is No has to use ShowMessage itself.
bool Confirm(const QString& text)
{
    const MsgButton answer = Ui().ShowMessage(MsgKind::Confirmation, QStringLiteral("ACHTUNG"), text, MbYes | MbNo);
    return answer == MbYes || answer == MbOk;
}

} // namespace platform
