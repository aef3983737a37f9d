/*
 * Edits a chart and formats shapes through modal Qt dialogs. TfrmGrafOptions copies the chart into
 * buffer objects (two axes, title, legend, then one per series); its controls change those
 * buffers, and accept writes them back through their Apply methods, so a cancelled dialog leaves
 * the chart as it was. The 3D and grid controls have no buffer and are read directly in accept.
 * While m_loading is set, changes made to controls by code are not stored into the buffers.
 * TfrmShape holds colours, line style, font and text for its caller to set and read, and
 * TfrmSelect is the pop-up of picture buttons from which palette colours and line styles are
 * picked.
 */
#include "output/ui/chartdialogs.h"

#include "model/reallist.h"
#include "model/ui/realedit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEventLoop>
#include <QFontDialog>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace output {

namespace {

// The position in this list is the row type number used throughout the options dialog: RowTypeOf
// produces it, TDataRowObject::Apply turns it back into a series kind, and ShowRow decides by it
// which group boxes appear. Reordering the entries means changing all three.
const QStringList kRowTypes = {QStringLiteral("Punktgrafik"), QStringLiteral("Liniengrafik mit Punktmarkierungen"),
                               QStringLiteral("Liniengrafik"), QStringLiteral("Treppengrafik"),
                               QStringLiteral("Balkengrafik")};

QSpinBox* Spin(QWidget* parent, const char* name, int minimum, int maximum, int step)
{
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setRange(minimum, maximum);
    spin->setSingleStep(step);
    return spin;
}

// Hands the widget back with its own type, so that creating, naming and storing it in a member fit
// in one expression.
template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// Reduces kind, stairs and pointer visibility to one index of kRowTypes. Stairs are tested before
// the pointer, so a stairs line with visible pointers counts as 3, not 1; a plain line gives 1
// with pointers and 2 without. Whatever is neither point nor line is a bar, 4.
int RowTypeOf(const TChartSeries& s)
{
    switch (s.kind) {
    case TSeriesKind::Point:
        return 0;
    case TSeriesKind::Line:
        return s.stairs ? 3 : s.pointer.visible ? 1 : 2;
    default:
        return 4;
    }
}

} // namespace

// Inverse of PenStyleIndex for 0 to 4. Any other index gives a solid line, including the 5 that
// TfrmShape uses for "no frame", so callers must handle that value before they ask for a pen.
Qt::PenStyle IndexPenStyle(int index)
{
    switch (index) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

// Styles without an index of their own, Qt::NoPen among them, give 0 just as the solid line does.
// A missing line therefore has to be recorded separately, as the framed flags of the title and
// legend buffers do.
int PenStyleIndex(Qt::PenStyle style)
{
    switch (style) {
    case Qt::DashLine: return 1;
    case Qt::DotLine: return 2;
    case Qt::DashDotLine: return 3;
    case Qt::DashDotDotLine: return 4;
    default: return 0;
    }
}

// Unpacks a number that has red in its lowest byte, then green, then blue; the top byte is
// ignored. For example 0x00FF8000 gives red 0x00 = 0, green 0x80 = 128 and blue 0xFF = 255. QColor
// takes red first, so the bytes are passed on from low to high.
QColor PaletteColor(int index)
{
    const std::int32_t c = model::DefaultPaletteColor(index);
    return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

// Paints the button's icon as one plain area of the colour. An invalid colour is shown white,
// while the glyphColor property still receives the colour as it was passed, so the two cases can
// be told apart there. The icon size is set as well, because otherwise the style's default size
// would decide how large the picture appears.
void ShowColorGlyph(QAbstractButton* button, const QColor& color, QSize size)
{
    QPixmap glyph(size);
    glyph.fill(color.isValid() ? color : QColor(Qt::white));
    button->setIcon(QIcon(glyph));
    button->setIconSize(size);
    button->setProperty("glyphColor", color);
}

// Draws the chart into the whole widget whatever part needs repainting. Draw also makes the
// layout, so a changed chart only needs an update() of the view to be laid out afresh.
void TChartView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_chart.Draw(painter, rect());
}

// ------------------------------------------------------------ buffers

QColor TFormatObject::PickColor(const QColor& color)
{
    // Cancelling the colour dialog yields an invalid colour, and the colour passed in is then
    // returned. Callers can therefore assign the result without a test of their own.
    const QColor chosen = QColorDialog::getColor(color, QApplication::activeWindow());
    return chosen.isValid() ? chosen : color;
}

// Cancelling gives no value rather than the old font, so the callers assign only after a real
// choice.
std::optional<QFont> TFormatObject::PickFont(const QFont& font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, QApplication::activeWindow());
    if (!ok)
        return std::nullopt;
    return chosen;
}

// Copies the axis into the buffer; 0 is the bottom axis and any other number the left one. Without
// a chart the fields keep their defaults, and the early return is needed because Axis()
// dereferences Chart.
TAxisObject::TAxisObject(TChart* chart, int which) : TFormatObject(chart), axis(which)
{
    if (!chart)
        return;
    const TChartAxis& a = Axis();
    automatic = a.automatic;
    font = a.labelsFont;
    maximum = a.maximum;
    minimum = a.minimum;
    increment = a.increment;
    titleText = a.title;
}

// Looks the axis up at each call instead of keeping a reference. Chart must not be null here; the
// constructor and Apply both test it first.
TChartAxis& TAxisObject::Axis()
{
    return axis == 0 ? Chart->BottomAxis() : Chart->LeftAxis();
}

void TAxisObject::PickAxisFont()
{
    if (const std::optional<QFont> chosen = PickFont(font))
        font = *chosen;
}

void TAxisObject::Apply()
{
    if (!Chart)
        return;
    TChartAxis& a = Axis();
    a.automatic = automatic;
    a.labelsFont = font;
    a.maximum = maximum;
    a.minimum = minimum;
    a.increment = increment;
    a.title = titleText;
    // One font serves the labels and the title of an axis: the constructor takes it from the
    // labels, and it goes back to both places here.
    a.titleFont = font;
}

TTitleObject::TTitleObject(TChart* chart) : TFormatObject(chart)
{
    if (!chart)
        return;
    const TChartTitle& t = chart->Title();
    alignment = t.alignment;
    fillColor = t.fillColor;
    frameColor = t.frameColor;
    font = t.font;
    text = t.text;
    visible = t.visible;
    opaque = t.fillSolid;
    // The dialog offers only framed or not framed, so the pen style is reduced to a flag; Apply
    // turns it back into Qt::SolidLine or Qt::NoPen. The frame's width is not buffered and stays
    // as the chart has it.
    framed = t.frameStyle == Qt::SolidLine;
}

// Stores the choice in the buffer and returns it, so that the click handler can repaint the
// button's glyph from the same value. After a cancel both are the previous colour.
QColor TTitleObject::PickBackColor()
{
    fillColor = PickColor(fillColor);
    return fillColor;
}

QColor TTitleObject::PickFrameColor()
{
    frameColor = PickColor(frameColor);
    return frameColor;
}

void TTitleObject::PickTitleFont()
{
    if (const std::optional<QFont> chosen = PickFont(font))
        font = *chosen;
}

// Writes the buffered title back into the chart. The text is the exception to the usual path: the
// memo has no handler that stores it, so accept has to fill the text field just before this call.
void TTitleObject::Apply()
{
    if (!Chart)
        return;
    TChartTitle& t = Chart->Title();
    t.alignment = alignment;
    t.fillColor = fillColor;
    t.frameColor = frameColor;
    t.font = font;
    t.text = text;
    t.visible = visible;
    t.fillSolid = opaque;
    t.frameStyle = framed ? Qt::SolidLine : Qt::NoPen;
}

// Takes over only what the legend tab can change. Alignment keeps the chart's numbers, 0 left, 1
// right, 2 top and 3 bottom, which are also the ids of the tab's radio buttons.
TLegendObject::TLegendObject(TChart* chart) : TFormatObject(chart)
{
    if (!chart)
        return;
    const TChartLegend& l = chart->Legend();
    alignment = l.alignment;
    color = l.color;
    frameColor = l.frameColor;
    font = l.font;
    visible = l.visible;
    framed = l.frameStyle == Qt::SolidLine;
}

QColor TLegendObject::PickBackColor()
{
    color = PickColor(color);
    return color;
}

QColor TLegendObject::PickFrameColor()
{
    frameColor = PickColor(frameColor);
    return frameColor;
}

void TLegendObject::PickLegendFont()
{
    if (const std::optional<QFont> chosen = PickFont(font))
        font = *chosen;
}

void TLegendObject::Apply()
{
    if (!Chart)
        return;
    TChartLegend& l = Chart->Legend();
    l.alignment = alignment;
    l.color = color;
    l.frameColor = frameColor;
    l.font = font;
    l.visible = visible;
    l.frameStyle = framed ? Qt::SolidLine : Qt::NoPen;
}

