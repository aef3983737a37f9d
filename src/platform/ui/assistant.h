#pragma once
// The assistant: a floating, shaped panel beside a dialog that explains the
// dialog in a short rich text which the user can edit.
//
// TAssi (one instance, AssistantTexts()) keeps a stack with one record per
// open dialog (TUserWin pushes at creation and pops at destruction) and owns
// the panel of the top dialog. The texts come from "ASSI.DB" in the per-user
// data folder (assistanttexts.h).
//
// Nested dialogs: the child's panel replaces the parent's; when the child
// closes, the parent's panel comes back if it was shown.
//
// The panel (TfrmAssi) is a frameless tool window of its dialog: a white
// rounded sheet drawn with QPainter, the window shaped to what is drawn. A
// left drag moves it, a right click closes it. Its button spbEdit edits the
// text; Ctrl+Shift+click restores the dialog's standard text,
// Ctrl+Shift+Alt+click the standard texts of all dialogs.
//
// The rich-text editor is another window; TAssi calls it through
// SetTextEditor, so it does not depend on that window. How a stored text is
// put into the panel's text control can be set too (SetTextLoader); by
// default it is read as RTF (or plain text) by platform::ui::LoadRichText.

#include <QByteArray>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QTextEdit;
class QToolButton;

namespace platform::ui {

class TfrmAssi;

class TAssi {
public:
    struct Context {
        QString key;             // lower case
        QPointer<QWidget> owner; // the dialog
        bool shown = false;
        bool forced = false;
    };

    // Opens the rich-text editor embedded and modal with the text; answers
    // the edited text when it was closed with "Beenden und Änderungen
    // übernehmen", nullopt otherwise.
    using TextEditor = std::function<std::optional<QByteArray>(QWidget* parent, const QByteArray& text)>;
    // Puts a stored text into the panel's text control.
    using TextLoader = std::function<void(QTextEdit& target, const QByteArray& text)>;

    // folder: where "ASSI.DB" lives; empty: UserDataFolder() at each use.
    explicit TAssi(const QString& folder = QString());
    ~TAssi();
    TAssi(const TAssi&) = delete;
    TAssi& operator=(const TAssi&) = delete;

    QString Folder() const;
    void SetFolder(const QString& folder) { m_folder = folder; }
    void SetTextEditor(TextEditor editor) { m_editor = std::move(editor); }
    void SetTextLoader(TextLoader loader) { m_loader = std::move(loader); }

    // A record {key in lower case, not shown, not forced} on top. owner is
    // the dialog the record belongs to (TUserWin passes itself).
    void PushContext(const QString& key, QWidget* owner = nullptr);
    // Removes the record of owner (the top one when owner is null). When it
    // was the top record: a panel of owner goes; an empty stack forgets the
    // panel rectangle; otherwise the new top dialog gets its panel back when
    // it was shown, and comes to the front.
    void PopContext(QWidget* owner = nullptr);
    // Renames the record of owner (a dialog that learns its key late).
    void SetContextKey(QWidget* owner, const QString& key);

    // Shows the panel for owner's record (the top one when owner has none).
    // Without text and not forced no panel comes up (and any panel goes).
    // Database failures raise platform::EDatabaseError.
    void ShowAssistant(QWidget* owner, bool forced);
    QString GetCurrentContext() const;
    // Whether the top record's panel is shown.
    bool IsShown() const;
    // Called by the panel when it goes: the top record is no longer shown and
    // the panel's place is remembered for the next one.
    void PanelClosed();

    // The text of the panel in the editor; on OK into the panel and "ASSI.DB".
    void EditText();
    // Ask, then copy the standard text over the user's text (top context /
    // every context) and show the assistant again for the top record.
    void RestoreStandardText();
    void RestoreAllStandardTexts();

    TfrmAssi* Panel() const { return m_panel; }
    QRect PanelRect() const { return m_panelRect; }
    const std::vector<Context>& Contexts() const { return m_stack; }

private:
    friend class TfrmAssi;
    Context* Top() { return m_stack.empty() ? nullptr : &m_stack.back(); }
    const Context* Top() const { return m_stack.empty() ? nullptr : &m_stack.back(); }
    void FreePanel();
    void LoadInto(QTextEdit& target, const QByteArray& text) const;

    QString m_folder;
    TextEditor m_editor;
    TextLoader m_loader;
    QPointer<TfrmAssi> m_panel;
    QRect m_panelRect;
    std::vector<Context> m_stack;
};

// The program's one TAssi.
TAssi& AssistantTexts();

// The panel. Owned by its dialog (a Qt child window); TAssi frees it.
class TfrmAssi : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 267;
    static constexpr int kHeight = 223;

    TfrmAssi(TAssi& assi, QWidget* owner);
    ~TfrmAssi() override;

    // The stored text as loaded, and the text control showing it.
    QByteArray Text() const { return m_text; }
    void SetText(const QByteArray& text);
    QTextEdit* TextControl() const { return m_textControl; }
    QToolButton* EditButton() const { return m_spbEdit; }

    // Hides the panel, tells TAssi and deletes it later (it may be inside
    // one of its own handlers).
    void ClosePanel();

    // The picture the panel is drawn from, the transparent colour around it.
    static QImage PaintShape(const QSize& size);
    static QColor TransparentColour();

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void EditClicked();
    void PlaceControls();

    TAssi& m_assi;
    QWidget* m_ptbAssi;
    QToolButton* m_spbEdit;
    QTextEdit* m_textControl;
    QByteArray m_text;
    QImage m_shape;
    bool m_closed = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    Qt::KeyboardModifiers m_clickModifiers;
};

} // namespace platform::ui
