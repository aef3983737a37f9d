/*
 * Shows a chart in a window with a menu, a toolbar and a drawing panel, and lets the user change,
 * save, copy and preview it. Data enters through Feed, which creates the panel, its series and its
 * points in a fixed order and then places the panel in the window. The commands change the chart
 * held by the panel, and SyncButtons copies the chart's state back to the controls. Images, SVG,
 * EMF and print preview are drawn from the same panel. TGraficList tracks the open windows through
 * guarded pointers, and RegisterChartWindows ties the window kind to a function that builds,
 * places and feeds a window.
 */
#include "output/ui/chartwindow.h"

#include "calc/chartfeed.h"
#include "calc/ui/kumuform.h"
#include "output/printpreview.h"
#include "output/spooler.h"
#include "output/ui/chartdialogs.h"
#include "output/ui/printpreviewform.h"
#include "output/ui/reportemf.h"
#include "output/ui/reportrender.h"
#include "platform/errors.h"
#include "platform/uiservices.h"

#include <QActionGroup>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImageWriter>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPicture>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QToolButton>
#include <QVBoxLayout>

namespace output {

namespace {

QFrame* Divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// The type's series kind and settings.
void ApplyType(TChartSeries& s, int type)
{
    // Stairs and pointer are cleared first, so the branches below set just what differs from a
    // plain series.
    s.stairs = false;
    s.pointer = TPointer();
    switch (type) {
    case TfrmMultiGrafik::kPoints:
        s.kind = TSeriesKind::Point;
        s.pointer.visible = true;
        s.pointer.style = 1;
        break;
    case TfrmMultiGrafik::kLinePoints:
        s.kind = TSeriesKind::Line;
        s.pointer.visible = true;
        s.pointer.style = 1;
        break;
    case TfrmMultiGrafik::kLines:
        s.kind = TSeriesKind::Line;
        break;
    case TfrmMultiGrafik::kStairs:
        s.kind = TSeriesKind::Line;
        s.stairs = true;
        break;
    // The bar types share this branch. A value that matches neither 100 % nor stacked ends as side
    // by side, so a number outside the known types also gives plain bars.
    default:
        s.kind = TSeriesKind::Bar;
        s.multiBar = type == TfrmMultiGrafik::kBars100       ? TMultiBar::Stacked100
                     : type == TfrmMultiGrafik::kBarsStacked ? TMultiBar::Stacked
                                                            : TMultiBar::Side;
        break;
    }
}

} // namespace

// ------------------------------------------------------------ TGraficList

TGraficList::~TGraficList()
{
    // Windows that are still registered do not outlive the list.
    CloseAll();
}

void TGraficList::Register(TfrmMultiGrafik* window)
{
    // A null window is dropped here, yet an entry can still turn null later, because the stored
    // QPointer clears itself when its window is destroyed. Code that walks the list has to test
    // for that.
    if (window)
        m_windows.emplace_back(window);
}

// Takes an entry out and, with free set, deletes its window too. A window that is already closing
// or being destroyed passes false, since it must not be deleted a second time.
void TGraficList::Remove(int index, bool free)
{
    if (index < 0 || index >= Count())
        return;
    // The pointer is copied before erase destroys the stored entry. Erasing comes before the
    // delete because the window's destructor looks itself up in this list; with the entry gone it
    // finds -1 and does not erase again.
    QPointer<TfrmMultiGrafik> window = m_windows[std::size_t(index)];
    m_windows.erase(m_windows.begin() + index);
    if (free && window)
        delete window.data();
}

// Also works from the window's own destructor: QPointer entries are cleared by the Qt base
// classes, which are destroyed after that body has run.
int TGraficList::IndexOf(const TfrmMultiGrafik* window) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_windows[std::size_t(i)].data() == window)
            return i;
    return -1;
}

// Indexes count from 0. Null comes back for an index out of range and for an entry whose window
// has already been destroyed.
TfrmMultiGrafik* TGraficList::Window(int index) const
{
    return index >= 0 && index < Count() ? m_windows[std::size_t(index)].data() : nullptr;
}

void TGraficList::CloseAll()
{
    // The entries move to a local vector before anything is deleted. The destructors of the
    // windows call IndexOf on this list, find it empty and leave it alone, so the loop's vector
    // does not change under it.
    std::vector<QPointer<TfrmMultiGrafik>> windows;
    windows.swap(m_windows);
    for (QPointer<TfrmMultiGrafik>& window : windows) {
        QPointer<TfrmMultiGrafik> entry = window;
        window.clear();
        // An entry can be null already, for example when its window went away with something
        // deleted earlier in the loop.
        if (!entry)
            continue;
        // A window in the area goes with its sub-window frame.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(entry->parentWidget()))
            delete frame;
        else
            delete entry.data();
    }
}

void TGraficList::MinimizeAll()
{
    for (const QPointer<TfrmMultiGrafik>& window : m_windows) {
        if (!window)
            continue;
        // Inside an MDI area the window is just the content of its frame, so the frame is what
        // must be minimized.
        if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()))
            frame->showMinimized();
        else
            window->showMinimized();
    }
}

// ------------------------------------------------------------ TfrmMultiGrafik

QString TfrmMultiGrafik::ChartTypeCaption(int type)
{
    // The table is indexed by the type number, so its order must follow the type constants. An
    // unknown type gives an empty string. ChartTypeHint follows the same rule.
    static const char* const kCaptions[] = {"Punktgrafik", "Liniengrafik mit Punktmarkierungen", "Liniengrafik",
                                            "Treppengrafik", "Balken nebeneinander",
                                            "gestapelte Balken auf 100 % skaliert", "gestapelte Balken"};
    return type >= 0 && type < kChartTypeCount ? QString::fromUtf8(kCaptions[type]) : QString();
}

