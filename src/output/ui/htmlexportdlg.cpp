// The HTML export settings dialog (htmlexportdlg.h).
#include "output/ui/htmlexportdlg.h"

#include "model/horizon.h"
#include "output/htmlexport.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace output {

namespace {

// Lets the user choose what an HTML export contains and how it looks, and hands the choice back in
// an options record. The constructor copies the horizon, reads the saved settings into m_options,
// then builds the tab pages, whose widgets start from those values. While the dialog is open the
// widgets hold the choice; accept() gathers it into m_options and saves the settings.
// RegisterHtmlExportDlg ties this to an export request: it fills the column list before the dialog
// runs and copies the results back only after OK. The two own table selections are the exception,
// being saved as soon as they change.
const QString kBase = QStringLiteral("Software/Kelvarion/Tivaro/Control/");
// Built from kBase, which must stay defined above it: objects in one source file are initialised
// from top to bottom.
const QString kOptionsKey = kBase + QStringLiteral("HTMLExport/");
const QString kColoursKey = kBase + QStringLiteral("ColorsHTML/");
// An empty own selection: one '0' per table row, 27 characters for 26 rows. Stored selections keep
// this length, so that reading at(i) with any row number of the table list stays inside the
// string.
const QString kNoAssignment = QString(27, QLatin1Char('0'));

// QSettings cannot be copied; returning it by value works because the object is constructed
// directly in the caller's variable. Each caller therefore opens its own short-lived object on the
// same user store.
QSettings UserSettings()
{
    return QSettings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
}

// A value that cannot be read takes its default, one by one.
bool ReadBool(const QSettings& settings, const QString& key, bool fallback)
{
    // An absent key gives an invalid QVariant and so the fallback. Present values are compared as
    // trimmed lower-case text: " TRUE " and "1" are true, "0" is false, and a text like "yes" ends
    // at the fallback.
    const QVariant value = settings.value(key);
    if (!value.isValid())
        return fallback;
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return fallback;
}

// Colours are numbers of 24 bits with red in the lowest byte. An absent key or a text that is no
// number leaves ok false, and a value below 0 or above 0xFFFFFF is refused too; in each case the
// fallback is returned.
std::int32_t ReadColour(const QSettings& settings, const QString& key, std::int32_t fallback)
{
    bool ok = false;
    const int value = settings.value(key).toInt(&ok);
    return ok && value >= 0 && value <= 0xFFFFFF ? value : fallback;
}

// Accepts a stored selection only when it is exactly 27 characters of '0' and '1'. Anything else,
// an absent key included, becomes the empty selection, because the callers index the string by
// table row without checking its length.
QString ReadAssignment(const QSettings& settings, const QString& key)
{
    const QString value = settings.value(key).toString();
    if (value.size() != 27)
        return kNoAssignment;
    for (const QChar c : value) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return kNoAssignment;
    }
    return value;
}

