/*
 * Shows the project and program settings on tab pages and writes them back on OK. The constructor
 * builds all pages first, then Fill copies the values from the settings object and the optional
 * context into the widgets, m_colors and the working password. Handlers change only this local
 * state and what is enabled, apart from the currency table's own editor and the signals for
 * outside receivers. OkClick validates, asks, calls WriteBack and closes, so the local edits are
 * lost on Cancel. RegisterPropertyDlg gathers the context for each opening and connects the
 * receivers before the dialog runs.
 */
#include "shell/ui/propertydlg.h"

#include "calc/kumufeld.h"
#include "model/currency.h"
#include "model/ui/realedit.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/programsettings.h"
#include "shell/project.h"
#include "shell/recentfiles.h"
#include "shell/settings.h"
#include "shell/ui/currencydlgs.h"
#include "platform/ui/named.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace shell {

namespace {

// The values index m_colors, kColorTitles and the button names of the preview page, so all of them
// must keep the same order.
enum SampleColor { kFixed = 0, kResult = 1, kNeg = 2 };

// The closing dots belong to the button captions; ChooseColor removes them for the title of the
// colour dialog.
const char* const kColorTitles[] = {
    "Farbe Zeilen- und Spaltennamen...",
    "Farbe von Ergebniszeilen...",
    "Farbe der negativen Zahlen...",
};

// Upper limit of the spin box. A greater stored depth is cut to 12 when it is shown, and OK then
// stores 12.
constexpr int kMaxHistoryDepth = 12;
// Value 3 ticks the start dialog box. Value 2 is written when the user clears the tick; other
// stored numbers show as cleared and are left alone.
constexpr int kSelectByStartAsk = 3;
constexpr int kSelectByStartNoAsk = 2;
// Milliseconds of a pause in typing before the typed password is checked.
constexpr int kPasswordCheckDelay = 250;

// Shown only when OK turns the protection on. Any answer but OK returns to the dialog before
// anything is written.
const QString kProtectMessage = QStringLiteral(
    "Sie haben das Projekt mit einem Schreibschutz versehen.\n"
    "Es wird jetzt gespeichert, da ein speichern mit Schreibschutz nicht mehr möglich ist.");

// Red is in the lowest byte, then green, then blue; the top byte is ignored. 33023 is 0x0080FF,
// which gives red 255, green 128 and blue 0.
QColor FromWindowsColor(std::int32_t value)
{
    // The unsigned copy keeps the shifts free of sign bits when the stored value is negative.
    const auto v = static_cast<std::uint32_t>(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The reverse of FromWindowsColor with a top byte of 0: red 255, green 128, blue 0 gives 255 + 128
// * 256 = 33023. Alpha is dropped.
std::int32_t ToWindowsColor(const QColor& color)
{
    return std::int32_t(std::uint32_t(color.red()) | (std::uint32_t(color.green()) << 8)
                        | (std::uint32_t(color.blue()) << 16));
}

QSettings Registry()
{
    // A QSettings can be neither copied nor moved. Returning it works because the unnamed object
    // is built directly in the caller's variable, so it must not become a named local here.
    return QSettings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
}

QString SelectByStartKey()
{
    // The slash makes the part before it a QSettings group and the rest the value's name.
    return kControlRegistryKey + QLatin1Char('/') + kSelectByStartValue;
}

// The stored start-up choice; a missing or unreadable value counts as
// "ask", as the start-up choice itself takes it.
int ReadSelectByStart()
{
    const QVariant value = Registry().value(SelectByStartKey());
    // toInt clears ok for a missing value and for text that is no number, so both give 3. A text
    // "2" still reads as 2.
    bool ok = false;
    const int choice = value.toInt(&ok);
    return ok ? choice : kSelectByStartAsk;
}

// With a buddy, the letter after & in the text moves the focus to that field. The parent owns the
// label.
QLabel* Label(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

using platform::ui::Named;

} // namespace

// The sample of the print preview's colours: three rows of a table, drawn at
// the size of the old bitmap and shown twice as large. A click on the first
// column chooses the title colour, on the third row the result colour, on
// any other place the colour of negative numbers.
class TColorSample : public QWidget {
public:
    // All sizes are in units of the small picture; painting multiplies them by kScale and PartAt
    // divides by it. The widget itself is 160 by 62 pixels.
    static constexpr int kWidth = 80;
    static constexpr int kHeight = 31;
    static constexpr int kScale = 2;
    static constexpr int kFirstColumn = 30;
    static constexpr int kRowHeight = 10;

    // The colours are not copied: every paint reads the caller's array, so it must stay valid
    // while the sample can be painted, and a changed entry needs only an update(). The callback
    // gets a SampleColor value.
    TColorSample(const std::int32_t* colors, std::function<void(int)> clicked, QWidget* parent)
        : QWidget(parent), m_colors(colors), m_clicked(std::move(clicked))
    {
        setObjectName(QStringLiteral("imgSample"));
        setFixedSize(kWidth * kScale, kHeight * kScale);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Klicken Sie auf einen Teil des Beispiels, um seine Farbe zu ändern."));
    }

    // The colour a click at a point of the widget chooses.
    static int PartAt(const QPoint& at)
    {
        // A click at (100, 45) becomes (50, 22) and chooses the result colour; (100, 30) becomes
        // (50, 15) and chooses the negative one. At (50, 45) x is 25, inside the first column,
        // which is tested first and so wins in the third row too.
        const int x = at.x() / kScale;
        const int y = at.y() / kScale;
        if (x < kFirstColumn)
            return kFixed;
        if (y >= 2 * kRowHeight)
            return kResult;
        return kNeg;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.scale(kScale, kScale);
        p.fillRect(QRect(0, 0, kWidth, kHeight), Qt::white);
        // The third row is filled from y 21 to 30, below its grid line. The first column is
        // painted after it and covers its left part, which matches the order of the tests in
        // PartAt.
        p.fillRect(QRect(0, 2 * kRowHeight + 1, kWidth, kHeight - 2 * kRowHeight - 1),
                   FromWindowsColor(m_colors[kResult]));
        p.fillRect(QRect(0, 0, kFirstColumn, kHeight), FromWindowsColor(m_colors[kFixed]));
        p.setPen(Qt::gray);
        p.drawLine(0, kRowHeight, kWidth, kRowHeight);
        p.drawLine(0, 2 * kRowHeight, kWidth, 2 * kRowHeight);
        p.drawLine(kFirstColumn, 0, kFirstColumn, kHeight);
        // An outline drawn with a one-pixel pen reaches one unit past the rectangle's width and
        // height, hence the 1 taken off both.
        p.drawRect(QRect(0, 0, kWidth - 1, kHeight - 1));
        QFont font(QStringLiteral("Arial"));
        font.setPointSizeF(6);
        p.setFont(font);
        // Only the second and third rows carry sample numbers. The negative one uses its chosen
        // colour and the positive one stays black.
        for (int top : {11, 21}) {
            const QRect neg(34, top, 20, kRowHeight - 1);
            const QRect pos(54, top, 24, kRowHeight - 1);
            p.setPen(FromWindowsColor(m_colors[kNeg]));
            p.drawText(neg, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("- 10"));
            p.setPen(Qt::black);
            p.drawText(pos, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("  10"));
        }
    }

    void mousePressEvent(QMouseEvent* e) override
    {
        // Other mouse buttons choose nothing. The position is in widget pixels, as PartAt expects.
        if (e->button() == Qt::LeftButton)
            m_clicked(PartAt(e->position().toPoint()));
    }

private:
    const std::int32_t* m_colors;
    std::function<void(int)> m_clicked;
};

// ---------------------------------------------------------------- TPropertyDlg

TPropertyDlg::TPropertyDlg(TPropertyObject& settings, TPropertyDlgContext context, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TPropertyDlg")), m_settings(settings), m_context(std::move(context))
{
    setObjectName(QStringLiteral("PropertyDlg"));
    setWindowTitle(QStringLiteral("Einstellungen"));
    // Read once at opening; later changes of the write permission do not reach this dialog.
    m_editable = settings.Watcher().IsWriteAllowed();

    m_pages = platform::ui::Named(new QTabWidget(this), "PageControl");
    // Every page's tab in sight: the dialog grows to them.
    m_pages->setUsesScrollButtons(false);
    struct PageDef {
        const char* name;
        const char* caption;
        void (TPropertyDlg::*build)(QWidget*);
    };
    // The order here is the order of the tabs. The captions are read as UTF-8, so the umlaut needs
    // a source and execution character set of UTF-8. OkClick looks up "tsBerechnungen" by name.
    const PageDef pages[] = {
        {"tsAllgemein", "Allgemein", &TPropertyDlg::BuildGeneralPage},
        {"tsBerechnungen", "Berechnungen", &TPropertyDlg::BuildCalculationPage},
        {"tsWaehrung", "Währung", &TPropertyDlg::BuildCurrencyPage},
        {"tsSchreibschutz", "Schreibschutz", &TPropertyDlg::BuildProtectionPage},
        {"tsSonstiges", "Sonstiges", &TPropertyDlg::BuildOtherPage},
        {"tsDruckvorschau", "Druckvorschau", &TPropertyDlg::BuildPreviewPage},
    };
    // A page has no parent until addTab hands it to the tab widget, which owns it from then on.
    for (const PageDef& def : pages) {
        auto* page = platform::ui::Named(new QWidget, def.name);
        (this->*def.build)(page);
        m_pages->addTab(page, QString::fromUtf8(def.caption));
    }
    BuildHiddenPages();

    const TButtonRow buttons = MakeButtonRow();
    m_okButton = buttons.ok;
    connect(m_okButton, &QPushButton::clicked, this, &TPropertyDlg::OkClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);

    // Fill writes to the widgets of every page, the hidden ones included, so it can run only after
    // all the Build methods.
    Fill();
    m_pages->setCurrentIndex(0);
    FinishSetup();
    SetEditable(m_editable);
}

TPropertyDlg::~TPropertyDlg() = default;

bool TPropertyDlg::Execute()
{
    return exec() == QDialog::Accepted;
}

// ---------------------------------------------------------------- pages

void TPropertyDlg::BuildGeneralPage(QWidget* page)
{
    m_statusLineCheck = platform::ui::Named(new QCheckBox(QStringLiteral("&Statuszeile anzeigen"), page), "chkStatusLine");
    m_assistantCheck = platform::ui::Named(new QCheckBox(QStringLiteral("&Assistent in Dialogen automatisch hervorbringen"), page),
                             "chkAssistant");
    m_compressCheck = platform::ui::Named(new QCheckBox(QStringLiteral("Projektdateien &komprimieren"), page), "chkCompress");
    m_startDialogCheck = platform::ui::Named(new QCheckBox(QStringLiteral("Auswahldialog bei TIVARO Start anzeigen"), page),
                               "chkStartDialog");
    m_historySpin = platform::ui::Named(new QSpinBox(page), "spnHistory");
    m_historySpin->setRange(0, kMaxHistoryDepth);
    m_decimalsBox = platform::ui::Named(new QComboBox(page), "cboDecimals");
    // The index of an entry equals its number of decimals; Fill and WriteBack use the index as the
    // value.
    for (int i = 0; i <= kMaxDecimals; ++i)
        m_decimalsBox->addItem(QString::number(i));

    auto* numbers = new QGridLayout;
    numbers->addWidget(Label(QStringLiteral("Anzahl zuletzt geöffneter Projekte :"), m_historySpin, page), 0, 0);
    numbers->addWidget(m_historySpin, 0, 1);
    numbers->addWidget(Label(QStringLiteral("Anzahl der &Dezimalstellen :"), m_decimalsBox, page), 1, 0);
    numbers->addWidget(m_decimalsBox, 1, 1);
    numbers->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_statusLineCheck);
    layout->addWidget(m_assistantCheck);
    layout->addWidget(m_compressCheck);
    layout->addWidget(m_startDialogCheck);
    layout->addSpacing(8);
    layout->addLayout(numbers);
    layout->addStretch(1);
}

// The two table choices exclude each other because they share the group box as parent. The factor
// fields follow the check box through FactorCheckClick.
void TPropertyDlg::BuildCalculationPage(QWidget* page)
{
    auto* tablesGroup = platform::ui::Named(new QGroupBox(page), "grpTables");
    m_newTablesRadio = platform::ui::Named(new QRadioButton(QStringLiteral("&neue Tabellen erzeugen"), tablesGroup), "rbNewTables");
    m_updateTablesRadio = platform::ui::Named(new QRadioButton(QStringLiteral("&vorhandene Tabellen aktualisieren"), tablesGroup),
                                "rbUpdateTables");
    auto* tablesLayout = new QVBoxLayout(tablesGroup);
    tablesLayout->addWidget(m_newTablesRadio);
    tablesLayout->addWidget(m_updateTablesRadio);

    m_factorCheck = platform::ui::Named(new QCheckBox(QStringLiteral("Tabellenausgabe als Faktor :"), page), "chkFactor");
    m_factorOne = new QLabel(QStringLiteral("1"), page);
    m_factorTextEdit = platform::ui::Named(new QLineEdit(page), "edtFactorText");
    // One character at most; Fill cuts a longer stored text the same way.
    m_factorTextEdit->setMaxLength(1);
    m_factorTextEdit->setFixedWidth(m_factorTextEdit->fontMetrics().horizontalAdvance(QLatin1Char('W')) * 2 + 12);
    m_factorSymbol = platform::ui::Named(new QLabel(page), "lblFactorSymbol");
    m_factorEquals = new QLabel(QStringLiteral(" = "), page);
    m_factorEdit = platform::ui::Named(new model::TRealEdit(page), "edtFactorValue");
    m_factorEdit->setAlignment(Qt::AlignRight);
    m_factorEdit->setMinimumWidth(110);
    m_factorValueSymbol = platform::ui::Named(new QLabel(page), "lblFactorValueSymbol");
    // toggled comes only when the state really changes, so Fill calls the handler once itself for
    // the starting state.
    connect(m_factorCheck, &QCheckBox::toggled, this, [this] { FactorCheckClick(); });
    auto* factorRow = new QHBoxLayout;
    factorRow->addSpacing(24);
    factorRow->addWidget(m_factorOne);
    factorRow->addWidget(m_factorTextEdit);
    factorRow->addWidget(m_factorSymbol);
    factorRow->addWidget(m_factorEquals);
    factorRow->addWidget(m_factorEdit);
    factorRow->addWidget(m_factorValueSymbol);
    factorRow->addStretch(1);

    m_suppressZeroCheck = platform::ui::Named(new QCheckBox(QStringLiteral("Nullzeilen &unterdrücken"), page), "chkSuppressZero");

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(tablesGroup);
    layout->addSpacing(8);
    layout->addWidget(m_factorCheck);
    layout->addLayout(factorRow);
    layout->addSpacing(8);
    layout->addWidget(m_suppressZeroCheck);
    layout->addStretch(1);
}

void TPropertyDlg::BuildCurrencyPage(QWidget* page)
{
    m_currencyList = platform::ui::Named(new QComboBox(page), "cboCurrency");
    m_currencyList->setMinimumWidth(120);
    // This signal also fires when code changes the selection, so FillCurrencyList and
    // ShowCurrentCurrency block it.
    connect(m_currencyList, &QComboBox::currentIndexChanged, this, [this] { CurrencyChosen(); });
    m_currencyTableButton = platform::ui::Named(new QPushButton(QStringLiteral("Währungs&tabelle..."), page), "btnCurrencyTable");
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter would press the
    // focused one instead of OK.
    m_currencyTableButton->setAutoDefault(false);
    connect(m_currencyTableButton, &QPushButton::clicked, this, &TPropertyDlg::CurrencyTableClick);
    m_convertButton = platform::ui::Named(new QPushButton(QStringLiteral("Werte erneut berechnen"), page), "btnConvertValues");
    m_convertButton->setAutoDefault(false);
    connect(m_convertButton, &QPushButton::clicked, this, &TPropertyDlg::ConvertValuesClick);

    auto* row = new QHBoxLayout;
    row->addWidget(Label(QStringLiteral("Währungs&symbol :"), m_currencyList, page));
    row->addWidget(m_currencyList);
    row->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_currencyTableButton);
    buttons->addWidget(m_convertButton);
    buttons->addStretch(1);
    auto* layout = new QVBoxLayout(page);
    layout->addLayout(row);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->addStretch(1);
}

// All inputs of this page lead to UpdateProtection, which alone decides what is enabled and what
// the info line says. The button gets its caption from Fill, as it depends on whether a password
// exists.
void TPropertyDlg::BuildProtectionPage(QWidget* page)
{
    m_protectCheck = platform::ui::Named(new QCheckBox(QStringLiteral("Schreibschutz aktivieren"), page), "chkWriteProtect");
    m_passwordEdit = platform::ui::Named(new QLineEdit(page), "edtPassword");
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_passwordEdit->setMaxLength(kMaxPasswordLength);
    m_repeatEdit = platform::ui::Named(new QLineEdit(page), "edtPasswordRepeat");
    m_repeatEdit->setEchoMode(QLineEdit::Password);
    m_repeatEdit->setMaxLength(kMaxPasswordLength);
    m_passwordButton = platform::ui::Named(new QPushButton(page), "btnPassword");
    m_passwordButton->setAutoDefault(false);
    m_protectInfo = platform::ui::Named(new QLabel(page), "lblProtectInfo");
    QFont bold = m_protectInfo->font();
    bold.setBold(true);
    m_protectInfo->setFont(bold);
    connect(m_protectCheck, &QCheckBox::toggled, this, [this] { UpdateProtection(); });
    connect(m_passwordEdit, &QLineEdit::textChanged, this, [this] { UpdateProtection(); });
    connect(m_repeatEdit, &QLineEdit::textChanged, this, [this] { UpdateProtection(); });
    connect(m_passwordButton, &QPushButton::clicked, this, &TPropertyDlg::PasswordButtonClick);
    // Starting a running timer begins its 250 ms again, so it fires once after the last key and
    // not once per key.
    m_checkTimer = new QTimer(this);
    m_checkTimer->setSingleShot(true);
    m_checkTimer->setInterval(kPasswordCheckDelay);
    connect(m_checkTimer, &QTimer::timeout, this, &TPropertyDlg::CheckTypedPassword);

    auto* grid = new QGridLayout;
    grid->addWidget(Label(QStringLiteral("&Kennwort : "), m_passwordEdit, page), 0, 0);
    grid->addWidget(m_passwordEdit, 0, 1);
    grid->addWidget(Label(QStringLiteral("Kennwort wiederholen :"), m_repeatEdit, page), 1, 0);
    grid->addWidget(m_repeatEdit, 1, 1);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    buttonRow->addWidget(m_passwordButton);
    grid->addLayout(buttonRow, 2, 1);
    grid->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(m_protectCheck);
    layout->addSpacing(8);
    layout->addLayout(grid);
    layout->addSpacing(8);
    layout->addWidget(m_protectInfo);
    layout->addStretch(1);
}

// The radio buttons form two independent pairs, one per group box. The editor path and extension
// belong to the external notes editor and are closed while the other choice is set.
void TPropertyDlg::BuildOtherPage(QWidget* page)
{
    auto* calculatorGroup = platform::ui::Named(new QGroupBox(QStringLiteral(" Taschenrechner "), page), "grpCalculator");
    m_ownCalculatorRadio = platform::ui::Named(new QRadioButton(QStringLiteral("TIVARO"), calculatorGroup), "rbCalcOwn");
    m_systemCalculatorRadio = platform::ui::Named(new QRadioButton(QStringLiteral("Windows"), calculatorGroup), "rbCalcSystem");
    auto* calculatorLayout = new QHBoxLayout(calculatorGroup);
    calculatorLayout->addWidget(m_ownCalculatorRadio);
    calculatorLayout->addWidget(m_systemCalculatorRadio);
    calculatorLayout->addStretch(1);

    auto* notesGroup = platform::ui::Named(new QGroupBox(QStringLiteral(" Projektnotizen "), page), "grpNotes");
    m_ownNotesRadio = platform::ui::Named(new QRadioButton(QStringLiteral("TIVARO"), notesGroup), "rbNotesOwn");
    m_externNotesRadio = platform::ui::Named(new QRadioButton(QStringLiteral("Extern"), notesGroup), "rbNotesExtern");
    m_editorEdit = platform::ui::Named(new QLineEdit(notesGroup), "edtEditor");
    m_editorButton = platform::ui::Named(new QPushButton(QStringLiteral("···"), notesGroup), "btnEditor");
    m_editorButton->setAutoDefault(false);
    m_editorButton->setFixedWidth(m_editorButton->fontMetrics().horizontalAdvance(QStringLiteral("···")) + 20);
    m_extensionBox = platform::ui::Named(new QComboBox(notesGroup), "cboExtension");
    m_extensionBox->setEditable(true);
    m_extensionBox->setMinimumWidth(80);
    // A typed extension stays mere text in the field and Enter does not add it to the list;
    // WriteBack reads that text.
    m_extensionBox->setInsertPolicy(QComboBox::NoInsert);
    m_extensionBox->addItems({QStringLiteral("doc"), QStringLiteral("wri"), QStringLiteral("rtf"), QStringLiteral("txt")});
    connect(m_externNotesRadio, &QRadioButton::toggled, this, [this] { NotesEditorClick(); });
    connect(m_editorButton, &QPushButton::clicked, this, &TPropertyDlg::EditorPathClick);

    auto* notesLayout = new QGridLayout(notesGroup);
    notesLayout->addWidget(m_ownNotesRadio, 0, 0, 1, 3);
    notesLayout->addWidget(m_externNotesRadio, 1, 0);
    notesLayout->addWidget(m_editorEdit, 1, 1);
    notesLayout->addWidget(m_editorButton, 1, 2);
    auto* extensionRow = new QHBoxLayout;
    extensionRow->addWidget(Label(QStringLiteral("Dateierweiterung :"), m_extensionBox, notesGroup));
    extensionRow->addWidget(m_extensionBox);
    extensionRow->addStretch(1);
    notesLayout->addLayout(extensionRow, 2, 1, 1, 2);
    notesLayout->setColumnStretch(1, 1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(calculatorGroup);
    layout->addWidget(notesGroup);
    layout->addStretch(1);
}

void TPropertyDlg::BuildPreviewPage(QWidget* page)
{
    const char* const names[] = {"btnColorFixed", "btnColorResult", "btnColorNeg"};
    auto* buttons = new QVBoxLayout;
    // The index stands for the same SampleColor in the titles, the button names and ChooseColor.
    for (int i = 0; i < 3; ++i) {
        auto* button = platform::ui::Named(new QPushButton(QString::fromUtf8(kColorTitles[i]), page), names[i]);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, i] { ChooseColor(i); });
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    // The sample gets the member array itself. Its values are still to come from Fill, which runs
    // before the dialog is first painted.
    m_sample = new TColorSample(m_colors, [this](int which) { ChooseColor(which); }, page);
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(buttons);
    layout->addSpacing(16);
    layout->addWidget(m_sample, 0, Qt::AlignTop);
    layout->addStretch(1);
}

void TPropertyDlg::BuildHiddenPages()
{
    // Their values are filled and written back unchanged, as the pages are
    // kept from the user.
    auto* structurePage = platform::ui::Named(new QWidget, "tsStrukturfenster");
    // The index is the stored insert mode, so the order of the entries must not change.
    m_insertModeBox = platform::ui::Named(new QComboBox(structurePage), "cboInsertMode");
    m_insertModeBox->addItems(
        {QStringLiteral("Voranstellen"), QStringLiteral("Einsortieren"), QStringLiteral("Anhängen")});
    m_undoSpin = platform::ui::Named(new QSpinBox(structurePage), "spnUndo");
    m_undoSpin->setRange(0, kMaxUndoCount);
    auto* structureLayout = new QGridLayout(structurePage);
    structureLayout->addWidget(m_insertModeBox, 0, 0, 1, 2);
    structureLayout->addWidget(Label(QStringLiteral("Anzahl &Rückgängig (0..10) :"), m_undoSpin, structurePage), 1, 0);
    structureLayout->addWidget(m_undoSpin, 1, 1);
    structureLayout->setRowStretch(2, 1);
    m_pages->addTab(structurePage, QStringLiteral("Strukturfenster"));
    // The tab just added is the last one. The hidden tabs come after all visible ones, so the
    // first page stays at index 0.
    m_pages->setTabVisible(m_pages->count() - 1, false);

    auto* userPage = platform::ui::Named(new QWidget, "tsBenutzerInfo");
    m_logoEdit = platform::ui::Named(new QLineEdit(userPage), "edtLogo");
    auto* userLayout = new QVBoxLayout(userPage);
    userLayout->addWidget(m_logoEdit);
    userLayout->addStretch(1);
    m_pages->addTab(userPage, QStringLiteral("Benutzer-Info"));
    m_pages->setTabVisible(m_pages->count() - 1, false);
}

// ---------------------------------------------------------------- filling

void TPropertyDlg::Fill()
{
    const TPropertyObject& s = m_settings;
    m_statusLineCheck->setChecked(s.IsStatusLine());
    m_assistantCheck->setChecked(s.IsAssistant());
    m_compressCheck->setChecked(s.IsCompress());
    // A missing or unreadable entry reads as 3 and ticks the box as well.
    m_startDialogCheck->setChecked(ReadSelectByStart() == kSelectByStartAsk);
    m_historySpin->setValue(m_context.history ? m_context.history->Depth() : kDefaultHistoryDepth);
    const int decimals = s.GetDecimals();
    // A stored number outside the list shows as 0, and OK then writes 0.
    m_decimalsBox->setCurrentIndex(decimals >= 0 && decimals <= kMaxDecimals ? decimals : 0);

    (s.IsUpdateTables() ? m_updateTablesRadio : m_newTablesRadio)->setChecked(true);
    m_factorCheck->setChecked(s.IsFactorOutput());
    m_factorTextEdit->setText(s.GetFactorText().left(1));
    m_factorEdit->SetValue(s.GetOutputFactor());
    // Without the project's currency table the symbol is the one a project starts with.
    const QString symbol = m_context.currencyTab ? m_context.currencyTab->Symbol() : model::kEuroSign;
    m_factorSymbol->setText(symbol);
    m_factorValueSymbol->setText(symbol);
    m_suppressZeroCheck->setChecked(s.IsSuppressZeroRows());
    // An unticked box was already unticked when built, so setChecked sends no signal and the
    // fields would stay enabled.
    FactorCheckClick();

    FillCurrencyList();
    // The currency in use at opening; CurrencyChosen compares a new selection with it.
    m_openedCurrency = m_context.currencyTab
        ? m_context.currencyTab->GetName(m_context.currencyTab->GetCurrent()) : QString();
    m_currencyList->setEnabled(m_editable && m_context.currencyTab);
    m_currencyTableButton->setEnabled(m_context.currencyTab != nullptr);
    UpdateConvertButton();

    {
        // Without the blocker the toggle would run UpdateProtection before the working password
        // and its state below are set.
        const QSignalBlocker blockCheck(m_protectCheck);
        m_protectCheck->setChecked(!s.IsWritable());
    }
    // The working password has two forms: the stored value while m_workingIsStored is true, and
    // plain text after the user changed it. Comparing and writing back both depend on that flag.
    m_workingPassword = s.GetStoredPassword();
    m_workingIsStored = true;
    m_passwordState = m_workingPassword.isEmpty() ? kPasswordNone : kPasswordSet;
    m_passwordButton->setText(m_passwordState == kPasswordSet ? QStringLiteral("Kennwort löschen")
                                                              : QStringLiteral("Kennwort übernehmen"));
    UpdateProtection();

    (s.IsOwnCalculator() ? m_ownCalculatorRadio : m_systemCalculatorRadio)->setChecked(true);
    (s.IsOwnNotesEditor() ? m_ownNotesRadio : m_externNotesRadio)->setChecked(true);
    m_editorEdit->setText(s.GetExternalEditor());
    const QString extension = s.GetNotesExtension();
    // An extension that is not in the list is added so that it can be selected: with "odt"
    // findText gives -1, the entry becomes index 4 after the four fixed ones, and that index is
    // chosen. An empty extension selects nothing.
    if (!extension.isEmpty() && m_extensionBox->findText(extension) < 0)
        m_extensionBox->addItem(extension);
    m_extensionBox->setCurrentIndex(extension.isEmpty() ? -1 : m_extensionBox->findText(extension));
    m_extensionBox->setEditText(extension);
    NotesEditorClick();

    // Without program settings the sample shows the default colours; they can be changed in the
    // dialog, but WriteBack stores them nowhere.
    const calc::TTableColors colors = m_context.program ? m_context.program->TableColors() : calc::TTableColors();
    m_colors[kFixed] = colors.fixed;
    m_colors[kResult] = colors.result;
    m_colors[kNeg] = colors.negative;

    const int insertMode = s.GetInsertMode();
    // A mode outside the known range is shown, and on OK stored, as kInsertAppend.
    m_insertModeBox->setCurrentIndex(insertMode >= 0 && insertMode <= kInsertAppend ? insertMode : kInsertAppend);
    m_undoSpin->setValue(s.GetUndoCount());
    m_logoEdit->setText(m_context.userInfo ? m_context.userInfo->GetLogoFile() : QString());
}

void TPropertyDlg::FillCurrencyList()
{
    // Clearing the list and adding its first entry both move the current index. Unblocked,
    // CurrencyChosen would take that for a choice of the user.
    const QSignalBlocker block(m_currencyList);
    m_fillingCurrencies = true;
    m_currencyList->clear();
    if (model::TCurrencyTab* table = m_context.currencyTab) {
        for (int i = 0; i < table->Count(); ++i)
            m_currencyList->addItem(table->GetName(i));
        m_currencyList->setCurrentIndex(table->GetCurrent());
    }
    m_fillingCurrencies = false;
}

// Sets the selection back to the table's current currency without announcing a choice; without a
// table nothing is selected.
void TPropertyDlg::ShowCurrentCurrency()
{
    const QSignalBlocker block(m_currencyList);
    m_currencyList->setCurrentIndex(m_context.currencyTab ? m_context.currencyTab->GetCurrent() : -1);
}

// ---------------------------------------------------------------- handlers

void TPropertyDlg::CurrencyChosen()
{
    // Filling the list is no choice, and without a table there is nothing to choose from.
    if (m_fillingCurrencies || !m_context.currencyTab)
        return;
    const QString chosen = m_currencyList->currentText();
    if (!m_openedCurrency.isEmpty() && chosen.contains(m_openedCurrency))
        return;
    emit currencyChosen(*this);
}

void TPropertyDlg::CurrencyTableClick()
{
    if (!m_context.currencyTab)
        return;
    // The table may have other names or another current entry after editing, so the list is
    // rebuilt and the button judged anew.
    m_context.currencyTab->Edit();
    FillCurrencyList();
    UpdateConvertButton();
}

// The conversion needs a receiver: without one the button would do nothing.
void TPropertyDlg::UpdateConvertButton()
{
    m_convertButton->setEnabled(m_editable && m_context.currencyTab && m_context.currencyTab->Count() > 0
                                && isSignalConnected(QMetaMethod::fromSignal(&TPropertyDlg::convertValuesRequested)));
}

// While the constructor runs nobody can be connected to the new dialog yet, so the test in Fill
// finds no receiver. By the time of showing the caller has made its connections and the button
// gets its real state.
void TPropertyDlg::showEvent(QShowEvent* e)
{
    platform::ui::TUserWin::showEvent(e);
    UpdateConvertButton();
}

void TPropertyDlg::ConvertValuesClick()
{
    emit convertValuesRequested(*this);
}

// The factor's value stays in the disabled fields, and OK still checks and writes it.
void TPropertyDlg::FactorCheckClick()
{
    const bool on = m_factorCheck->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_factorOne, m_factorTextEdit, m_factorSymbol, m_factorEquals,
                                                      m_factorEdit, m_factorValueSymbol})
        w->setEnabled(on);
}

