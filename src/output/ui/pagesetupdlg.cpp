/*
 * Lets the user edit a set of page settings on widgets. The constructor copies the settings it is
 * given and presets each control from them, and Settings() goes the opposite way, writing the
 * control values over that copy. The dialog itself changes nothing outside: the caller runs it,
 * checks for acceptance and then fetches Settings(). List positions stand for codes in both
 * directions, with an offset of one for paper and printer, so the constructor and Settings() must
 * be changed together.
 */
#include "output/ui/pagesetupdlg.h"

#include "output/paper.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QVBoxLayout>

namespace output {

namespace {

// Names of the paper codes 1 to 26 (paper.h).
const char* const kPaperNames[] = {
    "Letter", "Letter klein", "Tabloid", "Ledger", "Legal", "Statement", "Executive", "A3", "A4", "A4 klein",
    "A5", "B4", "B5", "Folio", "Quarto", "10 × 14 Zoll", "11 × 17 Zoll", "Note", "Umschlag #9", "Umschlag #10",
    "Umschlag #11", "Umschlag #12", "Umschlag #14", "C-Bogen", "D-Bogen", "E-Bogen"};

// Creates one margin field in millimetres, owned by its parent widget. The range must be set
// before the value: a spin box starts with an upper limit of 99.99 and would cut a margin of 150
// down to that. Values outside 0 to 200 are pulled to the nearer limit. The German locale gives a
// decimal comma in display and input.
QDoubleSpinBox* MarginBox(QWidget* parent, const char* name, Extended value)
{
    auto* box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setLocale(QLocale(QLocale::German, QLocale::Germany));
    box->setDecimals(2);
    box->setRange(0, 200);
    box->setSuffix(QStringLiteral(" mm"));
    box->setValue(double(value));
    return box;
}

} // namespace

TfrmPageSetup::TfrmPageSetup(const TPageSettings& settings, QWidget* parent) : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("frmPageSetup"));
    setWindowTitle(QStringLiteral("Seite einrichten"));
    auto* layout = new QVBoxLayout(this);

    auto* printerBox = new QGroupBox(QStringLiteral("Drucker"), this);
    auto* printerLayout = new QHBoxLayout(printerBox);
    m_printer = new QComboBox(printerBox);
    m_printer->setObjectName(QStringLiteral("cboPrinter"));
    const QStringList printers = QPrinterInfo::availablePrinterNames();
    if (printers.isEmpty()) {
        m_printer->addItem(QStringLiteral("(kein Drucker installiert: Ausgabe als PDF-Datei)"));
        // The disabled state is also the marker by which Settings() knows that the single entry is
        // a notice and not a printer.
        m_printer->setEnabled(false);
    } else {
        m_printer->addItem(QStringLiteral("Standarddrucker"));
        m_printer->addItems(printers);
        // Entry 0 is the default printer, so printer n stands at entry n + 1 and the index -1
        // selects entry 0. The clamp catches an index that no longer fits the installed printers:
        // with three printers, index 5 gives 6 and is cut to 3, the last entry.
        m_printer->setCurrentIndex(std::clamp(settings.PrinterIndex + 1, 0, int(printers.size())));
    }
    printerLayout->addWidget(m_printer);
    layout->addWidget(printerBox);

    auto* paperBox = new QGroupBox(QStringLiteral("Papier"), this);
    auto* paperLayout = new QFormLayout(paperBox);
    m_paper = new QComboBox(paperBox);
    m_paper->setObjectName(QStringLiteral("cboPaper"));
    for (const char* name : kPaperNames)
        m_paper->addItem(QString::fromUtf8(name));
    // Codes outside 1 to 26, including 0 for no paper, are shown as A4. The combo box counts from
    // 0, so code 9 selects entry 8, the ninth name in the table.
    const int paper = settings.PaperSize >= 1 && settings.PaperSize <= 26 ? settings.PaperSize : kPaperA4;
    m_paper->setCurrentIndex(paper - 1);
    paperLayout->addRow(QStringLiteral("&Format:"), m_paper);
    layout->addWidget(paperBox);

    auto* orientationBox = new QGroupBox(QStringLiteral("Ausrichtung"), this);
    auto* orientationLayout = new QHBoxLayout(orientationBox);
    // Both buttons share the group box as parent, which makes them exclude each other. Settings()
    // therefore needs to ask only one of them.
    m_portrait = new QRadioButton(QStringLiteral("&Hochformat"), orientationBox);
    m_portrait->setObjectName(QStringLiteral("rbtPortrait"));
    m_landscape = new QRadioButton(QStringLiteral("&Querformat"), orientationBox);
    m_landscape->setObjectName(QStringLiteral("rbtLandscape"));
    (settings.Orientation ? m_landscape : m_portrait)->setChecked(true);
    orientationLayout->addWidget(m_portrait);
    orientationLayout->addWidget(m_landscape);
    layout->addWidget(orientationBox);

    auto* marginBox = new QGroupBox(QStringLiteral("Ränder"), this);
    auto* marginLayout = new QFormLayout(marginBox);
    m_left = MarginBox(marginBox, "edtLeft", settings.LeftMargin);
    m_top = MarginBox(marginBox, "edtTop", settings.TopMargin);
    m_right = MarginBox(marginBox, "edtRight", settings.RightMargin);
    m_bottom = MarginBox(marginBox, "edtBottom", settings.BottomMargin);
    marginLayout->addRow(QStringLiteral("&Links:"), m_left);
    marginLayout->addRow(QStringLiteral("&Oben:"), m_top);
    marginLayout->addRow(QStringLiteral("&Rechts:"), m_right);
    marginLayout->addRow(QStringLiteral("&Unten:"), m_bottom);
    layout->addWidget(marginBox);

    auto* buttons = new QDialogButtonBox(this);
    // The roles decide which signal the button box emits, and the connections below turn these
    // into the result of exec().
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// Reads the controls at the moment of the call, whether or not the dialog was accepted; callers
// check the result of exec() first.
TPageSettings TfrmPageSetup::Settings() const
{
    // Starting from the copy taken at construction lets any field without a control pass through
    // unchanged.
    TPageSettings settings = m_settings;
    // Reverses the offset of the constructor: entry 0 becomes -1 for the default printer, entry 3
    // becomes printer 2. Without installed printers the box is disabled and the answer is -1 as
    // well.
    settings.PrinterIndex = m_printer->isEnabled() ? m_printer->currentIndex() - 1 : -1;
    settings.PaperSize = std::uint8_t(m_paper->currentIndex() + 1);
    settings.Orientation = m_landscape->isChecked() ? 1 : 0;
    // The margins come back as the fields hold them, limited to 0 to 200 and rounded to two
    // decimals. A margin of 12.3456 returns as 12.35 even if the user never touched it.
    settings.LeftMargin = m_left->value();
    settings.TopMargin = m_top->value();
    settings.RightMargin = m_right->value();
    settings.BottomMargin = m_bottom->value();
    return settings;
}

// The base class may place the dialog itself, so the move has to come after its handler. The
// position is worked out again on each show. Adding the screen's left and top keeps the dialog on
// its own screen when several are connected. On a 1920 × 1080 screen at the origin, a frame of 400
// × 480 goes to x = 760 and y = 200.
void TfrmPageSetup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (const QScreen* screen = this->screen()) {
        const QRect area = screen->geometry();
        move(area.left() + (area.width() - frameGeometry().width()) / 2,
             area.top() + (area.height() - frameGeometry().height()) / 3);
    }
}

} // namespace output