// Unpacks red from the low byte, green from the middle one and blue from the high one: 65535 is
// 0x00FFFF and gives red 255, green 255, blue 0, which is yellow.
QColor ToQColor(std::int32_t colour)
{
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// The inverse of ToQColor. The alpha part is dropped, so the result stays within the range that
// ReadColour accepts: red 255, green 255, blue 0 gives 255 + 65280 = 65535.
std::int32_t FromQColor(const QColor& colour)
{
    return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

QListWidgetItem* AddChecked(QListWidget* list, const QString& text, bool checked)
{
    // Constructing the item with the list as parent appends it and gives the list ownership, so
    // callers need not keep or delete the pointer.
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    return item;
}

// A row outside the list has no item and counts as not ticked.
bool IsChecked(const QListWidget* list, int row)
{
    const QListWidgetItem* item = list->item(row);
    return item && item->checkState() == Qt::Checked;
}

QPushButton* Button(const QString& text, const QString& name)
{
    auto* button = new QPushButton(text);
    button->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise, and a focused one would
    // then answer the Enter key instead of OK.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// ---------------------------------------------------------------- colour sample

// Three rows of ten pixels in the chosen colours; a click on the left part
// chooses the fixed colour, the middle the negative one, the right the
// highlight.
class TColourSample : public QWidget {
public:
    explicit TColourSample(QWidget* parent = nullptr) : QWidget(parent)
    {
        setObjectName(QStringLiteral("imgColors"));
        setFixedSize(71, 31);
        // Without mouse tracking, move events arrive only while a button is held, and the tool tip
        // would not follow the pointer.
        setMouseTracking(true);
    }

    std::function<void(int)> onChoose; // 0 fixed, 1 negative, 2 highlight
    // Read at each paint. Whoever assigns new colours has to call update() afterwards, as
    // ApplyColourChoice does, or the old picture stays.
    calc::TTableColors colours;

    // Splits the width of 71 pixels into 0-30, 31-51 and 52 onwards. Only x counts: a click at x =
    // 40 means the negative colour in whichever of the rows it lands.
    static int PartAt(int x) { return x < 31 ? 0 : x < 52 ? 1 : 2; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QColor fixed = ToQColor(colours.fixed);
        // The left column and the top strip together imitate the heading cells of a table. The
        // strips right of the column are 10, 10 and 11 pixels high and so fill the height of 31.
        painter.fillRect(0, 0, 31, 31, fixed);
        painter.fillRect(31, 0, 40, 10, fixed);
        painter.fillRect(31, 10, 40, 10, Qt::white);
        painter.fillRect(31, 20, 40, 11, ToQColor(colours.result));
        QFont font(QStringLiteral("Arial"));
        font.setPointSize(6);
        painter.setFont(font);
        // The negative samples start at x = 34 and the black ones at x = 54, inside the parts that
        // PartAt maps to 1 and 2, so a click on a number changes the colour it stands for.
        painter.setPen(ToQColor(colours.negative));
        painter.drawText(34, 19, QStringLiteral("- 10"));
        painter.drawText(34, 29, QStringLiteral("- 10"));
        painter.setPen(Qt::black);
        painter.drawText(54, 19, QStringLiteral("  10"));
        painter.drawText(54, 29, QStringLiteral("  10"));
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        // In the order of the part numbers from PartAt, which are also the numbers passed to
        // onChoose; the three have to be changed together.
        static const char* const hints[] = {"Zeilen- und Spaltenfarbe ändern", "Farbe negativer Zeichen ändern",
                                            "Farbe von Hervorhebungen ändern"};
        setToolTip(QString::fromUtf8(hints[PartAt(int(event->position().x()))]));
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The callback may be unset, and calling an empty std::function would throw.
        if (event->button() == Qt::LeftButton && onChoose)
            onChoose(PartAt(int(event->position().x())));
    }
};

// ---------------------------------------------------------------- texts

const std::array<QString, 26>& HtmlDialogTableCaptions()
{
    // The export's titles, but for two entries the dialog has always
    // captioned in its own words.
    static const std::array<QString, 26> captions = [] {
        // Works on a copy, so the export's own titles stay as they are. Positions are kept,
        // because a caption's index is also its row in the table list, its place in a stored
        // selection and its bit in the table mask.
        std::array<QString, 26> list = HtmlTableTitles();
        list[0] = QStringLiteral("Parameter der Kostenrägerstruktur");
        list[24] = QStringLiteral("Kostenstellen - Kosten / Erlöse");
        return list;
    }();
    return captions;
}

// Divides by 1024 until the number is at most 1023 or the largest unit is reached. Each division
// drops the remainder: 2000000 becomes 1953, then 1, and shows as "1 MByte". Above the last unit
// the number simply grows, so 5 * 1024 GByte is shown as "5120 GByte".
QString HtmlFileSizeText(qint64 bytes)
{
    static const char* const units[] = {" Byte", " kByte", " MByte", " GByte"};
    int unit = 0;
    while (bytes > 1023 && unit < 3) {
        bytes /= 1024;
        ++unit;
    }
    return QString::number(bytes) + QLatin1String(units[unit]);
}

// ---------------------------------------------------------------- the dialog

THTMLExportDlg::THTMLExportDlg(int pageMask, const calc::TTableColors& previewColors, const model::TTime* horizon,
                               QWidget* parent)
    : QDialog(parent), m_previewColors(previewColors)
{
    setObjectName(QStringLiteral("HTMLExportDlg"));
    setWindowTitle(QStringLiteral("HTML Export Einstellungen"));
    // The dialog works on its own copy of the horizon, since FillPeriods changes the period type
    // to try out an overview. The watch object comes first because the copy is constructed with a
    // reference to it. Without a horizon m_horizon stays null, which hides the periods page and
    // keeps its list empty.
    if (horizon) {
        m_watch = std::make_unique<shell::TWatchIt>();
        m_horizon = std::make_unique<model::TTime>(*m_watch);
        m_horizon->AssignData(*horizon);
        m_projectKind = horizon->GetPeriodType();
    }
    // The starting period kind, needed when FillPeriods returns early for want of a horizon;
    // otherwise it sets both fields again.
    m_options.periodKind = std::uint8_t(m_projectKind);
    m_options.periodKindWord = std::uint16_t(m_projectKind);
    // Has to run before the pages are built: the tables page takes its button captions from
    // m_ownCaption, and the options page takes the side file tick from m_options.
    ReadSettings();

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("PageControl"));
    m_pages->setUsesScrollButtons(false);
    m_pages->tabBar()->setExpanding(false);
    // Ties a bit of the page mask to the method that builds the page and to its tab caption. The
    // order of the entries is the order of the tabs.
    struct Page {
        int bit;
        QWidget* (THTMLExportDlg::*build)();
        const char* caption;
    };
    const Page pages[] = {{THtmlPages::Columns, &THTMLExportDlg::BuildColumnsPage, "Spalten"},
                          {THtmlPages::Periods, &THTMLExportDlg::BuildPeriodsPage, "Perioden"},
                          {THtmlPages::Tables, &THTMLExportDlg::BuildTablesPage, "Tabellen"},
                          {THtmlPages::Options, &THTMLExportDlg::BuildOptionsPage, "Export Optionen"},
                          {THtmlPages::ExtraFiles, &THTMLExportDlg::BuildExtraFilesPage, "Tabelle zu Projekt"}};
    for (const Page& page : pages) {
        // Pages are built even when the mask leaves them out, and are then only hidden.
        // ApplyColourChoice, accept and the getters use widgets from several pages and would meet
        // null pointers if a page were skipped.
        QWidget* widget = (this->*page.build)();
        const int index = m_pages->addTab(widget, QString::fromUtf8(page.caption));
        if (!(pageMask & page.bit) || (page.bit == THtmlPages::Periods && !m_horizon))
            m_pages->setTabVisible(index, false);
    }
    // The tables of a project are exported whole.
    m_collapsed->setEnabled(!(pageMask & THtmlPages::Tables));
    // Opens on the leftmost page that is offered, as the first tab may be hidden.
    for (int i = 0; i < m_pages->count(); ++i) {
        if (m_pages->isTabVisible(i)) {
            m_pages->setCurrentIndex(i);
            break;
        }
    }

    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addWidget(buttons);
    // Needed once here: the colour buttons are connected after their starting state is set, so no
    // signal has yet brought the colours into m_options and the sample.
    ApplyColourChoice();
    resize(sizeHint().expandedTo(QSize(507, 288)));
}

// Defined in this file, where the headers of the horizon and the watch are included, so that their
// types are complete when the members are destroyed.
THTMLExportDlg::~THTMLExportDlg() = default;

// Fills the members from the user's settings, each value with its own default. The radio buttons
// and the preview tick are not handled here but read by BuildOptionsPage, which owns those
// widgets.
void THTMLExportDlg::ReadSettings()
{
    const QSettings settings = UserSettings();
    // The defaults in red-low order: 12632256 is 0xC0C0C0, a light grey; 65535 is yellow; 255 is
    // pure red.
    m_ownFixed = ReadColour(settings, kColoursKey + QStringLiteral("Fixed"), 12632256);
    m_ownResult = ReadColour(settings, kColoursKey + QStringLiteral("Result"), 65535);
    m_ownNeg = ReadColour(settings, kColoursKey + QStringLiteral("Neg"), 255);
    m_options.recipient = settings.value(kOptionsKey + QStringLiteral("EMail")).toString();
    m_options.withoutForm = ReadBool(settings, kOptionsKey + QStringLiteral("OhneTF"), true) ? 1 : 0;
    // The stored flag means the opposite of the option: a stored true gives oneSheet 0. An absent
    // key gives 1, and WriteSettings turns the value round again.
    m_options.oneSheet = ReadBool(settings, kOptionsKey + QStringLiteral("BlattproSpalte"), false) ? 0 : 1;
    m_options.sideFile = ReadBool(settings, kOptionsKey + QStringLiteral("CSVErzeugen"), false) ? 1 : 0;
    for (int b = 0; b < 2; ++b) {
        m_assignment[b] = ReadAssignment(settings, kOptionsKey + QStringLiteral("EigeneTabellen%1").arg(b + 1));
        const QVariant caption = settings.value(kOptionsKey + QStringLiteral("EigeneTabellenCap%1").arg(b + 1));
        // Tests for an absent key rather than an empty text, so a caption the user has
        // deliberately emptied stays empty. The settings count the buttons from 1, the arrays from
        // 0.
        m_ownCaption[b] = caption.isValid() ? caption.toString() : QStringLiteral("Eigene Belegung %1").arg(b + 1);
    }
}

// Called straight after each change to a caption or a selection, so such a change lasts even if
// the dialog is then cancelled.
void THTMLExportDlg::WriteOwnButtons() const
{
    QSettings settings = UserSettings();
    for (int b = 0; b < 2; ++b) {
        settings.setValue(kOptionsKey + QStringLiteral("EigeneTabellen%1").arg(b + 1), m_assignment[b]);
        settings.setValue(kOptionsKey + QStringLiteral("EigeneTabellenCap%1").arg(b + 1), m_ownCaption[b]);
    }
}

// Called from accept after m_options has taken the side file tick and the colours. The ticked
// columns, periods and tables are not stored.
void THTMLExportDlg::WriteSettings() const
{
    QSettings settings = UserSettings();
    settings.setValue(kColoursKey + QStringLiteral("Fixed"), m_ownFixed);
    settings.setValue(kColoursKey + QStringLiteral("Result"), m_ownResult);
    settings.setValue(kColoursKey + QStringLiteral("Neg"), m_ownNeg);
    settings.setValue(kOptionsKey + QStringLiteral("EMail"), m_options.recipient);
    settings.setValue(kOptionsKey + QStringLiteral("OhneTF"), m_options.withoutForm != 0);
    // The three radio buttons go out as three separate flags. On reading, BuildOptionsPage tests
    // EigenFarbe first and OhneFarbe second, and falls back to the preview colours.
    settings.setValue(kOptionsKey + QStringLiteral("DVFarbe"), m_previewColours->isChecked());
    settings.setValue(kOptionsKey + QStringLiteral("OhneFarbe"), m_noColours->isChecked());
    settings.setValue(kOptionsKey + QStringLiteral("EigenFarbe"), m_ownColours->isChecked());
    settings.setValue(kOptionsKey + QStringLiteral("BlattproSpalte"), m_options.oneSheet == 0);
    settings.setValue(kOptionsKey + QStringLiteral("PreViewAfterExp"), m_preview->isChecked());
    settings.setValue(kOptionsKey + QStringLiteral("CSVErzeugen"), m_sideFiles->isChecked());
    WriteOwnButtons();
    // An empty folder is skipped so that it does not overwrite the one already stored. The HTML
    // folder may have moved since SetFolders, because AddExtraFiles remembers where the user last
    // picked files.
    if (!m_htmlPath.isEmpty())
        settings.setValue(kBase + QStringLiteral("HTMLPath"), m_htmlPath);
    if (!m_exportPath.isEmpty())
        settings.setValue(kBase + QStringLiteral("ExportPath"), m_exportPath);
}

QWidget* THTMLExportDlg::BuildColumnsPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("Spalten "));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Spalten zum Exportieren auswählen :")), 0, 0, 1, 2);
    // Stays empty here; RegisterHtmlExportDlg adds the columns of the request between construction
    // and exec.
    m_columns = new QListWidget;
    m_columns->setObjectName(QStringLiteral("clbSpalten"));
    grid->addWidget(m_columns, 1, 0, 5, 1);
    // The list spans rows 1 to 5, and the stretch goes to row 5, which has no button. Extra height
    // therefore lengthens the list and leaves the controls together at the top.
    grid->setRowStretch(5, 1);
    auto* onePage = new QRadioButton(QStringLiteral("Ein Seite mit allen Spalten erzeugen"));
    onePage->setObjectName(QStringLiteral("rbOnePage"));
    onePage->setChecked(true);
    auto* perColumn = new QRadioButton(QStringLiteral("Eine Seite pro Spalte erzeugen"));
    perColumn->setObjectName(QStringLiteral("rbPerColumn"));
    perColumn->setEnabled(false);
    QPushButton* all = Button(QStringLiteral("Alle Spalten"), QStringLiteral("btnAllColumns"));
    QPushButton* none = Button(QStringLiteral("Keine Spalte"), QStringLiteral("btnNoColumns"));
    connect(all, &QPushButton::clicked, this, [this] { SetAllChecked(m_columns, true); });
    connect(none, &QPushButton::clicked, this, [this] { SetAllChecked(m_columns, false); });
    grid->addWidget(onePage, 1, 1);
    grid->addWidget(perColumn, 2, 1);
    grid->addWidget(all, 3, 1);
    grid->addWidget(none, 4, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    return page;
}

// Builds the period list and the choice of overview. The kinds run from 0 (year) over 1
// (half-year) and 2 (quarter) to 3 (month), and a project of kind 2 can choose 0, 1 or 2.
QWidget* THTMLExportDlg::BuildPeriodsPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("Perioden "));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Perioden zum Exportieren auswählen")), 0, 0, 1, 2);
    m_periods = new QListWidget;
    m_periods->setObjectName(QStringLiteral("clbPerioden"));
    grid->addWidget(m_periods, 1, 0, 4, 1);
    grid->setRowStretch(4, 1);
    QPushButton* all = Button(QStringLiteral("Alle Perioden"), QStringLiteral("btnAllPeriods"));
    QPushButton* none = Button(QStringLiteral("Keine Perioden"), QStringLiteral("btnNoPeriods"));
    connect(all, &QPushButton::clicked, this, [this] { SetAllChecked(m_periods, true); });
    connect(none, &QPushButton::clicked, this, [this] { SetAllChecked(m_periods, false); });
    grid->addWidget(all, 1, 1);
    grid->addWidget(none, 2, 1);

    auto* overview = new QGroupBox(QStringLiteral("Übersicht "));
    auto* kinds = new QVBoxLayout(overview);
    auto* group_ = new QButtonGroup(this);
    const char* const captions[] = {"Jahresübersicht", "Halbjahresübersicht", "Quartalsübersicht", "Monatsübersicht"};
    const char* const names[] = {"rbYear", "rbHalfYear", "rbQuarter", "rbMonth"};
    for (int kind = 0; kind < 4; ++kind) {
        m_overview[kind] = new QRadioButton(QString::fromUtf8(captions[kind]));
        m_overview[kind]->setObjectName(QString::fromLatin1(names[kind]));
        // No overview finer than the project's periods.
        m_overview[kind]->setEnabled(kind <= m_projectKind);
        // The button's id is the period kind itself, so idClicked can pass it straight to
        // FillPeriods.
        group_->addButton(m_overview[kind], kind);
        kinds->addWidget(m_overview[kind]);
    }
    // The clamp keeps the array index within 0 to 3 should the project kind lie outside it.
    m_overview[std::size_t(std::clamp(m_projectKind, 0, 3))]->setChecked(true);
    connect(group_, &QButtonGroup::idClicked, this, [this](int kind) { FillPeriods(kind); });
    grid->addWidget(overview, 3, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    // Setting a radio button from code does not send idClicked, so the first filling has to be
    // asked for.
    FillPeriods(m_projectKind);
    return page;
}