// Called by the radio button and once by Fill, since toggled stays silent when the external choice
// is already off.
void TPropertyDlg::NotesEditorClick()
{
    const bool extern_ = m_externNotesRadio->isChecked();
    m_editorEdit->setEnabled(extern_);
    m_editorButton->setEnabled(extern_);
    m_extensionBox->setEnabled(extern_);
}

void TPropertyDlg::EditorPathClick()
{
    platform::FileDialogRequest request;
    request.caption = QStringLiteral("Programm auswählen");
    request.directory = m_editorEdit->text();
    // Programs carry no extension of their own here.
    request.filter = QStringLiteral("Programme (*)");
    // A cancelled file dialog gives no path and leaves the old text in place.
    if (const std::optional<QString> path = platform::Ui().OpenFileName(request))
        m_editorEdit->setText(*path);
}

// Takes a SampleColor value, from a button or a click in the sample. The new colour goes into
// m_colors only; the program settings get it in WriteBack, so Cancel keeps the old ones.
void TPropertyDlg::ChooseColor(int which)
{
    const QColor initial = FromWindowsColor(m_colors[which]);
    const QString title = QString::fromUtf8(kColorTitles[which]).remove(QStringLiteral("..."));
    const std::optional<QColor> chosen = ChooseColorValue(initial, title);
    // Cancelling leaves the raw stored number untouched instead of sending it through QColor and
    // back.
    if (!chosen || !chosen->isValid())
        return;
    m_colors[which] = ToWindowsColor(*chosen);
    m_sample->update();
}