// Remembers which series of the chart it was read from. seriesIndex stays fixed when the user
// reorders the rows, because Apply needs it to find the source; position follows the row instead.
// An index outside the chart's series leaves the defaults in place.
TDataRowObject::TDataRowObject(TChart* chart, int index) : TFormatObject(chart), seriesIndex(index), position(index)
{
    if (!chart || index < 0 || index >= chart->SeriesCount())
        return;
    const TChartSeries& s = chart->Series(index);
    rowType = RowTypeOf(s);
    if (s.kind == TSeriesKind::Bar) {
        barOffset = s.offsetPercent;
        barStyle = s.barStyle;
        barWidth = s.barWidthPercent;
    }
    marksArrowColor = s.marks.arrowColor;
    marksArrowLength = s.marks.arrowLength;
    marksBackColor = s.marks.backColor;
    marksVisible = s.marks.visible;
    marksTransparent = s.marks.transparent;
    seriesColor = s.color;
    // An invalid pointer colour means "the series colour", so the buffer starts with that and
    // replaces it only if the pointer has one of its own. Apply then writes pointColor as a
    // definite colour: after OK the points no longer follow a later change of the series colour.
    pointColor = s.color;
    if (s.kind == TSeriesKind::Point || (s.kind == TSeriesKind::Line && s.pointer.visible)) {
        point3D = s.pointer.draw3D;
        if (s.pointer.color.isValid())
            pointColor = s.pointer.color;
        pointHeight = s.pointer.vertSize;
        pointStyle = s.pointer.style;
        pointWidth = s.pointer.horizSize;
    }
    showInLegend = s.showInLegend;
    active = s.active;
    title = s.title;
}

// Builds a new series from the buffer and adds it to the chart, leaving the source where it is.
// The source is still needed for the values, the labels, the title and the stacking mode, none of
// which can be edited here. The caller has to remove the old series, but only after every row has
// been applied, since seriesIndex refers to the old positions.
void TDataRowObject::Apply()
{
    if (!Chart || seriesIndex < 0 || seriesIndex >= Chart->SeriesCount())
        return;
    const TChartSeries& source = Chart->Series(seriesIndex);
    auto s = std::make_unique<TChartSeries>();
    // Turns the row type back into kind and flags: 0 is a point series, 1 a line with pointers, 2
    // a plain line, 3 stairs and anything above a bar series. Type 3, for instance, gives kind
    // Line with stairs true and the pointer invisible.
    if (rowType == 0) {
        s->kind = TSeriesKind::Point;
        s->pointer.visible = true;
    } else if (rowType <= 3) {
        s->kind = TSeriesKind::Line;
        s->pointer.visible = rowType == 1;
        s->stairs = rowType == 3;
    } else {
        s->kind = TSeriesKind::Bar;
        // A bar series that has gone through the dialog no longer has its mark positions set
        // automatically, whatever the source had.
        s->autoMarkPositions = false;
        s->barStyle = barStyle;
        s->offsetPercent = barOffset;
        s->barWidthPercent = barWidth;
        // The dialog has no control for the arrangement of several bar series, so it is carried
        // over from the source. If the source was no bar series, this is whatever its multiBar
        // field holds, by default TMultiBar::Side.
        s->multiBar = source.multiBar;
    }
    s->color = seriesColor;
    // Pointer settings matter only for the two types that show points. Types 2, 3 and 4 keep the
    // defaults of TPointer, so sizes and colours of the points are gone after OK if such a type
    // was chosen.
    if (rowType == 0 || rowType == 1) {
        s->pointer.color = pointColor;
        s->pointer.draw3D = point3D;
        s->pointer.horizSize = pointWidth;
        s->pointer.style = pointStyle;
        s->pointer.vertSize = pointHeight;
    }
    s->active = active;
    s->values = source.values;
    s->labels = source.labels;
    s->marks.arrowColor = marksArrowColor;
    s->marks.arrowLength = marksArrowLength;
    s->marks.backColor = marksBackColor;
    s->marks.transparent = marksTransparent;
    s->marks.visible = marksVisible;
    s->showInLegend = showInLegend;
    s->title = source.title;
    // Ownership passes to the chart; the pointer is empty afterwards.
    Chart->AddSeries(std::move(s));
}

// ------------------------------------------------------------ TfrmGrafOptions

bool EditChartOptions(TChart& chart, int pageMask, QWidget* parent)
{
    TfrmGrafOptions dialog(parent);
    dialog.SetPages(pageMask);
    dialog.LoadChart(&chart);
    return dialog.exec() == QDialog::Accepted;
}

TfrmGrafOptions::TfrmGrafOptions(QWidget* parent) : TUserWin(parent, QStringLiteral("TfrmGrafOptions"))
{
    setObjectName(QStringLiteral("frmGrafOptions"));
    setWindowTitle(QStringLiteral("Grafik bearbeiten"));
    setMinimumSize(452, 380);
    BuildControls();
    FinishSetup();
    // The dialog edits the picture on the screen, not the project.
    SetEditable(true);
}

TfrmGrafOptions::~TfrmGrafOptions() = default;

// m_pcoMain must exist before the page builders run, because they add their pages to it. Their
// order here is the order of the tabs.
void TfrmGrafOptions::BuildControls()
{
    auto* outer = new QVBoxLayout(this);
    m_pcoMain = Named(new QTabWidget(this), "pcoMain");
    outer->addWidget(m_pcoMain, 1);
    BuildDiagramPage();
    BuildDataRowsPage();

    const TButtonRow buttons = MakeButtonRow(QStringLiteral("OK"), QStringLiteral("btnhelp"));
    connect(buttons.ok, &QPushButton::clicked, this, &TfrmGrafOptions::accept);
    outer->addLayout(buttons.layout);
}

// Page "Diagramm ": the chart's own parts, one tab each.
void TfrmGrafOptions::BuildDiagramPage()
{
    auto* diagramPage = new QWidget;
    auto* diagramLayout = new QVBoxLayout(diagramPage);
    // Created before the five tab builders below, each of which ends by adding its page to this
    // tab widget. SetPages later finds the pages again by their widget pointers, not by tab
    // numbers.
    m_pcoDiagramm = Named(new QTabWidget(diagramPage), "pcoDiagramm");
    diagramLayout->addWidget(m_pcoDiagramm);
    m_pcoMain->addTab(diagramPage, QStringLiteral("Diagramm "));
    BuildRowsTab();
    BuildAxesTab();
    BuildTitleTab();
    BuildLegendTab();
    BuildGeneralTab();
}

// Tab "Reihen": which series the chart shows, their order and type.
void TfrmGrafOptions::BuildRowsTab()
{
    m_tabRows = new QWidget;
    auto* grid = new QGridLayout(m_tabRows);
    m_lbxDataRows = Named(new QListWidget(m_tabRows), "lbxDataRows");
    grid->addWidget(m_lbxDataRows, 0, 0, 3, 1);
    auto* up = Named(new QToolButton(m_tabRows), "spbRowUp");
    up->setArrowType(Qt::UpArrow);
    auto* down = Named(new QToolButton(m_tabRows), "spbRowDown");
    down->setArrowType(Qt::DownArrow);
    grid->addWidget(up, 0, 1);
    grid->addWidget(down, 1, 1);
    auto* typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("Reihentyp : ")));
    m_cboRowType = Named(new QComboBox(m_tabRows), "cboRowType");
    // Filled before currentIndexChanged is connected further down. The first item makes index 0
    // current, and that change should not reach SetRowType.
    m_cboRowType->addItems(kRowTypes);
    typeRow->addWidget(m_cboRowType, 1);
    grid->addLayout(typeRow, 3, 0, 1, 2);
    connect(up, &QToolButton::clicked, this, [this] { MoveRow(m_lbxDataRows->currentRow(), -1); });
    connect(down, &QToolButton::clicked, this, [this] { MoveRow(m_lbxDataRows->currentRow(), 1); });
    // Shows the type of the newly selected series. Setting the combo box emits its own change
    // signal, so m_loading is raised to keep SetRowType from treating it as the user's choice; the
    // previous value is put back because the selection can also change while a caller is loading.
    connect(m_lbxDataRows, &QListWidget::currentRowChanged, this, [this](int row) {
        if (TDataRowObject* buffer = Row(row)) {
            const bool loading = std::exchange(m_loading, true);
            m_cboRowType->setCurrentIndex(buffer->rowType);
            m_loading = loading;
        }
    });
    // itemChanged comes for every change of an item, also when LoadChart or MoveRow set texts and
    // check marks. They raise m_loading first, so that only a tick made by the user reaches the
    // buffer.
    connect(m_lbxDataRows, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        if (m_loading)
            return;
        if (TDataRowObject* buffer = Row(m_lbxDataRows->row(item)))
            buffer->active = item->checkState() == Qt::Checked;
    });
    connect(m_cboRowType, &QComboBox::currentIndexChanged, this, [this](int type) { SetRowType(type); });
    m_pcoDiagramm->addTab(m_tabRows, QStringLiteral("Reihen"));
}

