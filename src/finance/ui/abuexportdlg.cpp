/*
 * Builds the dialog that picks asset columns and a file format, then writes the export. The
 * constructor creates the widgets, restores the stored choice and sets the enabled state of the
 * text options. OK leads through OkClick, which asks for a path, to ExportTo, which loads the
 * assets, turns them into bytes with Options() and writes the file; WriteSettings runs after a
 * successful write. The vector m_fields is the shared state: ReadSettings, Options and MarkAll
 * walk it, and a box's position in it is its position in the stored text of ones and zeros.
 */
#include "finance/ui/abuexportdlg.h"

#include "finance/abuadapter.h"
#include "finance/abus.h"
#include "platform/errors.h"
#include "platform/uiservices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSettings>
#include <QVBoxLayout>

namespace finance {

namespace {

// Ends in a slash because the value names are appended directly. The path in kExportPath lies
// outside this group, directly under Control.
const QString kKey = QStringLiteral("Software/Kelvarion/Tivaro/Control/Import/Export/");
const QString kExportPath = QStringLiteral("Software/Kelvarion/Tivaro/Control/ExportPath");

// QSettings cannot be copied; returning the temporary works because C++17 constructs it directly
// in the caller's variable.
QSettings UserSettings()
{
    return QSettings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
}

} // namespace

// The widgets and layouts are owned by their Qt parents, so the raw pointer members are never
// deleted here. m_abus is a reference and must outlive the dialog.
TAnlagenExportDlg::TAnlagenExportDlg(TAbus& abus, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TAnlagenExportDlg")), m_abus(abus)
{
    setObjectName(QStringLiteral("AnlagenExportDlg"));
    setWindowTitle(QStringLiteral("Anlagen Export"));
    setMinimumSize(396, 334);
    auto* layout = new QVBoxLayout(this);
    auto* groups = new QHBoxLayout;
    // Boxes start ticked, which is the selection a user without a stored "Felder" value sees.
    auto check = [this](QWidget* parent, QVBoxLayout* into, const char* name, const QString& text) {
        auto* box = new QCheckBox(text, parent);
        box->setObjectName(QLatin1String(name));
        box->setChecked(true);
        into->addWidget(box);
        return box;
    };
    auto* assets = new QGroupBox(QStringLiteral(" Anlagendaten "), this);
    auto* assetsLayout = new QVBoxLayout(assets);
    m_name = check(assets, assetsLayout, "cbName", QStringLiteral("Name der Anlage"));
    // The name box is shown ticked but locked. It stays out of m_fields, so it has no digit in the
    // stored text and MarkAll cannot clear it.
    m_name->setEnabled(false);
    // In the order of TAssetExportFields: nummer, invest, eigenleistung,
    // zugang, inbetriebnahme, nutzungsdauer, abgang, kostenstelle.
    m_fields.push_back(check(assets, assetsLayout, "cbNummer", QStringLiteral("Anlagennummer")));
    m_fields.push_back(check(assets, assetsLayout, "cbInvest", QStringLiteral("Invest Summe")));
    m_fields.push_back(check(assets, assetsLayout, "cbEigenleistung", QStringLiteral("Eigenleistung")));
    m_fields.push_back(check(assets, assetsLayout, "cbZugang", QStringLiteral("Zugang der Anlage")));
    m_fields.push_back(check(assets, assetsLayout, "cbInbetriebnahme", QStringLiteral("Inbetriebnahme")));
    m_fields.push_back(check(assets, assetsLayout, "cbNutzungsdauer", QStringLiteral("Nutzungsdauer")));
    m_fields.push_back(check(assets, assetsLayout, "cbAbgang", QStringLiteral("Abgangsdaten")));
    m_fields.push_back(check(assets, assetsLayout, "cbKostenstelle", QStringLiteral("Kostenstellen")));
    groups->addWidget(assets);
    auto* right = new QVBoxLayout;
    auto* groupBox = new QGroupBox(QStringLiteral(" Anlagegruppen "), this);
    auto* groupLayout = new QVBoxLayout(groupBox);
    // These three continue the same vector at positions 8 to 10. Inserting or reordering a box
    // shifts the digits and changes the meaning of texts already stored, so the order has to match
    // TAssetExportFields.
    m_fields.push_back(check(groupBox, groupLayout, "cbGruppe", QStringLiteral("Bezeichnung")));
    m_fields.push_back(check(groupBox, groupLayout, "cbAfaArt", QStringLiteral("Abschreibungsart")));
    m_fields.push_back(check(groupBox, groupLayout, "cbPreissteigerung", QStringLiteral("Preissteigerung")));
    right->addWidget(groupBox);

    auto* settings = new QGroupBox(QStringLiteral(" Exporteinstellungen "), this);
    auto* settingsLayout = new QGridLayout(settings);
    settingsLayout->addWidget(new QLabel(QStringLiteral("Export in..."), settings), 0, 0, 1, 2);
    m_rbXLS = new QRadioButton(QStringLiteral("... Excel Datei"), settings);
    m_rbXLS->setObjectName(QStringLiteral("rbXLS"));
    m_rbXLS->setChecked(true);
    m_rbCSV = new QRadioButton(QStringLiteral("...CSV Datei"), settings);
    m_rbCSV->setObjectName(QStringLiteral("rbCSV"));
    settingsLayout->addWidget(m_rbXLS, 1, 0);
    settingsLayout->addWidget(m_rbCSV, 1, 1);
    m_lblTextKZ = new QLabel(QStringLiteral("Textbegrenzung"), settings);
    m_cbTextKZ = new QComboBox(settings);
    m_cbTextKZ->setObjectName(QStringLiteral("cbTextKZ"));
    m_cbTextKZ->setEditable(true);
    m_cbTextKZ->addItems({QStringLiteral("<kein>"), QStringLiteral("'"), QStringLiteral("\"")});
    // Index 2 is the double quote; a stored "TextKZ" replaces it in ReadSettings.
    m_cbTextKZ->setCurrentIndex(2);
    m_lblTrenner = new QLabel(QStringLiteral("Trennzeichen"), settings);
    m_cbTrenner = new QComboBox(settings);
    m_cbTrenner->setObjectName(QStringLiteral("cbTrenner"));
    m_cbTrenner->setEditable(true);
    m_cbTrenner->addItems({QStringLiteral(";"), QStringLiteral("Tab")});
    settingsLayout->addWidget(m_lblTextKZ, 2, 0);
    settingsLayout->addWidget(m_cbTextKZ, 2, 1);
    settingsLayout->addWidget(m_lblTrenner, 3, 0);
    settingsLayout->addWidget(m_cbTrenner, 3, 1);
    right->addWidget(settings);
    right->addStretch();
    groups->addLayout(right);
    layout->addLayout(groups);

    m_titles = new QCheckBox(QStringLiteral("Titel in die erste Zeile schreiben"), this);
    m_titles->setObjectName(QStringLiteral("cbTitles"));
    m_titles->setChecked(true);
    // Hidden yet ticked: no handler here changes it, and Options still passes its state on as
    // titles.
    m_titles->hide();

    auto* buttons = new QHBoxLayout;
    auto* all = new QPushButton(QStringLiteral("Alle markieren"), this);
    all->setObjectName(QStringLiteral("btnAll"));
    auto* none = new QPushButton(QStringLiteral("Keine markieren"), this);
    none->setObjectName(QStringLiteral("btnNone"));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbruch"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    // Push buttons in a QDialog are auto-default, so Enter would press whichever has the focus.
    // Switching that off for these two leaves Enter to OK.
    for (QPushButton* b : {all, none})
        b->setAutoDefault(false);
    buttons->addWidget(all);
    buttons->addWidget(none);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // The two radio buttons share a parent and exclude each other, so watching one of them catches
    // a change in either direction.
    connect(m_rbXLS, &QRadioButton::toggled, this, &TAnlagenExportDlg::FormatChanged);
    connect(all, &QPushButton::clicked, this, [this] { MarkAll(true); });
    connect(none, &QPushButton::clicked, this, [this] { MarkAll(false); });
    connect(ok, &QPushButton::clicked, this, &TAnlagenExportDlg::OkClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    ReadSettings();
    // Needed even after ReadSettings: if the stored format equals the initial one, toggled is not
    // emitted and the text options would stay enabled for a spreadsheet.
    FormatChanged();
    FinishSetup();
}

TAnlagenExportDlg::~TAnlagenExportDlg() = default;

// Values missing from the settings leave the constructor's defaults in place. An empty "Felder"
// counts as missing, so it does not clear the boxes.
void TAnlagenExportDlg::ReadSettings()
{
    QSettings settings = UserSettings();
    const QString fields = settings.value(kKey + QStringLiteral("Felder")).toString();
    if (!fields.isEmpty()) {
        const TAssetExportFields chosen = TAssetExportFields::FromText(fields);
        // The stored text is passed through TAssetExportFields instead of being indexed itself,
        // since it may have been edited or cut short. The loop relies on ToText giving at least
        // one character per entry of m_fields.
        const QString text = chosen.ToText();
        for (std::size_t i = 0; i < m_fields.size(); ++i)
            m_fields[i]->setChecked(text[qsizetype(i)] == QLatin1Char('1'));
    }
    if (settings.contains(kKey + QStringLiteral("Excel"))) {
        const bool excel = settings.value(kKey + QStringLiteral("Excel")).toBool();
        // Qt ignores unchecking the active button of an exclusive group, so for a stored false the
        // first call does nothing and checking the CSV button makes the switch.
        m_rbXLS->setChecked(excel);
        m_rbCSV->setChecked(!excel);
    }
    // Both combo boxes are editable, so setCurrentText also restores a character the user typed
    // that is not in the list.
    if (settings.contains(kKey + QStringLiteral("Trenner")))
        m_cbTrenner->setCurrentText(settings.value(kKey + QStringLiteral("Trenner")).toString());
    if (settings.contains(kKey + QStringLiteral("TextKZ")))
        m_cbTextKZ->setCurrentText(settings.value(kKey + QStringLiteral("TextKZ")).toString());
    m_exportDir = settings.value(kKey + QStringLiteral("ExportDir")).toString();
}

void TAnlagenExportDlg::WriteSettings(const QString& path) const
{
    QSettings settings = UserSettings();
    settings.setValue(kKey + QStringLiteral("Felder"), Options().fields.ToText());
    settings.setValue(kKey + QStringLiteral("Excel"), m_rbXLS->isChecked());
    settings.setValue(kKey + QStringLiteral("Trenner"), m_cbTrenner->currentText());
    settings.setValue(kKey + QStringLiteral("TextKZ"), m_cbTextKZ->currentText());
    settings.setValue(kKey + QStringLiteral("ExportDir"), m_exportDir);
    // Keeps the folder without the file name, for example "/daten/export/" for
    // "/daten/export/anlagen.xls". OkClick opens the next file dialog there.
    settings.setValue(kExportPath, QFileInfo(path).absolutePath() + QLatin1Char('/'));
}

// Qualifier and separator matter for delimited text alone, so their labels and boxes are greyed
// out while the spreadsheet is chosen. Their contents are kept and stored either way.
void TAnlagenExportDlg::FormatChanged()
{
    const bool text = !m_rbXLS->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_lblTextKZ, m_lblTrenner, m_cbTextKZ, m_cbTrenner})
        w->setEnabled(text);
}

// isVisible is false for every child until the dialog itself is shown, so a call before that
// changes nothing.
void TAnlagenExportDlg::MarkAll(bool on)
{
    for (QCheckBox* box : m_fields)
        if (box->isVisible() && box->isEnabled())
            box->setChecked(on);
}

// Turns the current widget state into export options, for ExportTo as well as for storing. With
// just "Invest Summe" and the group's "Bezeichnung" ticked, positions 1 and 8 are set and the text
// is "01000000100".
TAssetExportOptions TAnlagenExportDlg::Options() const
{
    TAssetExportOptions options;
    QString text;
    for (QCheckBox* box : m_fields)
        text += box->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    options.fields = TAssetExportFields::FromText(text);
    options.spreadsheet = m_rbXLS->isChecked();
    options.titles = m_titles->isChecked();
    // The boxes hold display words such as "<kein>" and "Tab", so their text goes through these
    // converters instead of straight into the file.
    options.qualifier = ExportQualifier(m_cbTextKZ->currentText());
    options.separator = ExportSeparator(m_cbTrenner->currentText());
    return options;
}

bool TAnlagenExportDlg::ExportTo(const QString& path)
{
    // The adapters are built and loaded anew for each export and live just for this call; the
    // bytes are complete before the file is opened.
    TAssetAdapters adapters(m_abus, m_abus.Model());
    adapters.Load();
    int count = 0;
    const QByteArray bytes = AssetExportBytes(adapters.Assets(), Options(), &count);
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and replaces the target in commit, so a failed or short
    // write leaves an existing file as it was. The order of the conditions matters: commit is
    // reached after a full write only.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        platform::ShowError(QStringLiteral("Die Datei %1 konnte nicht geschrieben werden.").arg(path));
        return false;
    }
    platform::ShowInfo(QStringLiteral("Es wurden %1 Anlagen exportiert").arg(count));
    // Stored after success alone, so a failed export does not change the remembered columns or
    // folder.
    WriteSettings(path);
    return true;
}

// The chosen format decides both the filter and the suffix offered. Cancelling the file dialog or
// a failed write leaves this dialog open with its choices, so the user can try another path.
void TAnlagenExportDlg::OkClick()
{
    const bool spreadsheet = m_rbXLS->isChecked();
    QSettings settings = UserSettings();
    platform::FileDialogRequest request;
    request.caption = QStringLiteral("Anlagen Export");
    request.directory = settings.value(kExportPath).toString();
    request.filter = spreadsheet ? QStringLiteral("Excel-Dateien (*.xls *.XLS)") : QStringLiteral("Excel-Dateien (*.csv *.CSV)");
    request.defaultSuffix = spreadsheet ? QStringLiteral("xls") : QStringLiteral("csv");
    const std::optional<QString> path = platform::Ui().SaveFileName(request);
    if (!path || path->isEmpty())
        return;
    if (ExportTo(*path))
        accept();
}

} // namespace finance
