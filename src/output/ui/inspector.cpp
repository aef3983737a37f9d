#include "output/ui/inspector.h"

#include "output/ui/printpreviewform.h"
#include "output/ui/reportrender.h"
#include "platform/errors.h"
#include "platform/ui/rtf.h"
#include "platform/uiservices.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace output {

namespace {

const QStringList kYesNo = {QStringLiteral("Ja"), QStringLiteral("Nein")};
const QStringList kAlignments = {QStringLiteral("Linksbündig"), QStringLiteral("Rechtsbündig"),
                                 QStringLiteral("Zentriert")};

const QLocale& German()
{
    static const QLocale locale(QLocale::German, QLocale::Germany);
    return locale;
}

QString Num(Extended value) { return German().toString(double(value), 'f', 2); }

Extended ParseNum(const QString& text)
{
    bool ok = false;
    const double value = German().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw platform::EConvertError(QStringLiteral("'%1' ist kein gültiger Gleitkommawert.").arg(text));
    return value;
}

std::int32_t ParseInt(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok)
        throw platform::EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert.").arg(text));
    return value;
}

QString YesNo(bool on) { return on ? kYesNo[0] : kYesNo[1]; }

void Add(TInspectorEntries& e, int id, int parent, const QString& caption, std::uint8_t kind, const QString& value,
         const QStringList& choices = {}, const QString& data = {})
{
    TInspectorInfo info;
    info.id = id;
    info.parent = parent;
    info.caption = caption;
    info.kind = kind;
    info.value = value;
    info.choices = choices;
    info.data = data;
    e.push_back(std::move(info));
}

const TInspectorInfo* Find(const TInspectorEntries& e, int id)
{
    for (const TInspectorInfo& info : e) {
        if (info.id == id)
            return &info;
    }
    return nullptr;
}

QString Value(const TInspectorEntries& e, int id)
{
    const TInspectorInfo* info = Find(e, id);
    return info ? info->value : QString();
}

bool IsYes(const TInspectorEntries& e, int id) { return Value(e, id) == kYesNo[0]; }

std::uint8_t ChoiceIndex(const TInspectorEntries& e, int id)
{
    const TInspectorInfo* info = Find(e, id);
    return info ? std::uint8_t(std::max<qsizetype>(0, info->choices.indexOf(info->value))) : 0;
}

QStringList FontNames()
{
    QStringList names = QFontDatabase::families();
    std::sort(names.begin(), names.end());
    return names;
}

void AddFontGroup(TInspectorEntries& e, int a, int parent, const TFontSpec& font)
{
    Add(e, a, parent, QStringLiteral("Schriftart"), 1, QStringLiteral("(Schriftartdialog)"));
    Add(e, a + 1, a, QStringLiteral("Farbe"), 1, QStringLiteral("(Farbauswahl)"), {}, QString::number(font.color));
    Add(e, a + 2, a, QStringLiteral("Größe"), 3, QString::number(font.size));
    QStringList names = FontNames();
    if (!names.contains(font.name))
        names.prepend(font.name);
    Add(e, a + 3, a, QStringLiteral("Name"), 4, font.name, names);
    Add(e, a + 4, a, QStringLiteral("Schriftstil"), 7, QStringLiteral("(Schriftstil)"));
    Add(e, a + 5, a + 4, QStringLiteral("Fett"), 4, YesNo(font.style & StyleBold), kYesNo);
    Add(e, a + 6, a + 4, QStringLiteral("Kursiv"), 4, YesNo(font.style & StyleItalic), kYesNo);
    Add(e, a + 7, a + 4, QStringLiteral("Unterstrichen"), 4, YesNo(font.style & StyleUnderline), kYesNo);
}

TFontSpec ReadFontGroup(const TInspectorEntries& e, int a, TFontSpec font)
{
    if (const TInspectorInfo* colour = Find(e, a + 1); colour && !colour->data.isEmpty())
        font.color = ParseInt(colour->data);
    font.size = std::clamp(ParseInt(Value(e, a + 2)), 1, 400);
    font.name = Value(e, a + 3);
    font.style = std::uint8_t((IsYes(e, a + 5) ? StyleBold : 0) | (IsYes(e, a + 6) ? StyleItalic : 0)
                              | (IsYes(e, a + 7) ? StyleUnderline : 0));
    return font;
}