// Tab "Achsen": scale and title of either axis.
void TfrmGrafOptions::BuildAxesTab()
{
    m_tabAxes = new QWidget;
    auto* form = new QFormLayout(m_tabAxes);
    m_cboAxis = Named(new QComboBox(m_tabAxes), "cboAxis");
    // The item numbers are also the buffer numbers: 0 is the horizontal and 1 the vertical axis,
    // in the order in which LoadChart creates the buffers.
    m_cboAxis->addItems({QStringLiteral("Horizontale Achse"), QStringLiteral("Vertikale Achse")});
    form->addRow(QStringLiteral("Achse : "), m_cboAxis);
    m_chkAxisAutoScale = Named(new QCheckBox(QStringLiteral("automatische Skalierung "), m_tabAxes), "chkAxisAutoScale");
    form->addRow(m_chkAxisAutoScale);
    const char* names[3] = {"edtAxisMinimum", "edtAxisMaximum", "edtAxisStg"};
    const QString labels[3] = {QStringLiteral("Minimum : "), QStringLiteral("Maximum : "), QStringLiteral("Steigung : ")};
    // The tag ties the three fields together: 0 minimum, 1 maximum, 2 increment. ShowAxis fills
    // the fields by the same numbers and StoreAxisField chooses the target by them. The lambda
    // copies the tag, as the loop variable is gone when the signal arrives.
    for (int tag = 0; tag < 3; ++tag) {
        m_edtAxis[tag] = Named(new model::TRealEdit(m_tabAxes), names[tag]);
        m_edtAxis[tag]->SetEnableParser(true);
        form->addRow(labels[tag], m_edtAxis[tag]);
        connect(m_edtAxis[tag], &model::TIntEdit::left, this, [this, tag] { StoreAxisField(tag); });
    }
    auto* titleGroup = new QGroupBox(QStringLiteral(" Titel "), m_tabAxes);
    auto* titleForm = new QFormLayout(titleGroup);
    m_edtAxisText = Named(new QLineEdit(titleGroup), "edtAxisText");
    titleForm->addRow(QStringLiteral("Text : "), m_edtAxisText);
    auto* font = Named(new QPushButton(QStringLiteral("Schriftart..."), titleGroup), "btnAxisFont");
    titleForm->addRow(font);
    form->addRow(titleGroup);
    connect(m_cboAxis, &QComboBox::currentIndexChanged, this, [this](int axis) { ShowAxis(axis); });
    // The fields are locked or released even while loading, since they must match the tick shown;
    // only the write into the buffer waits for a real user action.
    connect(m_chkAxisAutoScale, &QCheckBox::toggled, this, [this](bool on) {
        for (auto* edit : m_edtAxis)
            edit->setEnabled(!on);
        if (!m_loading)
            if (auto* buffer = dynamic_cast<TAxisObject*>(Buffer(m_cboAxis->currentIndex())))
                buffer->automatic = on;
    });
    // editingFinished is sent when the user presses Enter or leaves the field, not by setText.
    // ShowAxis can therefore fill the line without the text coming back here, and no test of
    // m_loading is needed.
    connect(m_edtAxisText, &QLineEdit::editingFinished, this, [this] {
        if (auto* buffer = dynamic_cast<TAxisObject*>(Buffer(m_cboAxis->currentIndex())))
            buffer->titleText = m_edtAxisText->text();
    });
    connect(font, &QPushButton::clicked, this, [this] {
        if (auto* buffer = dynamic_cast<TAxisObject*>(Buffer(m_cboAxis->currentIndex())))
            buffer->PickAxisFont();
    });
    m_pcoDiagramm->addTab(m_tabAxes, QStringLiteral("Achsen"));
}

// Tab "Titel".
void TfrmGrafOptions::BuildTitleTab()
{
    m_tabTitle = new QWidget;
    auto* grid = new QGridLayout(m_tabTitle);
    m_bbnTitleBackColor = Named(new QPushButton(QStringLiteral("Hintergrundfarbe..."), m_tabTitle), "bbnTitleBackColor");
    m_chkTitleBackTransparent =
        Named(new QCheckBox(QStringLiteral("Hintergrund transparent "), m_tabTitle), "chkTitleBackTransparent");
    m_bbnTitleFrameColor = Named(new QPushButton(QStringLiteral("Rahmenfarbe..."), m_tabTitle), "bbnTitleFrameColor");
    m_chkTitleFrameTransparent =
        Named(new QCheckBox(QStringLiteral("Rahmen transparent "), m_tabTitle), "chkTitleFrameTransparent");
    grid->addWidget(m_bbnTitleBackColor, 0, 0);
    grid->addWidget(m_chkTitleBackTransparent, 0, 1);
    grid->addWidget(m_bbnTitleFrameColor, 1, 0);
    grid->addWidget(m_chkTitleFrameTransparent, 1, 1);
    auto* position = Named(new QGroupBox(QStringLiteral(" Position "), m_tabTitle), "rgoTitlePosi");
    auto* positionLayout = new QHBoxLayout(position);
    m_rgoTitlePosi = new QButtonGroup(this);
    // The order must match TChartTitle::alignment, 0 left, 1 right, 2 centre, because the loop
    // makes the position in the list the button's id.
    const QStringList texts = {QStringLiteral("Links"), QStringLiteral("Rechts"), QStringLiteral("Zentriert")};
    for (int i = 0; i < texts.size(); ++i) {
        auto* radio = new QRadioButton(texts[i], position);
        m_rgoTitlePosi->addButton(radio, i);
        positionLayout->addWidget(radio);
    }
    grid->addWidget(position, 2, 0, 1, 2);
    m_chkShowTitle = Named(new QCheckBox(QStringLiteral("Titel anzeigen"), m_tabTitle), "chkShowTitle");
    grid->addWidget(m_chkShowTitle, 3, 0);
    auto* font = Named(new QPushButton(QStringLiteral("Schriftart..."), m_tabTitle), "btnTitleFont");
    grid->addWidget(font, 3, 1);
    // No signal of the memo is connected. Its text is collected once, in accept, and split into
    // lines there.
    m_mmoTitle = Named(new QPlainTextEdit(m_tabTitle), "mmoTitle");
    grid->addWidget(m_mmoTitle, 4, 0, 1, 2);
    // Asks for the title buffer at each use instead of capturing the pointer: LoadChart destroys
    // and recreates the buffers, and a pointer taken now would be left dangling. The cast gives
    // null if something else is at place 2.
    auto title = [this] { return dynamic_cast<TTitleObject*>(Buffer(2)); };
    connect(m_bbnTitleBackColor, &QPushButton::clicked, this, [this, title] {
        if (TTitleObject* b = title())
            ShowColorGlyph(m_bbnTitleBackColor, b->PickBackColor());
    });
    connect(m_bbnTitleFrameColor, &QPushButton::clicked, this, [this, title] {
        if (TTitleObject* b = title())
            ShowColorGlyph(m_bbnTitleFrameColor, b->PickFrameColor());
    });
    // The check box says "transparent" and the buffer says "opaque", hence the negation. The
    // colour button is switched even while loading; the buffer is written only on user action.
    connect(m_chkTitleBackTransparent, &QCheckBox::toggled, this, [this, title](bool on) {
        m_bbnTitleBackColor->setEnabled(!on);
        if (TTitleObject* b = title(); b && !m_loading)
            b->opaque = !on;
    });
    connect(m_chkTitleFrameTransparent, &QCheckBox::toggled, this, [this, title](bool on) {
        m_bbnTitleFrameColor->setEnabled(!on);
        if (TTitleObject* b = title(); b && !m_loading)
            b->framed = !on;
    });
    // idClicked reports clicks only, so setChecked in ShowTitleAndLegend does not trigger it and
    // no m_loading test is needed.
    connect(m_rgoTitlePosi, &QButtonGroup::idClicked, this, [title](int id) {
        if (TTitleObject* b = title())
            b->alignment = id == 0 ? 0 : id == 1 ? 1 : 2;
    });
    connect(m_chkShowTitle, &QCheckBox::toggled, this, [this, title](bool on) {
        if (TTitleObject* b = title(); b && !m_loading)
            b->visible = on;
    });
    connect(font, &QPushButton::clicked, this, [title] {
        if (TTitleObject* b = title())
            b->PickTitleFont();
    });
    m_pcoDiagramm->addTab(m_tabTitle, QStringLiteral("Titel"));
}

