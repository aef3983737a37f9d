/*
 * Runs a dialog with two tabs: a curve of values over the periods of a horizon, and a formula rule
 * with limits and a calculation mode. The curve page edits a private copy, m_edited: leaving a
 * field runs a handler that writes to the copy, and what depends on it is shown again from there.
 * The rule page keeps its state in its widgets until GetSourceRec reads them. Actions that take no
 * focus first push the field being typed into through CommitFocusedField and stop if it is
 * refused. To start from the global curve, call SetGlobalZD before SetZD with null.
 */
#include "model/ui/zdform.h"

#include "model/horizon.h"
#include "model/numberentry.h"
#include "model/ui/formulapanel.h"
#include "model/ui/realedit.h"
#include "model/ui/timeedit.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace model {

// ---------------------------------------------------------------- preview

// The curve in small: axes, a green zero line where the values change sign,
// the values in red; the step curve as steps.
class TZDPreview : public QWidget {
public:
    explicit TZDPreview(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("DrawRegion"));
        setFixedSize(154, 120);
    }
    // Keeps the pointer without owning it, and painting happens later. Whoever replaces the curve
    // must call Show again before the next paint; UpdateValueRange does so with m_edited. The two
    // limits must differ, because the paint divides by their distance.
    void Show(const TZD* zd, Extended smallest, Extended largest)
    {
        m_zd = zd;
        m_smallest = smallest;
        m_largest = largest;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const int w = width();
        const int h = height();
        painter.fillRect(rect(), Qt::white);
        // With fewer than two values there is no segment to draw, and count - 1 below would be a
        // division by zero.
        if (!m_zd || m_zd->Count() < 2)
            return;
        const int count = m_zd->Count();
        // The curve spans x from 4 to w - 4 and y from h - 5 up to 4. At 154 by 120 pixels, 74
        // values give 146 / 73 = 2 pixels per period, and a range of -50 to 50 gives 111 / 100 =
        // 1.11 pixels per unit.
        const double dx = static_cast<double>(RoundToReal48(Extended(w - 8) / (count - 1)));
        const double dy = static_cast<double>(RoundToReal48((h - 9) / (m_largest - m_smallest)));
        const double smallest = static_cast<double>(m_smallest);
        painter.setPen(QPen(Qt::black, 1));
        painter.drawLine(4, 4, 4, h - 5);
        painter.drawLine(4, h - 5, w - 4, h - 5);
        if (m_largest > 0 && m_smallest < 0) {
            painter.setPen(QPen(QColor(0, 128, 0), 1));
            // This is yOf for the value 0, written out: with -50 to 50 it is 115 - 55.5, cut to
            // 59. It is drawn before the curve so that the red line lies on top.
            const int y = static_cast<int>(std::trunc(dy * smallest + h - 5));
            painter.drawLine(2, y, w - 4, y);
        }
        auto yOf = [&](Extended v) { return static_cast<int>(std::trunc((h - 5) - dy * (double(v) - smallest))); };
        auto xOf = [&](int i) { return static_cast<int>(std::trunc(dx * i + 4)); };
        painter.setPen(QPen(Qt::red, 1));
        QPoint at(4, yOf(m_zd->GetItem(0)));
        for (int i = 1; i < count; ++i) {
            const Extended v = m_zd->GetItem(i);
            // A step holds its old value up to the next period's x and changes there with a
            // vertical line. Equal neighbours give one continued horizontal line, so the last
            // value shows only as a jump at the right edge.
            if (m_zd->GetCurveType() == kZDStep) {
                const QPoint across(xOf(i), at.y());
                painter.drawLine(at, across);
                at = across;
                if (v != m_zd->GetItem(i - 1)) {
                    const QPoint down(xOf(i), yOf(v));
                    painter.drawLine(at, down);
                    at = down;
                }
            } else {
                const QPoint next(xOf(i), yOf(v));
                painter.drawLine(at, next);
                at = next;
            }
        }
    }

private:
    static Extended RoundToReal48(Extended v) { return platform::RoundToReal48(v); }

    // Null until the first Show; the paint then leaves just the white background.
    const TZD* m_zd = nullptr;
    Extended m_smallest = 0;
    Extended m_largest = 1;
};

namespace {

// One button of the curve row. The type doubles as the button's id in m_curveGroup, which is how a
// click yields a type and how a type finds its button.
struct CurveButton {
    const char* name;
    const char* hint;
    // Must be unique in the table, since PressCurveButton looks the button up by it.
    int type;
};

const CurveButton kCurveButtons[] = {
    {"ConstBtn", "konstanter Verlauf", kZDConstant},
    {"LinearBtn", "linearer Verlauf", kZDLinear},
    {"TreppenBtn", "sprungfixer Verlauf", kZDStep},
    {"ProgrBtn", "progressiver Verlauf", kZDProgressive},
    {"LogSBtn", "degressiver Verlauf", kZDDegressive},
    {"UserBtn", "benutzerdefinierter Verlauf", kZDUserDefined},
    {"RandomBtn", "Zufallswerte", kZDRandom},
};

// The glyph of a curve button: the curve's shape drawn small.
QIcon CurveIcon(int type)
{
    QPixmap pixmap(22, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::darkGray, 1));
    painter.drawLine(2, 1, 2, 16);
    painter.drawLine(2, 16, 21, 16);
    painter.setPen(QPen(Qt::red, 1.6));
    QPolygonF curve;
    // Nine points at t = 0 to 1, with y as a height between 0 and 1. The pixel position turns it
    // upside down: height 0 lies at 15, just above the axis, and height 1 at 2.
    for (int i = 0; i <= 8; ++i) {
        const double t = i / 8.0;
        double y = 0;
        switch (type) {
        case kZDConstant: y = 0.5; break;
        case kZDLinear: y = 0.1 + 0.8 * t; break;
        // The floor rises at i = 3, 6 and 8, giving the heights 0.15, 0.40, 0.65 and 0.90. The
        // small addend keeps rounding from losing the last step at t = 1.
        case kZDStep: y = 0.15 + 0.25 * std::floor(t * 3.0 + 0.0001) ; break;
        case kZDProgressive: y = 0.1 + 0.8 * t * t; break;
        case kZDDegressive: y = 0.1 + 0.8 * std::sqrt(t); break;
        // A fixed zigzag rather than real random numbers, so the icon looks the same each time:
        // the heights run 0, 0.7, 0.4, 0.1, 0.8, 0.5, 0.2, 0.9, 0.6.
        case kZDRandom: y = (i * 37 % 10) / 10.0; break;
        default: y = 0.3 + 0.25 * std::sin(t * 6.0); break;
        }
        // When a step changes height, an extra point at the new x and the old height makes a right
        // angle; without it the polyline would slope from one level to the next.
        if (type == kZDStep && i > 0 && curve.last().y() != 15 - 13 * y)
            curve << QPointF(4 + 16 * t, curve.last().y());
        curve << QPointF(4 + 16 * t, 15 - 13 * y);
    }
    painter.drawPolyline(curve);
    return QIcon(pixmap);
}

QIcon GlobeIcon()
{
    QPixmap pixmap(22, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0, 0, 128), 1.2));
    painter.setBrush(QColor(170, 200, 255));
    painter.drawEllipse(QRectF(3, 1, 16, 16));
    painter.drawEllipse(QRectF(7, 1, 8, 16));
    painter.drawLine(QPointF(3, 9), QPointF(19, 9));
    return QIcon(pixmap);
}