QString TfrmMultiGrafik::ChartTypeHint(int type)
{
    static const char* const kHints[] = {"Punkte", "Linien mit Punkten", "Linien", "Treppen", "Balken",
                                         "Auf 100% gestapelte Balken", "Gestapelte Balken"};
    return type >= 0 && type < kChartTypeCount ? QString::fromUtf8(kHints[type]) : QString();
}

// Draws a small sample of a chart type from fixed values, larger for the picker than for the
// toolbar button. The caller gets a transparent pixmap with the sample above a base line.
QPixmap TfrmMultiGrafik::ChartTypeGlyph(int type, bool picker)
{
    const QSize size = picker ? QSize(32, 24) : QSize(28, 18);
    QPixmap glyph(size);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor a(Qt::red);
    const QColor b(Qt::blue);
    const int w = size.width();
    const int h = size.height();
    const double values1[4] = {0.4, 0.7, 0.5, 0.9};
    const double values2[4] = {0.3, 0.2, 0.4, 0.3};
    // Maps 0..1 to pixels with a margin of 2, upside down because y grows downwards. With a height
    // of 18, 0 lands on 16 and 1 on 2.
    auto y = [h](double v) { return h - 2 - v * (h - 4); };
    // Spreads four points across the width with a margin of 3. With a width of 28 they run from 3
    // to 25.
    auto x = [w](int i) { return 3 + i * (w - 6) / 3.0; };
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(1, h - 1, w - 1, h - 1);
    // This relies on the point, line and stairs types being numbered up to kStairs and the bar
    // types after it. A new type has to keep to that split.
    if (type <= kStairs) {
        QPolygonF line;
        for (int i = 0; i < 4; ++i) {
            // A stair needs a corner at the new x with the previous value, giving a level run and
            // then a jump. In the 28 x 18 glyph the first step goes (3, 10.4), (10.33, 10.4),
            // (10.33, 6.2).
            if (type == kStairs && i > 0)
                line << QPointF(x(i), y(values1[i - 1]));
            line << QPointF(x(i), y(values1[i]));
        }
        if (type != kPoints) {
            p.setPen(QPen(a, 2));
            p.drawPolyline(line);
        }
        if (type == kPoints || type == kLinePoints) {
            p.setPen(Qt::black);
            p.setBrush(type == kPoints ? b : a);
            for (int i = 0; i < 4; ++i)
                p.drawEllipse(QPointF(x(i), y(values1[i])), 2.5, 2.5);
        }
    } else {
        // Four equal slots, 6 pixels each for a width of 28. The bars stop one pixel short of the
        // slot's right edge, which leaves a gap between groups.
        const double slot = (w - 4) / 4.0;
        p.setPen(Qt::black);
        for (int i = 0; i < 4; ++i) {
            const double left = 2 + i * slot;
            if (type == kBarsSide) {
                p.setBrush(a);
                p.drawRect(QRectF(QPointF(left, y(values1[i])), QPointF(left + slot / 2, h - 1)));
                p.setBrush(b);
                p.drawRect(QRectF(QPointF(left + slot / 2, y(values2[i])), QPointF(left + slot - 1, h - 1)));
            } else {
                const double total = values1[i] + values2[i];
                // For 100 % bars the pair is divided by its own sum, so every stack reaches the
                // top: 0.4 and 0.3 become 0.57 and 0.43. Plain stacks share one factor, 0.75,
                // which brings the largest sum, 0.9 + 0.3 = 1.2, to 0.9 and keeps the others in
                // proportion.
                const double scale = type == kBars100 ? 1 / total : 0.9 / 1.2;
                p.setBrush(a);
                p.drawRect(QRectF(QPointF(left, y(values1[i] * scale)), QPointF(left + slot - 1, h - 1)));
                p.setBrush(b);
                // The second value sits on top of the first: its rectangle runs from the height of
                // the sum down to the top edge of the first.
                p.drawRect(QRectF(QPointF(left, y(total * scale)), QPointF(left + slot - 1, y(values1[i] * scale))));
            }
        }
    }
    return glyph;
}

QString TfrmMultiGrafik::ShapeHint(int index)
{
    static const char* const kHints[] = {"Linie",   "Rechteck", "Abgerundetes Rechteck", "Sechseck",
                                         "Diamant", "Dreieck",  "Gespiegeltes Dreieck",  "Ellipse"};
    // The indexes are those ChooseShape takes, with 0 for the line, so the order of the hints must
    // match the glyphs in the picker.
    return index >= 0 && index < 8 ? QString::fromUtf8(kHints[index]) : QString();
}

QPixmap TfrmMultiGrafik::ShapeGlyph(int index)
{
    QPixmap glyph(24, 20);
    glyph.fill(Qt::transparent);
    QPainter p(&glyph);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    // Index 0 is a line and has no area to fill; the closed shapes get a pale yellow.
    p.setBrush(index == 0 ? QBrush(Qt::NoBrush) : QBrush(QColor(255, 255, 200)));
    const QRect r(QPoint(3, 3), QPoint(20, 16));
    // Shape types count from 1 while picker indexes count from 0. ChooseShape makes the same
    // shift.
    TShape::DrawOutline(p, index + 1, r);
    return glyph;
}

