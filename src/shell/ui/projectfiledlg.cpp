/*
 * Runs Qt's file dialog for opening and saving a project, with a comment memo added beside the
 * file list on wide screens. The constructor sets up the dialog and the panel. After that, each
 * change of the current file reaches CurrentChanged, and each user edit in the save dialog reaches
 * MemoEdited. Both work on the pendingComment of the shared TOpenSave, which the dialog refers to
 * but does not own. accept() copies the chosen name and the final comment there, so the caller
 * reads the result from that object after exec() returns.
 */
#include "shell/ui/projectfiledlg.h"

#include "platform/ui/filedialogs.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace shell {

TProjectFileDialog::TProjectFileDialog(TOpenSave& owner, TOpenSave::Kind kind, QWidget* parent, int screenWidth)
    : QFileDialog(parent), m_owner(owner), m_kind(kind)
{
    setObjectName(kind == TOpenSave::kOpen ? QStringLiteral("TOpen") : QStringLiteral("TSave"));
    platform::ui::PrepareFileDialog(*this, kind == TOpenSave::kSave);
    setOption(QFileDialog::ReadOnly, false);
    if (kind == TOpenSave::kOpen) {
        setWindowTitle(QStringLiteral("Öffnen"));
        setFileMode(QFileDialog::ExistingFile);
    } else {
        setWindowTitle(QStringLiteral("Speichern unter"));
        setFileMode(QFileDialog::AnyFile);
    }
    const QString filter = TOpenSave::QtFilter(owner.filter);
    if (!filter.isEmpty())
        setNameFilter(filter);
    const QString start = platform::ui::StartFileDialogAt(*this, owner.fileName, structure::CurrentFileFolder());

    // A negative width means the real screen decides: the parent's, else the primary one. If no
    // screen is found the width counts as 800, so the panel is still built.
    if (screenWidth < 0) {
        const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
        screenWidth = screen ? screen->geometry().width() : kWideScreen;
    }
    if (screenWidth >= kWideScreen) {
        m_panel = new QFrame(this);
        m_panel->setObjectName(QStringLiteral("pnlComment"));
        m_panel->setFrameShape(QFrame::Box);
        m_panel->setAutoFillBackground(true);
        QPalette palette = m_panel->palette();
        palette.setColor(QPalette::Window, QColor(0xE0, 0xE0, 0xE0));
        m_panel->setPalette(palette);
        auto* panelLayout = new QVBoxLayout(m_panel);
        m_memo = new QPlainTextEdit(m_panel);
        m_memo->setObjectName(QStringLiteral("memComment"));
        m_memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_memo->setReadOnly(kind == TOpenSave::kOpen);
        m_memoLabel = new QLabel(QStringLiteral("&Kommentar:"), m_panel);
        m_memoLabel->setObjectName(QStringLiteral("lblComment"));
        m_memoLabel->setBuddy(m_memo);
        panelLayout->addWidget(m_memoLabel);
        panelLayout->addWidget(m_memo);
        // Beside the file list, a little below the dialog's top row; the
        // dialog grows by the panel, so the list keeps its width.
        m_panel->setMinimumWidth(kPanelWidth);
        int spacing = 0;
        // The panel takes a new column after the last one, from row 1 to the bottom. With 3
        // columns and 4 rows it lands at row 1, column 3 and spans 3 rows. A layout that is no
        // grid gets no cell for it.
        if (auto* grid = qobject_cast<QGridLayout*>(layout())) {
            grid->addWidget(m_panel, 1, grid->columnCount(), grid->rowCount() - 1, 1);
            spacing = std::max(0, grid->horizontalSpacing());
        }
        resize(width() + std::max(kPanelWidth, m_panel->sizeHint().width()) + spacing, height());
        connect(m_memo, &QPlainTextEdit::textChanged, this, &TProjectFileDialog::MemoEdited);
        connect(this, &QFileDialog::currentChanged, this, &TProjectFileDialog::CurrentChanged);
        if (kind == TOpenSave::kSave) {
            FillMemo(owner.projectComment);
            // FillMemo keeps MemoEdited quiet, so the pending comment has to be set here as well.
            m_owner.pendingComment = owner.projectComment;
        } else {
            // The initial file's comment, as if it had been selected.
            CurrentChanged(start);
        }
    }
}