void WriteFontGroup(TInspectorEntries& e, int a, const TFontSpec& font)
{
    for (TInspectorInfo& info : e) {
        if (info.id == a + 1)
            info.data = QString::number(font.color);
        else if (info.id == a + 2)
            info.value = QString::number(font.size);
        else if (info.id == a + 3)
            info.value = font.name;
        else if (info.id == a + 5)
            info.value = YesNo(font.style & StyleBold);
        else if (info.id == a + 6)
            info.value = YesNo(font.style & StyleItalic);
        else if (info.id == a + 7)
            info.value = YesNo(font.style & StyleUnderline);
    }
}

void AddTitleGroup(TInspectorEntries& e, int a, const TTitleRecord& title)
{
    Add(e, a, -1, QStringLiteral("Titel"), 7, QStringLiteral("(Titel)"));
    Add(e, a + 1, a, QStringLiteral("Anzeigen"), 4, YesNo(title.shown), kYesNo);
    Add(e, a + 2, a, QStringLiteral("Ausrichtung"), 4, kAlignments.value(title.alignment), kAlignments);
    Add(e, a + 3, a, QStringLiteral("Text"), 6, title.text);
    AddFontGroup(e, a + 4, a, title.font);
}

TTitleRecord ReadTitleGroup(const TInspectorEntries& e, int a, TTitleRecord title)
{
    title.shown = IsYes(e, a + 1) ? 1 : 0;
    title.alignment = ChoiceIndex(e, a + 2);
    title.text = Value(e, a + 3);
    title.font = ReadFontGroup(e, a + 4, title.font);
    title.printed = 0;
    return title;
}

void AddPictureOptions(TInspectorEntries& e, int a, int parent, const TPictureOptions& options)
{
    Add(e, a, parent, QStringLiteral("Bildoptionen"), 7, QStringLiteral("(Bildoptionen)"));
    Add(e, a + 1, a, QStringLiteral("Automatisch anpassen"), 4, YesNo(options.autoSize), kYesNo);
    Add(e, a + 2, a, QStringLiteral("Breite [mm]"), 2, Num(options.width));
    Add(e, a + 3, a, QStringLiteral("Höhe [mm]"), 2, Num(options.height));
}

TPictureOptions ReadPictureOptions(const TInspectorEntries& e, int a)
{
    TPictureOptions options;
    options.autoSize = IsYes(e, a + 1) ? 1 : 0;
    options.width = ParseNum(Value(e, a + 2));
    options.height = ParseNum(Value(e, a + 3));
    return options;
}

template <class T>
bool Take(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

Extended BandWidth(const TPrintPreview& report)
{
    const TPageObject& page = report.Page();
    return Extended(PageLayoutOf(report).fullRect(QPageLayout::Millimeter).width()) - page.LeftMargin()
           - page.RightMargin();
}

// Siblings sorted by caption, compared code unit by code unit.
void SortByCaption(TInspectorEntries& e)
{
    std::stable_sort(e.begin(), e.end(), [](const TInspectorInfo& a, const TInspectorInfo& b) {
        return QString::compare(a.caption, b.caption, Qt::CaseSensitive) < 0;
    });
}

} // namespace