// Builds the controls but no chart; until Feed or SetChartCount has run, the commands find no
// panel and do nothing to a drawing. The window enters itself in the list, so callers need not do
// it.
TfrmMultiGrafik::TfrmMultiGrafik(TGraficList* list, QWidget* parent) : QWidget(parent), m_list(list)
{
    setObjectName(QStringLiteral("frmMultiGrafik"));
    setWindowTitle(QStringLiteral("Grafik"));
    // Closing destroys the window, so pointers to it held elsewhere must be guarded, as those in
    // TGraficList are.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window must be able to take the keyboard focus, or the Delete key would not reach
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    resize(586, 375);
    // The layout has to exist before the two Build calls, which put the menu bar and the toolbar
    // into it.
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    BuildMenus();
    BuildToolBar();
    m_chartArea = new QWidget(this);
    m_chartArea->setObjectName(QStringLiteral("ChartArea"));
    auto* areaLayout = new QVBoxLayout(m_chartArea);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_chartArea, 1);
    if (m_list)
        m_list->Register(this);
}

TfrmMultiGrafik::~TfrmMultiGrafik()
{
    // The entry may be gone already, taken out by closeEvent or by the list itself, so a missing
    // index is normal here. Remove must not free the window, as it is being destroyed at this
    // moment.
    if (m_list) {
        const int index = m_list->IndexOf(this);
        if (index >= 0)
            m_list->Remove(index, false);
    }
    // The panels are owned by m_charts but are also Qt children of the chart area once
    // FinishCharts has run. They must go before the QWidget destructor deletes its child widgets;
    // a panel destroyed first detaches itself from its parent and is not deleted twice.
    m_charts.clear();
}