QWidget* THTMLExportDlg::BuildTablesPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral("Tabellen "));
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(QStringLiteral("Tabellen zum Exportieren auswählen")), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Gruppen aktivieren / deaktivieren")), 0, 1, 1, 2);
    m_tables = new QListWidget;
    m_tables->setObjectName(QStringLiteral("clbTabellen"));
    // Row i is the table with index i throughout: in the blocks below, in the stored selections
    // and in the mask built by accept. Sorting or filtering this list would break all of these.
    for (const QString& caption : HtmlDialogTableCaptions())
        AddChecked(m_tables, caption, false);
    grid->addWidget(m_tables, 1, 0, 7, 1);
    grid->setRowStretch(7, 1);

    struct Block {
        const char* caption;
        const char* name;
        std::vector<int> entries;
    };
    // The numbers are rows of the table list. Together the six blocks name each row from 0 to 25
    // exactly once, so a new table needs a place here as well as a caption.
    const Block blocks[] = {{"Abschlüsse", "btnAbschluesse", {13, 14, 15, 16}},
                            {"Statistik", "btnStatistik", {17, 18, 19, 20, 21}},
                            {"Liquidität", "btnLiquiditaet", {4, 5, 6, 7, 8}},
                            {"Parameter", "btnParameter", {0, 1, 22, 23, 24, 25}},
                            {"Kredite", "btnKredite", {9, 10, 11, 12}},
                            {"KT KA", "btnKTKA", {2, 3}}};
    QPushButton* all = Button(QStringLiteral("Alle auswählen"), QStringLiteral("btnAllTables"));
    connect(all, &QPushButton::clicked, this, [this] { SetAllChecked(m_tables, true); });
    grid->addWidget(all, 1, 1, 1, 2);
    int row = 2;
    int column = 1;
    for (const Block& block : blocks) {
        QPushButton* button = Button(QString::fromUtf8(block.caption), QString::fromLatin1(block.name));
        // The rows are copied into the lambda because the blocks array is gone by the time the
        // button is clicked.
        connect(button, &QPushButton::clicked, this, [this, entries = block.entries] { ToggleBlock(entries); });
        grid->addWidget(button, row, column);
        // Places the six buttons in two columns on rows 2 to 4. The own buttons on row 5 and the
        // clear button on row 6 rely on that count; a seventh block would land on row 5 too.
        if (++column > 2) {
            column = 1;
            ++row;
        }
    }
    for (int b = 0; b < 2; ++b) {
        QPushButton* own = Button(m_ownCaption[b], QStringLiteral("btnEigene%1").arg(b + 1));
        own->setContextMenuPolicy(Qt::CustomContextMenu);
        // A click replaces the whole selection: rows marked '0' are unticked, not left as they
        // were. The button number is captured by value, as the loop variable does not outlive the
        // loop.
        connect(own, &QPushButton::clicked, this, [this, b] {
            for (int i = 0; i < m_tables->count(); ++i)
                m_tables->item(i)->setCheckState(m_assignment[b].at(i) == QLatin1Char('1') ? Qt::Checked
                                                                                         : Qt::Unchecked);
        });
        connect(own, &QPushButton::customContextMenuRequested, this, [this, b, own](const QPoint& at) {
            // Built anew for each request, so its first entry shows the current caption. exec
            // waits for the choice, which lets the menu live on the stack.
            QMenu menu(this);
            menu.addAction(m_ownCaption[b], this, [this, b] { RenameOwnButton(b); });
            menu.addAction(QStringLiteral("Zuordnung ändern"), this, [this, b] { ChangeAssignment(b); });
            menu.addAction(QStringLiteral("Zuordnung löschen"), this, [this, b] { ClearAssignment(b); });
            menu.addAction(QStringLiteral("als Zuordnung übernehmen"), this, [this, b] { TakeAssignment(b); });
            menu.exec(own->mapToGlobal(at));
        });
        // Kept so that RenameOwnButton can change the text on the button.
        m_ownButtons[b] = own;
        grid->addWidget(own, 5, 1 + b);
    }
    QPushButton* clear = Button(QStringLiteral("Auswahl löschen"), QStringLiteral("btnClearTables"));
    connect(clear, &QPushButton::clicked, this, [this] { SetAllChecked(m_tables, false); });
    grid->addWidget(clear, 6, 1, 1, 2);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    return page;
}

