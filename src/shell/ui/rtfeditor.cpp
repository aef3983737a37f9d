/*
 * Shows and edits one rich text in a window with menu, tool bar, ruler and status bar, either as a
 * window of its own or modally for a caller through EditText. Text comes in through SetRichText,
 * from a file or from the caller, and goes out through WriteFile or RichText. The QTextEdit and
 * its document hold the state; SelectionChange and RichEditChange copy it to the buttons, markers
 * and panels, while m_updating keeps the handlers from writing it back as formatting. Closing runs
 * through closeEvent, which asks about unsaved changes and emits finished, the signal Exec waits
 * for. The font and printer dialogs are replaceable functions shared by the windows.
 */
#include "shell/ui/rtfeditor.h"

#include "platform/uiservices.h"
#include "platform/ui/rtf.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextList>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace shell {

namespace {

// Doubles as the mark for a text without a file: FileSave compares m_fileName with it and asks for
// a name, and SetFileName leaves the folder alone for it.
const QString kUntitled = QStringLiteral("Unbenannt");
const QString kFilter = QStringLiteral("Rich Text Files (*.RTF *.rtf);;Text Files (*.TXT *.txt)");
const QString kConfirmTitle = QStringLiteral("Bestätigen");

// The ruler measures in points at 4/3 pixel each, from a gutter of 6 pixels.
constexpr double kPixelsPerPoint = 4.0 / 3.0;
constexpr int kGutter = 6;
// Half of this width, 5 pixels, becomes m_dragOffset, the way from a marker's left edge to its
// centre.
constexpr int kMarkerWidth = 10;

// The set is built on the first call and shared from then on, so what SetREDialogs puts in applies
// to windows that are already open too.
TREDialogs& CurrentDialogs()
{
    static TREDialogs dialogs = SystemREDialogs();
    return dialogs;
}

// Tool-bar pictures drawn here, so the bar looks the same on every desktop.
enum class Glyph { Open, Save, Print, Undo, Cut, Copy, Paste, Left, Right, Center, Bullets };

QIcon GlyphIcon(Glyph glyph)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QPen ink(QColor(40, 40, 40), 1.2);
    p.setPen(ink);
    // Four strokes, 3 pixels apart. With align 0 they start at x = 2, with 1 they end at x = 14,
    // otherwise they are centred on x = 8: a width of 8 then runs from 4 to 12.
    auto lines = [&](const int (&widths)[4], int align) {
        for (int i = 0; i < 4; ++i) {
            const int w = widths[i];
            const int x = align == 0 ? 2 : align == 1 ? 14 - w : 8 - w / 2;
            p.drawLine(QPointF(x, 3.5 + 3 * i), QPointF(x + w, 3.5 + 3 * i));
        }
    };
    switch (glyph) {
    case Glyph::Open:
        p.setBrush(QColor(240, 200, 90));
        p.drawPolygon(QPolygonF({QPointF(1.5, 4.5), QPointF(6, 4.5), QPointF(7.5, 6), QPointF(14.5, 6),
                                 QPointF(14.5, 13.5), QPointF(1.5, 13.5)}));
        break;
    case Glyph::Save:
        p.setBrush(QColor(80, 110, 180));
        p.drawRect(QRectF(2.5, 2.5, 11, 11));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 2.5, 7, 4));
        p.drawRect(QRectF(4.5, 9.5, 7, 4));
        break;
    case Glyph::Print:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(170, 170, 170));
        p.drawRect(QRectF(1.5, 6.5, 13, 6));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4));
        break;
    // The braces are needed because path is declared here; without them the later case labels
    // would jump past its initialisation, which does not compile.
    case Glyph::Undo: {
        QPainterPath path;
        path.moveTo(4, 7);
        path.cubicTo(8, 2, 15, 4, 13, 12);
        p.drawPath(path);
        p.setBrush(ink.color());
        p.drawPolygon(QPolygonF({QPointF(1.5, 4), QPointF(6.5, 4.5), QPointF(3.5, 9)}));
        break;
    }
    case Glyph::Cut:
        p.drawLine(QPointF(4, 1.5), QPointF(11, 10));
        p.drawLine(QPointF(12, 1.5), QPointF(5, 10));
        p.drawEllipse(QPointF(4, 12), 2.5, 2.5);
        p.drawEllipse(QPointF(12, 12), 2.5, 2.5);
        break;
    case Glyph::Copy:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
        break;
    case Glyph::Paste:
        p.setBrush(QColor(200, 160, 100));
        p.drawRect(QRectF(2.5, 2.5, 10, 12));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(5.5, 1.5, 4, 3));
        p.drawRect(QRectF(7.5, 6.5, 7, 8));
        break;
    case Glyph::Left: lines({12, 8, 12, 6}, 0); break;
    case Glyph::Right: lines({12, 8, 12, 6}, 1); break;
    case Glyph::Center: lines({12, 8, 12, 6}, 2); break;
    case Glyph::Bullets:
        for (int i = 0; i < 3; ++i) {
            p.setBrush(ink.color());
            p.drawEllipse(QPointF(3, 3.5 + 4.5 * i), 1.3, 1.3);
            p.drawLine(QPointF(6, 3.5 + 4.5 * i), QPointF(14.5, 3.5 + 4.5 * i));
        }
        break;
    }
    return QIcon(pixmap);
}

// The letter is sized in pixels, not points, so that it fits the 16-pixel picture whatever the
// screen's resolution.
QIcon LetterIcon(const QString& letter, bool bold, bool italic, bool underline)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(13);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    p.setFont(font);
    p.setPen(QColor(20, 20, 20));
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, letter);
    return QIcon(pixmap);
}