void TfrmMultiGrafik::BuildMenus()
{
    m_menuBar = new QMenuBar(this);
    m_menuBar->setObjectName(QStringLiteral("mmuGrafic"));
    m_layout->setMenuBar(m_menuBar);
    QMenu* menu = m_menuBar->addMenu(QStringLiteral("&Grafik"));
    // Creates a menu entry and connects it. The name may be null, as for the chart types, which
    // get a numbered name afterwards.
    auto item = [this](QMenu* parent, const char* name, const QString& text, auto slot) {
        QAction* action = parent->addAction(text);
        if (name)
            action->setObjectName(QString::fromLatin1(name));
        // The triggered signal is not sent by setChecked, so SyncButtons and SetChartType can set
        // check marks without starting the command again.
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    item(menu, "meiSave", QStringLiteral("Speichern unter..."), [this] { SaveMenuClick(); });
    QMenu* copy = menu->addMenu(QStringLiteral("in Zwischenablage kopieren"));
    item(copy, "meiBMP", QStringLiteral("als Bitmap"), [this] { CopyBitmap(); });
    item(copy, "meiWMF", QStringLiteral("als Metadatei"), [this] { CopyMetafile(); });
    menu->addSeparator();
    QMenu* types = menu->addMenu(QStringLiteral("Grafiktyp"));
    // An action group is exclusive by default: checking one type unchecks the previous one, so
    // SetChartType has to check just the new entry.
    auto* group = new QActionGroup(this);
    for (int type = 0; type < kChartTypeCount; ++type) {
        QAction* action = item(types, nullptr, ChartTypeCaption(type), [this, type] { SetChartType(type); });
        action->setObjectName(QStringLiteral("meiType%1").arg(type));
        action->setCheckable(true);
        // Side-by-side bars are the start type. This matches the first icon of the type button and
        // the series that SetSeriesCount creates, and the three have to stay in step.
        action->setChecked(type == kBarsSide);
        group->addAction(action);
        m_typeItems[type] = action;
    }
    types->addSeparator();
    m_mei3D = item(types, "mei3D", QStringLiteral("3D-Grafik"), [this] { Toggle3D(); });
    m_mei3D->setCheckable(true);
    m_mei3D->setChecked(true);
    QMenu* options = menu->addMenu(QStringLiteral("Diagramm-Optionen"));
    item(options, "meiAxis", QStringLiteral("Achsen..."), [this] { EditOptions(kPageAxes); });
    item(options, "meiLegend", QStringLiteral("Legende..."), [this] { EditOptions(kPageLegend); });
    item(options, "meiTitle", QStringLiteral("Titel..."), [this] { EditOptions(kPageTitle); });
    item(options, "meiOptions", QStringLiteral("Allgemein..."), [this] { EditOptions(kPageGeneral); });
    options->addSeparator();
    item(options, "meiEditGrafik", QStringLiteral("Diagramm bearbeiten..."), [this] { EditOptions(kPageAll); });
    QMenu* objects = menu->addMenu(QStringLiteral("Objekt"));
    QMenu* text = objects->addMenu(QStringLiteral("Textfeld"));
    // The order is that of the shape indexes from 1 on. Tag 1 takes the first row and calls
    // ChooseShape(1), a rectangle; the line has index 0 and its own entry below.
    const std::pair<const char*, const char*> fields[] = {
        {"meiRect", "Rechteck"}, {"meiRoundRect", "abgerundetes Rechteck"}, {"meiHexagon", "Sechseck"},
        {"meiRhomb", "Diamant"}, {"meiTriangle", "Dreieck"},                {"meiTriangleInvert", "gespiegeltes Dreieck"},
        {"meiEllipse", "Ellipse"}};
    for (int tag = 1; tag <= 7; ++tag)
        item(text, fields[tag - 1].first, QString::fromUtf8(fields[tag - 1].second), [this, tag] { ChooseShape(tag); });
    item(objects, "meiLine", QStringLiteral("Linie/Pfeil"), [this] { ChooseShape(0); });
    objects->addSeparator();
    item(objects, "meiFormat", QStringLiteral("formatieren"), [this] { FormatSelected(); });
    item(objects, "meiDelete", QStringLiteral("löschen"), [this] { DeleteSelected(); });
}

// Creates the toolbar with icons painted in code, so no image files are needed. The checked states
// set here are starting values; once a chart exists, SyncButtons replaces those of the 3D, grid
// and legend buttons.
void TfrmMultiGrafik::BuildToolBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("tobGrafic"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(2);
    auto button = [bar](const char* name, const QString& hint) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoRaise(true);
        b->setToolTip(hint);
        b->setMinimumHeight(26);
        return b;
    };
    m_spbPreview = button("spbPreview", QStringLiteral("Druckvorschau"));
    {
        QPixmap glyph(20, 20);
        glyph.fill(Qt::transparent);
        QPainter p(&glyph);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(4, 2, 12, 16);
        p.drawLine(7, 6, 13, 6);
        p.drawLine(7, 9, 13, 9);
        p.drawLine(7, 12, 11, 12);
        // The painter has to finish before the pixmap is handed to the icon, since a pixmap should
        // not be copied while it is being painted on.
        p.end();
        m_spbPreview->setIcon(QIcon(glyph));
    }
    m_spbArt = button("spbArt", QStringLiteral("Grafiktyp"));
    m_spbArt->setMinimumWidth(40);
    m_spbArt->setCheckable(true);
    m_spbArt->setIcon(QIcon(ChartTypeGlyph(kBarsSide)));
    m_spbArt->setIconSize(QSize(28, 18));
    m_spb3D = button("spb3D", QStringLiteral("3D-Grafik"));
    m_spb3D->setText(QStringLiteral("3D"));
    QFont bold = m_spb3D->font();
    bold.setBold(true);
    m_spb3D->setFont(bold);
    m_spb3D->setCheckable(true);
    m_spb3D->setChecked(true);
    m_spbHorzGrid = button("spbHorzGrid", QStringLiteral("Horizontale Linien"));
    m_spbHorzGrid->setCheckable(true);
    m_spbVertGrid = button("spbVertGrid", QStringLiteral("Vertikale Linien"));
    m_spbVertGrid->setCheckable(true);
    auto gridGlyph = [](bool horizontal) {
        QPixmap glyph(20, 20);
        glyph.fill(Qt::transparent);
        QPainter p(&glyph);
        p.setPen(Qt::black);
        p.drawRect(2, 2, 15, 15);
        // Gives three grid lines, at 6, 10 and 14, inside the frame.
        for (int i = 6; i < 17; i += 4)
            horizontal ? p.drawLine(2, i, 17, i) : p.drawLine(i, 2, i, 17);
        return glyph;
    };
    m_spbHorzGrid->setIcon(QIcon(gridGlyph(true)));
    m_spbVertGrid->setIcon(QIcon(gridGlyph(false)));
    m_spbLegend = button("spbLegend", QStringLiteral("Legende"));
    m_spbLegend->setCheckable(true);
    m_spbLegend->setChecked(true);
    {
        QPixmap glyph(20, 20);
        glyph.fill(Qt::transparent);
        QPainter p(&glyph);
        p.setPen(Qt::black);
        p.setBrush(Qt::white);
        p.drawRect(2, 3, 15, 13);
        p.fillRect(4, 6, 4, 3, Qt::red);
        p.fillRect(4, 11, 4, 3, Qt::blue);
        p.drawLine(10, 7, 15, 7);
        p.drawLine(10, 12, 15, 12);
        p.end();
        m_spbLegend->setIcon(QIcon(glyph));
    }
    m_spbShape = button("spbShape", QStringLiteral("Zeichenobjekt"));
    m_spbShape->setMinimumWidth(35);
    m_spbShape->setCheckable(true);
    m_spbShape->setIcon(QIcon(ShapeGlyph(1)));
    m_spbDialog = button("spbDialog", QStringLiteral("Diagramm bearbeiten..."));
    {
        QPixmap glyph(20, 20);
        glyph.fill(Qt::transparent);
        QPainter p(&glyph);
        p.setPen(Qt::black);
        p.setBrush(QColor(255, 255, 200));
        p.drawRect(2, 2, 15, 15);
        p.setBrush(Qt::red);
        p.drawRect(5, 9, 3, 7);
        p.setBrush(Qt::blue);
        p.drawRect(10, 5, 3, 11);
        p.end();
        m_spbDialog->setIcon(QIcon(glyph));
    }

    row->addWidget(m_spbPreview);
    row->addWidget(Divider(bar));
    row->addWidget(m_spbArt);
    row->addWidget(Divider(bar));
    row->addWidget(m_spb3D);
    row->addWidget(Divider(bar));
    row->addWidget(m_spbHorzGrid);
    row->addWidget(m_spbVertGrid);
    row->addWidget(Divider(bar));
    row->addWidget(m_spbLegend);
    row->addWidget(Divider(bar));
    row->addWidget(m_spbShape);
    row->addWidget(Divider(bar));
    row->addWidget(m_spbDialog);
    row->addStretch(1);
    m_layout->addWidget(bar);

    // The buttons are connected through clicked rather than toggled, because clicked is not sent
    // when setChecked changes a button. Otherwise SyncButtons would set off the commands it is
    // reporting on.
    connect(m_spbPreview, &QToolButton::clicked, this, [this] { PreviewClick(); });
    connect(m_spbArt, &QToolButton::clicked, this, [this] { ArtClick(); });
    connect(m_spb3D, &QToolButton::clicked, this, [this] { Toggle3D(); });
    connect(m_spbHorzGrid, &QToolButton::clicked, this, [this] { ToggleHorzGrid(); });
    connect(m_spbVertGrid, &QToolButton::clicked, this, [this] { ToggleVertGrid(); });
    connect(m_spbLegend, &QToolButton::clicked, this, [this] { ToggleLegend(); });
    connect(m_spbShape, &QToolButton::clicked, this, [this] { ShapeClick(); });
    connect(m_spbDialog, &QToolButton::clicked, this, [this] { EditOptions(kPageAll); });
}

// ------------------------------------------------------------ feeding