QWidget* THTMLExportDlg::BuildOptionsPage()
{
    auto* page = new QWidget;
    const QSettings settings = UserSettings();
    auto* colours = new QGroupBox(QStringLiteral("Farben "));
    auto* colourGrid = new QGridLayout(colours);
    m_previewColours = new QRadioButton(QStringLiteral("Farben der Druckvorschau übernehmen"));
    m_previewColours->setObjectName(QStringLiteral("rbDVFarbe"));
    m_noColours = new QRadioButton(QStringLiteral("Ohne Farben"));
    m_noColours->setObjectName(QStringLiteral("rbOhneFarbe"));
    m_ownColours = new QRadioButton(QStringLiteral("Eigene Farben wählen"));
    m_ownColours->setObjectName(QStringLiteral("rbEigenFarbe"));
    // Decides which button starts checked when the stored flags disagree: own colours win over no
    // colours, and the preview colours apply when neither flag is true.
    if (ReadBool(settings, kOptionsKey + QStringLiteral("EigenFarbe"), false))
        m_ownColours->setChecked(true);
    else if (ReadBool(settings, kOptionsKey + QStringLiteral("OhneFarbe"), false))
        m_noColours->setChecked(true);
    else
        m_previewColours->setChecked(true);
    // Connected only after the starting choice is set, because ApplyColourChoice uses m_sample,
    // which is created below.
    for (QRadioButton* choice : {m_previewColours, m_noColours, m_ownColours})
        connect(choice, &QRadioButton::toggled, this, [this](bool on) {
            // A change of choice sends toggled twice, once from the button going off and once from
            // the one going on; only the latter counts.
            if (on)
                ApplyColourChoice();
        });
    m_sample = new TColourSample;
    // Capturing the dialog is sound here because the sample becomes its child through the layouts
    // and does not outlive it.
    m_sample->onChoose = [this](int which) { ChooseColour(which); };
    colourGrid->addWidget(m_previewColours, 0, 0);
    colourGrid->addWidget(m_noColours, 1, 0);
    colourGrid->addWidget(m_ownColours, 2, 0);
    colourGrid->addWidget(m_sample, 2, 1, Qt::AlignLeft);

    auto* more = new QGroupBox(QStringLiteral(" weitere Optionen "));
    auto* moreLayout = new QVBoxLayout(more);
    m_preview = new QCheckBox(QStringLiteral("Vorschau im Internet Browser"));
    m_preview->setObjectName(QStringLiteral("cbPreview"));
    m_preview->setChecked(ReadBool(settings, kOptionsKey + QStringLiteral("PreViewAfterExp"), true));
    m_sideFiles = new QCheckBox(QStringLiteral("Excel Dateien erzeugen"));
    m_sideFiles->setObjectName(QStringLiteral("cbExcel"));
    m_sideFiles->setChecked(m_options.sideFile != 0);
    moreLayout->addWidget(m_preview);
    moreLayout->addWidget(m_sideFiles);

    // Not restored from the settings, so it starts unticked each time. The constructor disables it
    // when the tables page is offered.
    m_collapsed = new QCheckBox(QStringLiteral("eingeklappte Zeilen nicht exportieren"));
    m_collapsed->setObjectName(QStringLiteral("cbCollapsed"));

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(colours);
    layout->addWidget(more);
    layout->addWidget(m_collapsed);
    layout->addStretch(1);
    return page;
}