// The default action supplies the button's picture, hint, enabled and checked state, so the code
// elsewhere changes only the action and the button follows. The bar owns the button.
QToolButton* AddButton(QToolBar* bar, QAction* action, const char* name)
{
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

// Lays the format over the document's default font: what the format leaves open comes from the
// default. With Arial 10 as default, a format that sets only a bold weight gives Arial 10 bold.
// SelectionChange and SelectFont both use it, so the tool bar and the font dialog start from the
// same answer.
QFont DefaultFormatFont(const QTextCharFormat& format, const QTextDocument& document)
{
    QFont font = document.defaultFont();
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty())
        font.setFamilies(families);
    // A size of 0 or less is no usable point size for QFont, so the default's size stays in that
    // case.
    if (format.hasProperty(QTextFormat::FontPointSize) && format.fontPointSize() > 0)
        font.setPointSizeF(format.fontPointSize());
    if (format.hasProperty(QTextFormat::FontWeight))
        font.setWeight(QFont::Weight(format.fontWeight()));
    if (format.hasProperty(QTextFormat::FontItalic))
        font.setItalic(format.fontItalic());
    // Set without a check for the property, because a format that lacks it answers false, which
    // means not underlined.
    font.setUnderline(format.fontUnderline());
    return font;
}

} // namespace

TREDialogs SystemREDialogs()
{
    TREDialogs dialogs;
    // getFont returns a font even when the user cancels, so ok is what tells a choice from a
    // cancelled dialog.
    dialogs.ChooseFont = [](const QFont& initial, QWidget* parent) -> std::optional<QFont> {
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, initial, parent);
        return ok ? std::optional(font) : std::nullopt;
    };
    // The dialog writes the user's choices into the caller's printer; the return value only says
    // whether to print.
    dialogs.ChoosePrinter = [](QPrinter& printer, QWidget* parent) {
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    };
    return dialogs;
}

// Hands back the set used so far, so that a caller can replace the dialogs for a while and then
// restore them with a second call. A function may be left empty: FilePrint then prints nothing and
// SelectFont changes nothing.
TREDialogs SetREDialogs(TREDialogs dialogs)
{
    TREDialogs previous = std::move(CurrentDialogs());
    CurrentDialogs() = std::move(dialogs);
    return previous;
}

// The first element is the program's own name, which is why the constructor looks for a file at
// element 1 and requires more than one element.
QStringList TREMainForm::DefaultArguments()
{
    return QCoreApplication::arguments();
}

// The order of the steps matters. BuildToolBar puts pictures on the actions BuildMenu creates, and
// the signals are connected only once the ruler, buttons and panels exist, because SelectionChange
// and RichEditChange touch them all. Qt::Window keeps the form a window of its own even when it
// has a parent.
TREMainForm::TREMainForm(bool embedded, QWidget* parent, const QStringList& arguments)
    : QMainWindow(parent, Qt::Window)
    , m_embedded(embedded)
    , m_fileName(kUntitled)
    , m_folder(QCoreApplication::applicationDirPath())
{
    setObjectName(QStringLiteral("TREMainForm"));
    setWindowTitle(kUntitled);
    setWindowState(Qt::WindowMaximized);

    m_editor = new QTextEdit(this);
    m_editor->setObjectName(QStringLiteral("Editor"));
    m_editor->setAcceptRichText(true);
    m_editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const QFont arial(QStringLiteral("Arial"), 10);
    m_editor->setFont(arial);
    // DefaultFormatFont falls back on this font, so it decides what the font boxes show for text
    // without a format of its own.
    m_editor->document()->setDefaultFont(arial);
    // The text keeps the ruler's gutter on both sides.
    m_editor->document()->setDocumentMargin(kGutter);
    // A scroll area gets its drag and drop events on the viewport, so the filter has to sit there
    // and not on m_editor itself.
    m_editor->viewport()->installEventFilter(this);

    BuildMenu();
    BuildToolBar();
    BuildRuler();
    BuildStatusBar();

    auto* central = new QWidget(this);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(m_ruler);
    column->addWidget(m_editor, 1);
    setCentralWidget(central);
    resize(640, 480);

    // Setting the margin went onto the undo stack and marked the text as
    // modified; nothing is typed yet, so closing asks nothing.
    m_editor->document()->clearUndoRedoStacks();
    m_editor->document()->setModified(false);

    // Three signals lead to one slot because each can come alone: the cursor moves without a
    // selection, a selection changes, or the format for the next typed character changes while the
    // cursor stays where it is.
    connect(m_editor, &QTextEdit::cursorPositionChanged, this, &TREMainForm::SelectionChange);
    connect(m_editor, &QTextEdit::selectionChanged, this, &TREMainForm::SelectionChange);
    connect(m_editor, &QTextEdit::currentCharFormatChanged, this, &TREMainForm::SelectionChange);
    connect(m_editor, &QTextEdit::textChanged, this, &TREMainForm::RichEditChange);
    connect(m_editor->document(), &QTextDocument::modificationChanged, this, &TREMainForm::RichEditChange);
    connect(m_editor->document(), &QTextDocument::undoAvailable, this, &TREMainForm::RichEditChange);
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TREMainForm::ClipboardChanged);

    // The connections report only later changes, so the first state of the buttons and panels is
    // set by hand.
    SelectionChange();
    RichEditChange();
    ClipboardChanged();

    // The command line names TvrEdit's notes file. Inside Tivaro4 it names
    // the project, which an embedded editor must never open.
    if (!m_embedded && arguments.size() > 1 && QFileInfo(arguments.at(1)).isFile()) {
        // While this is set LoadFile leaves the focus alone; the window is not shown yet, and
        // showEvent gives the editor the focus later.
        m_creating = true;
        LoadFile(arguments.at(1));
        m_creating = false;
    } else if (!m_embedded && arguments.size() > 1 && !arguments.at(1).isEmpty()) {
        // Said once the window is there, as a file handed over later is.
        m_missingFile = arguments.at(1);
    }
}

TREMainForm::~TREMainForm() = default;

