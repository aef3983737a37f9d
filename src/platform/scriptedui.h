#pragma once
// The UiServices of tests: answers come from queues, every message shown is
// recorded. An empty queue answers like a user who presses the default button
// (Ok or Yes) and cancels inputs.

#include "platform/uiservices.h"

#include <QStringList>
#include <deque>
#include <vector>

namespace platform {

class ScriptedUi final : public UiServices {
public:
    struct Shown {
        MsgKind kind;
        QString title;
        QString text;
        MsgButtons buttons;
    };

    // Queues of answers, taken front first.
    std::deque<MsgButton> answers;
    std::deque<std::optional<QString>> inputs;
    std::deque<std::optional<QString>> passwords;
    std::deque<std::optional<QString>> fileNames;
    // Answers of OpenFileNames; while empty, it takes one of fileNames.
    std::deque<QStringList> fileNameLists;

    // What happened.
    std::vector<Shown> messages;
    QStringList prompts;
    // Every file dialog asked for, in order.
    std::vector<FileDialogRequest> fileRequests;
    int processEventsCalls = 0;
    // How many holds of the user's input are on now.
    int inputHolds = 0;
    std::function<void()> onProcessEvents;
    // The clipboard's text, and every file handed to the "open" action,
    // which succeeds while desktopOpens holds (false: a desktop without a
    // program for the file).
    QString clipboard;
    QStringList openedDocuments;
    bool desktopOpens = true;

    MsgButton ShowMessage(MsgKind kind, const QString& title, const QString& text,
                          MsgButtons buttons) override;
    std::optional<QString> InputText(const QString& title, const QString& prompt,
                                     const QString& initial) override;
    std::optional<QString> AskPassword(const QString& title, const QString& prompt) override;
    std::optional<QString> OpenFileName(const FileDialogRequest& request) override;
    std::optional<QString> SaveFileName(const FileDialogRequest& request) override;
    QStringList OpenFileNames(const FileDialogRequest& request) override;
    void ProcessEvents() override;
    void HoldUserInput(bool held) override { inputHolds += held ? 1 : -1; }
    void SetProgress(int position, int maximum) override;
    QString ClipboardText() override { return clipboard; }
    void SetClipboardText(const QString& text) override { clipboard = text; }
    bool OpenDocument(const QString& path) override
    {
        openedDocuments << path;
        return desktopOpens;
    }

    QStringList MessageTexts() const;
};

// Installs a fresh ScriptedUi for the lifetime of the guard and puts the
// previous implementation back afterwards.
class ScriptedUiGuard {
public:
    ScriptedUiGuard();
    ~ScriptedUiGuard();
    ScriptedUi& ui() { return *m_ui; }
    ScriptedUi* operator->() { return m_ui; }

private:
    ScriptedUi* m_ui;
    std::unique_ptr<UiServices> m_previous;
};

} // namespace platform