QWidget* THTMLExportDlg::BuildExtraFilesPage()
{
    auto* page = new QWidget;
    auto* group = new QGroupBox(QStringLiteral(" zusätzliche Tabellen im Projekt "));
    auto* grid = new QGridLayout(group);
    m_extraFiles = new QListWidget;
    m_extraFiles->setObjectName(QStringLiteral("lbAddTables"));
    grid->addWidget(m_extraFiles, 0, 0, 1, 2);
    grid->setRowStretch(0, 1);
    QPushButton* add = Button(QStringLiteral("HTML Datei in Projekt importieren"), QStringLiteral("btnImport"));
    m_exclude = Button(QStringLiteral("HTML Datei aus Projekt ausschließen"), QStringLiteral("btnExclude"));
    // Nothing is selected at first; ShowExtraFile enables the button once there is a current row.
    m_exclude->setEnabled(false);
    connect(add, &QPushButton::clicked, this, &THTMLExportDlg::AddExtraFiles);
    connect(m_exclude, &QPushButton::clicked, this, &THTMLExportDlg::RemoveExtraFile);
    connect(m_extraFiles, &QListWidget::currentRowChanged, this, [this] { ShowExtraFile(); });
    grid->addWidget(add, 1, 0);
    grid->addWidget(m_exclude, 1, 1);
    const char* const captions[] = {"Dateiname :", "Titel : ", "Änderungsdatum : ", "Dateigröße :"};
    const char* const names[] = {"lblFileName", "lblTitle", "lblDate", "lblSize"};
    // Addresses of the member pointers, so that the loop can create each label and store it in its
    // member. The order has to match captions and names.
    QLabel** values[] = {&m_fileName, &m_fileTitle, &m_fileDate, &m_fileSize};
    for (int i = 0; i < 4; ++i) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[i])), 2 + i, 0);
        *values[i] = new QLabel;
        (*values[i])->setObjectName(QString::fromLatin1(names[i]));
        grid->addWidget(*values[i], 2 + i, 1);
    }
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    return page;
}