std::optional<QColor> TPropertyDlg::ChooseColorValue(const QColor& initial, const QString& title)
{
    // getColor reports Cancel as an invalid colour, which becomes an empty result here.
    const QColor color = QColorDialog::getColor(initial, this, title);
    if (!color.isValid())
        return std::nullopt;
    return color;
}

// One button with two tasks, told apart by m_passwordState: with a password set it deletes it,
// otherwise it takes the typed one. Either way the new value is plain text kept in the dialog
// until OK.
void TPropertyDlg::PasswordButtonClick()
{
    if (m_passwordState == kPasswordSet) {
        m_workingPassword.clear();
        m_workingIsStored = false;
        {
            // Each clear() would call UpdateProtection while the state still says a password is
            // set but the working one is already gone. The single call at the end sees everything
            // changed.
            const QSignalBlocker a(m_passwordEdit);
            const QSignalBlocker b(m_repeatEdit);
            m_passwordEdit->clear();
            m_repeatEdit->clear();
        }
        m_passwordButton->setText(QStringLiteral("Kennwort übernehmen"));
        m_passwordState = kPasswordNone;
    } else {
        // Two empty fields count as equal and leave the button enabled, so an empty entry has to
        // be turned away here.
        if (m_passwordEdit->text().isEmpty())
            return;
        // The typed text stays in the field. KnownMatch therefore answers true at once, and the
        // password can be deleted again or the protection switched without retyping.
        m_workingPassword = m_passwordEdit->text().left(kMaxPasswordLength);
        m_workingIsStored = false;
        m_passwordButton->setText(QStringLiteral("Kennwort löschen"));
        m_passwordState = kPasswordSet;
    }
    UpdateProtection();
}