TfrmMultiGrafik::Entry* TfrmMultiGrafik::EntryOf(int chart)
{
    // Charts, series and points are numbered from 1 in this class, so chart 1 is element 0. The
    // pointer returned is null for a number out of range and stays valid until SetChartCount
    // rebuilds the vector.
    return chart >= 1 && chart <= ChartCount() ? &m_charts[std::size_t(chart - 1)] : nullptr;
}

TChartPanel* TfrmMultiGrafik::Panel(int chart) const
{
    return chart >= 1 && chart <= ChartCount() ? m_charts[std::size_t(chart - 1)].panel.get() : nullptr;
}

int TfrmMultiGrafik::SeriesCountOf(int chart) const
{
    return chart >= 1 && chart <= ChartCount() ? m_charts[std::size_t(chart - 1)].seriesCount : 0;
}

int TfrmMultiGrafik::PointCountOf(int chart) const
{
    return chart >= 1 && chart <= ChartCount() ? m_charts[std::size_t(chart - 1)].pointCount : 0;
}

// First step of feeding. It discards the earlier charts with their data and creates empty, hidden
// panels, which stay without a parent until FinishCharts places them.
void TfrmMultiGrafik::SetChartCount(int n)
{
    m_charts.clear();
    for (int i = 0; i < n; ++i) {
        Entry entry;
        entry.panel = std::make_unique<TChartPanel>();
        entry.panel->hide();
        // The connections survive the later move into the vector because the panel lives on the
        // heap and the move transfers just its owning pointer.
        connect(entry.panel.get(), &TChartPanel::objectChanged, this, [this] { SyncButtons(); });
        connect(entry.panel.get(), &TChartPanel::legendDeleted, this, [this] { m_spbLegend->setChecked(false); });
        // The shape button stays pressed while an insertion is pending and comes up when the panel
        // reports that the shape is in place.
        connect(entry.panel.get(), &TChartPanel::shapeInserted, this, [this] { m_spbShape->setChecked(false); });
        m_charts.push_back(std::move(entry));
    }
}

// Adds n series to what the chart already has, so it belongs once after SetChartCount. The series
// start as side-by-side bars without marks and with a default title such as "Serie 1.3" for the
// third.
void TfrmMultiGrafik::SetSeriesCount(int chart, int n)
{
    Entry* entry = EntryOf(chart);
    if (!entry)
        return;
    entry->seriesCount = n;
    TChart& c = entry->panel->Chart();
    for (int i = 1; i <= n; ++i) {
        TChartSeries& s = c.AddSeries(TSeriesKind::Bar);
        s.multiBar = TMultiBar::Side;
        s.marks.visible = false;
        s.title = QStringLiteral("Serie 1.") + QString::number(i);
    }
}

void TfrmMultiGrafik::SetSeriesTitle(int chart, int series, const QString& title)
{
    Entry* entry = EntryOf(chart);
    // The number is tested against the stored count and against the chart itself, because the
    // index is used directly in the chart's series list.
    if (!entry || series < 1 || series > entry->seriesCount || series > entry->panel->Chart().SeriesCount())
        return;
    entry->panel->Chart().Series(series - 1).title = title;
}

// Sizes one series and resets its values to 0 and its labels to empty text, so it must come before
// values and labels are set.
void TfrmMultiGrafik::SetPointCount(int chart, int series, int n)
{
    Entry* entry = EntryOf(chart);
    if (!entry || series < 1 || series > entry->seriesCount || series > entry->panel->Chart().SeriesCount())
        return;
    // The count is kept per chart, not per series, and the latest call wins. SetPointValue checks
    // against it, so a series' values should follow its own SetPointCount, as they do in Feed.
    entry->pointCount = n;
    TChartSeries& s = entry->panel->Chart().Series(series - 1);
    // A negative count gives an empty series instead of wrapping round to a huge size.
    s.values.assign(std::size_t(std::max(0, n)), 0.0);
    s.labels = QStringList();
    for (int i = 0; i < n; ++i)
        s.labels << QString();
}

void TfrmMultiGrafik::SetPointLabel(int chart, int point, const QString& label)
{
    Entry* entry = EntryOf(chart);
    if (!entry || point < 1 || point > entry->pointCount)
        return;
    TChart& c = entry->panel->Chart();
    // The series hold their own label lists, so the text goes into each one that is long enough;
    // shorter series are skipped.
    for (int i = 0; i < c.SeriesCount(); ++i)
        if (point <= c.Series(i).labels.size())
            c.Series(i).labels[point - 1] = label;
}

void TfrmMultiGrafik::SetPointValue(int chart, int series, double value, int point)
{
    Entry* entry = EntryOf(chart);
    if (!entry || series < 1 || series > entry->seriesCount || point < 1 || point > entry->pointCount)
        return;
    TChart& c = entry->panel->Chart();
    if (series > c.SeriesCount())
        return;
    TChartSeries& s = c.Series(series - 1);
    // The series' own length is checked as well, because the count tested above is shared by the
    // chart's series and one of them may be shorter.
    if (point <= int(s.values.size()))
        s.values[std::size_t(point - 1)] = value;
}

// Last step of feeding: sets the starting look and moves the panels into the window. The type icon
// returns to side-by-side bars because SetSeriesCount has just made such series.
void TfrmMultiGrafik::FinishCharts()
{
    m_spbArt->setIcon(QIcon(ChartTypeGlyph(kBarsSide)));
    for (Entry& entry : m_charts) {
        TChart& c = entry.panel->Chart();
        c.BottomAxis().gridStyle = Qt::SolidLine;
        c.BottomAxis().gridVisible = false;
        c.LeftAxis().gridStyle = Qt::SolidLine;
        c.LeftAxis().gridVisible = false;
        c.SetBorder(true);
        c.SetBackColor(Qt::white);
        // Setting a parent hides a widget in Qt, so show has to come after it; without that call
        // the chart would stay invisible.
        entry.panel->setParent(m_chartArea);
        m_chartArea->layout()->addWidget(entry.panel.get());
        entry.panel->show();
    }
    SyncButtons();
}