// Creates the actions that BuildToolBar then shares, so it has to run first. The members keep the
// ones whose picture, enabled state or visibility is set elsewhere as well.
void TREMainForm::BuildMenu()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("REMainMenu"));
    auto item = [this](QMenu* menu, const QString& text, const char* name, const QKeySequence& keys,
                       const QString& tip) {
        QAction* action = menu->addAction(text);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(keys);
        action->setStatusTip(tip);
        return action;
    };

    QMenu* file = bar->addMenu(QStringLiteral("&Datei"));
    file->setObjectName(QStringLiteral("FileMenu"));
    m_newItem = item(file, QStringLiteral("&Neu"), "FileNewItem", QKeySequence(Qt::CTRL | Qt::Key_N),
                     QStringLiteral("Neuen Text beginnen"));
    m_openItem = item(file, QStringLiteral("Ö&ffnen..."), "FileOpenItem", QKeySequence(Qt::CTRL | Qt::Key_O),
                      QStringLiteral("Text aus einer Datei laden"));
    m_saveItem = item(file, QStringLiteral("&Speichern"), "FileSaveItem", QKeySequence(Qt::CTRL | Qt::Key_S),
                      QStringLiteral("Text speichern"));
    m_saveAsItem = item(file, QStringLiteral("Speichern &Unter..."), "FileSaveAsItem", QKeySequence(),
                        QStringLiteral("Text unter einem neuen Namen speichern"));
    file->addSeparator();
    m_printItem = item(file, QStringLiteral("&Drucken"), "FilePrintItem", QKeySequence(Qt::CTRL | Qt::Key_P),
                       QStringLiteral("Text drucken"));
    file->addSeparator();
    m_exitItem = item(file, QStringLiteral("&Beenden"), "FileExitItem", QKeySequence(Qt::ALT | Qt::Key_X),
                      QStringLiteral("Editor schließen"));
    m_takeChanges = item(file, QStringLiteral("Beenden und Änderungen übernehmen"), "meiTakeChanges",
                         QKeySequence(), QStringLiteral("Editor schließen und den Text übernehmen"));
    // Only an embedded editor has a caller to hand the text to. The item is both hidden and
    // disabled otherwise, and meiTakeChangesClick checks m_embedded once more.
    m_takeChanges->setVisible(m_embedded);
    m_takeChanges->setEnabled(m_embedded);

    QMenu* edit = bar->addMenu(QStringLiteral("&Bearbeiten"));
    edit->setObjectName(QStringLiteral("EditMenu"));
    m_undoItem = item(edit, QStringLiteral("&Rückgängig"), "EditUndoItem", QKeySequence(Qt::CTRL | Qt::Key_Z),
                      QStringLiteral("Letzte Änderung rückgängig machen"));
    edit->addSeparator();
    m_cutItem = item(edit, QStringLiteral("&Ausschneiden"), "EditCutItem", QKeySequence(Qt::CTRL | Qt::Key_X),
                     QStringLiteral("Auswahl ausschneiden"));
    m_copyItem = item(edit, QStringLiteral("&Kopieren"), "EditCopyItem", QKeySequence(Qt::CTRL | Qt::Key_C),
                      QStringLiteral("Auswahl kopieren"));
    m_pasteItem = item(edit, QStringLiteral("&Einfügen"), "EditPasteItem", QKeySequence(Qt::CTRL | Qt::Key_V),
                       QStringLiteral("Aus der Zwischenablage einfügen"));
    edit->addSeparator();
    m_fontItem = item(edit, QStringLiteral("&Font..."), "EditFontItem", QKeySequence(),
                      QStringLiteral("Schrift der Auswahl wählen"));
    // The editor handles the standard keys itself while it has the focus.
    for (QAction* a : {m_undoItem, m_cutItem, m_copyItem, m_pasteItem})
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);

    connect(m_newItem, &QAction::triggered, this, &TREMainForm::FileNew);
    connect(m_openItem, &QAction::triggered, this, &TREMainForm::FileOpen);
    connect(m_saveItem, &QAction::triggered, this, &TREMainForm::FileSave);
    connect(m_saveAsItem, &QAction::triggered, this, &TREMainForm::FileSaveAs);
    connect(m_printItem, &QAction::triggered, this, &TREMainForm::FilePrint);
    connect(m_exitItem, &QAction::triggered, this, &TREMainForm::FileExit);
    connect(m_takeChanges, &QAction::triggered, this, &TREMainForm::meiTakeChangesClick);
    connect(m_undoItem, &QAction::triggered, this, &TREMainForm::EditUndo);
    connect(m_cutItem, &QAction::triggered, this, &TREMainForm::EditCut);
    connect(m_copyItem, &QAction::triggered, this, &TREMainForm::EditCopy);
    connect(m_pasteItem, &QAction::triggered, this, &TREMainForm::EditPaste);
    connect(m_fontItem, &QAction::triggered, this, &TREMainForm::SelectFont);
}

