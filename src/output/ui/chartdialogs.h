#pragma once
// The dialogs that edit a chart:
// - TfrmGrafOptions "Grafik bearbeiten": axes, title, legend, 3D and grid
//   lines, and the look of every series. It edits buffers (TFormatObject and
//   its kinds) made from the chart and writes them into the chart only on OK;
//   Cancel leaves the chart as it was.
// - TfrmShape "Objekt formatieren": fill, frame, text and font of a shape.
// - TfrmSelect: a borderless pop-up grid of image buttons that answers the
//   one chosen; PickPaletteColor and TfrmShape::PickLineStyle are built on it.

#include "output/ui/chart.h"
#include "platform/ui/userwin.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QFrame>
#include <QIcon>
#include <QPixmap>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QWidget;

namespace model {
class TRealEdit;
}

namespace output {

// Page mask bits of TfrmGrafOptions::SetPages.
enum : int { kPageAxes = 1, kPageTitle = 2, kPageLegend = 4, kPageGeneral = 8, kPageDataRows = 16, kPageAll = 32 };

// Line styles of the pickers: 0 solid, 1 dash, 2 dot, 3 dash-dot,
// 4 dash-dot-dot.
Qt::PenStyle IndexPenStyle(int index);
int PenStyleIndex(Qt::PenStyle style);
// The colour of the program's default palette entry (0-19).
QColor PaletteColor(int index);

// Opens "Grafik bearbeiten" on the pages of the mask for the chart; true
// after OK.
bool EditChartOptions(TChart& chart, int pageMask, QWidget* parent = nullptr);

// ------------------------------------------------------------ edit buffers

class TFormatObject {
public:
    explicit TFormatObject(TChart* chart) : Chart(chart) {}
    virtual ~TFormatObject() = default;
    // The colour dialog started on the colour; the colour when cancelled.
    virtual QColor PickColor(const QColor& color);
    virtual QColor PickBackColor() { return Qt::white; }
    virtual QColor PickFrameColor() { return Qt::black; }
    // The font dialog started on the font; nullopt when cancelled.
    virtual std::optional<QFont> PickFont(const QFont& font);
    virtual void Apply() {}

    TChart* Chart;
};

class TAxisObject : public TFormatObject {
public:
    TAxisObject(TChart* chart, int axis);
    void Apply() override;
    void PickAxisFont();

    bool automatic = true;
    QFont font;
    int axis = 0; // 0 horizontal, 1 vertical
    double maximum = 0;
    double minimum = 0;
    double increment = 0;
    QString titleText;

private:
    TChartAxis& Axis();
};

class TTitleObject : public TFormatObject {
public:
    explicit TTitleObject(TChart* chart);
    QColor PickBackColor() override;
    QColor PickFrameColor() override;
    void PickTitleFont();
    void Apply() override;

    int alignment = 2;
    QColor fillColor;
    QColor frameColor;
    QFont font;
    QStringList text;
    bool visible = false;
    bool opaque = false;
    bool framed = false;
};

class TLegendObject : public TFormatObject {
public:
    explicit TLegendObject(TChart* chart);
    QColor PickBackColor() override;
    QColor PickFrameColor() override;
    void PickLegendFont();
    void Apply() override;

    int alignment = 1;
    QColor color;
    QColor frameColor;
    QFont font;
    bool visible = true;
    bool framed = true;
};

class TDataRowObject : public TFormatObject {
public:
    TDataRowObject(TChart* chart, int seriesIndex);
    // Appends the new series made from this buffer and the source series.
    void Apply() override;

    int rowType = 0; // 0 point, 1 line with points, 2 line, 3 stairs, 4 bar
    int barOffset = 0;
    int barStyle = 0;
    int barWidth = 70;
    int seriesIndex = 0;
    QColor marksArrowColor;
    int marksArrowLength = 8;
    QColor marksBackColor;
    bool marksVisible = false;
    bool marksTransparent = false;
    bool point3D = true;
    QColor pointColor;
    int pointHeight = 4;
    int pointStyle = 1;
    int pointWidth = 4;
    QColor seriesColor;
    int position = 0;
    bool showInLegend = true;
    bool active = true;
    QString title;
};

// ------------------------------------------------------------ TfrmGrafOptions

class TChartView;

class TfrmGrafOptions : public platform::ui::TUserWin {
    Q_OBJECT
public:
    explicit TfrmGrafOptions(QWidget* parent = nullptr);
    ~TfrmGrafOptions() override;