// Brings the chosen colours into m_options. Without colours that means white for both backgrounds
// and black for negative numbers. The sample gets the own colours whichever button is checked,
// since a click on it edits those.
void THTMLExportDlg::ApplyColourChoice()
{
    calc::TTableColors colours;
    if (m_previewColours->isChecked())
        colours = m_previewColors;
    else if (m_noColours->isChecked())
        colours = {0xFFFFFF, 0xFFFFFF, 0};
    else
        colours = {m_ownFixed, m_ownResult, m_ownNeg};
    m_options.fixedColor = colours.fixed;
    m_options.resultColor = colours.result;
    m_options.negativeColor = colours.negative;
    m_sample->colours = {m_ownFixed, m_ownResult, m_ownNeg};
    m_sample->update();
}

void THTMLExportDlg::ChooseColour(int which)
{
    // The sample's parts count fixed, negative, highlight, while the colour record lists fixed,
    // result, negative; hence 1 leads to m_ownNeg and 2 to m_ownResult.
    std::int32_t* colour = which == 0 ? &m_ownFixed : which == 1 ? &m_ownNeg : &m_ownResult;
    const QColor chosen = QColorDialog::getColor(ToQColor(*colour), this, QStringLiteral("Farbe"));
    // The colour dialog returns an invalid colour when it is cancelled.
    if (!chosen.isValid())
        return;
    *colour = FromQColor(chosen);
    m_ownColours->setChecked(true);
    // If the own colours were already chosen, setChecked changes nothing and sends no signal, so
    // the new colour has to be applied explicitly.
    ApplyColourChoice();
}

// Fills the list again for the chosen overview. The new rows all start ticked, so ticks set for
// the previous overview are lost.
void THTMLExportDlg::FillPeriods(int kind)
{
    if (!m_periods || !m_horizon)
        return;
    // The overview kind is tried on the dialog's copy of the horizon, which
    // keeps its last month.
    const int last = m_horizon->GetEndMonth();
    // The last month was read before this switch and is set again after it. The period count and
    // texts below come from the copy in its new state, so they must be read last.
    m_horizon->SetPeriodType(kind);
    m_horizon->SetEndMonth(last);
    m_periods->clear();
    for (int p = 0; p < m_horizon->GetPeriodCount(); ++p)
        AddChecked(m_periods, m_horizon->PeriodToText(p, true), true);
    m_options.periodKind = std::uint8_t(kind);
    m_options.periodKindWord = std::uint16_t(kind);
}