// Answers true or false when that is possible without the costly check, and nothing when
// CheckTypedPassword has to find out first.
std::optional<bool> TPropertyDlg::KnownMatch(const QString& typed) const
{
    // A password taken or deleted in this dialog is held as plain text, so comparing it costs
    // nothing.
    if (!m_workingIsStored)
        return typed == m_workingPassword;
    if (typed.isEmpty())
        return m_workingPassword.isEmpty();
    // The last checked text and its answer are remembered. They count only for the stored
    // password; once the working one is changed, the test above returns first.
    if (m_checkedValid && typed == m_checkedText)
        return m_checkedResult;
    return std::nullopt;
}

void TPropertyDlg::CheckTypedPassword()
{
    // A check against the stored hash costs a key derivation: it runs once
    // the typing pauses, not for every key.
    const QString typed = m_passwordEdit->text();
    // This tests whether there is an answer at all, not what it is: a known "false" also skips the
    // check.
    if (!KnownMatch(typed)) {
        m_checkedText = typed;
        m_checkedResult = m_settings.CheckPassword(typed);
        // The answer must be recorded before UpdateProtection runs. Otherwise KnownMatch would
        // still have none and the timer would be started again without end.
        m_checkedValid = true;
    }
    UpdateProtection();
}

// Called after every change of the page and after a finished check. It derives everything from the
// fields and the password state, so calling it again does no harm.
void TPropertyDlg::UpdateProtection()
{
    const QString first = m_passwordEdit->text();
    const bool set = m_passwordState == kPasswordSet;
    // Repeating is needed only for a new password; with one already set, the first field serves to
    // prove that the user knows it.
    m_repeatEdit->setEnabled(!set && !first.isEmpty());
    if (set) {
        // The current password must be typed to remove it or the protection;
        // until a pending check has answered, neither can be changed.
        const std::optional<bool> matches = KnownMatch(first);
        // Each key restarts the wait. If the answer becomes known meanwhile, the timer still
        // fires, but CheckTypedPassword finds it and checks nothing.
        if (!matches)
            m_checkTimer->start();
        m_passwordButton->setEnabled(matches.value_or(false));
        m_protectCheck->setEnabled(matches.value_or(false));
    } else {
        // A new password can be taken only when both entries agree. The protection can be switched
        // freely as long as no password is set.
        m_passwordButton->setEnabled(first == m_repeatEdit->text());
        m_protectCheck->setEnabled(true);
    }
    const bool protect = m_protectCheck->isChecked();
    // A disabled box keeps its tick, and WriteBack still reads it.
    m_compressCheck->setEnabled(!protect);
    // Works for both forms of the working password, since each of them is empty exactly when there
    // is none.
    const bool password = !m_workingPassword.isEmpty();
    if (protect)
        m_protectInfo->setText(password ? QStringLiteral("Schreibschutz mit Passwort aktiv")
                                        : QStringLiteral("Schreibschutz ohne Passwort aktiv"));
    else
        m_protectInfo->setText(password ? QStringLiteral("Schreibschutz nicht aktiv, Passwort vergeben")
                                        : QStringLiteral("Schreibschutz nicht aktiv"));
}