// Replaces the window's content with one chart built from the feed. Series, points and labels
// beyond kMaxChartItems are left out.
void TfrmMultiGrafik::Feed(const calc::TChartFeed& feed)
{
    const int n = std::min<int>(int(feed.series.size()), calc::kMaxChartItems);
    SetChartCount(1);
    SetSeriesCount(1, n);
    for (int k = 1; k <= n; ++k) {
        const calc::TChartFeedSeries& series = feed.series[std::size_t(k - 1)];
        const int m = std::min<int>(int(series.values.size()), calc::kMaxChartItems);
        // The size must be set before the values, which SetPointValue would otherwise reject or
        // write into a list too short for them.
        SetPointCount(1, k, m);
        SetSeriesTitle(1, k, series.title);
        for (int j = 1; j <= m; ++j)
            SetPointValue(1, k, series.values[std::size_t(j - 1)], j);
    }
    // Labels come after the series loop because SetPointCount blanks them and SetPointLabel needs
    // the finished lists to write into.
    for (int j = 1; j <= feed.labels.size() && j <= calc::kMaxChartItems; ++j)
        SetPointLabel(1, j, feed.labels[j - 1]);
    FinishCharts();
}

// ------------------------------------------------------------ commands

void TfrmMultiGrafik::SyncButtons()
{
    // The chart is the source of truth: commands change it first and the controls are then read
    // back from it. This also keeps the 3D menu entry and the 3D button equal, whichever was used.
    // Without a panel the controls stay as they are.
    TChartPanel* panel = Panel();
    if (!panel)
        return;
    const TChart& c = panel->Chart();
    m_spb3D->setChecked(c.View3D());
    m_mei3D->setChecked(c.View3D());
    // Horizontal lines start from the values on the left axis, so they belong to that axis, and
    // the vertical ones to the bottom axis.
    m_spbHorzGrid->setChecked(c.LeftAxis().gridVisible);
    m_spbVertGrid->setChecked(c.BottomAxis().gridVisible);
    m_spbLegend->setChecked(c.Legend().visible);
}

void TfrmMultiGrafik::ArtClick()
{
    TfrmSelect picker(this);
    picker.SetButtonWidth(36);
    picker.SetRows(2);
    for (int type = 0; type < kChartTypeCount; ++type)
        picker.AddImage(ChartTypeGlyph(type, true), ChartTypeHint(type));
    const int index = picker.Popup(-1, m_spbArt->mapToGlobal(QPoint(0, m_spbArt->height())));
    // A click has pressed the checkable button; it is released by hand once the picker has closed,
    // whatever was chosen.
    m_spbArt->setChecked(false);
    // The order in which the images were added is the type number, so the index can be passed on
    // directly. A negative index is ignored by SetChartType.
    SetChartType(index);
}

// Switches the chart type by building new series with the old data. The type, menu mark and icon
// are updated even when there is no chart yet.
void TfrmMultiGrafik::SetChartType(int type)
{
    if (type < 0 || type >= kChartTypeCount)
        return;
    m_type = type;
    m_typeItems[type]->setChecked(true);
    m_spbArt->setIcon(QIcon(ChartTypeGlyph(type)));
    TChartPanel* panel = Panel();
    if (!panel)
        return;
    TChart& c = panel->Chart();
    // The new series are completed before ClearSeries runs, because the references to the old ones
    // are no longer valid after it.
    std::vector<std::unique_ptr<TChartSeries>> made;
    for (int i = 0; i < c.SeriesCount(); ++i) {
        const TChartSeries& old = c.Series(i);
        auto s = std::make_unique<TChartSeries>();
        // Kind, stairs, pointer and bar stacking come from the new type; the fields copied below
        // are what the user or the feed supplied. A series property that should survive a type
        // change must be added to that list.
        ApplyType(*s, type);
        s->values = old.values;
        s->labels = old.labels;
        s->active = old.active;
        s->marks = old.marks;
        s->color = old.color;
        s->showInLegend = old.showInLegend;
        s->title = old.title;
        made.push_back(std::move(s));
    }
    c.ClearSeries();
    for (auto& s : made)
        c.AddSeries(std::move(s));
    panel->update();
}

void TfrmMultiGrafik::Toggle3D()
{
    if (TChartPanel* panel = Panel()) {
        panel->Chart().SetView3D(!panel->Chart().View3D());
        panel->update();
    }
    // The click has already flipped the control that was used; this sets both 3D controls to what
    // the chart now says.
    SyncButtons();
}

void TfrmMultiGrafik::ToggleHorzGrid()
{
    if (TChartPanel* panel = Panel()) {
        panel->Chart().LeftAxis().gridVisible = !panel->Chart().LeftAxis().gridVisible;
        panel->update();
    }
    SyncButtons();
}

void TfrmMultiGrafik::ToggleVertGrid()
{
    if (TChartPanel* panel = Panel()) {
        panel->Chart().BottomAxis().gridVisible = !panel->Chart().BottomAxis().gridVisible;
        panel->update();
    }
    SyncButtons();
}

void TfrmMultiGrafik::ToggleLegend()
{
    TChartPanel* panel = Panel();
    if (!panel)
        return;
    // The legend is an object on the panel and can have been deleted. In that case switching it on
    // means creating a new one.
    if (TGraficObject* legend = panel->Objects().FindKind(TGraficObject::kLegend))
        legend->SetVisible(!legend->GetVisible());
    else
        panel->Objects().CreateObject(panel, TGraficObject::kLegend, 0);
    panel->update();
    m_spbLegend->setChecked(panel->Chart().Legend().visible);
}