// Tab "Legende".
void TfrmGrafOptions::BuildLegendTab()
{
    m_tabLegend = new QWidget;
    auto* grid = new QGridLayout(m_tabLegend);
    m_bbnLegBackColor = Named(new QPushButton(QStringLiteral("Hintergrundfarbe..."), m_tabLegend), "bbnLegBackColor");
    m_bbnLegFrameColor = Named(new QPushButton(QStringLiteral("Rahmenfarbe..."), m_tabLegend), "bbnLegFrameColor");
    m_chkLegFrameTransparent =
        Named(new QCheckBox(QStringLiteral("Rahmen transparent "), m_tabLegend), "chkLegFrameTransparent");
    grid->addWidget(m_bbnLegBackColor, 0, 0);
    grid->addWidget(m_bbnLegFrameColor, 1, 0);
    grid->addWidget(m_chkLegFrameTransparent, 1, 1);
    auto* position = Named(new QGroupBox(QStringLiteral(" Position"), m_tabLegend), "rgoLegPosi");
    auto* positionLayout = new QHBoxLayout(position);
    m_rgoLegPosi = new QButtonGroup(this);
    // Ids 0 to 3 in the order of TChartLegend::alignment. The click handler stores the id
    // unchanged, so the order of the texts must not be altered by itself.
    const QStringList texts = {QStringLiteral("Links"), QStringLiteral("Rechts"), QStringLiteral("Oben"),
                               QStringLiteral("Unten")};
    for (int i = 0; i < texts.size(); ++i) {
        auto* radio = new QRadioButton(texts[i], position);
        m_rgoLegPosi->addButton(radio, i);
        positionLayout->addWidget(radio);
    }
    grid->addWidget(position, 2, 0, 1, 2);
    m_chkShowLegend = Named(new QCheckBox(QStringLiteral("Legende anzeigen"), m_tabLegend), "chkShowLegend");
    grid->addWidget(m_chkShowLegend, 3, 0);
    auto* font = Named(new QPushButton(QStringLiteral("Schriftart..."), m_tabLegend), "btnLegFont");
    grid->addWidget(font, 3, 1);
    grid->setRowStretch(4, 1);
    // Looked up afresh at each use for the same reason as the title buffer: the object at place 3
    // is replaced when a chart is loaded.
    auto legend = [this] { return dynamic_cast<TLegendObject*>(Buffer(3)); };
    connect(m_bbnLegBackColor, &QPushButton::clicked, this, [this, legend] {
        if (TLegendObject* b = legend())
            ShowColorGlyph(m_bbnLegBackColor, b->PickBackColor());
    });
    connect(m_bbnLegFrameColor, &QPushButton::clicked, this, [this, legend] {
        if (TLegendObject* b = legend())
            ShowColorGlyph(m_bbnLegFrameColor, b->PickFrameColor());
    });
    // "Transparent" is the opposite of framed, so a tick locks the colour button and clears the
    // flag. With framed false, Apply gives the legend Qt::NoPen.
    connect(m_chkLegFrameTransparent, &QCheckBox::toggled, this, [this, legend](bool on) {
        m_bbnLegFrameColor->setEnabled(!on);
        if (TLegendObject* b = legend(); b && !m_loading)
            b->framed = !on;
    });
    connect(m_rgoLegPosi, &QButtonGroup::idClicked, this, [legend](int id) {
        if (TLegendObject* b = legend())
            b->alignment = id;
    });
    connect(m_chkShowLegend, &QCheckBox::toggled, this, [this, legend](bool on) {
        if (TLegendObject* b = legend(); b && !m_loading)
            b->visible = on;
    });
    connect(font, &QPushButton::clicked, this, [legend] {
        if (TLegendObject* b = legend())
            b->PickLegendFont();
    });
    m_pcoDiagramm->addTab(m_tabLegend, QStringLiteral("Legende"));
}

// Tab "Allgemein": group boxes " 3D-Grafik " and " Gitternetz ".
void TfrmGrafOptions::BuildGeneralTab()
{
    m_tabGeneral = new QWidget;
    auto* layout = new QVBoxLayout(m_tabGeneral);
    auto* group3D = new QGroupBox(QStringLiteral(" 3D-Grafik "), m_tabGeneral);
    auto* grid3D = new QGridLayout(group3D);
    m_chkShow3D = Named(new QCheckBox(QStringLiteral("Grafik in 3D"), group3D), "chkShow3D");
    // The range equals the limits of TChart::SetChart3DPercent, so a value from the box is never
    // altered there.
    m_edt3DPcnt = Spin(group3D, "edt3DPcnt", 1, 100, 5);
    m_preview = Named(new TChartView(group3D), "PreviewChart");
    m_preview->setMinimumSize(160, 110);
    // The preview is a chart of its own with five sample bars. Trying out the 3D settings on it
    // leaves the edited chart alone until accept.
    TChart& preview = m_preview->Chart();
    preview.Legend().visible = false;
    preview.SetBorder(false);
    TChartSeries& sample = preview.AddSeries(TSeriesKind::Bar);
    sample.values = {3, 5, 2, 6, 4};
    grid3D->addWidget(m_chkShow3D, 0, 0);
    grid3D->addWidget(new QLabel(QStringLiteral("3D % : ")), 1, 0);
    grid3D->addWidget(m_edt3DPcnt, 1, 1);
    grid3D->addWidget(m_preview, 0, 2, 3, 1);
    grid3D->setColumnStretch(2, 1);
    layout->addWidget(group3D);
    auto* gridGroup = new QGroupBox(QStringLiteral(" Gitternetz "), m_tabGeneral);
    auto* gridLayout = new QVBoxLayout(gridGroup);
    m_chkHorizLine = Named(new QCheckBox(QStringLiteral("Horizontale Linien"), gridGroup), "chkHorizLine");
    m_chkVertLine = Named(new QCheckBox(QStringLiteral("Vertikale Linien"), gridGroup), "chkVertLine");
    gridLayout->addWidget(m_chkHorizLine);
    gridLayout->addWidget(m_chkVertLine);
    layout->addWidget(gridGroup);
    layout->addStretch(1);
    // Connected after m_preview has been created, because UpdatePreview uses it without a test.
    // The handler has no m_loading guard: it changes only the preview and the state of the percent
    // box.
    connect(m_chkShow3D, &QCheckBox::toggled, this, [this](bool on) {
        m_edt3DPcnt->setEnabled(on);
        UpdatePreview();
    });
    connect(m_edt3DPcnt, &QSpinBox::valueChanged, this, [this] { UpdatePreview(); });
    m_pcoDiagramm->addTab(m_tabGeneral, QStringLiteral("Allgemein"));
}

// Page "Datenreihen": one series at a time, picked above its tabs.
void TfrmGrafOptions::BuildDataRowsPage()
{
    m_tabDataRows = new QWidget;
    auto* layout = new QVBoxLayout(m_tabDataRows);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Datenreihen : ")));
    m_cboDataRows = Named(new QComboBox(m_tabDataRows), "cboDataRows");
    top->addWidget(m_cboDataRows, 1);
    layout->addLayout(top);
    auto* inner = Named(new QTabWidget(m_tabDataRows), "pcoDataRows");
    layout->addWidget(inner, 1);
    BuildFormatTab(inner);
    BuildMarksTab(inner);
    BuildSeriesGeneralTab(inner);
    // Has to follow the three tab builders, as it connects the controls they create. The combo
    // boxes already have their items by then, so filling them sends nothing to the buffers.
    ConnectSeriesFields();
    m_pcoMain->addTab(m_tabDataRows, QStringLiteral("Datenreihen"));
}

// Tab "Format" of a series: group boxes " Punkte " and " Balken ", and its colour.
void TfrmGrafOptions::BuildFormatTab(QTabWidget* inner)
{
    auto* format = new QWidget;
    auto* formatLayout = new QVBoxLayout(format);
    formatLayout->addWidget(BuildPointsGroup(format));
    formatLayout->addWidget(BuildBarsGroup(format));
    m_bbnRowColor = Named(new QPushButton(QStringLiteral("Farbe der Datenreihe..."), format), "bbnRowColor");
    formatLayout->addWidget(m_bbnRowColor);
    formatLayout->addStretch(1);
    inner->addTab(format, QStringLiteral("Format"));
}

QGroupBox* TfrmGrafOptions::BuildPointsGroup(QWidget* format)
{
    m_grpPoints = new QGroupBox(QStringLiteral(" Punkte "), format);
    auto* pointForm = new QFormLayout(m_grpPoints);
    m_cboPointType = Named(new QComboBox(m_grpPoints), "cboPointType");
    // The order is that of the pointer styles 0 to 7 in TPointer. The index goes straight into
    // pointStyle and from there into the series, so "Kreis" at place 1 is style 1, the circle.
    m_cboPointType->addItems({QStringLiteral("Quadrat"), QStringLiteral("Kreis"), QStringLiteral("Dreieck"),
                              QStringLiteral("Invertiertes Dreieck"), QStringLiteral("Kreuz"),
                              QStringLiteral("Diagonalekreuz"), QStringLiteral("Stern"), QStringLiteral("Diamant")});
    pointForm->addRow(QStringLiteral("Stil : "), m_cboPointType);
    m_edtPointWidth = Spin(m_grpPoints, "edtPointWidth", 1, 100, 5);
    m_edtPointHeight = Spin(m_grpPoints, "edtPointHeight", 1, 100, 5);
    pointForm->addRow(QStringLiteral("Punktbreite : "), m_edtPointWidth);
    pointForm->addRow(QStringLiteral("Punkthöhe : "), m_edtPointHeight);
    m_chkPoint3D = Named(new QCheckBox(QStringLiteral("Punkte in 3D"), m_grpPoints), "chkPoint3D");
    pointForm->addRow(m_chkPoint3D);
    m_bbnPointColor = Named(new QPushButton(QStringLiteral("Farbe der Punkte..."), m_grpPoints), "bbnPointColor");
    pointForm->addRow(m_bbnPointColor);
    return m_grpPoints;
}

QGroupBox* TfrmGrafOptions::BuildBarsGroup(QWidget* format)
{
    m_grpBars = new QGroupBox(QStringLiteral(" Balken "), format);
    auto* barForm = new QFormLayout(m_grpBars);
    m_cboBarType = Named(new QComboBox(m_grpBars), "cboBarType");
    // The order is that of the bar styles 0 to 6 of TChartSeries; the index is stored as barStyle
    // without conversion.
    m_cboBarType->addItems({QStringLiteral("Rechteck"), QStringLiteral("Pyramide"),
                            QStringLiteral("Invertierte Pyramide"), QStringLiteral("Zylinder"),
                            QStringLiteral("Ellipse"), QStringLiteral("Pfeil"),
                            QStringLiteral("Rechteck mit Farb-Gradient")});
    barForm->addRow(QStringLiteral("Stil : "), m_cboBarType);
    m_edtBarWidth = Spin(m_grpBars, "edtBarWidth", 1, 100, 5);
    // Unlike the other sizes an offset may be negative, which makes -100 to 100 the range.
    m_edtBarOffs = Spin(m_grpBars, "edtBarOffs", -100, 100, 5);
    barForm->addRow(QStringLiteral("Balkenbreite % : "), m_edtBarWidth);
    barForm->addRow(QStringLiteral("Balkenoffset % :"), m_edtBarOffs);
    return m_grpBars;
}