// False means that the field refused its content; OkClick then stops and the dialog stays open. A
// focused widget of another type has nothing to commit.
bool TPropertyDlg::CommitFocusedField()
{
    // Enter presses OK without leaving the field; what it holds counts.
    if (auto* edit = qobject_cast<model::TIntEdit*>(focusWidget()))
        return edit->LeaveField();
    return true;
}

// Every step before WriteBack can still stop without having changed a setting. The focused field
// comes first, because the factor read next may be the one just typed.
void TPropertyDlg::OkClick()
{
    if (!CommitFocusedField())
        return;
    const Extended factor = m_factorEdit->GetValue();
    // Checked even while the factor output is switched off, since WriteBack stores the value in
    // any case.
    if (!std::isfinite(factor) || factor == 0) {
        // The page is brought to the front first so that the field is in sight when it gets the
        // focus. The name must match the one in the constructor's page table.
        m_pages->setCurrentWidget(m_pages->findChild<QWidget*>(QStringLiteral("tsBerechnungen")));
        platform::ShowError(QStringLiteral("Der Faktor muss eine Zahl ungleich 0 sein."));
        m_factorEdit->setFocus();
        return;
    }
    // True only when this OK turns the protection on. It must be read before WriteBack, which
    // hands over the new writable state.
    const bool protecting = m_settings.IsWritable() && m_protectCheck->isChecked();
    if (protecting
        && platform::Ui().ShowMessage(platform::MsgKind::Information, QStringLiteral("Information"), kProtectMessage,
                                      platform::MbOk | platform::MbCancel)
            != platform::MbOk)
        return;
    try {
        WriteBack();
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        // The dialog stays open with the user's entries, and neither the start choice nor a save
        // follows.
        return;
    }
    WriteStartChoice();
    // The main window applies the new protection only after the dialog, so
    // the project can still be saved here.
    if (protecting)
        emit saveRequested();
    accept();
}