void TfrmMultiGrafik::ShapeClick()
{
    TChartPanel* panel = Panel();
    // Pressing the button again while an insertion is pending cancels it instead of opening the
    // picker.
    if (panel && panel->InsertMode() != 0) {
        panel->CancelInsert();
        m_spbShape->setChecked(false);
        return;
    }
    TfrmSelect picker(this);
    picker.SetButtonWidth(28);
    picker.SetRows(2);
    for (int i = 0; i < 8; ++i)
        picker.AddImage(ShapeGlyph(i), ShapeHint(i));
    // The picker index goes on unchanged, and ChooseShape also handles a negative one by releasing
    // the button.
    ChooseShape(picker.Popup(-1, m_spbShape->mapToGlobal(QPoint(0, m_spbShape->height()))));
}

void TfrmMultiGrafik::ChooseShape(int index)
{
    TChartPanel* panel = Panel();
    // Tested here too, because the menu entries call this method without passing through
    // ShapeClick.
    if (panel && panel->InsertMode() != 0) {
        panel->CancelInsert();
        m_spbShape->setChecked(false);
        return;
    }
    if (index < 0 || !panel) {
        m_spbShape->setChecked(false);
        return;
    }
    // Mode 0 means that no insertion is pending, so the types start at 1: the line with index 0
    // becomes 1 and the ellipse with index 7 becomes 8.
    const int type = index + 1;
    TGraficObject* selected = panel->Objects().Selected();
    // With a shape selected, the choice changes that shape's form and no new one is inserted.
    if (selected && selected->Kind() == TGraficObject::kShape) {
        m_spbShape->setChecked(false);
        static_cast<TShape*>(selected)->SetShapeType(type);
        return;
    }
    panel->SetInsertMode(type);
    // The button stays down until the panel signals shapeInserted or the insertion is cancelled.
    m_spbShape->setChecked(true);
}

void TfrmMultiGrafik::FormatSelected()
{
    if (TChartPanel* panel = Panel())
        if (TGraficObject* selected = panel->Objects().Selected())
            selected->Format();
}

void TfrmMultiGrafik::DeleteSelected()
{
    if (TChartPanel* panel = Panel())
        if (TGraficObject* selected = panel->Objects().Selected())
            selected->Delete();
}

// Opens the options dialog with the pages named by the mask and redraws the chart if it was
// accepted. Several menu entries share it and differ just in the mask.
void TfrmMultiGrafik::EditOptions(int pageMask)
{
    TChartPanel* panel = Panel();
    if (!panel)
        return;
    // The legend page needs a legend to work on, so a missing one is created before the chart is
    // loaded into the dialog.
    if (pageMask == kPageLegend && !panel->Objects().HasKind(TGraficObject::kLegend))
        panel->Objects().CreateObject(panel, TGraficObject::kLegend, 0);
    TfrmGrafOptions dialog;
    dialog.SetPages(pageMask);
    dialog.LoadChart(&panel->Chart());
    if (dialog.exec() == QDialog::Accepted) {
        panel->update();
        SyncButtons();
    }
}

QImage TfrmMultiGrafik::ChartImage() const
{
    TChartPanel* panel = Panel();
    if (!panel)
        return QImage();
    return panel->ToImage();
}

// Returns the drawing as an SVG document, or an empty array without a panel, which SaveTo treats
// as a failed write.
QByteArray TfrmMultiGrafik::ChartSvg() const
{
    TChartPanel* panel = Panel();
    if (!panel)
        return QByteArray();
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator generator;
    generator.setOutputDevice(&buffer);
    generator.setSize(panel->size());
    // A view box equal to the size makes one drawing unit one panel pixel, so Render can use the
    // panel's own rectangle.
    generator.setViewBox(QRect(QPoint(0, 0), panel->size()));
    generator.setTitle(windowTitle());
    // The drawing's pixels are the screen's: its texts take the size they
    // have on the screen (the generator's own 72 per inch would shrink them).
    generator.setResolution(panel->logicalDpiY());
    QPainter painter(&generator);
    painter.fillRect(QRect(QPoint(0, 0), panel->size()), Qt::white);
    panel->Render(painter, QRect(QPoint(0, 0), panel->size()), false);
    // The generator writes the document to the buffer when painting ends; reading the buffer
    // before that would give incomplete data.
    painter.end();
    return buffer.data();
}

// Records the same drawing as ChartSvg, but into an EMF recorder. The painter is ended before the
// bytes are taken, so that the recording is complete.
QByteArray TfrmMultiGrafik::ChartEmf() const
{
    TChartPanel* panel = Panel();
    if (!panel)
        return QByteArray();
    const QRect area(QPoint(0, 0), panel->size());
    TEmfRecorder recorder(panel->size());
    QPainter painter(&recorder);
    painter.fillRect(area, Qt::white);
    panel->Render(painter, area, false);
    painter.end();
    return recorder.Bytes();
}