// File and edit buttons reuse the menu's actions, so disabling m_cutItem greys out the menu item
// and the button together, and the pictures set here appear in the menu too.
void TREMainForm::BuildToolBar()
{
    QToolBar* bar = addToolBar(QStringLiteral("Format"));
    bar->setObjectName(QStringLiteral("ToolBar"));
    bar->setMovable(false);
    bar->setIconSize(QSize(16, 16));

    m_openItem->setIcon(GlyphIcon(Glyph::Open));
    m_saveItem->setIcon(GlyphIcon(Glyph::Save));
    m_printItem->setIcon(GlyphIcon(Glyph::Print));
    m_undoItem->setIcon(GlyphIcon(Glyph::Undo));
    m_cutItem->setIcon(GlyphIcon(Glyph::Cut));
    m_copyItem->setIcon(GlyphIcon(Glyph::Copy));
    m_pasteItem->setIcon(GlyphIcon(Glyph::Paste));
    AddButton(bar, m_openItem, "OpenButton");
    AddButton(bar, m_saveItem, "SaveButton");
    AddButton(bar, m_printItem, "PrintButton");
    bar->addSeparator();
    AddButton(bar, m_undoItem, "UndoButton");
    AddButton(bar, m_cutItem, "CutButton");
    AddButton(bar, m_copyItem, "CopyButton");
    AddButton(bar, m_pasteItem, "PasteButton");
    bar->addSeparator();

    m_fontName = new QComboBox(bar);
    m_fontName->setObjectName(QStringLiteral("FontName"));
    m_fontName->setEditable(true);
    // A typed font name is applied to the text but not added to the list of installed families.
    m_fontName->setInsertPolicy(QComboBox::NoInsert);
    m_fontName->setMinimumContentsLength(18);
    m_fontName->setToolTip(QStringLiteral("Schriftart"));
    QStringList families = QFontDatabase::families();
    families.sort(Qt::CaseInsensitive);
    m_fontName->addItems(families);
    bar->addWidget(m_fontName);
    // textActivated comes only from a choice of the user, not from the setEditText call in
    // SelectionChange.
    connect(m_fontName, &QComboBox::textActivated, this, &TREMainForm::FontNameChange);

    m_fontSize = new QSpinBox(bar);
    m_fontSize->setObjectName(QStringLiteral("FontSize"));
    // SelectionChange clamps to the same bounds before it sets the value; keep the two in step.
    m_fontSize->setRange(1, 1638);
    // Without this, typing 12 would report 1 first and set the selection to 1 point before the
    // second digit arrives.
    m_fontSize->setKeyboardTracking(false);
    m_fontSize->setToolTip(QStringLiteral("Schriftgröße"));
    bar->addWidget(m_fontSize);
    // valueChanged also fires when the program sets the value, so FontSizeChange depends on
    // m_updating to tell the two apart.
    connect(m_fontSize, &QSpinBox::valueChanged, this, &TREMainForm::FontSizeChange);
    bar->addSeparator();

    // Makes a checkable action with its button. Its handler is connected to triggered, which
    // setChecked does not emit, so SelectionChange can set the check marks without starting a
    // format change.
    auto check = [this, bar](const QString& tip, const QIcon& icon, const char* name) {
        auto* action = new QAction(icon, tip, this);
        action->setCheckable(true);
        action->setStatusTip(tip);
        AddButton(bar, action, name);
        return action;
    };
    m_bold = check(QStringLiteral("Fett"), LetterIcon(QStringLiteral("F"), true, false, false), "BoldButton");
    m_italic = check(QStringLiteral("Kursiv"), LetterIcon(QStringLiteral("K"), false, true, false), "ItalicButton");
    m_underline = check(QStringLiteral("Unterstrichen"), LetterIcon(QStringLiteral("U"), false, false, true),
                        "UnderlineButton");
    connect(m_bold, &QAction::triggered, this, &TREMainForm::BoldButtonClick);
    connect(m_italic, &QAction::triggered, this, &TREMainForm::ItalicButtonClick);
    connect(m_underline, &QAction::triggered, this, &TREMainForm::UnderlineButtonClick);
    bar->addSeparator();

    // In the exclusive group checking one alignment unchecks the other two, so SelectionChange
    // only needs to check the right one.
    m_alignGroup = new QActionGroup(this);
    m_alignGroup->setExclusive(true);
    m_leftAlign = check(QStringLiteral("Linksbündig"), GlyphIcon(Glyph::Left), "LeftAlign");
    m_rightAlign = check(QStringLiteral("Rechtsbündig"), GlyphIcon(Glyph::Right), "RightAlign");
    m_centerAlign = check(QStringLiteral("Zentriert"), GlyphIcon(Glyph::Center), "CenterAlign");
    // The tag names the alignment: 0 left, 1 right, 2 centre.
    for (int tag = 0; QAction* a : {m_leftAlign, m_rightAlign, m_centerAlign}) {
        a->setData(tag++);
        m_alignGroup->addAction(a);
    }
    m_leftAlign->setChecked(true);
    connect(m_alignGroup, &QActionGroup::triggered, this, &TREMainForm::AlignButtonClick);
    bar->addSeparator();

    m_bullets = check(QStringLiteral("Aufzählung"), GlyphIcon(Glyph::Bullets), "BulletsButton");
    connect(m_bullets, &QAction::triggered, this, &TREMainForm::BulletsButtonClick);
}

// The markers are labels lying on the ruler frame. Neither the frame nor the labels have classes
// of their own: resizing, painting and dragging all arrive in eventFilter, which needs the filters
// installed here.
void TREMainForm::BuildRuler()
{
    m_ruler = new QFrame(this);
    m_ruler->setObjectName(QStringLiteral("Ruler"));
    m_ruler->setFrameShape(QFrame::StyledPanel);
    m_ruler->setFrameShadow(QFrame::Raised);
    m_ruler->setFixedHeight(26);
    m_ruler->setFont(QFont(QStringLiteral("Arial"), 7));
    m_ruler->installEventFilter(this);

    m_rulerLine = new QFrame(m_ruler);
    m_rulerLine->setObjectName(QStringLiteral("RulerLine"));
    m_rulerLine->setFrameShape(QFrame::HLine);
    m_rulerLine->setFrameShadow(QFrame::Sunken);

    // Sets the marker's height on the ruler only; its horizontal place comes from
    // PlaceRulerMarkers. The first-line marker points down from the top edge, the other two point
    // up from below.
    auto marker = [this](const char* name, const QString& glyph, int top) {
        auto* label = new QLabel(glyph, m_ruler);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignCenter);
        QFont font = label->font();
        font.setPixelSize(9);
        label->setFont(font);
        label->setGeometry(0, top, kMarkerWidth, 10);
        label->setCursor(Qt::SizeHorCursor);
        label->installEventFilter(this);
        return label;
    };
    m_firstInd = marker("FirstInd", QStringLiteral("\u25BC"), 2);
    m_leftInd = marker("LeftInd", QStringLiteral("\u25B2"), 14);
    m_rightInd = marker("RightInd", QStringLiteral("\u25B2"), 14);
}

// Panel 0 shows line and column, panel 1 the note that the text was changed, and panel 2 stretches
// over the rest of the bar.
void TREMainForm::BuildStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("StatusBar"));
    const int widths[3] = {120, 60, 50};
    for (int i = 0; i < 3; ++i) {
        auto* panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(widths[i]);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        if (i == 1)
            panel->setAlignment(Qt::AlignCenter);
        // Not permanent: a hint shown in the bar covers the panels.
        bar->addWidget(panel, i == 2 ? 1 : 0);
        m_panels[i] = panel;
    }
}

// Returns the new text only when the user leaves with the item that takes the changes over. Any
// other way of closing gives nullopt, so the caller can tell "keep the old text" from a text that
// was emptied.
std::optional<QByteArray> TREMainForm::EditText(const QByteArray& text, QWidget* parent)
{
    TREMainForm form(true, parent);
    form.SetRichText(text);
    if (form.Exec() != QDialog::Accepted)
        return std::nullopt;
    return form.RichText();
}