// Moves all edits to their owners: project values go through one Apply, the logo and currency
// follow in the same change, and the history depth and colours come last. An error from Apply
// leaves as an exception that OkClick shows.
void TPropertyDlg::WriteBack()
{
    TPropertyObject& s = m_settings;
    // Starts from a copy of the present values, so whatever the dialog does not set, such as an
    // unchanged password, goes back as it was.
    TPropertyObject::TValue v = s.Values();
    v.statusLine = m_statusLineCheck->isChecked();
    v.assistant = m_assistantCheck->isChecked();
    v.compress = m_compressCheck->isChecked();
    // A box without a selection has index -1, which counts as 0 decimals.
    v.decimals = std::max(0, m_decimalsBox->currentIndex());
    v.updateTables = m_updateTablesRadio->isChecked();
    v.factorOutput = m_factorCheck->isChecked();
    v.factorText = m_factorTextEdit->text();
    v.outputFactor = m_factorEdit->GetValue();
    v.suppressZeroRows = m_suppressZeroCheck->isChecked();
    v.ownCalculator = m_ownCalculatorRadio->isChecked();
    v.ownNotesEditor = m_ownNotesRadio->isChecked();
    v.externalEditor = m_editorEdit->text();
    // Outer blanks and leading dots are removed: " .txt " becomes "txt" and "..doc" becomes "doc".
    // A dot further inside stays.
    QString extension = m_extensionBox->currentText().trimmed();
    while (extension.startsWith(QLatin1Char('.')))
        extension.remove(0, 1);
    v.notesExtension = extension;
    v.insertMode = m_insertModeBox->currentIndex();
    v.undoCount = m_undoSpin->value();
    v.writable = !m_protectCheck->isChecked();
    // An unchanged password keeps its stored value; a new one goes in as
    // its hash, none as empty.
    if (!m_workingIsStored)
        v.password = TPropertyObject::StoredPassword(m_workingPassword);
    // One OK, one change: the settings, the logo and the currency are marked
    // together. Unasked as a whole, since here the protection is lifted; the
    // logo and the currency ask for themselves when they change.
    s.Watcher().ChangeUnasked(
        [&] {
            // Apply comes first and its message ends the whole step by the throw, so after a
            // refused value neither the logo nor the currency is touched.
            const auto result = s.Apply(v);
            if (!result.message.isEmpty())
                throw platform::EConvertError(result.message);
            if (m_context.userInfo)
                m_context.userInfo->SetLogoFile(m_logoEdit->text());
            if (m_context.currencyTab && m_editable && m_currencyList->currentIndex() >= 0)
                m_context.currencyTab->SetCurrent(m_currencyList->currentIndex());
        },
        ChangeKind::Uncommitted);
    // Reached only when the change above went through. These values belong to the program's part
    // of the context and stay outside the project's change.
    if (m_context.history)
        m_context.history->SetDepth(m_historySpin->value());
    if (m_context.program)
        m_context.program->SetTableColors({m_colors[kFixed], m_colors[kResult], m_colors[kNeg]});
}