// Tab "Markierungen" of a series.
void TfrmGrafOptions::BuildMarksTab(QTabWidget* inner)
{
    auto* marks = new QWidget;
    auto* marksLayout = new QVBoxLayout(marks);
    m_chkShowMarks = Named(new QCheckBox(QStringLiteral("Markierungen anzeigen"), marks), "chkShowMarks");
    m_chkMarksTransparent = Named(new QCheckBox(QStringLiteral("Hintergrund transparent "), marks), "chkMarksTransparent");
    m_bbnMarksColor = Named(new QPushButton(QStringLiteral("Hintergrundfarbe..."), marks), "bbnMarksColor");
    marksLayout->addWidget(m_chkShowMarks);
    marksLayout->addWidget(m_chkMarksTransparent);
    marksLayout->addWidget(m_bbnMarksColor);
    auto* arrows = new QGroupBox(QStringLiteral(" Pfeile "), marks);
    auto* arrowForm = new QFormLayout(arrows);
    m_edtMarksArrow = Spin(arrows, "edtMarksArrow", 0, 100, 1);
    arrowForm->addRow(QStringLiteral("Pfeillänge : "), m_edtMarksArrow);
    m_bbnMarksArrowColor = Named(new QPushButton(QStringLiteral("Farbe der Pfeile..."), arrows), "bbnMarksArrowColor");
    arrowForm->addRow(m_bbnMarksArrowColor);
    marksLayout->addWidget(arrows);
    marksLayout->addStretch(1);
    inner->addTab(marks, QStringLiteral("Markierungen"));
}

// Tab "Allgemein" of a series.
void TfrmGrafOptions::BuildSeriesGeneralTab(QTabWidget* inner)
{
    auto* general = new QWidget;
    auto* generalLayout = new QVBoxLayout(general);
    m_chkShowInLegend = Named(new QCheckBox(QStringLiteral("In Legende anzeigen"), general), "chkShowInLegend");
    generalLayout->addWidget(m_chkShowInLegend);
    generalLayout->addStretch(1);
    inner->addTab(general, QStringLiteral("Allgemein"));
}

// The series' controls write into the buffer of the series picked.
void TfrmGrafOptions::ConnectSeriesFields()
{
    // Finds the buffer of the series picked above the tabs anew at each use, because both the
    // choice and the buffers behind it change. It gives null while no series is picked.
    auto row = [this] { return Row(m_cboDataRows->currentIndex()); };
    connect(m_cboDataRows, &QComboBox::currentIndexChanged, this, [this](int index) { ShowRow(index); });
    // Makes a slot from a small assignment. The slot looks up the current row and runs the
    // assignment only if there is one and nothing is being loaded. Setting the width box to 12,
    // for example, sends valueChanged(12), and the slot sets pointWidth = 12 in the picked row.
    // The captures are copies, since the slot outlives this method.
    auto store = [this, row](auto apply) {
        return [this, row, apply](auto value) {
            if (TDataRowObject* b = row(); b && !m_loading)
                apply(*b, value);
        };
    };
    connect(m_cboPointType, &QComboBox::currentIndexChanged, this,
            store([](TDataRowObject& b, int v) { b.pointStyle = v; }));
    connect(m_edtPointWidth, &QSpinBox::valueChanged, this, store([](TDataRowObject& b, int v) { b.pointWidth = v; }));
    connect(m_edtPointHeight, &QSpinBox::valueChanged, this,
            store([](TDataRowObject& b, int v) { b.pointHeight = v; }));
    connect(m_chkPoint3D, &QCheckBox::toggled, this, store([](TDataRowObject& b, bool v) { b.point3D = v; }));
    connect(m_cboBarType, &QComboBox::currentIndexChanged, this, store([](TDataRowObject& b, int v) { b.barStyle = v; }));
    connect(m_edtBarWidth, &QSpinBox::valueChanged, this, store([](TDataRowObject& b, int v) { b.barWidth = v; }));
    connect(m_edtBarOffs, &QSpinBox::valueChanged, this, store([](TDataRowObject& b, int v) { b.barOffset = v; }));
    connect(m_chkShowMarks, &QCheckBox::toggled, this, store([](TDataRowObject& b, bool v) { b.marksVisible = v; }));
    connect(m_chkMarksTransparent, &QCheckBox::toggled, this, [this, store](bool on) {
        m_bbnMarksColor->setEnabled(!on);
        // Builds the guarded slot and calls it at once, because this handler must also switch the
        // colour button, and that has to happen during loading too.
        store([](TDataRowObject& b, bool v) { b.marksTransparent = v; })(on);
    });
    connect(m_edtMarksArrow, &QSpinBox::valueChanged, this,
            store([](TDataRowObject& b, int v) { b.marksArrowLength = v; }));
    connect(m_chkShowInLegend, &QCheckBox::toggled, this, store([](TDataRowObject& b, bool v) { b.showInLegend = v; }));
    // Connects a button with one colour field of TDataRowObject, named by a pointer to member.
    // Clicks come from the user, so m_loading plays no part, and after a cancelled colour dialog
    // PickColor gives back the old colour. The inner lambda copies its captures because the
    // references of the outer one end with this method.
    auto colorButton = [this, row](QPushButton* button, QColor TDataRowObject::*field) {
        connect(button, &QPushButton::clicked, this, [button, row, field] {
            if (TDataRowObject* b = row()) {
                b->*field = b->PickColor(b->*field);
                ShowColorGlyph(button, b->*field);
            }
        });
    };
    colorButton(m_bbnPointColor, &TDataRowObject::pointColor);
    colorButton(m_bbnRowColor, &TDataRowObject::seriesColor);
    colorButton(m_bbnMarksColor, &TDataRowObject::marksBackColor);
    colorButton(m_bbnMarksArrowColor, &TDataRowObject::marksArrowColor);
}

// Maps a row to its buffer: places 0 and 1 are the axes, 2 the title, 3 the legend, and the series
// follow from 4, so row 2 is buffer 6. Null for a negative row or one past the end; loops of the
// form "for (row = 0; Row(row); ++row)" rely on it to stop.
TDataRowObject* TfrmGrafOptions::Row(int row) const
{
    const int index = 4 + row;
    if (row < 0 || index >= BufferCount())
        return nullptr;
    return dynamic_cast<TDataRowObject*>(Buffer(index));
}

// Limits the dialog to the tabs in the mask. If the mask shares a bit with kPageAll everything
// stays visible. Otherwise the series page and all the inner tabs are hidden first, then the
// requested ones are shown again. The mask is kept because accept writes back by it.
void TfrmGrafOptions::SetPages(int mask)
{
    m_mask = mask;
    if (mask & kPageAll)
        return;
    m_pcoMain->setTabVisible(m_pcoMain->indexOf(m_tabDataRows), false);
    QWidget* pages[4] = {m_tabRows, m_tabAxes, m_tabTitle, m_tabLegend};
    for (QWidget* page : pages)
        m_pcoDiagramm->setTabVisible(m_pcoDiagramm->indexOf(page), false);
    m_pcoDiagramm->setTabVisible(m_pcoDiagramm->indexOf(m_tabGeneral), false);
    // The order decides which tab is in front: the last one requested wins. With kPageGeneral and
    // kPageTitle set, for instance, the title tab is opened; kPageAxes goes before all others.
    const std::pair<int, QWidget*> order[4] = {
        {kPageGeneral, m_tabGeneral}, {kPageLegend, m_tabLegend}, {kPageTitle, m_tabTitle}, {kPageAxes, m_tabAxes}};
    QWidget* last = nullptr;
    for (const auto& [bit, page] : order)
        if (mask & bit) {
            m_pcoDiagramm->setTabVisible(m_pcoDiagramm->indexOf(page), true);
            last = page;
        }
    if (last)
        m_pcoDiagramm->setCurrentWidget(last);
}