// A main window has no modal exec of its own, so a local event loop stands in for it. The loop
// ends with finished, which closeEvent emits only when the window really closes; if the user
// cancels the question about saving, the loop simply goes on.
int TREMainForm::Exec()
{
    // Preset, so that closing by the title bar or the exit item counts as cancelled; only
    // meiTakeChangesClick sets Accepted.
    m_result = QDialog::Rejected;
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    connect(this, &TREMainForm::finished, &loop, &QEventLoop::quit);
    show();
    // The window can be destroyed while the loop runs. The guarded pointer is then null and
    // m_result must not be read any more.
    QPointer<TREMainForm> self(this);
    loop.exec(QEventLoop::DialogExec);
    return self ? m_result : int(QDialog::Rejected);
}

// Replaces the whole text and makes it the new unmodified starting point. Undo is off while
// loading, which also empties the undo stack, so the user can't undo back into the previous text.
void TREMainForm::SetRichText(const QByteArray& text)
{
    QTextDocument* document = m_editor->document();
    document->setUndoRedoEnabled(false);
    platform::ui::LoadRichText(*document, text);
    document->setUndoRedoEnabled(true);
    m_editor->moveCursor(QTextCursor::Start);
    // Has to come after loading, because loading marks the document as modified and closing would
    // then ask about changes nobody made.
    document->setModified(false);
    RichEditChange();
    SelectionChange();
}

QByteArray TREMainForm::RichText() const
{
    return platform::ui::SaveRichText(*m_editor->document());
}

// The checks form a chain in which the first failure supplies the reason for the single message.
// The editor is touched only after all of them pass, so a failed load leaves the text, the file
// name and the modified mark as they were. A file of exactly kMaxRtfBytes is still read.
bool TREMainForm::LoadFile(const QString& path)
{
    QFile file(path);
    QByteArray bytes;
    QString failure;
    if (!QFileInfo::exists(path))
        failure = QStringLiteral("sie existiert nicht");
    else if (!file.open(QIODevice::ReadOnly))
        failure = file.errorString();
    else if (file.size() > kMaxRtfBytes)
        // Larger files are no notes or texts; reading them would only tie
        // the window up.
        failure = QStringLiteral("sie ist größer als 16 MB");
    else {
        // readAll returns what it got even when reading breaks off, so the error state is asked
        // afterwards. Otherwise half a file could be shown and later saved over the whole one.
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            failure = file.errorString();
    }
    if (!failure.isEmpty()) {
        platform::ShowError(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: %2.").arg(path, failure));
        return false;
    }
    SetRichText(bytes);
    SetFileName(path);
    if (!m_creating)
        m_editor->setFocus();
    m_panels[1]->clear();
    return true;
}

// Keeps the full path for saving but shows only the file name: "/texte/a.rtf" gives the title
// "a.rtf" and the folder "/texte", where the next file dialog starts.
void TREMainForm::SetFileName(const QString& path)
{
    m_fileName = path;
    setWindowTitle(path == kUntitled ? kUntitled : QFileInfo(path).fileName());
    const QString folder = QFileInfo(path).absolutePath();
    // For kUntitled absolutePath would answer the current directory, so the folder used last is
    // kept instead.
    if (path != kUntitled && !folder.isEmpty())
        m_folder = folder;
}

// Answers whether the caller may go on and drop the current text. An unmodified text passes
// without a question, Yes passes only if the save succeeds, and No passes with the changes lost.
bool TREMainForm::CheckFileSave()
{
    if (!m_editor->document()->isModified())
        return true;
    const platform::MsgButton answer = platform::Ui().ShowMessage(
        platform::MsgKind::Confirmation, kConfirmTitle,
        QStringLiteral("Änderungen in %1 speichern?").arg(m_fileName),
        platform::MbYes | platform::MbNo | platform::MbCancel);
    if (answer == platform::MbYes)
        return FileSave(); // a save that did not happen keeps the text open
    // Any answer other than Yes or No counts as cancel, and the caller must stop.
    return answer == platform::MbNo;
}

// Returns true only when the complete file is in place. It changes neither the file name nor the
// modified mark; FileSave and FileSaveAs do that after a success.
bool TREMainForm::WriteFile(const QString& path)
{
    // The ending is compared without regard to case, so "Plan.TVR" is refused as well and a
    // project can't be overwritten with a text.
    if (QFileInfo(path).suffix().compare(QStringLiteral("tvr"), Qt::CaseInsensitive) == 0) {
        platform::ShowError(QStringLiteral("Der Text kann nicht als Projektdatei \"%1\" gespeichert werden. "
                                           "Bitte wählen Sie einen anderen Dateinamen.").arg(path));
        return false;
    }
    // A text file chosen as such gets the plain text; everything else RTF.
    const bool plain = QFileInfo(path).suffix().compare(QStringLiteral("txt"), Qt::CaseInsensitive) == 0;
    // Plain text loses all formatting and is written as UTF-8; the text in the editor keeps its
    // formatting.
    const QByteArray bytes = plain ? m_editor->document()->toPlainText().toUtf8() : RichText();
    // QSaveFile writes to a temporary file, and only commit puts it in the target's place. The
    // conditions run in this order, so a failed open or a short write never reaches commit and the
    // old file survives, as the message says.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        platform::ShowError(QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden: %2.\n"
                                           "Die bisherige Datei bleibt unverändert.")
                                .arg(path, file.errorString()));
        return false;
    }
    return true;
}

void TREMainForm::FileNew()
{
    SetFileName(kUntitled);
    SetRichText(QByteArray());
    m_panels[1]->clear();
}

// Asks about the current text before the file dialog appears, so cancelling the question ends the
// whole action.
void TREMainForm::FileOpen()
{
    if (!CheckFileSave())
        return;
    const std::optional<QString> path = platform::Ui().OpenFileName(
        {QStringLiteral("Öffnen"), m_folder, kFilter, QStringLiteral("rtf")});
    if (path && !path->isEmpty())
        LoadFile(*path);
}