    void SetPages(int mask);
    int Pages() const { return m_mask; }
    void LoadChart(TChart* chart);

    // The buffers: [0] horizontal axis, [1] vertical axis, [2] title,
    // [3] legend, [4 ...] one per series.
    int BufferCount() const { return int(m_buffers.size()); }
    TFormatObject* Buffer(int index) const { return m_buffers[std::size_t(index)].get(); }
    TDataRowObject* Row(int row) const;

    // What the row buttons do.
    void MoveRow(int row, int delta);

    void accept() override;

private:
    void BuildControls();
    void BuildDiagramPage();
    void BuildRowsTab();
    void BuildAxesTab();
    void BuildTitleTab();
    void BuildLegendTab();
    void BuildGeneralTab();
    void BuildDataRowsPage();
    void BuildFormatTab(QTabWidget* inner);
    QGroupBox* BuildPointsGroup(QWidget* format);
    QGroupBox* BuildBarsGroup(QWidget* format);
    void BuildMarksTab(QTabWidget* inner);
    void BuildSeriesGeneralTab(QTabWidget* inner);
    void ConnectSeriesFields();
    void ShowAxis(int axis);
    void StoreAxisField(int tag);
    void ShowRow(int row);
    void ShowTitleAndLegend();
    void UpdatePreview();
    void SetRowType(int type);

    TChart* m_chart = nullptr;
    int m_mask = kPageAll;
    std::vector<std::unique_ptr<TFormatObject>> m_buffers;
    bool m_loading = false;

    QTabWidget* m_pcoMain = nullptr;
    QTabWidget* m_pcoDiagramm = nullptr;
    QWidget* m_tabDataRows = nullptr;
    QWidget* m_tabRows = nullptr;
    QWidget* m_tabAxes = nullptr;
    QWidget* m_tabTitle = nullptr;
    QWidget* m_tabLegend = nullptr;
    QWidget* m_tabGeneral = nullptr;
    // Reihen
    QListWidget* m_lbxDataRows = nullptr;
    QComboBox* m_cboRowType = nullptr;
    // Achsen
    QComboBox* m_cboAxis = nullptr;
    QCheckBox* m_chkAxisAutoScale = nullptr;
    model::TRealEdit* m_edtAxis[3] = {nullptr, nullptr, nullptr};
    QLineEdit* m_edtAxisText = nullptr;
    // Titel
    QPushButton* m_bbnTitleBackColor = nullptr;
    QCheckBox* m_chkTitleBackTransparent = nullptr;
    QPushButton* m_bbnTitleFrameColor = nullptr;
    QCheckBox* m_chkTitleFrameTransparent = nullptr;
    QButtonGroup* m_rgoTitlePosi = nullptr;
    QCheckBox* m_chkShowTitle = nullptr;
    QPlainTextEdit* m_mmoTitle = nullptr;
    // Legende
    QPushButton* m_bbnLegBackColor = nullptr;
    QPushButton* m_bbnLegFrameColor = nullptr;
    QCheckBox* m_chkLegFrameTransparent = nullptr;
    QButtonGroup* m_rgoLegPosi = nullptr;
    QCheckBox* m_chkShowLegend = nullptr;
    // Allgemein
    QCheckBox* m_chkShow3D = nullptr;
    QSpinBox* m_edt3DPcnt = nullptr;
    TChartView* m_preview = nullptr;
    QCheckBox* m_chkHorizLine = nullptr;
    QCheckBox* m_chkVertLine = nullptr;
    // Datenreihen
    QComboBox* m_cboDataRows = nullptr;
    QGroupBox* m_grpPoints = nullptr;
    QComboBox* m_cboPointType = nullptr;
    QSpinBox* m_edtPointWidth = nullptr;
    QSpinBox* m_edtPointHeight = nullptr;
    QCheckBox* m_chkPoint3D = nullptr;
    QPushButton* m_bbnPointColor = nullptr;
    QGroupBox* m_grpBars = nullptr;
    QComboBox* m_cboBarType = nullptr;
    QSpinBox* m_edtBarWidth = nullptr;
    QSpinBox* m_edtBarOffs = nullptr;
    QPushButton* m_bbnRowColor = nullptr;
    QCheckBox* m_chkShowMarks = nullptr;
    QCheckBox* m_chkMarksTransparent = nullptr;
    QPushButton* m_bbnMarksColor = nullptr;
    QSpinBox* m_edtMarksArrow = nullptr;
    QPushButton* m_bbnMarksArrowColor = nullptr;
    QCheckBox* m_chkShowInLegend = nullptr;
};

// Shows a colour as a button's glyph.
void ShowColorGlyph(QAbstractButton* button, const QColor& color, QSize size = QSize(16, 16));

// ------------------------------------------------------------ TfrmShape

class TfrmShape : public QDialog {
    Q_OBJECT
public:
    explicit TfrmShape(QWidget* parent = nullptr);