// Writes the chart in the format given by the extension and throws EInOutError if the file cannot
// be opened, written or committed. The final name can differ from the one passed in, because the
// extension is normalized.
void TfrmMultiGrafik::SaveTo(const QString& fileName)
{
    // The type comes from the file's own name, never from a folder's.
    const QFileInfo info(fileName);
    QString suffix = info.fileName().contains(QLatin1Char('.')) ? info.suffix().toLower() : QString();
    QString base = fileName;
    // Cuts the extension with its dot: for "chart.PNG" 9 - 5 = 4 characters go, leaving "chart". A
    // bare trailing dot, as in "chart.", is cut as well, so the new extension does not follow two
    // dots.
    if (!suffix.isEmpty() || info.fileName().endsWith(QLatin1Char('.')))
        base.chop(info.fileName().size() - info.fileName().lastIndexOf(QLatin1Char('.')));
    // An extension that is unknown or absent becomes emf. "plots.old/chart" is saved as
    // "plots.old/chart.emf", and "chart.PNG" as "chart.png".
    if (suffix != QLatin1String("bmp") && suffix != QLatin1String("png") && suffix != QLatin1String("svg")
        && suffix != QLatin1String("emf"))
        suffix = QStringLiteral("emf");
    const QString target = base + QLatin1Char('.') + suffix;

    // QSaveFile writes to a temporary file and replaces the target on commit. If an error is
    // thrown before that, an existing file keeps its old content.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        throw platform::EInOutError(platform::WriteErrorText());
    bool written = false;
    if (suffix == QLatin1String("svg") || suffix == QLatin1String("emf")) {
        const QByteArray drawing = suffix == QLatin1String("svg") ? ChartSvg() : ChartEmf();
        // The test for empty data is needed because writing zero bytes would count as a success
        // and leave an empty file.
        written = !drawing.isEmpty() && file.write(drawing) == drawing.size();
    } else {
        // The format is passed explicitly, since the writer gets an open device and not a file
        // name to read it from.
        QImageWriter writer(&file, suffix.toLatin1());
        written = writer.write(ChartImage());
    }
    if (!written || !file.commit())
        throw platform::EInOutError(platform::WriteErrorText());
}

void TfrmMultiGrafik::SaveMenuClick()
{
    platform::FileDialogRequest request;
    request.caption = QStringLiteral("Speichern unter");
    // The metafile is what a name without extension becomes.
    request.filter = QStringLiteral(
        "Windows-Metafile (*.emf);;Bitmap (*.bmp);;PNG-Bild (*.png);;SVG-Zeichnung (*.svg)");
    request.defaultSuffix = QStringLiteral("emf");
    const std::optional<QString> name = platform::Ui().SaveFileName(request);
    // A cancelled dialog or an empty name ends the command without an error.
    if (!name || name->isEmpty())
        return;
    SaveTo(*name);
}

void TfrmMultiGrafik::CopyBitmap()
{
    QApplication::clipboard()->setImage(ChartImage());
}

void TfrmMultiGrafik::CopyMetafile()
{
    // Offers the drawing as SVG and as a bitmap together, so a program that cannot read SVG can
    // still paste the picture. The clipboard takes ownership of the data object, which must not be
    // deleted here.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/svg+xml"), ChartSvg());
    data->setImageData(ChartImage());
    QApplication::clipboard()->setMimeData(data);
}

void TfrmMultiGrafik::PreviewClick()
{
    TChartPanel* panel = Panel();
    if (!panel)
        return;
    // The composer keeps chart pictures as metafiles recorded from the
    // drawing.
    const QRect area(QPoint(0, 0), panel->size());
    // QPicture stores the drawing commands instead of pixels, so the chart can be scaled later
    // without getting coarse. Painting has to end before the picture is used.
    QPicture picture;
    QPainter painter(&picture);
    painter.fillRect(area, Qt::white);
    panel->Render(painter, area, false);
    painter.end();
    TPrintPreview report;
    // If the chart cannot be added to the report, no preview opens.
    if (!AddChartPicture(report, picture))
        return;
    ShowPreview(report, m_spooler, false);
}

void TfrmMultiGrafik::closeEvent(QCloseEvent* event)
{
    // The window leaves the list on closing and not just in its destructor, because deletion on
    // close is deferred by Qt. In between, the list would still count a closed window; the
    // destructor later finds no entry and skips the step.
    if (m_list) {
        const int index = m_list->IndexOf(this);
        if (index >= 0)
            m_list->Remove(index, false);
    }
    QWidget::closeEvent(event);
}

void TfrmMultiGrafik::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete)
        DeleteSelected();
    // The base class still gets the key, Delete included, so the usual handling by parent widgets
    // goes on.
    QWidget::keyPressEvent(event);
}

// ------------------------------------------------------------ registration

void RegisterChartWindows(platform::UiServices& ui, QMdiArea* area, TGraficList* list, TSpooler* spooler)
{
    // Registers the function that opens a chart window for this kind. Area, list and spooler are
    // captured as QPointer because it may run after one of them has been destroyed; it then sees
    // null instead of a dangling pointer.
    ui.RegisterWindow(QString::fromLatin1(calc::kChartWindowKind),
                      [area = QPointer<QMdiArea>(area), list = QPointer<TGraficList>(list),
                       spooler = QPointer<TSpooler>(spooler)](calc::TChartFeed& feed) {
                          auto* window = new TfrmMultiGrafik(list.data());
                          window->SetSpooler(spooler.data());
                          // The size set by the constructor is remembered before placing, since
                          // the MDI frame may shrink the window.
                          const QSize own = window->size();
                          calc::PlaceWindow(window, area);
                          window->show();
                          // A frame takes the smallest size of its window's
                          // layout, which leaves no room for the chart: it
                          // gets the window's own size, inside the area.
                          if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
                              // The difference between frame and window is the border and title
                              // bar. If a 200 x 130 frame holds a 190 x 100 window, that is 10 x
                              // 30, and a 586 x 375 window gets a frame of 596 x 405.
                              frame->resize(own + frame->size() - window->size());
                              calc::KeepInArea(frame);
                          }
                          window->Feed(feed);
                          // The user is told about cut data after the chart has been filled, so
                          // the message refers to something already on the screen.
                          if (feed.truncated)
                              platform::ShowInfo(calc::ChartTruncatedText());
                      });
}

} // namespace output