// The result tells CheckFileSave whether the text is really stored. A failed write, or a cancelled
// dialog for a text without a name, returns false and leaves the text marked as modified.
bool TREMainForm::FileSave()
{
    if (m_fileName == kUntitled)
        return FileSaveAs();
    if (!WriteFile(m_fileName))
        return false;
    m_editor->document()->setModified(false);
    return true;
}

bool TREMainForm::FileSaveAs()
{
    const std::optional<QString> path = platform::Ui().SaveFileName(
        {QStringLiteral("Speichern unter"), m_folder, kFilter, QStringLiteral("rtf")});
    if (!path || path->isEmpty())
        return false;
    // No and Cancel both end the save here; the file dialog does not come back for another name.
    if (QFileInfo::exists(*path)) {
        const platform::MsgButton answer = platform::Ui().ShowMessage(
            platform::MsgKind::Confirmation, kConfirmTitle,
            QStringLiteral("Soll %1 überschrieben werden?").arg(*path),
            platform::MbYes | platform::MbNo | platform::MbCancel);
        if (answer != platform::MbYes)
            return false;
    }
    if (!WriteFile(*path))
        return false;
    // The new name is taken only after the write succeeded, so after a failure FileSave still goes
    // to the previous file.
    SetFileName(*path);
    m_editor->document()->setModified(false);
    return true;
}

// The dialog sets up this printer object, so it has to run before print. A cancelled dialog or a
// missing function prints nothing.
void TREMainForm::FilePrint()
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(m_fileName);
    const TREDialogs& dialogs = CurrentDialogs();
    if (dialogs.ChoosePrinter && dialogs.ChoosePrinter(printer, this))
        m_editor->print(&printer);
}

// Closing goes through closeEvent, so the question about unsaved changes is asked there and needs
// no second call here.
void TREMainForm::FileExit()
{
    close();
}

void TREMainForm::EditUndo() { m_editor->undo(); }
void TREMainForm::EditCut() { m_editor->cut(); }
void TREMainForm::EditCopy() { m_editor->copy(); }
void TREMainForm::EditPaste() { m_editor->paste(); }

void TREMainForm::SelectFont()
{
    const TREDialogs& dialogs = CurrentDialogs();
    const QFont initial = DefaultFormatFont(m_editor->currentCharFormat(), *m_editor->document());
    if (dialogs.ChooseFont) {
        if (const std::optional<QFont> font = dialogs.ChooseFont(initial, this)) {
            QTextCharFormat format;
            // setFont fills in all font properties, so a selection with mixed fonts takes on the
            // chosen one as a whole, unlike the single-property changes of the buttons.
            format.setFont(*font);
            MergeFormat(format);
        }
    }
    // The focus goes back to the text after a cancelled dialog too.
    m_editor->setFocus();
}

void TREMainForm::MergeFormat(const QTextCharFormat& format)
{
    // With a selection its text changes; without one the format of what is
    // typed next.
    m_editor->mergeCurrentCharFormat(format);
}

// A checkable action has already switched over when triggered arrives, so isChecked is the wanted
// new state. The format carries the weight alone, and merging it leaves family, size and the rest
// of the selection's format as they are. Italic and underline work the same way.
void TREMainForm::BoldButtonClick()
{
    if (m_updating)
        return;
    QTextCharFormat format;
    format.setFontWeight(m_bold->isChecked() ? QFont::Bold : QFont::Normal);
    MergeFormat(format);
}

void TREMainForm::ItalicButtonClick()
{
    if (m_updating)
        return;
    QTextCharFormat format;
    format.setFontItalic(m_italic->isChecked());
    MergeFormat(format);
}

void TREMainForm::UnderlineButtonClick()
{
    if (m_updating)
        return;
    QTextCharFormat format;
    format.setFontUnderline(m_underline->isChecked());
    MergeFormat(format);
}

// The number comes from the tag BuildToolBar stored. AlignAbsolute makes left and right mean the
// real sides; without it they would swap in right-to-left paragraphs.
void TREMainForm::AlignButtonClick(QAction* button)
{
    if (m_updating || !button)
        return;
    switch (button->data().toInt()) {
    case 1: m_editor->setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case 2: m_editor->setAlignment(Qt::AlignHCenter); break;
    default: m_editor->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    }
}

// The box is editable, so it can be left blank, and a blank name would give the text an empty font
// family. Blanks around a name are cut off as well.
void TREMainForm::FontNameChange(const QString& name)
{
    if (m_updating || name.trimmed().isEmpty())
        return;
    QTextCharFormat format;
    format.setFontFamilies(QStringList{name.trimmed()});
    MergeFormat(format);
}

// The guard is essential because the spin box also reports values set by the program. Without it,
// merely selecting 10.5-point text would show the rounded 11 and change the text to 11 points.
void TREMainForm::FontSizeChange(int size)
{
    if (m_updating)
        return;
    QTextCharFormat format;
    format.setFontPointSize(size);
    MergeFormat(format);
}

void TREMainForm::BulletsButtonClick()
{
    if (m_updating)
        return;
    QTextCursor cursor = m_editor->textCursor();
    const bool on = m_bullets->isChecked();
    // One edit block turns all the changes below into a single undo step.
    cursor.beginEditBlock();
    if (on) {
        // Text already in a list stays in it, so no new list is started inside an existing one.
        if (!cursor.currentList())
            cursor.createList(QTextListFormat::ListDisc);
    } else {
        QTextDocument* document = m_editor->document();
        const QTextBlock last = document->findBlock(cursor.selectionEnd());
        // Goes paragraph by paragraph because a selection may span several lists as well as plain
        // paragraphs. Without a selection start and end lie in the same block, so the loop runs
        // once.
        for (QTextBlock block = document->findBlock(cursor.selectionStart()); block.isValid();
             block = block.next()) {
            if (QTextList* list = block.textList()) {
                list->remove(block);
                QTextCursor at(block);
                // Read after the removal, so that the format no longer carries the block's
                // membership in the list.
                QTextBlockFormat format = block.blockFormat();
                // A block taken out of a list keeps the list's indentation; 0 brings it back in
                // line with ordinary paragraphs.
                format.setIndent(0);
                at.setBlockFormat(format);
            }
            if (block == last)
                break;
        }
    }
    cursor.endEditBlock();
}

