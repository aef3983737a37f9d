#pragma once
// The rich-text editor window: a small word processor with a ruler, a
// formatting tool bar and a status bar. TvrEdit uses it as its main window on
// the notes file named on its command line; Tivaro4 opens it embedded and
// modal to edit a text (assistant texts, text objects of reports) and takes
// the text back when the user ends with "Beenden und Änderungen übernehmen".
//
// Embedded use:
//   if (std::optional<QByteArray> rtf = shell::TREMainForm::EditText(oldRtf, this))
//       store(*rtf);
// An embedded editor never loads the program's command-line file, so the file
// that started Tivaro4 (a project) can never end up in it and be saved over.
// Files go through QSaveFile; no command writes over a project file (*.tvr).

#include <QFont>
#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <optional>

class QAction;
class QActionGroup;
class QComboBox;
class QFrame;
class QLabel;
class QPrinter;
class QSpinBox;
class QTextCharFormat;
class QTextEdit;

namespace shell {

// The two dialogs that UiServices does not offer. The defaults show
// QFontDialog and QPrintDialog; tests install answers of their own.
struct TREDialogs {
    // The chosen font, nullopt when cancelled.
    std::function<std::optional<QFont>(const QFont& initial, QWidget* parent)> ChooseFont;
    // Sets the printer up; false when cancelled.
    std::function<bool(QPrinter& printer, QWidget* parent)> ChoosePrinter;
};
TREDialogs SystemREDialogs();
// Installs dialogs and returns the ones they replace.
TREDialogs SetREDialogs(TREDialogs dialogs);

class TREMainForm : public QMainWindow {
    Q_OBJECT
public:
    // A window that is not embedded loads the file named by the first of the
    // arguments after the program's name when it exists; a name of no file
    // is reported once the window shows, which stays on "Unbenannt".
    explicit TREMainForm(bool embedded, QWidget* parent = nullptr,
                         const QStringList& arguments = DefaultArguments());
    ~TREMainForm() override;

    static QStringList DefaultArguments();

    // Opens an embedded editor on the text (RTF or plain), waits until it is
    // closed and answers the edited text as RTF when it was closed with
    // "Beenden und Änderungen übernehmen", else nullopt.
    static std::optional<QByteArray> EditText(const QByteArray& text, QWidget* parent = nullptr);

    bool Embedded() const { return m_embedded; }
    QString FileName() const { return m_fileName; }
    QTextEdit* Editor() const { return m_editor; }

    // Loads a file (RTF or plain text); false after a failure, which has been
    // shown and changed nothing.
    bool LoadFile(const QString& path);
    // The caller's text (RTF or plain), unmodified afterwards; the file name stays.
    void SetRichText(const QByteArray& text);
    QByteArray RichText() const;

    // Shows the window modal and waits until it closes; QDialog::Accepted
    // when closed by "Beenden und Änderungen übernehmen", else Rejected.
    int Exec();
    int Result() const { return m_result; }

public slots:
    void FileNew();
    void FileOpen();
    bool FileSave();
    bool FileSaveAs();
    void FilePrint();
    void FileExit();
    void EditUndo();
    void EditCut();
    void EditCopy();
    void EditPaste();
    void SelectFont();
    void BoldButtonClick();
    void ItalicButtonClick();
    void UnderlineButtonClick();
    void AlignButtonClick(QAction* button);
    void FontNameChange(const QString& name);
    void FontSizeChange(int size);
    void BulletsButtonClick();
    void SelectionChange();
    void RichEditChange();
    void meiTakeChangesClick();

signals:
    // The window has closed with its result.
    void finished(int result);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Paragraph indents in points, as the ruler measures them: the first
    // line's indent, the other lines' indent relative to it, the right indent.
    struct Indents {
        int first = 0;
        int left = 0;
        int right = 0;
    };

    void BuildMenu();
    void BuildToolBar();
    void BuildRuler();
    void BuildStatusBar();

    bool CheckFileSave();
    bool WriteFile(const QString& path);
    void SetFileName(const QString& path);
    void DropFile(const QString& path);
    void ClipboardChanged();
    void UpdateCursorPos();
    void MergeFormat(const QTextCharFormat& format);

    Indents CurrentIndents() const;
    void SetIndents(const Indents& indents);
    void PlaceRulerMarkers();
    void RulerMarkerReleased(QLabel* marker);
    void RulerResize();
    void PaintRuler();
    int RulerWidth() const;

    const bool m_embedded;
    QString m_fileName;
    QString m_folder;
    // The command line's file that is not there, until the window says so.
    QString m_missingFile;
    bool m_updating = false;
    bool m_creating = false;
    bool m_takingChanges = false;
    bool m_dragging = false;
    int m_dragOffset = 0;
    int m_result = 0;

    QTextEdit* m_editor = nullptr;
    QComboBox* m_fontName = nullptr;
    QSpinBox* m_fontSize = nullptr;
    QFrame* m_ruler = nullptr;
    QLabel* m_firstInd = nullptr;
    QLabel* m_leftInd = nullptr;
    QLabel* m_rightInd = nullptr;
    QFrame* m_rulerLine = nullptr;
    QLabel* m_panels[3] = {};

    QAction* m_newItem = nullptr;
    QAction* m_openItem = nullptr;
    QAction* m_saveItem = nullptr;
    QAction* m_saveAsItem = nullptr;
    QAction* m_printItem = nullptr;
    QAction* m_exitItem = nullptr;
    QAction* m_takeChanges = nullptr;
    QAction* m_undoItem = nullptr;
    QAction* m_cutItem = nullptr;
    QAction* m_copyItem = nullptr;
    QAction* m_pasteItem = nullptr;
    QAction* m_fontItem = nullptr;
    QAction* m_bold = nullptr;
    QAction* m_italic = nullptr;
    QAction* m_underline = nullptr;
    QActionGroup* m_alignGroup = nullptr;
    QAction* m_leftAlign = nullptr;
    QAction* m_rightAlign = nullptr;
    QAction* m_centerAlign = nullptr;
    QAction* m_bullets = nullptr;
};

} // namespace shell