// Starts over with fresh buffers for the chart and shows them. The order of creation is binding,
// since the other methods address the buffers by number: axes 0 and 1, title 2, legend 3, series
// from 4. With a null chart the first four hold defaults, there are no rows, and accept writes
// nothing.
void TfrmGrafOptions::LoadChart(TChart* chart)
{
    m_chart = chart;
    m_buffers.clear();
    m_buffers.push_back(std::make_unique<TAxisObject>(chart, 0));
    m_buffers.push_back(std::make_unique<TAxisObject>(chart, 1));
    m_buffers.push_back(std::make_unique<TTitleObject>(chart));
    m_buffers.push_back(std::make_unique<TLegendObject>(chart));
    for (int i = 0; chart && i < chart->SeriesCount(); ++i)
        m_buffers.push_back(std::make_unique<TDataRowObject>(chart, i));

    m_loading = true;
    m_cboAxis->setCurrentIndex(0);
    // Called directly, because setCurrentIndex(0) sends no signal when the combo box already
    // stands at 0, and the fields would keep the values of a chart loaded earlier.
    ShowAxis(0);
    ShowTitleAndLegend();
    if (chart) {
        m_chkShow3D->setChecked(chart->View3D());
        m_edt3DPcnt->setValue(chart->Chart3DPercent());
        // Set here as well as in the toggled handler, which does not run if the check box already
        // had the right state.
        m_edt3DPcnt->setEnabled(chart->View3D());
        // Horizontal lines start from the marks of the value axis and so belong to the left axis;
        // the vertical ones belong to the bottom axis. accept writes them back with the same
        // pairing.
        m_chkHorizLine->setChecked(chart->LeftAxis().gridVisible);
        m_chkVertLine->setChecked(chart->BottomAxis().gridVisible);
    }
    m_lbxDataRows->clear();
    m_cboDataRows->clear();
    for (int row = 0; Row(row); ++row) {
        auto* item = new QListWidgetItem(Row(row)->title, m_lbxDataRows);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Row(row)->active ? Qt::Checked : Qt::Unchecked);
        m_cboDataRows->addItem(Row(row)->title);
    }
    // Lowered before the first row is selected. The list's handler and ShowRow raise the flag
    // themselves while they fill their controls.
    m_loading = false;
    if (m_lbxDataRows->count() > 0) {
        m_lbxDataRows->setCurrentRow(0);
        m_cboDataRows->setCurrentIndex(0);
        // The combo box already made item 0 current when it was added, so setCurrentIndex(0) sends
        // no signal here and the row is shown by a direct call.
        ShowRow(0);
    }
    UpdatePreview();
}

// Expects m_loading to be raised by the caller, as setChecked runs the toggled handlers. The
// colour buttons are switched explicitly, since those handlers stay silent when a check box does
// not change.
void TfrmGrafOptions::ShowTitleAndLegend()
{
    if (auto* t = dynamic_cast<TTitleObject*>(Buffer(2))) {
        ShowColorGlyph(m_bbnTitleBackColor, t->fillColor);
        ShowColorGlyph(m_bbnTitleFrameColor, t->frameColor);
        m_chkTitleBackTransparent->setChecked(!t->opaque);
        m_bbnTitleBackColor->setEnabled(t->opaque);
        m_chkTitleFrameTransparent->setChecked(!t->framed);
        m_bbnTitleFrameColor->setEnabled(t->framed);
        // button() gives null for an alignment without a radio button; the selection then stays as
        // it was.
        if (QAbstractButton* radio = m_rgoTitlePosi->button(t->alignment))
            radio->setChecked(true);
        m_chkShowTitle->setChecked(t->visible);
        m_mmoTitle->setPlainText(t->text.join(QLatin1Char('\n')));
    }
    if (auto* l = dynamic_cast<TLegendObject*>(Buffer(3))) {
        ShowColorGlyph(m_bbnLegBackColor, l->color);
        ShowColorGlyph(m_bbnLegFrameColor, l->frameColor);
        m_chkLegFrameTransparent->setChecked(!l->framed);
        m_bbnLegFrameColor->setEnabled(l->framed);
        if (QAbstractButton* radio = m_rgoLegPosi->button(l->alignment))
            radio->setChecked(true);
        m_chkShowLegend->setChecked(l->visible);
    }
}

// Shows the buffer of one axis. The index is tested first because a combo box without a selection
// reports -1. std::exchange keeps the former m_loading, so that the call from within LoadChart
// does not end the loading state too early.
void TfrmGrafOptions::ShowAxis(int axis)
{
    auto* buffer = dynamic_cast<TAxisObject*>(axis >= 0 && axis < BufferCount() ? Buffer(axis) : nullptr);
    if (!buffer)
        return;
    const bool loading = std::exchange(m_loading, true);
    m_chkAxisAutoScale->setChecked(buffer->automatic);
    m_edtAxis[0]->SetValue(buffer->minimum);
    m_edtAxis[1]->SetValue(buffer->maximum);
    m_edtAxis[2]->SetValue(buffer->increment);
    for (auto* edit : m_edtAxis)
        edit->setEnabled(!buffer->automatic);
    m_edtAxisText->setText(buffer->titleText);
    m_loading = loading;
}

// Takes the value of one field into the axis currently shown, at the moment the field is left. Tag
// 0 is the minimum, 1 the maximum and 2 the increment.
void TfrmGrafOptions::StoreAxisField(int tag)
{
    auto* buffer = dynamic_cast<TAxisObject*>(Buffer(m_cboAxis->currentIndex()));
    if (!buffer || m_loading)
        return;
    const double value = double(m_edtAxis[tag]->GetValue());
    (tag == 0 ? buffer->minimum : tag == 1 ? buffer->maximum : buffer->increment) = value;
}

// Stores the type for the series selected in the list on the "Reihen" tab. The other page has its
// own selection; if it shows the same series it is refreshed, since the type decides which of its
// group boxes are visible. After a change from 4 to 2, for example, neither the points nor the
// bars group remains.
void TfrmGrafOptions::SetRowType(int type)
{
    if (m_loading)
        return;
    TDataRowObject* buffer = Row(m_lbxDataRows->currentRow());
    if (!buffer || type < 0)
        return;
    buffer->rowType = type;
    if (m_cboDataRows->currentIndex() == m_lbxDataRows->currentRow())
        ShowRow(m_cboDataRows->currentIndex());
}

// Fills the controls of the series page from one buffer. It runs with m_loading raised, for
// otherwise each control set would write its value back. An invalid row changes nothing on the
// page.
void TfrmGrafOptions::ShowRow(int row)
{
    TDataRowObject* b = Row(row);
    if (!b)
        return;
    const bool loading = std::exchange(m_loading, true);
    m_grpPoints->setVisible(b->rowType == 0 || b->rowType == 1);
    m_grpBars->setVisible(b->rowType == 4);
    m_cboPointType->setCurrentIndex(b->pointStyle);
    // The spin boxes limit what they show to their range, but the buffer keeps its own value: a
    // width of 0 appears as 1 and stays 0 until the user changes the box.
    m_edtPointWidth->setValue(b->pointWidth);
    m_edtPointHeight->setValue(b->pointHeight);
    m_chkPoint3D->setChecked(b->point3D);
    ShowColorGlyph(m_bbnPointColor, b->pointColor);
    m_cboBarType->setCurrentIndex(b->barStyle);
    m_edtBarWidth->setValue(b->barWidth);
    m_edtBarOffs->setValue(b->barOffset);
    ShowColorGlyph(m_bbnRowColor, b->seriesColor);
    m_chkMarksTransparent->setChecked(b->marksTransparent);
    m_bbnMarksColor->setEnabled(!b->marksTransparent);
    ShowColorGlyph(m_bbnMarksColor, b->marksBackColor);
    m_edtMarksArrow->setValue(b->marksArrowLength);
    ShowColorGlyph(m_bbnMarksArrowColor, b->marksArrowColor);
    m_chkShowMarks->setChecked(b->marksVisible);
    m_chkShowInLegend->setChecked(b->showInLegend);
    m_loading = loading;
}

// Exchanges a row with its neighbour, delta being -1 for up and 1 for down. At either end, or with
// nothing selected, one of the two rows does not exist and nothing happens. Only the buffers trade
// places; the chart gets the new order in accept.
void TfrmGrafOptions::MoveRow(int row, int delta)
{
    const int other = row + delta;
    if (!Row(row) || !Row(other))
        return;
    std::swap(m_buffers[std::size_t(4 + row)], m_buffers[std::size_t(4 + other)]);
    Row(row)->position = row;
    Row(other)->position = other;
    const bool loading = std::exchange(m_loading, true);
    // The combo box keeps its position, not its series. If it stood on one of the exchanged rows,
    // it now names the other series, which is why ShowRow is called for it at the end.
    const int comboIndex = m_cboDataRows->currentIndex();
    for (int r : {row, other}) {
        m_lbxDataRows->item(r)->setText(Row(r)->title);
        m_cboDataRows->setItemText(r, Row(r)->title);
    }
    m_cboDataRows->setCurrentIndex(comboIndex);
    // The selection moves along with the series, so repeated clicks carry it further. With rows A,
    // B, C, moving row 1 up gives B, A, C and selects row 0.
    m_lbxDataRows->setCurrentRow(other);
    m_cboRowType->setCurrentIndex(Row(other)->rowType);
    // The list items stay in place and only get new texts, so their check marks have to be taken
    // from the exchanged buffers again. m_loading is still raised, and the item handler ignores
    // these changes.
    for (int r = 0; Row(r); ++r)
        m_lbxDataRows->item(r)->setCheckState(Row(r)->active ? Qt::Checked : Qt::Unchecked);
    m_loading = loading;
    ShowRow(comboIndex);
}

void TfrmGrafOptions::UpdatePreview()
{
    TChart& preview = m_preview->Chart();
    preview.SetView3D(m_chkShow3D->isChecked());
    preview.SetChart3DPercent(m_edt3DPcnt->value());
    m_preview->update();
}