// Copies the format at the cursor to the ruler and tool bar. m_updating is set around the part
// that changes controls, so that their signals are not taken for input of the user.
void TREMainForm::SelectionChange()
{
    m_updating = true;
    PlaceRulerMarkers();
    const QTextCharFormat format = m_editor->currentCharFormat();
    const QFont font = DefaultFormatFont(format, *m_editor->document());
    m_bold->setChecked(font.bold());
    m_italic->setChecked(font.italic());
    m_underline->setChecked(font.underline());
    const QTextCursor cursor = m_editor->textCursor();
    m_bullets->setChecked(cursor.currentList() != nullptr);
    // Rounded for display only: 10.5 points show as 11 while the text keeps 10.5. A font sized in
    // pixels answers -1 here and shows as 1.
    m_fontSize->setValue(std::clamp(int(std::lround(font.pointSizeF())), 1, 1638));
    m_fontName->setEditText(font.families().value(0, font.family()));
    const Qt::Alignment align = m_editor->alignment() & Qt::AlignHorizontal_Mask;
    // Justified text has no button of its own and falls through to the left one.
    if (align & Qt::AlignHCenter)
        m_centerAlign->setChecked(true);
    else if (align & (Qt::AlignRight | Qt::AlignTrailing))
        m_rightAlign->setChecked(true);
    else
        m_leftAlign->setChecked(true);
    m_updating = false;

    UpdateCursorPos();
    const bool selected = cursor.hasSelection();
    m_copyItem->setEnabled(selected);
    m_cutItem->setEnabled(selected);
}

void TREMainForm::UpdateCursorPos()
{
    // Lines as shown: a wrapped paragraph counts each of its lines.
    const QTextDocument* document = m_editor->document();
    // With a selection the panel shows where it begins, not where the cursor stands.
    const int position = m_editor->textCursor().selectionStart();
    const QTextBlock block = document->findBlock(position);
    int line = 0;
    // Walks over all earlier paragraphs, so the cost grows with the text and is paid on each
    // cursor move. A paragraph that is not laid out yet has 0 lines and is counted as one.
    for (QTextBlock b = document->begin(); b.isValid() && b != block; b = b.next())
        line += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    int column = position - block.position();
    if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
        // Moves from the paragraph to the shown line. With offset 17 and a second line starting at
        // offset 12, the line number goes up by 1 and the column becomes 5, shown as 6 because the
        // panel counts from 1.
        const QTextLine text = layout->lineForTextPosition(column);
        if (text.isValid()) {
            line += text.lineNumber();
            column -= text.textStart();
        }
    }
    m_panels[0]->setText(QString::asprintf("Zeile: %3d   Spalte: %3d", line + 1, column + 1));
}

// Reads both values afresh from the document, so it doesn't matter which signal or caller led
// here.
void TREMainForm::RichEditChange()
{
    const QTextDocument* document = m_editor->document();
    m_panels[1]->setText(document->isModified() ? QStringLiteral("Geändert") : QString());
    m_undoItem->setEnabled(document->isUndoAvailable());
}

void TREMainForm::ClipboardChanged()
{
    // canPaste looks at what the clipboard holds, so content the editor can't insert leaves the
    // item disabled.
    m_pasteItem->setEnabled(m_editor->canPaste());
}

void TREMainForm::meiTakeChangesClick()
{
    if (!m_embedded)
        return;
    // Must be set before close, because closeEvent passes it on with finished while close is still
    // running.
    m_result = QDialog::Accepted;
    // The caller takes the text over; nothing is left to save.
    m_takingChanges = true;
    // closeEvent runs within this call, so m_takingChanges covers just this one close and is taken
    // back right after it.
    close();
    m_takingChanges = false;
}

void TREMainForm::closeEvent(QCloseEvent* event)
{
    // An ignored event keeps the window open, and finished is not emitted, so a waiting Exec does
    // not return.
    if (!m_takingChanges && !CheckFileSave()) {
        event->ignore();
        return;
    }
    event->accept();
    emit finished(m_result);
}

void TREMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The ruler gets its real width from the layout only now, and the right marker is placed from
    // that width.
    RulerResize();
    UpdateCursorPos();
    RichEditChange();
    ClipboardChanged();
    m_editor->setFocus();
    // Emptying the name keeps a later show from repeating the message. The timer lets the window
    // appear first, and with the window as its context the call is dropped if the window is
    // destroyed before.
    if (!m_missingFile.isEmpty()) {
        // LoadFile says why, and the window stays on "Unbenannt".
        QTimer::singleShot(0, this, [this, path = std::exchange(m_missingFile, QString())] { LoadFile(path); });
    }
}

void TREMainForm::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    RulerResize();
}

void TREMainForm::DropFile(const QString& path)
{
    if (!CheckFileSave())
        return;
    LoadFile(path);
}

// Serves three kinds of objects: the editor's viewport for dropped files, the ruler frame, and the
// three markers. True means the event is used up here; false lets the object handle it as usual.
bool TREMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor->viewport()) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            // The enter event derives from the move event, so one cast serves both. Both have to
            // be accepted, or the drop would not be delivered.
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const QMimeData* mime = drag->mimeData();
            // Only the first entry counts: if several files are dropped, the first is opened.
            // Dragged text or a web address is left to the editor's own handling.
            if (mime && mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile()) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QMimeData* mime = drop->mimeData();
            if (mime && mime->hasUrls() && !mime->urls().isEmpty() && mime->urls().first().isLocalFile()) {
                drop->acceptProposedAction();
                DropFile(mime->urls().first().toLocalFile());
                return true;
            }
        }
        return false;
    }
    if (watched == m_ruler) {
        if (event->type() == QEvent::Resize)
            RulerResize();
        else if (event->type() == QEvent::Paint)
            PaintRuler();
        // Returning false after painting lets the frame handle the event too, so it draws its
        // border over the scale.
        return false;
    }
    auto* marker = qobject_cast<QLabel*>(watched);
    if (!marker || (marker != m_firstInd && marker != m_leftInd && marker != m_rightInd))
        return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        // Half the marker's width, 10 / 2 = 5: the marker is centred under the mouse, and
        // RulerMarkerReleased adds the same amount to get from its edge back to the centre.
        m_dragOffset = marker->width() / 2;
        m_dragging = true;
        const int x = marker->mapToParent(mouse->position().toPoint()).x();
        marker->move(x - m_dragOffset, marker->y());
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            // The mouse position is relative to the marker, which moves along with the mouse, so
            // it is converted to the ruler's coordinates first.
            const int x = marker->mapToParent(mouse->position().toPoint()).x();
            // Keeps the whole marker on the ruler. The inner max stops the upper bound from going
            // below 0 on a very narrow ruler, since std::clamp needs its bounds in order.
            marker->move(std::clamp(x - m_dragOffset, 0, std::max(0, m_ruler->width() - marker->width())),
                         marker->y());
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        // The paragraph is changed only now, on release, so one drag makes one change and not one
        // for each mouse movement.
        if (m_dragging) {
            m_dragging = false;
            RulerMarkerReleased(marker);
            return true;
        }
        return false;
    default:
        return false;
    }
}

