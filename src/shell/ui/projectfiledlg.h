#pragma once
// The project open and save dialogs with the comment panel.
//
// Both are Qt's own file dialog (not the desktop's native one, which takes no
// extra widgets) with a panel "pnlComment" to the right of the file list that
// holds the memo "memComment" under its label "lblComment" ("&Kommentar:").
// On a screen narrower than 800 pixels they are the plain dialog without the
// panel.
//
// TOpen (objectName "TOpen"): the file must exist. The memo is read-only; on
// every change of the current file it shows the comment of an existing file
// that has one, and is empty and hidden otherwise. On OK the chosen file's
// comment is the pending comment.
//
// TSave (objectName "TSave"): the memo is editable and starts with the
// project comment; it is visible while the current name is an existing file.
// Every edit of the user copies the memo's lines into the pending comment,
// and on OK the pending comment is the memo's content, edited or not. The
// question whether to overwrite is the Save As command's, not the dialog's.
//
// Escape in the memo cancels the dialog, as everywhere else in it.
//
// RegisterProjectFileDialogs installs both as the editors "TOpen" and "TSave"
// (receiving the shell::TOpenSave& of trailer.h); start-up calls it once.

#include "shell/trailer.h"

#include <QFileDialog>

class QFrame;
class QLabel;
class QPlainTextEdit;

namespace platform {
class UiServices;
}

namespace shell {

class TProjectFileDialog : public QFileDialog {
    Q_OBJECT
public:
    // Screens at least this wide get the comment panel.
    static constexpr int kWideScreen = 800;
    // The comment panel's least width.
    static constexpr int kPanelWidth = 220;

    // screenWidth < 0: the width of the screen the dialog opens on.
    TProjectFileDialog(TOpenSave& owner, TOpenSave::Kind kind, QWidget* parent = nullptr, int screenWidth = -1);
    ~TProjectFileDialog() override;

    TOpenSave::Kind Kind() const { return m_kind; }
    bool HasCommentPanel() const { return m_panel != nullptr; }
    QPlainTextEdit* Memo() const { return m_memo; }

    // The current file changed (the dialog's currentChanged).
    void CurrentChanged(const QString& path);
    // The memo's lines: none for an empty memo, no empty line for a final
    // line break.
    QStringList MemoLines() const;

    void accept() override;

private:
    void MemoEdited();
    void FillMemo(const QStringList& lines);
    // The memo and its label, shown or hidden together.
    void ShowMemo(bool show);

    TOpenSave& m_owner;
    TOpenSave::Kind m_kind;
    QFrame* m_panel = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QLabel* m_memoLabel = nullptr;
    bool m_filling = false;
};

void RegisterProjectFileDialogs(platform::UiServices& ui);

} // namespace shell