// The buddy is what makes an & shortcut in the text move the focus to the field; a null buddy
// gives a plain label.
QLabel* Label(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

} // namespace

// ---------------------------------------------------------------- TZDForm

TZDForm::TZDForm(const TTime& horizon, QWidget* parent) : TZDForm(horizon, parent, QStringLiteral("TZDForm")) {}

// The record is created before the pages, because the handlers connected while building use
// m_edited without a null check. The last call, SetZD with null, fills the widgets from a fresh
// curve, so the dialog has a consistent state before a caller sets anything.
TZDForm::TZDForm(const TTime& horizon, QWidget* parent, const QString& contextKey)
    : platform::ui::TUserWin(parent, contextKey), m_horizon(horizon)
{
    setObjectName(QStringLiteral("ZDForm"));
    m_edited = TZD::Create(m_horizon.GetPeriodCount());

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcoMain"));
    m_zdSheet = new QWidget;
    m_zdSheet->setObjectName(QStringLiteral("ZDSheet"));
    m_rvSheet = new QWidget;
    m_rvSheet->setObjectName(QStringLiteral("RVSheet"));
    m_pages->addTab(m_zdSheet, QStringLiteral("Zeitdynamik"));
    m_pages->addTab(m_rvSheet, QStringLiteral("Rechenvorschrift"));
    // The radio on each tab tells which page counts.
    m_zdRadio = new QRadioButton(m_pages->tabBar());
    m_zdRadio->setObjectName(QStringLiteral("ZDRadio"));
    m_rvRadio = new QRadioButton(m_pages->tabBar());
    m_rvRadio->setObjectName(QStringLiteral("RVRadio"));
    m_pages->tabBar()->setTabButton(0, QTabBar::LeftSide, m_zdRadio);
    m_pages->tabBar()->setTabButton(1, QTabBar::LeftSide, m_rvRadio);
    m_zdRadio->setChecked(true);
    // Connected to clicked, which code does not trigger by calling setChecked; just a click by the
    // user switches the page here.
    connect(m_zdRadio, &QRadioButton::clicked, this, [this] { PageRadioClick(true); });
    connect(m_rvRadio, &QRadioButton::clicked, this, [this] { PageRadioClick(false); });

    BuildZDPage(m_zdSheet);
    BuildRVPage(m_rvSheet);

    m_additionalInfo = new QLabel(this);
    m_additionalInfo->setObjectName(QStringLiteral("additionalInfo"));
    const TButtonRow buttons = MakeButtonRow(QStringLiteral("OK"), QStringLiteral("btnHelp"), m_additionalInfo);
    m_okButton = buttons.ok;
    connect(m_okButton, &QPushButton::clicked, this, &TZDForm::OkClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);
    setMinimumSize(593, 352);

    FinishSetup();
    m_okButton->setEnabled(IsEditable());
    SetZD(nullptr);
}

TZDForm::~TZDForm() = default;

void TZDForm::BuildZDPage(QWidget* page)
{
    // Built in the order the focus moves through them.
    QLayout* curveRow = BuildCurveRow(page);
    QLayout* anchors = BuildAnchors(page);
    QGroupBox* capGroup = BuildCapGroup(page);
    m_preview = new TZDPreview(page);
    QGroupBox* rowsGroup = BuildRowsGroup(page);

    auto* left = new QVBoxLayout;
    left->addLayout(curveRow);
    left->addSpacing(6);
    left->addLayout(anchors);
    left->addWidget(capGroup);
    auto* previewRow = new QHBoxLayout;
    previewRow->addWidget(m_preview);
    previewRow->addStretch(1);
    left->addLayout(previewRow);
    left->addStretch(1);

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left, 1);
    layout->addWidget(rowsGroup);
}

// The curve buttons, one down, and the globe.
QLayout* TZDForm::BuildCurveRow(QWidget* page)
{
    m_curveGroup = new QButtonGroup(this);
    m_curveGroup->setExclusive(true);
    auto* curveRow = new QHBoxLayout;
    curveRow->setSpacing(2);
    for (const CurveButton& b : kCurveButtons) {
        auto* button = new QToolButton(page);
        button->setObjectName(QString::fromLatin1(b.name));
        button->setToolTip(QString::fromUtf8(b.hint));
        button->setIcon(CurveIcon(b.type));
        button->setIconSize(QSize(22, 18));
        button->setCheckable(true);
        button->setAutoRaise(false);
        // With the curve type as id, idClicked hands CurveButtonClick the type directly.
        m_curveGroup->addButton(button, b.type);
        curveRow->addWidget(button);
        // The random button is hidden but stays in the group. A record of that type can still
        // check it, which releases the button that was down before.
        if (b.type == kZDRandom)
            button->hide();
    }
    m_curveGroup->button(kZDUserDefined)->setChecked(true);
    connect(m_curveGroup, &QButtonGroup::idClicked, this, [this](int type) { CurveButtonClick(type); });
    curveRow->addSpacing(8);
    m_globeButton = new QToolButton(page);
    m_globeButton->setObjectName(QStringLiteral("GlobeBtn"));
    m_globeButton->setToolTip(QStringLiteral("Globale Zeitdynamik übernehmen"));
    m_globeButton->setIcon(GlobeIcon());
    m_globeButton->setIconSize(QSize(22, 18));
    // A checkable button toggles itself on a click before its handler runs. GlobeButtonClick
    // therefore begins by setting the state back to what the record says.
    m_globeButton->setCheckable(true);
    m_globeButton->hide();
    m_globeButton->setEnabled(false);
    connect(m_globeButton, &QToolButton::clicked, this, [this] { GlobeButtonClick(); });
    curveRow->addWidget(m_globeButton);
    curveRow->addStretch(1);
    m_globeImage = new QLabel(page);
    m_globeImage->setObjectName(QStringLiteral("GlobeImage"));
    m_globeImage->setPixmap(GlobeIcon().pixmap(22, 18));
    m_globeImage->setToolTip(QStringLiteral("Hinweis: Sie befinden sich in einem globalen Dialog"));
    m_globeImage->hide();
    curveRow->addWidget(m_globeImage);
    return curveRow;
}

