#include "platform/uiservices.h"

namespace platform {

namespace {

class SilentUi final : public UiServices {
public:
    MsgButton ShowMessage(MsgKind, const QString&, const QString&, MsgButtons buttons) override
    {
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

std::unique_ptr<UiServices>& Installed()
{
    static std::unique_ptr<UiServices> ui = std::make_unique<SilentUi>();
    return ui;
}

} // namespace

UiServices::~UiServices() = default;

void UiServices::RegisterEditor(const QString& kind, EditorFunc editor)
{
    for (auto& entry : m_editors) {
        if (entry.first == kind) {
            entry.second = std::move(editor);
            return;
        }
    }
    m_editors.emplace_back(kind, std::move(editor));
}

bool UiServices::Edit(const QString& kind, void* object)
{
    for (auto& entry : m_editors)
        if (entry.first == kind)
            return entry.second(object);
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
    std::swap(Installed(), ui);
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

bool Confirm(const QString& text)
{
    const MsgButton answer = Ui().ShowMessage(MsgKind::Confirmation, QStringLiteral("ACHTUNG"), text, MbYes | MbNo);
    return answer == MbYes || answer == MbOk;
}

} // namespace platform