int TREMainForm::RulerWidth() const
{
    return m_ruler->contentsRect().width();
}

// Reads the paragraph at the cursor, even when several are selected. A left margin of 40 pixels
// with a first-line offset of -20 gives first = 20 / (4/3) = 15 and left = 15. An indented first
// line gives a negative left.
TREMainForm::Indents TREMainForm::CurrentIndents() const
{
    // The document's left margin and first-line offset in pixels against
    // the ruler's points: first = margin + offset, left = -offset.
    const QTextBlockFormat format = m_editor->textCursor().blockFormat();
    Indents indents;
    indents.first = int(std::lround((format.leftMargin() + format.textIndent()) / kPixelsPerPoint));
    indents.left = int(std::lround(-format.textIndent() / kPixelsPerPoint));
    indents.right = int(std::lround(format.rightMargin() / kPixelsPerPoint));
    return indents;
}

// The reverse of CurrentIndents: first 15 and left 15 give a margin of 30 * 4/3 = 40 pixels and an
// offset of -20. Negative margins become 0. Merging leaves alignment and lists alone, but writes
// all three values to every selected paragraph.
void TREMainForm::SetIndents(const Indents& indents)
{
    QTextBlockFormat format;
    format.setLeftMargin(std::max(0, indents.first + indents.left) * kPixelsPerPoint);
    format.setTextIndent(-indents.left * kPixelsPerPoint);
    format.setRightMargin(std::max(0, indents.right) * kPixelsPerPoint);
    m_editor->textCursor().mergeBlockFormat(format);
}

// Places the markers' left edges; the fixed pixels must fit the ones RulerMarkerReleased takes off
// again. A first indent of 15 points lands at 20 + 2 = 22. The right marker is measured from the
// ruler's right end, so it has to be placed anew when the width changes.
void TREMainForm::PlaceRulerMarkers()
{
    const Indents indents = CurrentIndents();
    m_firstInd->move(int(indents.first * kPixelsPerPoint) + 2, m_firstInd->y());
    m_leftInd->move(int((indents.left + indents.first) * kPixelsPerPoint) + 2, m_leftInd->y());
    m_rightInd->move(RulerWidth() - int((indents.right + 6) * kPixelsPerPoint) - 6, m_rightInd->y());
}

// Turns the marker's place back into points. With the first marker at 22 this is 22 + 5 - 6 = 21
// pixels, 15.75 points, cut to 15, the value PlaceRulerMarkers started from. At x = 0 it is -1
// pixel, which the cut turns into 0.
void TREMainForm::RulerMarkerReleased(QLabel* marker)
{
    Indents indents = CurrentIndents();
    const auto points = [](double pixels) { return int(pixels / kPixelsPerPoint); };
    if (marker == m_firstInd)
        indents.first = points(m_firstInd->x() + m_dragOffset - kGutter);
    // left is relative to first, so it is worked out again when first moves. The left marker
    // itself stays put and only the first line shifts: with it at 42 (30 points), moving first
    // from 15 to 0 changes left from 15 to 30.
    if (marker == m_firstInd || marker == m_leftInd)
        indents.left = points(m_leftInd->x() + m_dragOffset - kGutter) - indents.first;
    // On a ruler 600 wide a right indent of 15 puts the marker at 600 - 28 - 6 = 566; back again
    // it is 600 + 5 - 566 - 2 = 37 pixels, cut to 27 points, less 12 gives 15.
    if (marker == m_rightInd)
        indents.right = points(RulerWidth() + m_dragOffset - m_rightInd->x() - 2) - 12;
    SetIndents(indents);
    // Moves the markers to the values really stored, since cutting to whole points and the lower
    // limit of 0 can differ from where the marker was dropped.
    SelectionChange();
}

// Reached from the window's show and resize and from the ruler's own resize, because the right
// marker depends on the width. Calling it again without a change does no harm.
void TREMainForm::RulerResize()
{
    const int left = 4;
    m_rulerLine->setGeometry(left, 11, std::max(0, RulerWidth() - 2 * left), 3);
    PlaceRulerMarkers();
}

// May run only while m_ruler handles its paint event, as a QPainter can't draw on a widget outside
// of it; eventFilter calls it at that moment.
void TREMainForm::PaintRuler()
{
    // A centimetre scale under the markers, from the gutter on.
    QPainter painter(m_ruler);
    painter.setPen(palette().color(QPalette::WindowText));
    // 96 pixels per inch match the 4/3 pixel per point of the markers (72 points per inch), so
    // scale and markers agree. A centimetre is about 37.8 pixels.
    const double perCm = 96.0 / 2.54;
    const int width = RulerWidth();
    // Steps by half centimetres from x = 8: half 1 draws a tick at 26, half 2 the number 1 around
    // 45. Starting at 1 leaves out the zero.
    for (int half = 1; kGutter + 2 + half * perCm / 2 < width; ++half) {
        const int x = int(kGutter + 2 + half * perCm / 2);
        if (half % 2 == 0)
            painter.drawText(QRect(x - 10, 14, 20, 10), Qt::AlignCenter, QString::number(half / 2));
        else
            painter.drawLine(x, 16, x, 20);
    }
}

} // namespace shell