// The two anchors and the growth.
QLayout* TZDForm::BuildAnchors(QWidget* page)
{
    m_t0Edit = new TTimeEdit(m_horizon, page);
    m_t0Edit->setObjectName(QStringLiteral("t0Edit"));
    m_t1Edit = new TTimeEdit(m_horizon, page);
    m_t1Edit->setObjectName(QStringLiteral("t1Edit"));
    m_val0Edit = new TRealEdit(page);
    m_val0Edit->setObjectName(QStringLiteral("Val0Edit"));
    m_val1Edit = new TRealEdit(page);
    m_val1Edit->setObjectName(QStringLiteral("Val1Edit"));
    m_stgEdit = new TRealEdit(page);
    m_stgEdit->setObjectName(QStringLiteral("StgEdit"));
    for (TRealEdit* e : {m_val0Edit, m_val1Edit, m_stgEdit}) {
        e->setAlignment(Qt::AlignRight);
        e->setMinimumWidth(90);
    }
    // TTimeEdit and TRealEdit are handled here through their common base QLineEdit.
    for (QLineEdit* e : std::initializer_list<QLineEdit*>{m_t0Edit, m_t1Edit})
        e->setFixedWidth(70);
    m_t0Label = Label(QStringLiteral("1. Wert per "), m_t0Edit, page);
    m_t1Label = Label(QStringLiteral("2. Wert per"), m_t1Edit, page);
    m_val0Label = Label(QStringLiteral("="), m_val0Edit, page);
    m_val1Label = Label(QStringLiteral("="), m_val1Edit, page);
    m_stgLabel = Label(QStringLiteral("Z&u-/Abnahme :"), m_stgEdit, page);
    m_percentLabel = new QLabel(QStringLiteral("%"), page);
    auto* anchors = new QGridLayout;
    anchors->addWidget(m_t0Label, 0, 0);
    anchors->addWidget(m_t0Edit, 0, 1);
    anchors->addWidget(m_val0Label, 0, 2);
    anchors->addWidget(m_val0Edit, 0, 3);
    anchors->addWidget(m_t1Label, 1, 0);
    anchors->addWidget(m_t1Edit, 1, 1);
    anchors->addWidget(m_val1Label, 1, 2);
    anchors->addWidget(m_val1Edit, 1, 3);
    anchors->addWidget(m_stgLabel, 2, 0);
    anchors->addWidget(m_stgEdit, 2, 1, 1, 3);
    anchors->addWidget(m_percentLabel, 2, 4);
    anchors->setColumnStretch(3, 1);
    // The value and growth fields report both leaving and a calculated result to the same handler.
    // The handlers compare with the record first, so being called twice for one entry changes
    // nothing the second time.
    connect(m_t0Edit, &TTimeEdit::left, this, [this] { MonthLeft(true); });
    connect(m_t1Edit, &TTimeEdit::left, this, [this] { MonthLeft(false); });
    connect(m_val0Edit, &TRealEdit::left, this, [this] { ValueLeft(true); });
    connect(m_val0Edit, &TRealEdit::calculated, this, [this] { ValueLeft(true); });
    connect(m_val1Edit, &TRealEdit::left, this, [this] { ValueLeft(false); });
    connect(m_val1Edit, &TRealEdit::calculated, this, [this] { ValueLeft(false); });
    connect(m_stgEdit, &TRealEdit::left, this, [this] { GrowthLeft(); });
    connect(m_stgEdit, &TRealEdit::calculated, this, [this] { GrowthLeft(); });
    return anchors;
}

QGroupBox* TZDForm::BuildCapGroup(QWidget* page)
{
    auto* capGroup = new QGroupBox(page);
    capGroup->setObjectName(QStringLiteral("CapGroup"));
    m_minMaxCheck = new QCheckBox(QStringLiteral("Kappungsgrenze &verwenden"), capGroup);
    m_minMaxCheck->setObjectName(QStringLiteral("MinMaxCheck"));
    m_maxEdit = new TRealEdit(capGroup);
    m_maxEdit->setObjectName(QStringLiteral("MaxEdit"));
    m_minEdit = new TRealEdit(capGroup);
    m_minEdit->setObjectName(QStringLiteral("MinEdit"));
    for (TRealEdit* e : {m_maxEdit, m_minEdit})
        e->setAlignment(Qt::AlignRight);
    auto* capLayout = new QGridLayout(capGroup);
    capLayout->addWidget(m_minMaxCheck, 0, 0, 1, 2);
    capLayout->addWidget(Label(QStringLiteral("M&aximum ="), m_maxEdit, capGroup), 1, 0);
    capLayout->addWidget(m_maxEdit, 1, 1);
    capLayout->addWidget(Label(QStringLiteral("M&inimum ="), m_minEdit, capGroup), 2, 0);
    capLayout->addWidget(m_minEdit, 2, 1);
    // Uses clicked, not toggled: SetZD sets the box from the record, and that must not come back
    // as an edit by the user.
    connect(m_minMaxCheck, &QCheckBox::clicked, this, [this] { CapCheckClick(); });
    for (TRealEdit* e : {m_maxEdit, m_minEdit}) {
        connect(e, &TRealEdit::left, this, [this] { CapLeft(); });
        connect(e, &TRealEdit::calculated, this, [this] { CapLeft(); });
    }
    return capGroup;
}

// " Werteverlauf ": the value rows with their menu and scroll bar.
QGroupBox* TZDForm::BuildRowsGroup(QWidget* page)
{
    m_rowsGroup = new QGroupBox(QStringLiteral(" Werteverlauf "), page);
    m_rowsGroup->setObjectName(QStringLiteral("RowsGroup"));
    m_calcPeriodEdit = new TIntEdit(m_rowsGroup);
    m_calcPeriodEdit->setObjectName(QStringLiteral("CalcPeriodEdit"));
    m_calcPeriodEdit->setAlignment(Qt::AlignRight);
    m_calcPeriodEdit->setFixedWidth(50);
    // The field counts periods from 1 while the record counts from 0; StartPeriodLeft and
    // RefreshAll convert between them.
    connect(m_calcPeriodEdit, &TIntEdit::left, this, [this] { StartPeriodLeft(); });
    auto* rowsLayout = new QGridLayout(m_rowsGroup);
    rowsLayout->setVerticalSpacing(1);
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(Label(QStringLiteral("Funktionswerte ab &Periode :"), m_calcPeriodEdit, m_rowsGroup));
    startRow->addWidget(m_calcPeriodEdit);
    startRow->addStretch(1);
    rowsLayout->addLayout(startRow, 0, 0, 1, 3);

    m_rowMenu = new QMenu(this);
    m_rowMenu->setObjectName(QStringLiteral("RowMenu"));
    // The actions read m_menuRow when they are triggered, so one menu serves all rows. The row is
    // stored just before the menu pops up.
    m_rowMenu->addAction(QStringLiteral("Wert übernehmen bis..."), this, [this] { StartTakeOver(m_menuRow); })
        ->setObjectName(QStringLiteral("miTakeOver"));
    m_rowMenu->addAction(QStringLiteral("Wertebereich markieren und kopieren"), this,
                         [this] { StartCopyRange(m_menuRow); })
        ->setObjectName(QStringLiteral("miCopyRange"));
    m_rowMenu->addAction(QStringLiteral("Abbruch"), this, [this] { CancelRangeAction(); })
        ->setObjectName(QStringLiteral("miCancel"));

    // Rows count from 1, and the number is also the grid row, since grid row 0 holds the start
    // period. Index 0 of the row arrays stays unused, which lets RowOf return 0 for no row.
    for (int row = 1; row <= kRows; ++row) {
        auto* text = new QLabel(m_rowsGroup);
        text->setObjectName(QStringLiteral("Year%1Text").arg(row));
        // Without the filled background the highlight colour set by SetRowHighlight would not be
        // painted.
        text->setAutoFillBackground(true);
        text->setMinimumWidth(110);
        text->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        auto* edit = new TRealEdit(m_rowsGroup);
        edit->setObjectName(QStringLiteral("Year%1Edit").arg(row));
        edit->setAlignment(Qt::AlignRight);
        edit->SetGridCell(true);
        edit->setContextMenuPolicy(Qt::CustomContextMenu);
        // The filter sees the mouse on both the label and the field of a row, which is how
        // eventFilter follows a running range action.
        edit->installEventFilter(this);
        text->installEventFilter(this);
        connect(edit, &TRealEdit::left, this, [this, row] { RowLeft(row); });
        connect(edit, &TRealEdit::calculated, this, [this, row] { RowLeft(row); });
        connect(edit, &QWidget::customContextMenuRequested, this, [this, row, edit](const QPoint& at) {
            m_menuRow = row;
            m_rowMenu->popup(edit->mapToGlobal(at));
        });
        m_rowTexts[row] = text;
        m_rowEdits[row] = edit;
        rowsLayout->addWidget(text, row, 0);
        rowsLayout->addWidget(edit, row, 1);
    }
    // The group itself is watched for the mouse leaving the whole block of rows.
    m_rowsGroup->installEventFilter(this);
    m_scrollBar = new QScrollBar(Qt::Vertical, m_rowsGroup);
    m_scrollBar->setObjectName(QStringLiteral("VertScrollBar"));
    rowsLayout->addWidget(m_scrollBar, 1, 2, kRows, 1);
    // The bar's value is the index, from 0, of the period shown in row 1.
    connect(m_scrollBar, &QScrollBar::valueChanged, this, [this](int value) { ScrollTo(value); });
    return m_rowsGroup;
}