// Ticks the whole block unless it is ticked already. With only 13 and 14 of the rows 13 to 16
// ticked, the first click ticks all four and the second clears them.
void THTMLExportDlg::ToggleBlock(const std::vector<int>& entries)
{
    // Decided before the loop changes any row; testing inside it would mix old and new states.
    const bool all = std::all_of(entries.begin(), entries.end(), [this](int i) { return IsChecked(m_tables, i); });
    for (int i : entries)
        m_tables->item(i)->setCheckState(all ? Qt::Unchecked : Qt::Checked);
}

void THTMLExportDlg::SetAllChecked(QListWidget* list, bool checked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void THTMLExportDlg::RenameOwnButton(int button)
{
    const std::optional<QString> text = platform::Ui().InputText(
        QStringLiteral("Ändern der Schalterbezeichnung"), QStringLiteral("Bitte geben Sie eine neuen Bezeichnung ein."),
        m_ownCaption[button]);
    // No value means the input was cancelled. An empty text is a value and is accepted as the
    // caption.
    if (!text)
        return;
    m_ownCaption[button] = *text;
    m_ownButtons[button]->setText(*text);
    WriteOwnButtons();
}

void THTMLExportDlg::ChangeAssignment(int button)
{
    for (int i = 0; i < m_tables->count(); ++i)
        m_tables->item(i)->setCheckState(m_assignment[button].at(i) == QLatin1Char('1') ? Qt::Checked
                                                                                      : Qt::Unchecked);
    THTMLExportGruppeDlg dialog(QStringLiteral("Zuordnung für ") + m_ownCaption[button] + QStringLiteral(" ändern"),
                                this);
    // Cancelling keeps the stored selection, but the ticks set in the main list above remain.
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Starts from 27 zeros and overwrites characters in place, so the length stays what
    // ReadAssignment demands. The list has 26 rows, and the last character stays '0'.
    QString assignment = kNoAssignment;
    for (int i = 0; i < dialog.List()->count() && i < 27; ++i)
        assignment[i] = IsChecked(dialog.List(), i) ? QLatin1Char('1') : QLatin1Char('0');
    m_assignment[button] = assignment;
    WriteOwnButtons();
}

// Empties only the stored selection; the ticks in the table list stay as they are.
void THTMLExportDlg::ClearAssignment(int button)
{
    m_assignment[button] = kNoAssignment;
    WriteOwnButtons();
}

// Stores the current ticks of the table list under the button, the reverse of clicking it. With
// only rows 0 and 2 ticked the string begins "101" and goes on with zeros.
void THTMLExportDlg::TakeAssignment(int button)
{
    QString assignment = kNoAssignment;
    for (int i = 0; i < m_tables->count(); ++i)
        assignment[i] = IsChecked(m_tables, i) ? QLatin1Char('1') : QLatin1Char('0');
    m_assignment[button] = assignment;
    WriteOwnButtons();
}

void THTMLExportDlg::SetFolders(const QString& htmlPath, const QString& exportPath)
{
    m_htmlPath = htmlPath;
    m_exportPath = exportPath;
}

void THTMLExportDlg::AddExtraFiles()
{
    platform::FileDialogRequest request;
    request.caption = QStringLiteral("Bitte wählen Sie zu importierende Datei...");
    request.filter = QStringLiteral("HTML Dateien (*.htm *.html *.HTM *.HTML)");
    request.directory = m_htmlPath;
    platform::UiServices& ui = platform::Ui();
    const QStringList files = ui.OpenFileNames(request);
    // Static, so the lambda below can use it without a capture. Only the file name is tested
    // against it; the folders above may contain these characters.
    static const QString refused = QStringLiteral(" \"/?\\ÄÖÜßäöü");
    for (const QString& path : files) {
        const QString name = QFileInfo(path).fileName();
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return refused.contains(c); })) {
            ui.ShowMessage(platform::MsgKind::Error, QStringLiteral("Fehler"),
                           QStringLiteral("Dateiname darf keinen Umlaut, Sonder- oder Leerzeichen enthalten, Datei ")
                               + path + QStringLiteral(" wird nicht hinzugefügt."),
                           platform::MbOk);
            continue;
        }
        // Compares the path texts, so the same file reached by a differently written path counts
        // as new. A refused or repeated file is skipped and the rest are still added.
        if (!m_extraFiles->findItems(path, Qt::MatchExactly).isEmpty()) {
            ui.ShowMessage(platform::MsgKind::Warning, QStringLiteral("Warnung"),
                           QStringLiteral("Datei ") + path + QStringLiteral(" ist schon vorhanden."), platform::MbOk);
            continue;
        }
        m_extraFiles->addItem(path);
    }
    // The next file dialog opens in the folder of the last chosen file, even if that file was
    // refused.
    if (!files.isEmpty())
        m_htmlPath = QFileInfo(files.constLast()).absolutePath() + QLatin1Char('/');
}

void THTMLExportDlg::ShowExtraFile()
{
    const QListWidgetItem* item = m_extraFiles->currentItem();
    // Set before the test for existence, so that an entry whose file has since disappeared can
    // still be removed from the list.
    m_exclude->setEnabled(item != nullptr);
    const QFileInfo info(item ? item->text() : QString());
    if (!item || !info.exists()) {
        for (QLabel* label : {m_fileName, m_fileTitle, m_fileDate, m_fileSize})
            label->clear();
        return;
    }
    m_fileName->setText(info.fileName());
    m_fileTitle->setText(HtmlFileTitle(info.filePath()));
    // The fixed German locale keeps the text the same whatever the system's language.
    m_fileDate->setText(QLocale(QLocale::German, QLocale::Germany).toString(info.lastModified(), QStringLiteral("dd.MM.yyyy HH:mm:ss")));
    m_fileSize->setText(HtmlFileSizeText(info.size()));
}