TInspectorEntries FillInspector(const TPreviewObject& object)
{
    TInspectorEntries e;
    if (!object.IsFixed()) {
        Add(e, 0, -1, QStringLiteral("Abstand Links [mm]"), 2, Num(object.LeftMargin()));
        Add(e, 1, -1, QStringLiteral("Abstand vorher [mm]"), 2, Num(object.SpaceBefore()));
        Add(e, 2, -1, QStringLiteral("Seitenumbruch vorher"), 4, YesNo(object.PageBreakBefore()), kYesNo);
        Add(e, 3, -1, QStringLiteral("Anzeigen"), 4, YesNo(object.Visible()), kYesNo);
    }
    switch (object.Kind()) {
    case KindPage: {
        const auto& page = static_cast<const TPageObject&>(object);
        Add(e, 0, -1, QStringLiteral("Seitenabstände"), 7, QStringLiteral("(Seitenabstände)"));
        Add(e, 1, 0, QStringLiteral("Links [mm]"), 2, Num(page.LeftMargin()));
        Add(e, 2, 0, QStringLiteral("Oben [mm]"), 2, Num(page.TopMargin()));
        Add(e, 3, 0, QStringLiteral("Rechts [mm]"), 2, Num(page.RightMargin()));
        Add(e, 4, 0, QStringLiteral("Unten [mm]"), 2, Num(page.BottomMargin()));
        const QStringList orientations = {QStringLiteral("Hochformat"), QStringLiteral("Querformat")};
        Add(e, 5, -1, QStringLiteral("Seitenausrichtung"), 4, orientations.value(page.Orientation()), orientations);
        break;
    }
    case KindTable: {
        const auto& table = static_cast<const TTablePreview&>(object);
        Add(e, 4, -1, QStringLiteral("Breite [mm]"), 2, Num(table.width));
        Add(e, 5, -1, QStringLiteral("Seitenumbruch nach letzter Zeile"), 4, YesNo(table.pageBreakAfter), kYesNo);
        AddFontGroup(e, 6, -1, table.tableFont);
        Add(e, 14, -1, QStringLiteral("Farben"), 7, QString());
        Add(e, 15, 14, QStringLiteral("Farbe der festen Zellen"), 1, QStringLiteral("(Farbauswahl)"));
        Add(e, 16, 14, QStringLiteral("Farbe von negativen Werten"), 1, QStringLiteral("(Farbauswahl)"));
        Add(e, 17, 14, QStringLiteral("Farbe von Ergebniszeilen"), 1, QStringLiteral("(Farbauswahl)"));
        AddTitleGroup(e, 18, table.title);
        if (table.refill) {
            Add(e, 30, -1, QStringLiteral("zu druckende Spalten"), 7, QString());
            Add(e, 31, 30, QStringLiteral("erste Spalte"), 3, QString::number(table.firstColumn));
            Add(e, 32, 30, QStringLiteral("letzte Spalte"), 3, QString::number(table.lastColumn));
        }
        break;
    }
    case KindText: {
        const auto& text = static_cast<const TTextPreview&>(object);
        Add(e, 4, -1, QStringLiteral("Text bearbeiten"), 1, QStringLiteral("(Texteditor)"));
        Add(e, 5, -1, QStringLiteral("Text laden"), 1, QString());
        Add(e, 6, -1, QStringLiteral("Breite [mm]"), 2, Num(text.width));
        break;
    }
    case KindHeader:
    case KindFooter: {
        const auto& band = static_cast<const THeaderFooter&>(object);
        Add(e, 1, -1, QStringLiteral("Datum/Uhrzeit"), 7, QStringLiteral("(Datum/Uhrzeit)"));
        const QStringList kinds = {QStringLiteral("Datum"), QStringLiteral("Uhrzeit"), QStringLiteral("Datum und Uhrzeit")};
        const QStringList sources = {QStringLiteral("Erstellungsdatum"), QStringLiteral("Druckdatum")};
        const QStringList formats = {QStringLiteral("Ausführlich"), QStringLiteral("Normal")};
        Add(e, 2, 1, QStringLiteral("Art"), 4, kinds.value(band.dateTime.kind), kinds);
        Add(e, 3, 1, QStringLiteral("Datum/Zeit von"), 4, sources.value(band.dateTime.source), sources);
        Add(e, 4, 1, QStringLiteral("Format"), 4, formats.value(band.dateTime.format), formats);
        Add(e, 5, 1, QStringLiteral("Anzeigen"), 4, YesNo(band.dateTime.shown), kYesNo);
        Add(e, 6, 1, QStringLiteral("Ausrichtung"), 4, kAlignments.value(band.dateTime.alignment), kAlignments);
        AddFontGroup(e, 7, 1, band.dateTime.font);
        Add(e, 15, -1, QStringLiteral("Seitenzahlen"), 7, QStringLiteral("(Seitenzahlen)"));
        Add(e, 16, 15, QStringLiteral("Anzeigen"), 4, YesNo(band.pageNumber.shown), kYesNo);
        Add(e, 17, 15, QStringLiteral("Ausrichtung"), 4, kAlignments.value(band.pageNumber.alignment), kAlignments);
        Add(e, 18, 15, QStringLiteral("Beginnen mit"), 3, QString::number(band.pageNumber.startNumber));
        Add(e, 19, 15, QStringLiteral("Text"), 6, band.pageNumber.prefix);
        AddFontGroup(e, 20, 15, band.pageNumber.font);
        Add(e, 28, -1, QStringLiteral("Logo"), 7, QStringLiteral("(Logo)"));
        Add(e, 29, 28, QStringLiteral("Anzeigen"), 4, YesNo(band.logoShown), kYesNo);
        Add(e, 30, 28, QStringLiteral("Ausrichtung"), 4, kAlignments.value(band.logoAlignment), kAlignments);
        Add(e, 31, 28, QStringLiteral("Bild laden"), 1, QString());
        AddPictureOptions(e, 32, 28, band.logoOptions);
        AddTitleGroup(e, 36, band.text);
        break;
    }
    case KindBitmap:
    case KindMetaFile:
    case KindGrafic: {
        const auto& picture = static_cast<const TImagePreview&>(object);
        Add(e, 4, -1, QStringLiteral("Bild laden"), 1, QString());
        AddPictureOptions(e, 5, -1, picture.options);
        AddTitleGroup(e, 9, picture.title);
        break;
    }
    default:
        break;
    }
    SortByCaption(e);
    return e;
}