// Saves pending input first, then writes the parts named by the mask, and closes last. A number
// field that refuses to be left ends the method at once: the dialog stays open and the chart is
// still untouched.
void TfrmGrafOptions::accept()
{
    // Fields store when they are left; OK leaves the one with the focus.
    if (auto* edit = qobject_cast<model::TRealEdit*>(QApplication::focusWidget()))
        if (!edit->LeaveField())
            return;
    // A line edit has no LeaveField, so its signal is sent by hand; the slot connected in
    // BuildAxesTab then stores the title of the axis.
    if (m_edtAxisText->hasFocus())
        emit m_edtAxisText->editingFinished();
    if (m_chart) {
        const bool all = (m_mask & kPageAll) != 0;
        if (all || (m_mask & kPageDataRows)) {
            // Counts the old series before the new ones arrive. Each Apply reads its source by the
            // old index and adds the result behind the existing ones, so no old series may be
            // removed until the loop has ended. With A, B reordered to B, A the chart passes
            // through A, B, B', A' and ends as B', A'.
            const int sources = m_chart->SeriesCount();
            for (int row = 0; Row(row); ++row)
                Row(row)->Apply();
            // Runs from the last old series to the first, so that a removal does not shift those
            // still to be removed. The returned pointer is dropped, which destroys the series.
            for (int i = sources - 1; i >= 0; --i)
                m_chart->TakeSeries(i);
        }
        if (all || (m_mask & kPageAxes)) {
            Buffer(0)->Apply();
            Buffer(1)->Apply();
        }
        if (all || (m_mask & kPageTitle)) {
            auto* title = static_cast<TTitleObject*>(Buffer(2));
            title->text = m_mmoTitle->toPlainText().split(QLatin1Char('\n'));
            // Splitting an empty text gives a list with one empty string. It is cleared so that an
            // empty memo means a title without lines, not one with a blank line.
            if (title->text.size() == 1 && title->text.front().isEmpty())
                title->text.clear();
            title->Apply();
        }
        if (all || (m_mask & kPageLegend))
            Buffer(3)->Apply();
        if (all || (m_mask & kPageGeneral)) {
            m_chart->SetView3D(m_chkShow3D->isChecked());
            m_chart->SetChart3DPercent(m_edt3DPcnt->value());
            m_chart->LeftAxis().gridVisible = m_chkHorizLine->isChecked();
            m_chart->BottomAxis().gridVisible = m_chkVertLine->isChecked();
        }
    }
    TUserWin::accept();
}

// ------------------------------------------------------------ TfrmShape

TfrmShape::TfrmShape(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmShape"));
    setWindowTitle(QStringLiteral("Objekt formatieren"));
    auto* outer = new QVBoxLayout(this);
    m_pcoShape = Named(new QTabWidget(this), "pcoShape");
    outer->addWidget(m_pcoShape, 1);

    auto* colors = new QWidget;
    auto* colorsLayout = new QVBoxLayout(colors);
    auto* back = new QGroupBox(QStringLiteral(" Hintergrund "), colors);
    auto* backLayout = new QGridLayout(back);
    m_rboNoBack = Named(new QRadioButton(QStringLiteral("&Transparent"), back), "rboNoBack");
    m_rboUserBack = Named(new QRadioButton(QStringLiteral("&benutzerdefiniert"), back), "rboUserBack");
    m_bbnBack = Named(new QPushButton(QStringLiteral("&Farbe"), back), "bbnBack");
    backLayout->addWidget(m_rboNoBack, 0, 0);
    backLayout->addWidget(m_rboUserBack, 1, 0);
    backLayout->addWidget(m_bbnBack, 1, 1);
    colorsLayout->addWidget(back);
    auto* frame = new QGroupBox(QStringLiteral(" Rahmen "), colors);
    auto* frameLayout = new QGridLayout(frame);
    m_rboNoFrame = Named(new QRadioButton(QStringLiteral("&ohne"), frame), "rboNoFrame");
    m_rboUserFrame = Named(new QRadioButton(QStringLiteral("&benutzerdefiniert"), frame), "rboUserFrame");
    m_bbnFrameColor = Named(new QPushButton(QStringLiteral("&Farbe"), frame), "bbnFrameColor");
    m_bbnFrameLine = Named(new QPushButton(QStringLiteral("&Linienart"), frame), "bbnFrameLine");
    frameLayout->addWidget(m_rboNoFrame, 0, 0);
    frameLayout->addWidget(m_rboUserFrame, 1, 0);
    frameLayout->addWidget(m_bbnFrameColor, 0, 1);
    frameLayout->addWidget(m_bbnFrameLine, 1, 1);
    colorsLayout->addWidget(frame);
    colorsLayout->addStretch(1);
    m_pcoShape->addTab(colors, QStringLiteral("Farben und Linien"));

    m_textPage = new QWidget;
    auto* textLayout = new QVBoxLayout(m_textPage);
    m_mmoText = Named(new QPlainTextEdit(m_textPage), "mmoText");
    m_mmoText->setLineWrapMode(QPlainTextEdit::NoWrap);
    textLayout->addWidget(m_mmoText, 1);
    m_titlePanel = new QWidget(m_textPage);
    auto* titleLayout = new QHBoxLayout(m_titlePanel);
    titleLayout->addWidget(new QLabel(QStringLiteral("Titel : ")));
    m_edtTitle = Named(new QLineEdit(m_titlePanel), "edtTitle");
    titleLayout->addWidget(m_edtTitle, 1);
    // Hidden at first; SetMode(3) shows the panel in place of the memo.
    m_titlePanel->hide();
    textLayout->addWidget(m_titlePanel);
    auto* font = Named(new QPushButton(QStringLiteral("Schriftart..."), m_textPage), "btnFont");
    textLayout->addWidget(font, 0, Qt::AlignLeft);
    m_pcoShape->addTab(m_textPage, QStringLiteral("Text"));
    m_pcoShape->addTab(new QWidget, QStringLiteral("Eigenschaften"));

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* ok = Named(new QPushButton(QStringLiteral("OK"), this), "btnOK");
    ok->setDefault(true);
    auto* cancel = Named(new QPushButton(QStringLiteral("Abbrechen"), this), "btnCancel");
    auto* help = Named(new QPushButton(QStringLiteral("&Hilfe"), this), "btnHelp");
    // The shape dialog has no help topic of its own.
    help->setEnabled(false);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    outer->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Opens the palette just below the button: the point (0, height) is its lower left corner,
    // converted to screen coordinates. A pop-up closed without a choice gives -1, and the colour
    // stays as it is. The palette is asked for without its transparent entry, as the radio buttons
    // cover that case.
    auto pickColor = [this](QPushButton* button, QColor& target) {
        const int index = PickPaletteColor(this, false, button->mapToGlobal(QPoint(0, button->height())));
        if (index >= 0 && index < 20)
            target = PaletteColor(index);
        ShowGlyphs();
    };
    connect(m_bbnBack, &QPushButton::clicked, this, [this, pickColor] { pickColor(m_bbnBack, m_back); });
    connect(m_bbnFrameColor, &QPushButton::clicked, this, [this, pickColor] { pickColor(m_bbnFrameColor, m_frame); });
    connect(m_bbnFrameLine, &QPushButton::clicked, this, [this] {
        const int style = PickLineStyle(m_bbnFrameLine->mapToGlobal(QPoint(0, m_bbnFrameLine->height())), this);
        // PickLineStyle answers 5 when it was closed without a choice, so the present style is
        // kept. m_lineStyle thus stays within 0 to 4.
        if (style != 5)
            m_lineStyle = style;
        ShowGlyphs();
    });
    connect(font, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, m_font, this);
        if (ok)
            m_font = chosen;
    });
    for (QRadioButton* radio : {m_rboNoBack, m_rboUserBack, m_rboNoFrame, m_rboUserFrame})
        connect(radio, &QRadioButton::toggled, this, [this] { EnableButtons(); });
    // Checked only after the connections and after all the buttons exist, since toggled leads to
    // EnableButtons, which uses them.
    m_rboUserBack->setChecked(true);
    m_rboUserFrame->setChecked(true);
    ShowGlyphs();
    EnableButtons();
    // At least the size of the form; more where the controls need it.
    resize(sizeHint().expandedTo(QSize(325, 307)));
}

// Redraws the pictures on the three buttons from the current colours and line style; whatever
// changes one of these has to call it. The glyph is a black area of 100 by 13 pixels filled from
// (1, 1) to (98, 11), both corners included, which leaves a black edge one pixel wide.
void TfrmShape::ShowGlyphs()
{
    QPixmap back(100, 13);
    back.fill(Qt::black);
    {
        // The inner block ends the painter before the pixmap is copied into the icon; a pixmap
        // should not be copied while it is being painted on.
        QPainter p(&back);
        p.fillRect(QRect(QPoint(1, 1), QPoint(98, 11)), m_back);
    }
    m_bbnBack->setIcon(QIcon(back));
    m_bbnBack->setIconSize(back.size());
    QPixmap frame(100, 13);
    frame.fill(Qt::black);
    {
        QPainter p(&frame);
        p.fillRect(QRect(QPoint(1, 1), QPoint(98, 11)), m_frame);
    }
    m_bbnFrameColor->setIcon(QIcon(frame));
    m_bbnFrameColor->setIconSize(frame.size());
    QPixmap line(100, 13);
    line.fill(palette().color(QPalette::Button));
    {
        QPainter p(&line);
        p.setPen(QPen(Qt::black, 1, IndexPenStyle(m_lineStyle)));
        p.drawLine(0, 6, 98, 6);
    }
    m_bbnFrameLine->setIcon(QIcon(line));
    m_bbnFrameLine->setIconSize(line.size());
    // The glyph and the caption both stay readable.
    for (QPushButton* button : {m_bbnBack, m_bbnFrameColor, m_bbnFrameLine})
        button->setMinimumWidth(button->sizeHint().width());
}