void THTMLExportDlg::RemoveExtraFile()
{
    const int row = m_extraFiles->currentRow();
    if (row < 0)
        return;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete m_extraFiles->takeItem(row);
    if (m_extraFiles->count() > 0)
        m_extraFiles->setCurrentRow(std::max(0, row - 1));
    // Called explicitly because no signal comes if the current row number ends up unchanged; the
    // labels would then still describe the removed file.
    ShowExtraFile();
}

bool THTMLExportDlg::Preview() const
{
    return m_preview->isChecked();
}

bool THTMLExportDlg::DontExportCollapsedRows() const
{
    // A disabled box counts as off, even if it is ticked.
    return m_collapsed->isEnabled() && m_collapsed->isChecked();
}

// Collects the choice into m_options before closing; on cancel none of this runs. withoutForm,
// oneSheet and the recipient pass through as ReadSettings loaded them.
void THTMLExportDlg::accept()
{
    // Has to come before WriteSettings, as does the colour step.
    m_options.sideFile = m_sideFiles->isChecked() ? 1 : 0;
    ApplyColourChoice();
    WriteSettings();
    // The flags are appended below, so the list has to start empty.
    m_options.periodFlags.clear();
    int exported = 0;
    if (m_periods) {
        for (int i = 0; i < m_periods->count(); ++i) {
            const bool on = IsChecked(m_periods, i);
            // One text per row, in row order. With 12 periods of which 3 are ticked, there are 12
            // flags, periodCount is 12 and exportedPeriods is 4. Without a horizon the list is
            // empty and exportedPeriods is 1.
            m_options.periodFlags << (on ? QStringLiteral("exp") : QStringLiteral("noe"));
            exported += on ? 1 : 0;
        }
        m_options.periodCount = m_periods->count();
    }
    m_options.exportedPeriods = exported + 1;
    m_options.tableEntries = 26;
    m_options.tableMask = 0;
    m_options.checkedTables = 0;
    for (int i = 0; i < m_tables->count(); ++i) {
        if (IsChecked(m_tables, i)) {
            // Bit i stands for table row i: rows 0, 2 and 3 ticked give 1 + 4 + 8 = 13 and a count
            // of 3. The 26 rows fit into an int of 32 bits.
            m_options.tableMask |= 1 << i;
            ++m_options.checkedTables;
        }
    }
    QDialog::accept();
}

// ---------------------------------------------------------------- group dialog

THTMLExportGruppeDlg::THTMLExportGruppeDlg(const QString& caption, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("HTMLExportGruppeDlg"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Bitte wählen Sie die Tabelle für Ihre Auswahl")));
    // Has the same captions in the same order as the main table list, so ChangeAssignment can turn
    // its rows directly into characters of a selection. The rows start unticked.
    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("clbGruppe"));
    for (const QString& entry : HtmlDialogTableCaptions())
        AddChecked(m_list, entry, false);
    layout->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox;
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbruch"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(301, 257);
}

// ---------------------------------------------------------------- registration

void RegisterHtmlExportDlg(platform::UiServices& ui, std::function<calc::TTableColors()> previewColors)
{
    // The function is captured by value because the registered editor outlives this call. It is
    // asked each time the dialog opens, so the colours are those of that moment; an empty function
    // gives a default colour record.
    ui.RegisterEditor(QStringLiteral("THTMLExportDlg"), [previewColors](calc::THtmlExportRequest& request) {
        const calc::TTableColors colours = previewColors ? previewColors() : calc::TTableColors{};
        THTMLExportDlg dialog(request.pageMask, colours, request.horizon, QApplication::activeWindow());
        dialog.SetFolders(request.htmlPath, request.exportPath);
        for (int i = 0; i < request.columnTitles.size(); ++i) {
            // Titles without a matching flag start ticked: with 5 titles and 3 flags, columns 3
            // and 4 are ticked.
            const bool checked = i >= int(request.columnChecked.size()) || request.columnChecked[std::size_t(i)];
            AddChecked(dialog.Columns(), request.columnTitles.at(i), checked);
        }
        // Returning here leaves the request as the caller filled it.
        if (dialog.exec() != QDialog::Accepted)
            return false;
        request.options = dialog.Options();
        // Sized to the rows of the list, so afterwards there is one flag per column even if the
        // request brought fewer.
        request.columnChecked.assign(std::size_t(dialog.Columns()->count()), false);
        for (int i = 0; i < dialog.Columns()->count(); ++i)
            request.columnChecked[std::size_t(i)] = IsChecked(dialog.Columns(), i);
        request.dontExportCollapsedRows = dialog.DontExportCollapsedRows();
        request.preview = dialog.Preview();
        // The request's list is replaced by the paths in the dialog, which starts without extra
        // files.
        request.extraFiles.clear();
        for (int i = 0; i < dialog.ExtraFiles()->count(); ++i)
            request.extraFiles << dialog.ExtraFiles()->item(i)->text();
        request.htmlPath = dialog.HtmlPath();
        return true;
    });
}

} // namespace output