bool ApplyInspector(TPreviewObject& object, const TInspectorEntries& e, TPrintPreview& report)
{
    object.ClearChanged();
    bool changed = false;
    if (!object.IsFixed()) {
        object.SetLeftMargin(ParseNum(Value(e, 0)));
        object.SetSpaceBefore(ParseNum(Value(e, 1)));
        object.SetPageBreakBefore(IsYes(e, 2));
        object.SetVisible(IsYes(e, 3));
    }
    switch (object.Kind()) {
    case KindPage: {
        TPageSettings settings = report.PageSettings();
        settings.LeftMargin = ParseNum(Value(e, 1));
        settings.TopMargin = ParseNum(Value(e, 2));
        settings.RightMargin = ParseNum(Value(e, 3));
        settings.BottomMargin = ParseNum(Value(e, 4));
        settings.Orientation = ChoiceIndex(e, 5);
        changed = report.SetPageSettings(settings);
        break;
    }
    case KindTable: {
        auto& table = static_cast<TTablePreview&>(object);
        table.SetWidth(report.PageFormatChanged ? 0 : ParseNum(Value(e, 4)), BandWidth(report));
        changed |= Take(table.pageBreakAfter, std::uint8_t(IsYes(e, 5) ? 1 : 0));
        changed |= Take(table.tableFont, ReadFontGroup(e, 6, table.tableFont));
        auto colour = [&](int id, std::int32_t& field) {
            const TInspectorInfo* info = Find(e, id);
            if (info && !info->data.isEmpty())
                changed |= Take(field, ParseInt(info->data));
        };
        colour(15, table.fixedColor);
        colour(16, table.negativeColor);
        colour(17, table.resultColor);
        changed |= Take(table.title, ReadTitleGroup(e, 18, table.title));
        if (table.refill) {
            int first = ParseInt(Value(e, 31));
            int last = ParseInt(Value(e, 32));
            if (first != table.firstColumn || last != table.lastColumn) {
                // The window corrects a range outside its table; the entries
                // show the pair it printed.
                if (table.refill(table, first, last)) {
                    table.firstColumn = first;
                    table.lastColumn = last;
                    changed = true;
                }
            }
        }
        break;
    }
    case KindText: {
        auto& text = static_cast<TTextPreview&>(object);
        auto take = [&text, &changed](const QByteArray& bytes) {
            QTextDocument document;
            if (!platform::ui::LoadRichText(document, bytes))
                return;
            text.rtf = platform::ui::SaveRichText(document);
            text.firstLine = document.begin().text();
            changed = true;
        };
        if (const TInspectorInfo* edited = Find(e, 4); edited && !edited->data.isEmpty())
            take(edited->data.toLatin1());
        if (const QString file = Value(e, 5); !file.isEmpty() && QFileInfo(file).isFile()) {
            QFile in(file);
            if (in.open(QIODevice::ReadOnly))
                take(in.readAll());
        }
        text.SetWidth(report.PageFormatChanged ? 0 : ParseNum(Value(e, 6)), BandWidth(report));
        break;
    }
    case KindHeader:
    case KindFooter: {
        auto& band = static_cast<THeaderFooter&>(object);
        TDateTimeRecord date = band.dateTime;
        date.kind = ChoiceIndex(e, 2);
        date.source = ChoiceIndex(e, 3);
        date.format = ChoiceIndex(e, 4);
        date.shown = IsYes(e, 5) ? 1 : 0;
        date.alignment = ChoiceIndex(e, 6);
        date.font = ReadFontGroup(e, 7, date.font);
        changed |= Take(band.dateTime, date);
        TPageRecord page = band.pageNumber;
        page.shown = IsYes(e, 16) ? 1 : 0;
        page.alignment = ChoiceIndex(e, 17);
        page.startNumber = ParseInt(Value(e, 18));
        page.prefix = Value(e, 19);
        page.font = ReadFontGroup(e, 20, page.font);
        changed |= Take(band.pageNumber, page);
        changed |= Take(band.logoShown, std::uint8_t(IsYes(e, 29) ? 1 : 0));
        changed |= Take(band.logoAlignment, ChoiceIndex(e, 30));
        if (const QString file = Value(e, 31); !file.isEmpty() && QFileInfo(file).isFile()) {
            const TPictureData picture = ReadPictureFile(file);
            if (picture.kind == KindBitmap && !picture.bytes.isEmpty())
                changed |= Take(band.logo, picture.bytes);
        }
        changed |= Take(band.logoOptions, ReadPictureOptions(e, 32));
        changed |= Take(band.text, ReadTitleGroup(e, 36, band.text));
        break;
    }
    case KindBitmap:
    case KindMetaFile:
    case KindGrafic: {
        auto& picture = static_cast<TImagePreview&>(object);
        if (const QString file = Value(e, 4); !file.isEmpty() && QFileInfo(file).isFile()) {
            const TPictureData data = ReadPictureFile(file);
            if (data.bytes.isEmpty())
                throw platform::EConvertError(
                    QStringLiteral("Das Bild \"%1\" kann nicht gelesen werden.").arg(file)
                    + (data.error.isEmpty() ? QString() : QLatin1Char('\n') + data.error));
            changed |= Take(picture.picture, data.bytes);
            changed |= Take(picture.extension, data.extension);
        }
        changed |= Take(picture.options, ReadPictureOptions(e, 5));
        changed |= Take(picture.title, ReadTitleGroup(e, 9, picture.title));
        break;
    }
    default:
        break;
    }
    return changed || object.Changed();
}

