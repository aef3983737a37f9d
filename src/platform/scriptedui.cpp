/*
 * Stands in for the user interface: each question is recorded first and then answered from the
 * front of a queue, without waiting for anyone. A test fills the queues before running the code
 * under test and reads the records afterwards. The guard swaps such an object in as the current
 * UiServices and keeps the previous one until it ends.
 */
#include "platform/scriptedui.h"

namespace platform {

MsgButton ScriptedUi::ShowMessage(MsgKind kind, const QString& title, const QString& text,
                                  MsgButtons buttons)
{
    messages.push_back({kind, title, text, buttons});
    if (!answers.empty()) {
        // A queued answer is returned even when its button is not among those offered.
        const MsgButton a = answers.front();
        answers.pop_front();
        return a;
    }
    // MbDefaultNo counts only when No is offered, and comes first, since Yes would otherwise win
    // in a Yes/No question.
    if ((buttons & MbDefaultNo) && (buttons & MbNo)) return MbNo;
    if (buttons & MbOk) return MbOk;
    if (buttons & MbYes) return MbYes;
    return MbNone;
}

namespace {
std::optional<QString> Take(std::deque<std::optional<QString>>& queue)
{
    // An empty queue and a queued nullopt look the same to the caller: a cancelled input.
    if (queue.empty())
        return std::nullopt;
    auto v = queue.front();
    queue.pop_front();
    return v;
}
} // namespace

std::optional<QString> ScriptedUi::InputText(const QString& title, const QString& prompt, const QString&)
{
    prompts << title + QStringLiteral(": ") + prompt;
    return Take(inputs);
}

std::optional<QString> ScriptedUi::AskPassword(const QString& title, const QString& prompt)
{
    prompts << title + QStringLiteral(": ") + prompt;
    return Take(passwords);
}

std::optional<QString> ScriptedUi::OpenFileName(const FileDialogRequest& request)
{
    fileRequests.push_back(request);
    prompts << request.caption;
    return Take(fileNames);
}

QStringList ScriptedUi::OpenFileNames(const FileDialogRequest& request)
{
    // On this path nothing is recorded here; the base class's version takes over.
    if (fileNameLists.empty())
        return UiServices::OpenFileNames(request);
    fileRequests.push_back(request);
    prompts << request.caption;
    QStringList names = fileNameLists.front();
    fileNameLists.pop_front();
    return names;
}

std::optional<QString> ScriptedUi::SaveFileName(const FileDialogRequest& request)
{
    fileRequests.push_back(request);
    prompts << request.caption;
    // Open and save dialogs draw on the same queue, so a test queues names in the order the
    // dialogs appear.
    return Take(fileNames);
}

void ScriptedUi::ProcessEvents()
{
    ++processEventsCalls;
    if (onProcessEvents)
        onProcessEvents();
}

void ScriptedUi::SetProgress(int, int) {}

QStringList ScriptedUi::MessageTexts() const
{
    QStringList out;
    for (const auto& m : messages)
        out << m.text;
    return out;
}

ScriptedUiGuard::ScriptedUiGuard()
{
    auto ui = std::make_unique<ScriptedUi>();
    // Taken before the move, which leaves ui null.
    m_ui = ui.get();
    m_previous = SetUi(std::move(ui));
}

ScriptedUiGuard::~ScriptedUiGuard()
{
    // Nested guards must end in reverse order, or an earlier implementation would be put back too
    // soon.
    SetUi(std::move(m_previous));
}

} // namespace platform