TProjectFileDialog::~TProjectFileDialog() = default;

void TProjectFileDialog::FillMemo(const QStringList& lines)
{
    // setPlainText emits textChanged before it returns. The flag tells MemoEdited that this change
    // does not come from the user.
    m_filling = true;
    m_memo->setPlainText(lines.join(QLatin1Char('\n')));
    m_filling = false;
}

QStringList TProjectFileDialog::MemoLines() const
{
    if (!m_memo)
        return {};
    const QString text = m_memo->toPlainText();
    if (text.isEmpty())
        return {};
    // "a\nb\n" splits into "a", "b" and "", and the last one is dropped. Only one empty line goes,
    // so "a\n\n" still gives "a" and "".
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TProjectFileDialog::CurrentChanged(const QString& path)
{
    if (!m_memo)
        return;
    const bool isFile = !path.isEmpty() && QFileInfo(path).isFile();
    // Saving only shows or hides the memo here; its text belongs to the user and survives a change
    // of the file.
    if (m_kind == TOpenSave::kSave) {
        ShowMemo(isFile);
        return;
    }
    bool found = false;
    if (isFile) {
        try {
            found = m_owner.ReadTrailer(path, false);
        } catch (const std::exception&) {
            // A file that cannot be read shows no comment here; opening it
            // says why.
            found = false;
        }
    }
    if (found) {
        FillMemo(m_owner.pendingComment);
        ShowMemo(true);
    } else {
        // The comment of the file selected before must not stay pending for one that has none.
        m_owner.pendingComment.clear();
        FillMemo({});
        ShowMemo(false);
    }
}

// Needs the panel: both pointers are null without it, so callers test m_memo first or run only
// after it was built.
void TProjectFileDialog::ShowMemo(bool show)
{
    m_memoLabel->setVisible(show);
    m_memo->setVisible(show);
}

void TProjectFileDialog::MemoEdited()
{
    if (!m_filling && m_kind == TOpenSave::kSave)
        m_owner.pendingComment = MemoLines();
}

void TProjectFileDialog::accept()
{
    // The base class may refuse the entry and stay open, for example for a missing file or a
    // folder it enters instead. Then the result is not Accepted and the owner keeps its old
    // values.
    QFileDialog::accept();
    if (result() != QDialog::Accepted)
        return;
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return;
    m_owner.fileName = files.first();
    if (m_kind == TOpenSave::kOpen) {
        // The chosen file's comment, also when it was typed rather than
        // selected.
        bool found = false;
        try {
            found = QFileInfo(m_owner.fileName).isFile() && m_owner.ReadTrailer(m_owner.fileName, false);
        } catch (const std::exception&) {
            found = false;
        }
        if (!found)
            m_owner.pendingComment.clear();
    } else {
        // Without a panel nothing could be edited, so the project comment is carried over
        // unchanged.
        m_owner.pendingComment = m_memo ? MemoLines() : m_owner.projectComment;
    }
}

void RegisterProjectFileDialogs(platform::UiServices& ui)
{
    for (const TOpenSave::Kind kind : {TOpenSave::kOpen, TOpenSave::kSave}) {
        // The kind is captured by value because the editor is called long after this loop has
        // ended.
        ui.RegisterEditor(kind == TOpenSave::kOpen ? QStringLiteral("TOpen") : QStringLiteral("TSave"),
                          [kind](TOpenSave& owner) {
                              owner.shown = true;
                              TProjectFileDialog dialog(owner, kind, QApplication::activeWindow());
                              return dialog.exec() == QDialog::Accepted;
                          });
    }
}

} // namespace shell