// ------------------------------------------------------------ window

TfrmInspector::TfrmInspector(TPrintPreview& report, TfrmPrintPreview* preview)
    : QDialog(preview, Qt::Tool | Qt::WindowStaysOnTopHint), m_report(report), m_preview(preview)
{
    setObjectName(QStringLiteral("frmInspector"));
    setWindowTitle(QStringLiteral("Druckvorschaueinstellungen"));
    resize(360, 460);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    pages->setObjectName(QStringLiteral("pcoMain"));
    layout->addWidget(pages, 1);

    auto* properties = new QWidget(pages);
    properties->setObjectName(QStringLiteral("TabSheet1"));
    auto* propertiesLayout = new QVBoxLayout(properties);
    m_objects = new QComboBox(properties);
    m_objects->setObjectName(QStringLiteral("cboObject"));
    propertiesLayout->addWidget(m_objects);
    m_tree = new QTreeWidget(properties);
    m_tree->setObjectName(QStringLiteral("sgrNames"));
    m_tree->setColumnCount(2);
    m_tree->setHeaderHidden(true);
    m_tree->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_tree->setColumnWidth(0, 170);
    m_tree->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    propertiesLayout->addWidget(m_tree, 1);
    pages->addTab(properties, QStringLiteral("Eigenschaften"));

    auto* insert = new QWidget(pages);
    insert->setObjectName(QStringLiteral("TabSheet3"));
    auto* insertLayout = new QVBoxLayout(insert);
    auto* label = new QLabel(QStringLiteral("zu löschende Druckobjekte markieren :"), insert);
    label->setObjectName(QStringLiteral("lblDelete"));
    m_delete = new QListWidget(insert);
    m_delete->setObjectName(QStringLiteral("lbxDelete"));
    auto* newPicture = new QPushButton(QStringLiteral("Bild einfügen..."), insert);
    newPicture->setObjectName(QStringLiteral("btnNewPicture"));
    auto* newText = new QPushButton(QStringLiteral("Text einfügen..."), insert);
    newText->setObjectName(QStringLiteral("btnNewText"));
    insertLayout->addWidget(label);
    insertLayout->addWidget(m_delete, 1);
    auto* insertButtons = new QHBoxLayout;
    insertButtons->addWidget(newPicture);
    insertButtons->addWidget(newText);
    insertLayout->addLayout(insertButtons);
    pages->addTab(insert, QStringLiteral("Einfügen/Löschen"));

    auto* buttons = new QHBoxLayout;
    auto* update = new QPushButton(QStringLiteral("Änderungen übernehmen"), this);
    update->setObjectName(QStringLiteral("btnUpdate"));
    auto* cancel = new QPushButton(QStringLiteral("Änderungen verwerfen"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    update->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(update);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(m_objects, &QComboBox::activated, this, &TfrmInspector::SelectObject);
    connect(m_tree, &QTreeWidget::itemChanged, this, &TfrmInspector::ItemChanged);
    connect(m_tree, &QTreeWidget::itemDoubleClicked, this, &TfrmInspector::ItemDoubleClicked);
    connect(m_tree, &QTreeWidget::itemClicked, this, &TfrmInspector::ItemClicked);
    connect(update, &QPushButton::clicked, this, &TfrmInspector::btnUpdateClick);
    connect(cancel, &QPushButton::clicked, this, &TfrmInspector::btnCancelClick);
    connect(newPicture, &QPushButton::clicked, this, &TfrmInspector::btnNewPictureClick);
    connect(newText, &QPushButton::clicked, this, &TfrmInspector::btnNewTextClick);
    ResetEntries();
    Rebuild();
}

void TfrmInspector::ResetEntries()
{
    m_entries.clear();
    for (int i = 0; i < m_report.ObjectCount(); ++i)
        m_entries[m_report.GetObject(i)] = FillInspector(*m_report.GetObject(i));
}

void TfrmInspector::Rebuild()
{
    for (int i = 0; i < m_report.ObjectCount(); ++i) {
        const TPreviewObject* object = m_report.GetObject(i);
        if (!m_entries.count(object))
            m_entries[object] = FillInspector(*object);
    }
    m_objects->clear();
    m_delete->clear();
    for (int i = 0; i < m_report.ObjectCount(); ++i) {
        const QString caption = m_report.GetObject(i)->GetCaption();
        m_objects->addItem(caption);
        auto* item = new QListWidgetItem(caption, m_delete);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    if (m_index < 0 || m_index >= m_report.ObjectCount())
        m_index = 0;
    m_objects->setCurrentIndex(m_index);
    FillTree();
}

void TfrmInspector::SelectObject(int index)
{
    m_index = std::clamp(index, 0, std::max(0, m_report.ObjectCount() - 1));
    m_objects->setCurrentIndex(m_index);
    FillTree();
}

TInspectorEntries& TfrmInspector::Entries() { return m_entries[m_report.GetObject(m_index)]; }

TInspectorInfo* TfrmInspector::Entry(int id)
{
    for (TInspectorInfo& info : Entries()) {
        if (info.id == id)
            return &info;
    }
    return nullptr;
}

void TfrmInspector::FillTree()
{
    m_filling = true;
    m_tree->clear();
    std::map<int, QTreeWidgetItem*> items;
    // Parents come before their children in every object's entries once
    // sorted: insert in passes until all have a place.
    const TInspectorEntries& entries = Entries();
    std::vector<bool> placed(entries.size(), false);
    for (bool progress = true; progress;) {
        progress = false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const TInspectorInfo& info = entries[i];
            if (placed[i] || (info.parent >= 0 && !items.count(info.parent)))
                continue;
            auto* item = info.parent < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(items[info.parent]);
            item->setText(0, info.caption);
            item->setText(1, info.value);
            item->setData(0, Qt::UserRole, info.id);
            item->setForeground(1, QColor(0x00, 0x00, 0x80));
            if (info.kind == 2 || info.kind == 3 || info.kind == 6)
                item->setFlags(item->flags() | Qt::ItemIsEditable);
            items[info.id] = item;
            placed[i] = true;
            progress = true;
        }
    }
    m_filling = false;
}

bool TfrmInspector::SetValue(int id, const QString& text)
{
    TInspectorInfo* info = Entry(id);
    if (!info)
        return false;
    const QString decimal = German().decimalPoint();
    for (const QChar c : text) {
        const bool digit = c.isDigit() || (c == QLatin1Char('-'));
        if ((info->kind == 2 && !digit && QString(c) != decimal) || (info->kind == 3 && !digit)) {
            QApplication::beep();
            return false;
        }
    }
    if (info->kind == 4 && !info->choices.contains(text))
        return false;
    info->value = text;
    FillTree();
    return true;
}

void TfrmInspector::ItemChanged(QTreeWidgetItem* item, int column)
{
    if (m_filling || column != 1)
        return;
    const int id = item->data(0, Qt::UserRole).toInt();
    if (!SetValue(id, item->text(1))) {
        // The remembered text comes back.
        m_filling = true;
        if (const TInspectorInfo* info = Entry(id))
            item->setText(1, info->value);
        m_filling = false;
    }
}

void TfrmInspector::ItemClicked(QTreeWidgetItem* item, int column)
{
    const int id = item->data(0, Qt::UserRole).toInt();
    const TInspectorInfo* info = Entry(id);
    if (column != 1 || !info || info->kind != 4 || m_tree->itemWidget(item, 1))
        return;
    // A pick list opens over the value; the choice is taken once the list
    // has closed, since taking it rebuilds the rows.
    auto* list = new QComboBox(m_tree);
    list->setObjectName(QStringLiteral("cboPick"));
    list->addItems(info->choices);
    list->setMaxVisibleItems(8);
    list->setCurrentIndex(std::max<qsizetype>(0, info->choices.indexOf(info->value)));
    m_tree->setItemWidget(item, 1, list);
    connect(list, &QComboBox::activated, this, [this, id, list](int index) {
        const QString choice = list->itemText(index);
        QMetaObject::invokeMethod(this, [this, id, choice] { SetValue(id, choice); }, Qt::QueuedConnection);
    });
    list->showPopup();
}

void TfrmInspector::ItemDoubleClicked(QTreeWidgetItem* item, int)
{
    const int id = item->data(0, Qt::UserRole).toInt();
    TInspectorInfo* info = Entry(id);
    if (!info)
        return;
    if (info->kind == 4 && !info->choices.isEmpty()) {
        // Step to the next choice, after the last back to the first.
        const int next = (info->choices.indexOf(info->value) + 1) % info->choices.size();
        SetValue(id, info->choices[next]);
    } else if (info->kind == 1) {
        EditProperty(id);
    }
}

bool TfrmInspector::EditProperty(int id)
{
    TInspectorInfo* info = Entry(id);
    if (!info || info->kind != 1)
        return false;
    TInspectorEntries& e = Entries();
    const TPreviewObject* object = m_report.GetObject(m_index);
    bool chosen = false;
    if (info->caption == QLatin1String("Schriftart")) {
        const TFontSpec current = ReadFontGroup(e, id, TFontSpec());
        bool ok = false;
        const QFont font = QFontDialog::getFont(&ok, ToQFont(current), this, QStringLiteral("Schriftart"));
        if (ok) {
            TFontSpec spec = current;
            spec.name = font.family();
            spec.size = std::max(1, qRound(font.pointSizeF()));
            spec.style = std::uint8_t((font.bold() ? StyleBold : 0) | (font.italic() ? StyleItalic : 0)
                                      | (font.underline() ? StyleUnderline : 0));
            WriteFontGroup(e, id, spec);
            chosen = true;
        }
    } else if (info->caption.startsWith(QLatin1String("Farbe"))) {
        std::int32_t start = 0;
        if (!info->data.isEmpty())
            start = info->data.toInt();
        else if (object->Kind() == KindTable)
            start = static_cast<const TTablePreview*>(object)->fixedColor;
        const QColor colour = QColorDialog::getColor(ToQColor(start), this, QStringLiteral("Farbe"));
        if (colour.isValid()) {
            Entry(id)->data = QString::number(FromQColor(colour));
            chosen = true;
        }
    } else if (info->caption == QLatin1String("Bild laden")) {
        const bool bitmap = object->Kind() == KindBitmap || object->IsFixed();
        const std::optional<QString> file = platform::Ui().OpenFileName(
            {QStringLiteral("Bild laden"), QString(),
             bitmap ? QStringLiteral("Bitmaps (*.bmp *.png *.jpg *.jpeg)")
                    : QStringLiteral("Erweiterte Metadateien (*.emf);;Metadateien (*.wmf);;Zeichnungen (*.svg)"),
             QString()});
        if (file) {
            Entry(id)->value = *file;
            chosen = true;
        }
    } else if (info->caption == QLatin1String("Text laden")) {
        const std::optional<QString> file = platform::Ui().OpenFileName(
            {QStringLiteral("Text laden"), QString(),
             QStringLiteral("Alle Dateien (*.txt *.rtf);;Textdateien (*.txt);;Rich Text Format (*.rtf)"), QString()});
        if (file) {
            Entry(id)->value = *file;
            Entry(4)->data.clear(); // a waiting edit is dropped
            chosen = true;
        }
    } else if (info->caption == QLatin1String("Text bearbeiten")) {
        TRichTextRequest request;
        request.rtf = info->data.isEmpty() ? static_cast<const TTextPreview*>(object)->rtf : info->data.toLatin1();
        if (platform::Ui().Edit(kRichTextEditorKind, request)) {
            Entry(id)->data = QString::fromLatin1(request.rtf);
            Entry(5)->value.clear(); // a waiting file is dropped
            chosen = true;
        }
    }
    if (chosen)
        FillTree();
    return chosen;
}

void TfrmInspector::btnUpdateClick()
{
    for (int i = m_delete->count() - 1; i >= 0; --i) {
        if (m_delete->item(i)->checkState() == Qt::Checked) {
            m_entries.erase(m_report.GetObject(i));
            if (i == m_index)
                m_index = 0;
            m_report.DeleteObject(i);
        }
    }
    bool changed = m_report.ObjectDeleted;
    try {
        for (int i = 0; i < m_report.ObjectCount(); ++i) {
            TPreviewObject* object = m_report.GetObject(i);
            changed |= ApplyInspector(*object, m_entries[object], m_report);
        }
    } catch (const platform::Exception& error) {
        platform::ShowError(error.Message());
    }
    m_report.ObjectDeleted = false;
    m_report.PageFormatChanged = false;
    if (changed && m_preview)
        m_preview->Rebuild();
    ResetEntries();
    Rebuild();
}

void TfrmInspector::btnCancelClick() { Reload(); }

void TfrmInspector::Reload()
{
    ResetEntries();
    Rebuild();
}

void TfrmInspector::btnNewPictureClick()
{
    const std::optional<QString> file = platform::Ui().OpenFileName(
        {QStringLiteral("Bild einfügen"), QString(),
         QStringLiteral("Alle Dateien (*.bmp *.emf *.wmf *.png *.jpg *.jpeg *.svg);;Bitmaps (*.bmp *.png *.jpg *.jpeg);;"
                        "Erweiterte Metadateien (*.emf);;Metadateien (*.wmf);;Zeichnungen (*.svg)"),
         QString()});
    if (file) {
        const TPictureData data = ReadPictureFile(*file);
        if (data.bytes.isEmpty()) {
            platform::ShowError(QStringLiteral("Das Bild \"%1\" kann nicht gelesen werden.").arg(*file)
                                + (data.error.isEmpty() ? QString() : QLatin1Char('\n') + data.error));
            return;
        }
        m_report.AddPicture(data.kind, data.bytes, data.extension);
        if (m_preview)
            m_preview->Rebuild();
    }
    Rebuild();
}

void TfrmInspector::btnNewTextClick()
{
    const std::optional<QString> file = platform::Ui().OpenFileName(
        {QStringLiteral("Text einfügen"), QString(),
         QStringLiteral("Alle Dateien (*.txt *.rtf);;Textdateien (*.txt);;Rich Text Format (*.rtf)"), QString()});
    QByteArray bytes;
    if (file) {
        QFile in(*file);
        if (!in.open(QIODevice::ReadOnly)) {
            platform::ShowError(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.").arg(*file));
            return;
        }
        bytes = in.readAll();
    } else if (!platform::Confirm(QStringLiteral("Soll ein leeres Textobjekt eingefügt werden?"))) {
        return;
    }
    auto* text = static_cast<TTextPreview*>(m_report.AddObject(KindText));
    if (!bytes.isEmpty()) {
        QTextDocument document;
        if (platform::ui::LoadRichText(document, bytes)) {
            text->rtf = platform::ui::SaveRichText(document);
            text->firstLine = document.begin().text();
        }
    }
    if (m_preview)
        m_preview->Rebuild();
    Rebuild();
}

} // namespace output