// Clearing the tick replaces only "ask": a missing entry reads as 3 and becomes 2, while a stored
// 1 stays 1. Setting the tick writes 3 over any value.
void TPropertyDlg::WriteStartChoice()
{
    // Registry failures are ignored: the start-up choice is a convenience.
    QSettings registry = Registry();
    if (m_startDialogCheck->isChecked())
        registry.setValue(SelectByStartKey(), kSelectByStartAsk);
    else if (ReadSelectByStart() == kSelectByStartAsk)
        registry.setValue(SelectByStartKey(), kSelectByStartNoAsk);
    // Writes at once instead of at some later moment; the status is not read.
    registry.sync();
}

// QDialog sends OK, Cancel and Escape all through done(), so this one place covers every way of
// leaving without OK. The signal goes out before the base class closes the dialog.
void TPropertyDlg::done(int result)
{
    if (result != QDialog::Accepted)
        emit currencyStatus(m_currencyList->currentText());
    platform::ui::TUserWin::done(result);
}

// ---------------------------------------------------------------- registration

void RegisterPropertyDlg(platform::UiServices& ui, std::function<TProgramSettings*()> programSettings,
                         std::function<void(TPropertyDlg&)> connect)
{
    // Both functions are captured by value, because the editor lives on after this call has
    // returned.
    ui.RegisterEditor(QStringLiteral("TPropertyObject"), [programSettings, connect](TPropertyObject& settings) {
        TPropertyDlgContext context;
        // Without an open model the currency table and user info stay null. The dialog then shows
        // the euro sign and an empty currency list, and WriteBack skips both.
        if (structure::HasCurrentModel()) {
            context.currencyTab = &structure::CurrentModel().CurrencyTab();
            context.userInfo = &structure::UserInfo();
        }
        context.history = FileHistory();
        // An empty function is allowed and leaves the program settings null. They are asked for
        // anew at each opening, not once at registration.
        if (programSettings)
            context.program = programSettings();
        TPropertyDlg dialog(settings, std::move(context), QApplication::activeWindow());
        // The currency change starts from the settings dialog.
        ConnectCurrencyDialogs(dialog);
        // Receivers have to be connected before Execute, because showEvent enables the convert
        // button only if its signal has one.
        if (connect)
            connect(dialog);
        return dialog.Execute();
    });
}

} // namespace shell