    // 0 no text page, 1 text page without memo, 2 text page with memo,
    // 3 the title field instead of the memo.
    void SetMode(int mode);
    void SetBackColor(const QColor& color);
    // 1 checks "&Transparent", other values "&benutzerdefiniert".
    void SetBackStyle(int style);
    void SetFrameColor(const QColor& color);
    void SetFrameLineStyle(int style);
    // 5 checks "&ohne", other values "&benutzerdefiniert".
    void SetFrameStyle(int style);
    void SetText(const QStringList& lines);
    void SetFont(const QFont& font);

    QColor BackColor() const { return m_back; }
    QColor FrameColor() const { return m_frame; }
    bool IsTransparent() const;
    // 5 when "&ohne" is checked, else the line style (0-4).
    int GetFrameStyle() const;
    QStringList GetText() const;
    QFont Font() const { return m_font; }

    // A picker of the five line styles under the point; 0-4, or 5 for none.
    static int PickLineStyle(QPoint screenPoint, QWidget* owner = nullptr);

private:
    void ShowGlyphs();
    void EnableButtons();

    QColor m_back = Qt::white;
    QColor m_frame = Qt::black;
    int m_lineStyle = 0;
    int m_mode = 2;
    QFont m_font;

    QTabWidget* m_pcoShape = nullptr;
    QWidget* m_textPage = nullptr;
    QRadioButton* m_rboNoBack = nullptr;
    QRadioButton* m_rboUserBack = nullptr;
    QPushButton* m_bbnBack = nullptr;
    QRadioButton* m_rboNoFrame = nullptr;
    QRadioButton* m_rboUserFrame = nullptr;
    QPushButton* m_bbnFrameColor = nullptr;
    QPushButton* m_bbnFrameLine = nullptr;
    QPlainTextEdit* m_mmoText = nullptr;
    QWidget* m_titlePanel = nullptr;
    QLineEdit* m_edtTitle = nullptr;
};

// ------------------------------------------------------------ TfrmSelect

class TfrmSelect : public QFrame {
    Q_OBJECT
public:
    explicit TfrmSelect(QWidget* owner = nullptr);
    void SetButtonWidth(int width) { m_buttonWidth = width; }
    void SetRows(int rows) { m_rows = rows < 1 ? 1 : rows; }
    void AddImage(const QPixmap& image, const QString& hint);
    int ButtonCount() const { return int(m_images.size()); }
    // Makes the buttons, wrapped into the rows; the preselected one shows
    // pressed. Popup does it first.
    void BuildButtons(int preselected);
    // Shows the picker with its top-left corner at the point and waits; the
    // index of the button chosen, or the preselected index when none was.
    int Popup(int preselected, QPoint screenPoint);

private:
    int m_buttonWidth = 24;
    int m_rows = 2;
    std::vector<std::pair<QPixmap, QString>> m_images;
    std::vector<QToolButton*> m_buttons;
};

// The palette picker: 20 colours of the default palette, with a 21st
// "Transparent" entry when asked. 0-19 a colour, 20 transparent, -1 none.
int PickPaletteColor(QWidget* owner, bool withTransparent, QPoint screenPoint);
// The palette picker's images and hints.
void FillPalettePicker(TfrmSelect& picker, bool withTransparent);

// A widget that shows a chart (the options dialog's preview).
class TChartView : public QWidget {
public:
    explicit TChartView(QWidget* parent = nullptr) : QWidget(parent) {}
    TChart& Chart() { return m_chart; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TChart m_chart;
};

} // namespace output