// Unlike the curve page, the edits here are connected to no handler that stores them: the limits,
// the start value and the formula wait in their widgets for GetSourceRec.
void TZDForm::BuildRVPage(QWidget* page)
{
    m_parser = new TParser(page);
    m_parser->setObjectName(QStringLiteral("RV_Parser"));

    auto* paramGroup = new QGroupBox(QStringLiteral(" Parameter "), page);
    paramGroup->setObjectName(QStringLiteral("ParamGroup"));
    m_paramBox = new QComboBox(paramGroup);
    m_paramBox->setObjectName(QStringLiteral("ParamBox"));
    m_paramBox->setEnabled(false);
    m_paramBox->setMinimumWidth(160);
    m_paramButton = new QPushButton(QStringLiteral("<<     übernehmen"), paramGroup);
    m_paramButton->setObjectName(QStringLiteral("ParamButton"));
    m_paramButton->setEnabled(false);
    // In a dialog an auto default button takes over Enter when it has the focus; switched off,
    // Enter stays with OK.
    m_paramButton->setAutoDefault(false);
    connect(m_paramButton, &QPushButton::clicked, this, &TZDForm::ParamButtonClick);
    auto* paramLayout = new QVBoxLayout(paramGroup);
    paramLayout->addWidget(m_paramBox);
    paramLayout->addWidget(m_paramButton);

    auto* rangeGroup = new QGroupBox(page);
    rangeGroup->setObjectName(QStringLiteral("CalcRangeGroup"));
    m_calcRangeCheck = new QCheckBox(QStringLiteral("Kappungsgrenze verwenden"), rangeGroup);
    m_calcRangeCheck->setObjectName(QStringLiteral("CalcRangeCheck"));
    m_calcMinEdit = new TRealEdit(rangeGroup);
    m_calcMinEdit->setObjectName(QStringLiteral("CalcMinEdit"));
    m_calcMaxEdit = new TRealEdit(rangeGroup);
    m_calcMaxEdit->setObjectName(QStringLiteral("CalcMaxEdit"));
    auto* rangeLayout = new QGridLayout(rangeGroup);
    rangeLayout->addWidget(m_calcRangeCheck, 0, 0, 1, 2);
    rangeLayout->addWidget(Label(QStringLiteral("Minimum ="), m_calcMinEdit, rangeGroup), 1, 0);
    rangeLayout->addWidget(m_calcMinEdit, 1, 1);
    rangeLayout->addWidget(Label(QStringLiteral("Maximum ="), m_calcMaxEdit, rangeGroup), 2, 0);
    rangeLayout->addWidget(m_calcMaxEdit, 2, 1);

    auto* modeGroup = new QGroupBox(QStringLiteral(" errechnete Werte "), page);
    modeGroup->setObjectName(QStringLiteral("CalcModeGroup"));
    m_calcUseRadio = new QRadioButton(QStringLiteral("&verwenden"), modeGroup);
    m_calcUseRadio->setObjectName(QStringLiteral("CalcUseRadio"));
    m_calcKumuRadio = new QRadioButton(QStringLiteral("&kumulieren"), modeGroup);
    m_calcKumuRadio->setObjectName(QStringLiteral("CalcKumuRadio"));
    m_calcDiffRadio = new QRadioButton(QStringLiteral("&Differenz zum Vorwert bilden"), modeGroup);
    m_calcDiffRadio->setObjectName(QStringLiteral("CalcDiffRadio"));
    m_calcStartDiffEdit = new TRealEdit(modeGroup);
    m_calcStartDiffEdit->setObjectName(QStringLiteral("CalcStartDiffEdit"));
    m_startDiffLabel = Label(QStringLiteral("Start&bezug :"), m_calcStartDiffEdit, modeGroup);
    m_calcUseRadio->setChecked(true);
    // A change of mode fires toggled for both the radio that goes off and the one that comes on.
    // ModeClick just reads the current state, so the repeated call does no harm.
    for (QRadioButton* r : {m_calcUseRadio, m_calcKumuRadio, m_calcDiffRadio})
        connect(r, &QRadioButton::toggled, this, [this] { ModeClick(); });
    auto* modeLayout = new QGridLayout(modeGroup);
    modeLayout->addWidget(m_calcUseRadio, 0, 0, 1, 2);
    modeLayout->addWidget(m_calcKumuRadio, 1, 0, 1, 2);
    modeLayout->addWidget(m_calcDiffRadio, 2, 0, 1, 2);
    modeLayout->addWidget(m_startDiffLabel, 3, 0);
    modeLayout->addWidget(m_calcStartDiffEdit, 3, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(paramGroup);
    right->addWidget(rangeGroup);
    right->addWidget(modeGroup);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(m_parser, 1);
    layout->addLayout(right);
    // The first radio was checked before the signals were connected, so the start value field gets
    // its initial enabled state from this call.
    ModeClick();
}

// ---------------------------------------------------------------- protocol

void TZDForm::SetPages(int mask)
{
    if (mask == 0)
        return;
    m_pages->setTabVisible(0, (mask & 1) != 0);
    m_pages->setTabVisible(1, (mask & 2) != 0);
    const bool both = (mask & 3) == 3;
    // The radios choose between two pages, so with one page they have nothing to offer and are
    // hidden. IsZDMode takes that hidden state into account.
    m_zdRadio->setVisible(both);
    m_rvRadio->setVisible(both);
    if (!(mask & 1))
        m_pages->setCurrentIndex(1);
}

// Stores a copy of the global curve and offers the globe button. The edited record is left alone:
// the global curve reaches it through GlobeButtonClick or a later SetZD with null. Passing null
// changes nothing and does not remove a global curve set earlier.
void TZDForm::SetGlobalZD(const TZD* global)
{
    if (!global)
        return;
    m_globeImage->hide();
    m_global = global->Clone();
    m_globeButton->show();
    m_globeButton->setEnabled(true);
    UpdateGlobalState();
}

void TZDForm::SetAdditionalInfo(const QString& text)
{
    m_additionalInfo->setText(text);
}

void TZDForm::ShowGlobalHint(bool show)
{
    m_globeImage->setVisible(show);
}

// The two callbacks search m_params at the time of each call, so replacing the list also changes
// what the parser resolves. The box is filled in list order, and ParamButtonClick depends on box
// index and list index being the same.
void TZDForm::SetParamList(const structure::TReferenceList& list)
{
    m_params = list;
    m_parser->OnIdToName = [this](std::int32_t id) { return IdToName(id); };
    m_parser->OnNameToId = [this](const QString& name) { return NameToId(name); };
    m_paramBox->clear();
    for (const structure::TReferenceEntry& entry : m_params)
        m_paramBox->addItem(entry.prefix + entry.text);
    const bool any = !m_params.empty();
    // Looking at the parser too keeps a rule page that SetRuleEnabled has switched off from being
    // partly switched on again by a new list.
    m_paramBox->setEnabled(any && m_parser->isEnabled());
    m_paramButton->setEnabled(any && m_parser->isEnabled());
    if (any)
        m_paramBox->setCurrentIndex(0);
}

// Sets the offset between the record's periods and the horizon's: the record counts from this
// month. With an offset of 12, record period 3 is shown as horizon period 15. Nothing is redrawn
// here, so call it before SetZD.
void TZDForm::SetCurrentMonth(int monthIndex)
{
    m_basePeriod = m_horizon.MonthToPeriod(monthIndex);
}

// Takes a copy of the record, else of the global curve, else a new curve as long as the horizon.
// The caller's record is never written to; any edits made so far are dropped.
void TZDForm::SetZD(const TZD* record)
{
    if (record)
        m_edited = record->Clone();
    else if (m_global)
        m_edited = m_global->Clone();
    else
        m_edited = TZD::Create(m_horizon.GetPeriodCount());
    if (!record && m_global)
        m_globeButton->setChecked(true);
    const int count = m_edited->Count();
    m_calcPeriodEdit->SetMin(1);
    // An empty curve still gets the range 1 to 1, so the maximum cannot fall below the minimum.
    m_calcPeriodEdit->SetMax(std::max(1, count));
    PressCurveButton(m_edited->GetCurveType());
    m_minMaxCheck->setChecked(m_edited->GetCapFlag());
    m_firstVisible = 0;
    {
        // Signals stay blocked while the range changes. Otherwise valueChanged would run ScrollTo,
        // whose commit would write text typed for the old record into the new one.
        const QSignalBlocker blocker(m_scrollBar);
        // If all periods fit into the rows there is nothing to scroll. Otherwise the largest
        // position puts the last period into the last row: with 12 rows and 60 periods it would be
        // 48, showing indices 48 to 59.
        if (count < kRows + 1) {
            m_scrollBar->setEnabled(false);
            m_scrollBar->setRange(0, 0);
        } else {
            m_scrollBar->setEnabled(true);
            m_scrollBar->setRange(0, count - kRows);
            m_scrollBar->setPageStep(kRows);
        }
        m_scrollBar->setValue(0);
    }
    for (int row = 1; row <= kRows; ++row) {
        // Rows beyond the end of a short curve are hidden, and ShowRows does not fill them.
        m_rowTexts[row]->setVisible(row <= count);
        m_rowEdits[row]->setVisible(row <= count);
    }
    RefreshAll();
    UpdateGlobalState();
}

// Sets which page counts and brings it to the front. The two are separate: choosing a tab by its
// title does not move the radio, so looking at the other page does not change the mode.
void TZDForm::SetZDMode(bool zdMode)
{
    const QSignalBlocker a(m_zdRadio);
    const QSignalBlocker b(m_rvRadio);
    (zdMode ? m_zdRadio : m_rvRadio)->setChecked(true);
    m_pages->setCurrentIndex(zdMode ? 0 : 1);
}

void TZDForm::SetSourceRec(const TSourceRec& record)
{
    AssignSourceRec(record, m_source);
    m_calcRangeCheck->setChecked(record.clamp);
    m_calcMinEdit->SetValue(record.minimum);
    m_calcMaxEdit->SetValue(record.maximum);
    m_calcStartDiffEdit->SetValue(record.startValue);
    switch (record.mode) {
    case kModeCumulate: m_calcKumuRadio->setChecked(true); break;
    case kModeDifference: m_calcDiffRadio->setChecked(true); break;
    // Any mode other than cumulate and difference is shown as plain use.
    default: m_calcUseRadio->setChecked(true); break;
    }
    m_parser->SetFormula(record.formula);
    // Called directly because toggled does not fire when the wanted radio was already checked.
    ModeClick();
}

// Works in one direction: false switches the rule controls off, true does nothing, so it cannot
// bring them back.
void TZDForm::SetRuleEnabled(bool enabled)
{
    if (enabled)
        return;
    for (QWidget* w : std::initializer_list<QWidget*>{m_parser, m_paramBox, m_paramButton, m_calcUseRadio,
                                                      m_calcKumuRadio, m_calcDiffRadio})
        w->setEnabled(false);
}

bool TZDForm::IsZDMode() const
{
    // Asks isHidden rather than isVisible. A widget in a closed dialog is not visible either, but
    // it counts as hidden only after an explicit hide, so the answer stays the same after OK.
    return m_zdRadio->isChecked() || m_zdRadio->isHidden();
}

// The globe button follows a comparison of contents. A curve that the user has typed to equal the
// global one therefore counts as global too, and one later change ends that.
bool TZDForm::UsesGlobalZD() const
{
    return m_global && m_globeButton->isChecked();
}

// Builds the record from the widgets as they stand. A field still being typed into is settled by
// OkClick before the dialog accepts.
TSourceRec TZDForm::GetSourceRec() const
{
    TSourceRec record;
    record.minimum = m_calcMinEdit->GetValue();
    record.maximum = m_calcMaxEdit->GetValue();
    record.clamp = m_calcRangeCheck->isChecked();
    record.mode = m_calcKumuRadio->isChecked() ? kModeCumulate
                  : m_calcDiffRadio->isChecked() ? kModeDifference
                                                 : kModeUse;
    record.startValue = m_calcStartDiffEdit->GetValue();
    record.formula = m_parser->GetFormula();
    return record;
}

// Gives the same prefix and text as the parameter box shows, so that NameToId can turn the name
// back into its id. An unknown id gives an empty string.
QString TZDForm::IdToName(std::int32_t id) const
{
    for (const structure::TReferenceEntry& entry : m_params)
        if (entry.reference == id)
            return entry.prefix + entry.text;
    return QString();
}

// Compares the full name, with case. If two entries share a name the first one wins; an unknown
// name gives -1.
std::int32_t TZDForm::NameToId(const QString& name) const
{
    for (const structure::TReferenceEntry& entry : m_params)
        if (entry.prefix + entry.text == name)
            return entry.reference;
    return -1;
}

// ---------------------------------------------------------------- handlers

template <class F>
void TZDForm::Guarded(F&& handler)
{
    try {
        handler();
    } catch (const platform::Exception& e) {
        // Tells CommitFocusedField that the handler failed, since the exception itself ends here
        // and does not reach the caller.
        m_handlerRefused = true;
        platform::ShowError(e.Message());
        RefreshAll();
    }
    UpdateGlobalState();
}

// Changes the curve type once the focused field is settled. Example: a constant curve holds first
// value 100 and second value 0, while both fields show 100. Switching to linear first sets the
// second value to 100, so the new curve starts flat instead of dropping to 0.
void TZDForm::CurveButtonClick(int type)
{
    // Until the field typed into is through, and when it refuses, the
    // button of the curve as it is shows.
    PressCurveButton(m_edited->GetCurveType());
    if (!CommitFocusedField())
        return;
    Guarded([&] {
        // The second anchor a constant curve keeps is not what the user saw
        // (the fields show the first value and no growth); the new type
        // starts from what was shown.
        if (m_edited->GetCurveType() == kZDConstant && type != kZDConstant)
            m_edited->SetValue2(m_edited->GetValue1());
        m_edited->SetCurveType(type);
        RefreshAll();
    });
    // Read back from the record rather than taken from the click: if the change threw, the button
    // must show the type the record really has.
    PressCurveButton(m_edited->GetCurveType());
}

// Replaces the whole record with a copy of the global curve. The scroll range and the number of
// visible rows are set in SetZD and not here, so this relies on both curves having the same number
// of periods.
void TZDForm::GlobeButtonClick()
{
    if (!m_global)
        return;
    UpdateGlobalState();
    if (!CommitFocusedField())
        return;
    m_edited = m_global->Clone();
    PressCurveButton(m_edited->GetCurveType());
    m_minMaxCheck->setChecked(m_edited->GetCapFlag());
    RefreshAll();
    UpdateGlobalState();
}

// Moves one anchor. The text is turned into a horizon period and then made relative to
// m_basePeriod, as the record stores it: with a base of 12, a month in horizon period 15 becomes
// 3.
void TZDForm::MonthLeft(bool first)
{
    TTimeEdit* edit = first ? m_t0Edit : m_t1Edit;
    const int current = first ? m_edited->GetPeriod1() : m_edited->GetPeriod2();
    const int period =
        m_horizon.MonthToPeriod(TTime::ParseMonth(edit->text(), m_horizon.PeriodToMonth(current + m_basePeriod)))
        - m_basePeriod;
    // The month is unchanged, but the text is written again so that whatever form the user typed
    // gives way to the normal one.
    if (period == current) {
        edit->SetMonthText(m_horizon.PeriodToText(current + m_basePeriod, false));
        return;
    }
    // The first anchor must lie strictly before the second. With anchors at 0 and 5, the first may
    // move to 4 but not to 5.
    const bool accepted = first ? period < m_edited->GetPeriod2() : period > m_edited->GetPeriod1();
    if (!accepted) {
        // Refused without an exception: both months are put back, the focus returns to the field,
        // and the flag stops an action that was waiting for the commit.
        m_handlerRefused = true;
        m_t0Edit->SetMonthText(m_horizon.PeriodToText(m_edited->GetPeriod1() + m_basePeriod, false));
        m_t1Edit->SetMonthText(m_horizon.PeriodToText(m_edited->GetPeriod2() + m_basePeriod, false));
        edit->setFocus(Qt::OtherFocusReason);
        return;
    }
    Guarded([&] {
        if (first)
            m_edited->SetPeriod1(period);
        else
            m_edited->SetPeriod2(period);
        RefreshAll();
    });
}

// The field holds the value rounded to its decimals, so the comparison rounds the stored one as
// well. With two decimals, a stored 33.3333 shows as 33.33; leaving the field untouched must not
// replace it with the rounded number.
void TZDForm::ValueLeft(bool first)
{
    Guarded([&] {
        const Extended value = (first ? m_val0Edit : m_val1Edit)->GetValue();
        const Extended stored = RoundToDecimals(first ? m_edited->GetValue1() : m_edited->GetValue2(),
                                                m_val0Edit->Decimals());
        if (value == stored)
            return;
        if (first)
            m_edited->SetValue1(value);
        else
            m_edited->SetValue2(value);
        RefreshAll();
    });
}

// The field shows percent and the record holds a fraction: typing 5 stores 0.05. The comparison is
// made in percent, at the precision of the field.
void TZDForm::GrowthLeft()
{
    Guarded([&] {
        const Extended value = m_stgEdit->GetValue();
        if (value == RoundToDecimals(m_edited->GetGrowth() * 100, m_stgEdit->Decimals()))
            return;
        m_edited->SetGrowth(value / 100);
        RefreshAll();
    });
}

void TZDForm::CapLeft()
{
    Guarded([&] {
        Extended minimum = m_minEdit->GetValue();
        Extended maximum = m_maxEdit->GetValue();
        // Limits entered the wrong way round are exchanged, not refused: minimum 10 and maximum 5
        // become 5 and 10. The fields are corrected at once, since the refresh below may not
        // happen.
        if (!(minimum < maximum)) {
            std::swap(minimum, maximum);
            m_minEdit->SetValue(minimum);
            m_maxEdit->SetValue(maximum);
        }
        const int decimals = m_minEdit->Decimals();
        if (minimum == RoundToDecimals(m_edited->GetCapMin(), decimals)
            && maximum == RoundToDecimals(m_edited->GetCapMax(), decimals))
            return;
        m_edited->SetCapMin(minimum);
        m_edited->SetCapMax(maximum);
        // With capping off the limits are just stored, and no shown value depends on them.
        if (m_edited->GetCapFlag())
            RefreshAll();
    });
}

// Only the values can change with the cap flag, not the anchors or which fields are enabled, so
// the preview and the rows are enough.
void TZDForm::CapCheckClick()
{
    Guarded([&] {
        m_edited->SetCapFlag(m_minMaxCheck->isChecked());
        UpdateValueRange();
        ShowRows();
    });
}

void TZDForm::StartPeriodLeft()
{
    Guarded([&] {
        // Clamps the entry to the curve and converts it to an index: with 60 periods, 0 becomes
        // index 0 and 75 becomes index 59, shown as 60. The inner max keeps the upper bound at 1
        // for an empty curve, because clamp requires bounds in order.
        const int period = std::clamp(m_calcPeriodEdit->GetValue(), 1, std::max(1, m_edited->Count())) - 1;
        m_calcPeriodEdit->SetValue(period + 1);
        if (period == m_edited->GetStartPeriod())
            return;
        m_edited->SetStartPeriod(period);
        UpdateValueRange();
        ShowRows();
    });
}

// Limits a typed or copied value while capping is on: with limits 0 and 100, 120 becomes 100 and
// -5 becomes 0.
Extended TZDForm::CapValue(Extended value) const
{
    if (!m_edited->GetCapFlag())
        return value;
    return std::min(m_edited->GetCapMax(), std::max(m_edited->GetCapMin(), value));
}

// Stores a value typed into a row. The row is translated to a period at this moment, so
// m_firstVisible must not have moved since the value was typed; ScrollTo takes care of that.
void TZDForm::RowLeft(int row)
{
    const int period = PeriodOfRow(row);
    if (period >= m_edited->Count())
        return;
    Guarded([&] {
        TRealEdit* edit = m_rowEdits[row];
        Extended typed = edit->GetValue();
        if (typed == RoundToDecimals(m_edited->GetItem(period), edit->Decimals()))
            return;
        // From the start period on, a typed value no longer fits a computed curve, so the curve
        // becomes user defined and its anchor fields are disabled. A value before the start period
        // leaves the type as it is.
        if (period >= m_edited->GetStartPeriod() && m_edited->GetCurveType() != kZDUserDefined) {
            m_edited->SetCurveType(kZDUserDefined);
            PressCurveButton(kZDUserDefined);
            EnableFields();
        }
        typed = CapValue(typed);
        m_edited->Values().SetItem(period, typed);
        // Reads the value back, so the field shows what was kept: 120 typed with a cap of 100
        // turns into 100.
        edit->SetValue(m_edited->GetItem(period));
        UpdateValueRange();
    });
}

void TZDForm::ScrollTo(int first)
{
    // The rows are about to show other periods: the one typed into counts
    // for the period it shows now.
    if (!CommitFocusedField()) {
        // Putting the bar back must not start another scroll, so its signal is blocked.
        const QSignalBlocker blocker(m_scrollBar);
        m_scrollBar->setValue(m_firstVisible);
        // The bar's press ends here: its release went to the message, and
        // the bar would go on repeating the step.
        m_scrollBar->setEnabled(false);
        m_scrollBar->setEnabled(true);
        return;
    }
    // Changed only after the commit: moved earlier, RowLeft would store the typed value under the
    // wrong period.
    m_firstVisible = first;
    ShowRows();
}

void TZDForm::ModeClick()
{
    const bool difference = m_calcDiffRadio->isChecked();
    m_startDiffLabel->setEnabled(difference);
    m_calcStartDiffEdit->setEnabled(difference);
}

void TZDForm::ParamButtonClick()
{
    // The index is -1 when the box is empty. The text inserted is the full name that NameToId
    // compares against.
    const int index = m_paramBox->currentIndex();
    if (index < 0 || index >= static_cast<int>(m_params.size()))
        return;
    const structure::TReferenceEntry& entry = m_params[static_cast<std::size_t>(index)];
    m_parser->InsertReference(entry.prefix + entry.text);
}

void TZDForm::PageRadioClick(bool zdPage)
{
    m_pages->setCurrentIndex(zdPage ? 0 : 1);
}

// Returns true if nothing was waiting or the field was accepted. Callers must stop on false,
// before they touch the record or the rows.
bool TZDForm::CommitFocusedField()
{
    // Enter presses OK, and the curve buttons, the globe, the scroll bar and
    // the rows' menu take no focus: the field typed into still has it, and
    // what it holds counts as if it were left. The value fields are TIntEdits
    // too. While the field's message is up, the scroll bar's repeat still
    // fires; it gets no second leaving of the field.
    if (m_committing)
        return false;
    // Resets the flag on every way out, including an exception; left set, it would make each later
    // commit fail.
    const QScopedValueRollback<bool> committing(m_committing, true);
    QWidget* focused = focusWidget();
    // There are two sources of refusal: the field itself, through the result of LeaveField, and
    // the handler, through this flag. It is cleared first so that an earlier refusal does not
    // count again.
    m_handlerRefused = false;
    bool accepted = true;
    if (auto* edit = qobject_cast<TIntEdit*>(focused))
        accepted = edit->LeaveField();
    else if (auto* month = qobject_cast<TTimeEdit*>(focused))
        accepted = month->LeaveField();
    return accepted && !m_handlerRefused;
}

void TZDForm::SetWriteAllowed(bool allowed)
{
    SetEditable(allowed);
    m_okButton->setEnabled(allowed);
}

// Settles the focused field, then checks the formula before accepting. The check runs whenever the
// rule tab is visible, even if the radio has chosen the curve page. A formula that is empty or
// holds a single null character counts as no formula and passes.
void TZDForm::OkClick()
{
    if (!IsEditable())
        return;
    if (!CommitFocusedField())
        return;
    QString result;
    const QString text = m_parser->GetFormula();
    bool ok = !m_pages->isTabVisible(1) || text.isEmpty() || (text.size() == 1 && text.at(0) == QChar(0));
    if (!ok) {
        try {
            ok = m_parser->CheckFormula(result);
        } catch (const platform::Exception& e) {
            // An exception from the check ends like a failed check: its message goes to the status
            // text and the dialog stays open.
            result = e.Message();
        }
    }
    if (ok) {
        accept();
        return;
    }
    m_pages->setCurrentIndex(1);
    m_parser->SetStatusText(result);
    QApplication::beep();
}

// ---------------------------------------------------------------- display

void TZDForm::PressCurveButton(int type)
{
    if (QAbstractButton* button = m_curveGroup->button(type))
        button->setChecked(true);
}

// Compares contents, so the button rises with the first difference from the global curve and goes
// down again when an edit removes it. Without a global curve it is left alone.
void TZDForm::UpdateGlobalState()
{
    if (m_global)
        m_globeButton->setChecked(m_edited->Equals(m_global.get()));
}

void TZDForm::UpdateValueRange()
{
    // Both limits start at 0, so the preview range contains zero: values from 20 to 80 give 0 to
    // 80, and -5 throughout gives -5 to 0.
    Extended smallest = 0;
    Extended largest = 0;
    for (int i = 0; i < m_edited->Count(); ++i) {
        smallest = std::min(smallest, m_edited->GetItem(i));
        largest = std::max(largest, m_edited->GetItem(i));
    }
    // Happens for an empty curve or one of zeros; the range 0 to 1 keeps the preview from dividing
    // by zero.
    if (smallest == largest)
        largest += 1;
    m_rangeMin = platform::RoundToReal48(smallest);
    m_rangeMax = platform::RoundToReal48(largest);
    m_preview->Show(m_edited.get(), m_rangeMin, m_rangeMax);
}

void TZDForm::EnableFields()
{
    const int type = m_edited->GetCurveType();
    // A user defined or random curve uses none of the anchor fields, a constant one just the first
    // value, and the other types use them all.
    const bool noFirstValue = type == kZDUserDefined || type == kZDRandom;
    const bool noAnchors = noFirstValue || type == kZDConstant;
    m_val0Edit->setEnabled(!noFirstValue);
    m_val0Label->setEnabled(!noFirstValue);
    for (QWidget* w : std::initializer_list<QWidget*>{m_t0Edit, m_t0Label, m_t1Edit, m_t1Label, m_val1Edit,
                                                      m_val1Label, m_stgLabel, m_stgEdit, m_percentLabel})
        w->setEnabled(!noAnchors);
}

// Fills the curve page from the record, which discards text that has not been stored. The curve
// button and the cap box are not touched here; callers that replace the record set those
// themselves.
void TZDForm::RefreshAll()
{
    UpdateValueRange();
    EnableFields();
    m_t0Edit->SetMonthText(m_horizon.PeriodToText(m_edited->GetPeriod1() + m_basePeriod, false));
    m_t1Edit->SetMonthText(m_horizon.PeriodToText(m_edited->GetPeriod2() + m_basePeriod, false));
    m_val0Edit->SetValue(m_edited->GetValue1());
    // A constant curve keeps whatever second anchor and growth the file or an
    // earlier type left it (often 0 and -100 %); it changes nothing between
    // its anchors, and the greyed fields say so.
    const bool constant = m_edited->GetCurveType() == kZDConstant;
    m_val1Edit->SetValue(constant ? m_edited->GetValue1() : m_edited->GetValue2());
    m_stgEdit->SetValue(constant ? 0 : m_edited->GetGrowth() * 100);
    m_minEdit->SetValue(m_edited->GetCapMin());
    m_maxEdit->SetValue(m_edited->GetCapMax());
    m_calcPeriodEdit->SetValue(m_edited->GetStartPeriod() + 1);
    ShowRows();
}

void TZDForm::ShowRows()
{
    // Stops at the end of a curve shorter than the rows; for longer ones the scroll range keeps
    // the last row within the curve.
    const int shown = std::min(kRows, m_edited->Count());
    for (int row = 1; row <= shown; ++row) {
        const int period = PeriodOfRow(row);
        m_rowTexts[row]->setText(m_horizon.PeriodToText(period + m_basePeriod, true));
        m_rowEdits[row]->SetValue(m_edited->GetItem(period));
        // Marks just the anchor of a running range action, and so also wipes the wider marking
        // that HighlightRows leaves while the mouse moves.
        SetRowHighlight(row, m_anchor >= 0 && period == m_anchor);
    }
}

void TZDForm::SetRowHighlight(int row, bool on)
{
    m_highlighted[row] = on;
    QLabel* text = m_rowTexts[row];
    QPalette palette = text->palette();
    palette.setColor(QPalette::Window, on ? QApplication::palette().color(QPalette::Highlight) : Qt::white);
    palette.setColor(QPalette::WindowText,
                     on ? Qt::white : QApplication::palette().color(QPalette::WindowText));
    text->setPalette(palette);
}

bool TZDForm::RowHighlighted(int row) const
{
    // Row 0 and numbers past the last row are answered with false instead of reading the array.
    return row >= 1 && row <= kRows && m_highlighted[row];
}

// Marks the rows between the anchor and the row under the mouse, in either direction. The anchor
// is a period and may be scrolled out of view: with anchor 3 and first visible period 10 its row
// is -6, and pointing at row 4 marks rows 1 to 4.
void TZDForm::HighlightRows(int lastRow)
{
    const int anchorRow = m_anchor - m_firstVisible + 1;
    const int low = std::min(anchorRow, lastRow);
    const int high = std::max(anchorRow, lastRow);
    for (int row = 1; row <= kRows; ++row)
        SetRowHighlight(row, row >= low && row <= high);
}

int TZDForm::RowOf(QObject* object) const
{
    for (int row = 1; row <= kRows; ++row)
        if (object == m_rowEdits[row] || object == m_rowTexts[row])
            return row;
    // Zero reads as false, which eventFilter uses to skip objects that belong to no row.
    return 0;
}

// ---------------------------------------------------------------- row actions

void TZDForm::StartTakeOver(int row)
{
    if (row < 1 || row > kRows || PeriodOfRow(row) >= m_edited->Count())
        return;
    // The row's shown value is the one taken over; typed into, it has the
    // focus.
    if (!CommitFocusedField())
        return;
    // Kept as a period, not a row, so the user can scroll between choosing the start and clicking
    // the end. A value of 0 or more also switches on the handling in eventFilter.
    m_anchor = PeriodOfRow(row);
    m_mode = kTakeOver;
    ShowRows();
}

// Starts like StartTakeOver; the difference shows when the second row is clicked, where a whole
// block is repeated rather than one value.
void TZDForm::StartCopyRange(int row)
{
    if (row < 1 || row > kRows || PeriodOfRow(row) >= m_edited->Count())
        return;
    if (!CommitFocusedField())
        return;
    m_anchor = PeriodOfRow(row);
    m_mode = kCopyRange;
    ShowRows();
}

void TZDForm::CancelRangeAction()
{
    // The rows are shown again from the record; a typed value counts first.
    // Refused, the range action ends all the same: it changes no value.
    CommitFocusedField();
    EndRangeAction();
    UpdateValueRange();
}

void TZDForm::EndRangeAction()
{
    // Cleared before ShowRows, which would otherwise mark the anchor row again.
    m_anchor = -1;
    m_mode = kNoAction;
    for (int row = 1; row <= kRows; ++row) {
        m_rowEdits[row]->unsetCursor();
        m_rowTexts[row]->unsetCursor();
    }
    ShowRows();
}

// Carries out the action between the anchor and the clicked row. A click on the anchor itself or
// past the end of the curve does nothing, and the action keeps waiting. Once it has run, the
// action ends even if a setter threw.
void TZDForm::CompleteRangeAction(int row)
{
    if (m_anchor < 0 || row < 1 || row > kRows)
        return;
    const int a = m_anchor;
    const int b = PeriodOfRow(row);
    if (b == a || b >= m_edited->Count())
        return;
    Guarded([&] {
        TRealList& values = m_edited->Values();
        const int count = m_edited->Count();
        if (m_mode == kTakeOver) {
            const Extended value = CapValue(values.GetItem(a));
            // Goes from the neighbour of the anchor up to and including the clicked period: from 3
            // to 6 it fills 4, 5 and 6, from 6 to 3 it fills 5, 4 and 3.
            const int step = b > a ? 1 : -1;
            for (int i = a + step; i != b + step; i += step)
                values.SetItem(i, value);
        } else if (m_mode == kCopyRange) {
            // Repeats the marked block to the end of the curve. With a = 2 and b = 4 the distance
            // is 3: 5 takes the value of 2, 6 of 3, 7 of 4, and 8 that of 5, already a copy.
            // Counting upwards is what makes the block repeat; the other direction would copy old
            // values.
            if (b > a) {
                for (int i = a; i < count; ++i)
                    values.SetItem(i + b - a + 1, values.GetItem(i));
            } else {
                // The mirror image towards the start: with a = 6 and b = 4, 3 takes the value of
                // 6, 2 of 5, 1 of 4, and 0 that of 3, which is already a copy.
                for (int i = a; i >= 0; --i)
                    values.SetItem(i - (a - b + 1), values.GetItem(i));
            }
        }
        m_edited->SetCurveType(kZDUserDefined);
        PressCurveButton(kZDUserDefined);
        EnableFields();
    });
    EndRangeAction();
    UpdateValueRange();
    UpdateGlobalState();
}

// Acts only while a range action runs; otherwise events go straight to the base class. Moving over
// a row marks the range, and a left press on its field completes it. Other buttons pass, so the
// menu with its cancel entry stays within reach.
bool TZDForm::eventFilter(QObject* watched, QEvent* event)
{
    if (m_anchor >= 0) {
        if (watched == m_rowsGroup && event->type() == QEvent::Leave) {
            for (int row = 1; row <= kRows; ++row) {
                m_rowEdits[row]->unsetCursor();
                m_rowTexts[row]->unsetCursor();
            }
            // Outside the block no end row is chosen, so the marking shrinks back to the anchor.
            ShowRows();
        } else if (const int row = RowOf(watched)) {
            if (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove) {
                HighlightRows(row);
                const Qt::CursorShape shape = m_mode == kTakeOver ? Qt::DragMoveCursor : Qt::DragCopyCursor;
                static_cast<QWidget*>(watched)->setCursor(shape);
            } else if (event->type() == QEvent::MouseButtonPress
                       && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton
                       && watched == m_rowEdits[row]) {
                CompleteRangeAction(row);
                // The press is consumed, so that the click choosing the end row does not also
                // reach the field as an ordinary click.
                return true;
            }
        }
    }
    return platform::ui::TUserWin::eventFilter(watched, event);
}

} // namespace model