// Colour and line buttons are usable only with "benutzerdefiniert" chosen in their group. It runs
// on each toggle of a radio button, so the setters that check one need no call of their own.
void TfrmShape::EnableButtons()
{
    m_bbnBack->setEnabled(m_rboUserBack->isChecked());
    m_bbnFrameColor->setEnabled(m_rboUserFrame->isChecked());
    m_bbnFrameLine->setEnabled(m_rboUserFrame->isChecked());
}

// Mode 0 hides the text tab, 2 shows the memo for several lines, and 3 shows the one-line title
// instead. Any other mode leaves the tab with just the font button. GetText depends on the mode as
// well, so it must be set before the text is read.
void TfrmShape::SetMode(int mode)
{
    m_mode = mode;
    m_pcoShape->setTabVisible(m_pcoShape->indexOf(m_textPage), mode != 0);
    m_mmoText->setVisible(mode == 2);
    m_titlePanel->setVisible(mode == 3);
}

void TfrmShape::SetBackColor(const QColor& color)
{
    m_back = color;
    ShowGlyphs();
}

// Style 1 means transparent; every other number selects the user-defined background. The colour is
// kept either way.
void TfrmShape::SetBackStyle(int style)
{
    (style == 1 ? m_rboNoBack : m_rboUserBack)->setChecked(true);
}

void TfrmShape::SetFrameColor(const QColor& color)
{
    m_frame = color;
    ShowGlyphs();
}

// Limits the style to the five drawable ones, so 7 becomes 4 and -1 becomes 0. The value 5 for "no
// frame" belongs to SetFrameStyle.
void TfrmShape::SetFrameLineStyle(int style)
{
    m_lineStyle = std::clamp(style, 0, 4);
    ShowGlyphs();
}

// Chooses only between no frame (5) and a frame. Which line the frame has is not taken from the
// number but set with SetFrameLineStyle.
void TfrmShape::SetFrameStyle(int style)
{
    (style == 5 ? m_rboNoFrame : m_rboUserFrame)->setChecked(true);
}

// Fills both the memo and the title line, so it makes no difference whether the mode is set before
// or after. The title line gets the first line only.
void TfrmShape::SetText(const QStringList& lines)
{
    m_mmoText->setPlainText(lines.join(QLatin1Char('\n')));
    m_edtTitle->setText(lines.isEmpty() ? QString() : lines.front());
}

void TfrmShape::SetFont(const QFont& font)
{
    m_font = font;
}

bool TfrmShape::IsTransparent() const
{
    return m_rboNoBack->isChecked();
}

// Combines two controls in one number: 5 for no frame, otherwise the line style from 0 to 4. The
// chosen line style survives in m_lineStyle while "ohne" is selected.
int TfrmShape::GetFrameStyle() const
{
    return m_rboNoFrame->isChecked() ? 5 : m_lineStyle;
}

// In mode 3 the answer is one line, even if it is empty. In the other modes an empty memo gives an
// empty list, which is tested because split would return one empty string; blank lines between
// others are kept.
QStringList TfrmShape::GetText() const
{
    if (m_mode == 3)
        return {m_edtTitle->text()};
    const QString text = m_mmoText->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// Shows the five line styles as pictures, in the order of IndexPenStyle, so the button number is
// the style. Five images in five rows make a single column. Closing without a choice is turned
// from -1 into 5, which the caller must not store as a line style.
int TfrmShape::PickLineStyle(QPoint screenPoint, QWidget* owner)
{
    TfrmSelect picker(owner);
    picker.SetButtonWidth(100);
    picker.SetRows(5);
    for (int style = 0; style < 5; ++style) {
        QPixmap image(100, 20);
        image.fill(QColor(192, 192, 192));
        QPainter p(&image);
        p.setPen(QPen(Qt::black, 1, IndexPenStyle(style)));
        p.drawLine(0, 10, 100, 10);
        // Ends the painter before AddImage copies the pixmap.
        p.end();
        picker.AddImage(image, QString());
    }
    const int chosen = picker.Popup(-1, screenPoint);
    return chosen < 0 ? 5 : chosen;
}

// ------------------------------------------------------------ TfrmSelect

TfrmSelect::TfrmSelect(QWidget* owner) : QFrame(owner, Qt::Popup)
{
    setObjectName(QStringLiteral("frmSelect"));
    setFrameShape(QFrame::Box);
}

// Keeps a copy of the picture and its hint. The order of the calls gives the numbers Popup
// returns. Pictures have to be added before the first Popup, as the buttons are built once.
void TfrmSelect::AddImage(const QPixmap& image, const QString& hint)
{
    m_images.emplace_back(image, hint);
}

// Creates the buttons at the first call and returns at once later, so the preselection shown is
// that of the first call.
void TfrmSelect::BuildButtons(int preselected)
{
    if (!m_buttons.empty())
        return;
    const int count = ButtonCount();
    // Divides rounding up, so that no more than m_rows rows are needed; m_rows must not be 0. With
    // five rows, 20 pictures give (20 + 4) / 5 = 4 columns and 21 give 25 / 5 = 5. The buttons
    // then fill the grid row by row.
    const int columns = std::max(1, (count + m_rows - 1) / m_rows);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(5, 5, 5, 5);
    grid->setSpacing(0);
    for (int i = 0; i < count; ++i) {
        auto* button = new QToolButton(this);
        button->setObjectName(QStringLiteral("btnSelect%1").arg(i));
        button->setAutoRaise(true);
        button->setIcon(QIcon(m_images[std::size_t(i)].first));
        button->setIconSize(m_images[std::size_t(i)].first.size());
        button->setMinimumWidth(m_buttonWidth);
        button->setToolTip(m_images[std::size_t(i)].second);
        button->setCheckable(true);
        button->setChecked(i == preselected);
        grid->addWidget(button, i / columns, i % columns);
        m_buttons.push_back(button);
    }
    adjustSize();
}

// Shows the pop-up at the screen point and waits in a local event loop until a button is clicked
// or the window is hidden. The answer is the number of the button, or the preselected one if
// nothing was clicked. Callers that need to notice a cancel therefore pass -1.
int TfrmSelect::Popup(int preselected, QPoint screenPoint)
{
    BuildButtons(preselected);
    int result = preselected;
    QEventLoop loop;
    std::vector<QMetaObject::Connection> connections;
    // The slots hold references to result and loop, which live only during this call. The
    // connections are collected so that they can be cut before the return, as the same buttons may
    // serve another Popup.
    for (int i = 0; i < int(m_buttons.size()); ++i)
        connections.push_back(connect(m_buttons[std::size_t(i)], &QToolButton::clicked, this, [&result, &loop, i] {
            result = i;
            loop.quit();
        }));
    move(screenPoint);
    adjustSize();
    show();
    // A click outside closes the pop-up without a choice.
    QPointer<TfrmSelect> self(this);
    // Event filter that ends the loop when the pop-up disappears, however that comes about. It
    // answers false, so the event still reaches the widget as usual.
    struct Closer : QObject {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::Hide)
                loop->quit();
            return false;
        }
    } closer;
    closer.loop = &loop;
    installEventFilter(&closer);
    loop.exec();
    // Events of all kinds are handled while the loop runs, and the pop-up may be destroyed among
    // them. The guarded pointer is then null, and no member is touched any more.
    if (self) {
        for (const QMetaObject::Connection& connection : connections)
            disconnect(connection);
        removeEventFilter(&closer);
        hide();
    }
    return result;
}

// Adds the 20 palette colours in palette order, so the number of a button is the index for
// PaletteColor. Each picture is a grey square from 4 to 15 with the colour from 5 to 14 inside,
// which leaves a grey edge of one pixel.
void FillPalettePicker(TfrmSelect& picker, bool withTransparent)
{
    picker.SetButtonWidth(20);
    picker.SetRows(5);
    for (int i = 0; i < 20; ++i) {
        QPixmap image(20, 20);
        image.fill(QColor(192, 192, 192));
        QPainter p(&image);
        p.fillRect(QRect(QPoint(4, 4), QPoint(15, 15)), QColor(128, 128, 128));
        p.fillRect(QRect(QPoint(5, 5), QPoint(14, 14)), PaletteColor(i));
        p.end();
        picker.AddImage(image, QString());
    }
    // The crossed-out picture comes last and gets number 20, so the colours keep 0 to 19 with or
    // without it.
    if (withTransparent) {
        QPixmap image(20, 20);
        image.fill(QColor(192, 192, 192));
        QPainter p(&image);
        p.setPen(Qt::black);
        p.drawLine(4, 4, 16, 16);
        p.drawLine(16, 4, 4, 16);
        p.end();
        picker.AddImage(image, QStringLiteral("Transparent"));
    }
}

// Returns 0 to 19 for a colour, 20 for transparent if that was offered, and -1 if the pop-up was
// closed without a choice. Callers have to test the range before they pass the number to
// PaletteColor.
int PickPaletteColor(QWidget* owner, bool withTransparent, QPoint screenPoint)
{
    TfrmSelect picker(owner);
    FillPalettePicker(picker, withTransparent);
    return picker.Popup(-1, screenPoint);
}

} // namespace output
