/*
 * Edits the items of the opening balance on four pages: old assets, subsidies, contributions and
 * loans. SetItems takes a working value from the TBilanzOptions it is given. The handlers change
 * only that value, and OkClick hands it back through Apply, so SetItems has to run before adding
 * an item or OK has any effect. Tables drive the pages: kPages gives the texts, Fields the
 * amounts, and kListOfPage leads from a page to its list. One allocation panel and one animated
 * warning are shared by the pages and move to the page that ChoosePage brings up.
 */
#include "balance/ui/biloptionsdlg.h"

#include "balance/bilanzoptions.h"
#include "balance/bilvalues.h"
#include "finance/ui/umlagecontrol.h"
#include "model/horizon.h"
#include "model/ui/realedit.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace balance {

namespace {

// A field of the page: its item value's member; the share is shown in percent.
struct TFieldDef {
    // Object name of the edit; BuildPage also compares it to find the one field it hides.
    const char* name;
    const char* label;
    // Null for an amount kept in the restwert pair; Amount then picks the element by the field
    // below.
    Extended TBilanzItemValue::*member;
    // Matched against the field Apply reports, so that ShowBroken can put the focus on the right
    // edit.
    TBilanzItemField field;
    // Multiplied in for showing and divided out for storing: with 100, a stored 0.25 is shown as
    // 25, and a typed 30 is stored as 0.3.
    Extended scale = 1;
};

// The order of the entries is a contract: BuildPage creates the edits in this order, and ShowItem,
// FieldLeft and ShowBroken pair edit and definition by position alone. Any page number not named
// in the switch gets the loan fields.
std::vector<TFieldDef> Fields(int page)
{
    using F = TBilanzItemField;
    using V = TBilanzItemValue;
    switch (page) {
    case TfrmBilOptions::kAfa:
        return {{"edtAHK", "Anschaffungs- und Herstellkosten :", &V::betrag, F::Betrag},
                {"edtRBW", "davon Restbuchwert : ", &V::restbuchwert, F::Restbuchwert},
                {"edtAVFMSum", "zugewiesene Fördermittel Gesamt :", &V::fmSumme, F::FMSumme},
                {"edtAVFM", "davon Restwert :", &V::fmRestwert, F::FMRestwert},
                {"edtAVBE", "beitragsfinanzierter Anteil der Investitionen :", &V::beAnteil, F::BEAnteil, 100}};
    case TfrmBilOptions::kFM:
        return {{"edtFMSum", "Gesamt erhalten :", &V::fmSumme, F::FMSumme},
                {"edtFM", "davon Restwert : ", &V::fmRestwert, F::FMRestwert}};
    case TfrmBilOptions::kBE:
        return {{"edtBE", "Gesamt erhalten :", &V::betrag, F::Betrag},
                {"edtBEBil", "bilanzieller Restwert : ", nullptr, F::Restwert0},
                {"edtBEKR", "kostenrechnerischer Restwert : ", nullptr, F::Restwert1}};
    default:
        return {{"edtVBK", "Kredithöhe :", &V::betrag, F::Betrag},
                {"edtStart", "davon Restverbindlichkeit : ", &V::restschuld, F::Restschuld}};
    }
}

// The amount a field shows and edits; the contribution's two residual values
// are the pair restwert.
Extended& Amount(TBilanzItemValue& item, const TFieldDef& def)
{
    // The result refers into the item itself, so assigning to it changes the item.
    if (def.member)
        return item.*def.member;
    // Every definition without a member other than Restwert0 ends at element 1, so a further one
    // of that kind needs its own case here.
    return item.restwert[def.field == TBilanzItemField::Restwert0 ? 0 : 1];
}

// The texts and names that tell one page from another; BuildPage runs the same code over them for
// each page. Visible texts hold umlauts and go through fromUtf8, object names through
// QLatin1String.
struct TPageDef {
    const char* pageName;
    const char* group;
    const char* combo;
    const char* newName;
    const char* newText;
    const char* delName;
    const char* delText;
    const char* renameName;
    const char* renameText;
    const char* dataTab;
    const char* umlageName;
    const char* umlageTab;
    const char* seriesName;
    const char* seriesText;
    // Asked by both NewClick and RenameClick when they want a name.
    const char* prompt;
    // Takes the place of the # in the warning, so the loan page reads "Hier erfaßte Kredite dürfen
    // nicht gleichzeitig ...".
    const char* warningWord;
};

// Indexed by page number. The order must stay that of the entries in m_paramBox, whose index is
// passed to ChoosePage as the page.
const TPageDef kPages[4] = {
    {"tbsAfa", " Anlagengruppen Altanlagen ", "cboAfaGroupes", "btnNewGroupe", "Neue Gruppe...", "btnDelGroupe",
     "Gruppe löschen", "btnChangeGroupe", "Gruppe ändern", "Daten der Anlagengruppe", "tbsAfaUmlage",
     "Umlage der Kosten und Auflösungen", "btnAVValues", "Werte für Abschreibungen und Auflösungen eingeben...",
     "Bezeichnung der Anlagengruppe für die Altanlage :", "Anlagegüter"},
    {"tbsFM", " Liste Fördermittel ", "cboFM", "btnNewFM", "Neu...", "btnDelFM", "löschen", "btnChangeFM", "ändern...",
     "Daten", "tbsFMUmlage", "Umlage der Fördermittel und Auflösungen", "btnFMValues", "Werte für Auflösungen eingeben...",
     "Bezeichnung der Fördermittel :", "Fördermittel"},
    {"tbsBE", " Liste Beiträge ", "cboBE", "btnNewBE", "Neu...", "btnDelBE", "löschen", "btnChangeBE", "ändern...",
     "Daten", "tbsBEUmlage", "Umlage der Beiträge und Auflösungen", "btnBEValues", "Werte für Auflösungen eingeben...",
     "Bezeichnung der Beiträge :", "Beiträge"},
    {"tbsKredit", " Liste Kredite ", "cboKredit", "btnNewKredit", "Neu...", "btnDelKredit", "löschen",
     "btnChangeKredit", "ändern...", "Daten", "tbsZinsUmlage", "Umlage der Zinsen", "btnKreditValues",
     "Werte für Tilgungen und Zinsen eingeben...", "Bezeichnung des Kredites :", "Kredite"},
};

// The list index of a page: the lists come in the order old assets,
// contributions, subsidies, loans.
constexpr std::array<int, 4> kListOfPage{0, 2, 1, 3};

// A push button in a dialog is auto-default unless told otherwise, and Enter would then press it;
// switching that off leaves Enter to OK.
QPushButton* Button(const char* name, const char* text, QWidget* parent)
{
    auto* button = new QPushButton(QString::fromUtf8(text), parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

// Left edge in pixels at which the warning image starts its slide; TimerTick moves it from here to
// 2.
constexpr int kImageStart = 288;

} // namespace

TfrmBilOptions::TfrmBilOptions(structure::TPlanModel& model, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmBilOptions")), m_model(model),
      m_writeAllowed(model.Watcher().IsWriteAllowed())
{
    setObjectName(QStringLiteral("frmBilOptions"));
    setWindowTitle(QStringLiteral("Werte für Anfangsbilanz"));

    m_paramBox = new QComboBox(this);
    m_paramBox->setObjectName(QStringLiteral("cboParam"));
    m_paramBox->addItems({QStringLiteral("Restbuchwerte und Abschreibungen der Altanlagen"),
                          QStringLiteral("Restwerte und Auflösungen der erhaltenen Fördermittel"),
                          QStringLiteral("Restwerte und Auflösungen der erhaltenen Beiträge"),
                          QStringLiteral("Tilgungen und Zinsen der bestehenden Kredite")});
    auto* paramLabel = new QLabel(QStringLiteral("Parameter :"), this);
    paramLabel->setBuddy(m_paramBox);
    auto* head = new QHBoxLayout;
    head->addWidget(paramLabel);
    head->addWidget(m_paramBox, 1);

    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pcoMain"));
    // There is a single panel for the four pages. It shows the record of the item selected on the
    // current page, and ChoosePage moves it from tab to tab.
    m_umlage = new finance::TUmlageControl(model, finance::TUmlageControl::Arrangement::Panel, {}, this);
    m_image = new QLabel(this);
    m_image->setObjectName(QStringLiteral("Image"));
    m_image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    m_image->resize(32, 32);
    m_warning = new QLabel(this);
    m_warning->setObjectName(QStringLiteral("lblWarning"));
    m_warning->setWordWrap(true);
    m_warning->setAlignment(Qt::AlignCenter);
    m_warning->setStyleSheet(QStringLiteral("color: red; font-weight: bold;"));
    // A label has no click signal, so eventFilter watches for the mouse press.
    m_warning->installEventFilter(this);
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer"));
    connect(m_timer, &QTimer::timeout, this, &TfrmBilOptions::TimerTick);
    for (int page = 0; page < 4; ++page)
        BuildPage(page);

    // The OK button has to exist before ChoosePage runs below, because ShowItem enables or
    // disables it.
    const TButtonRow buttons = MakeButtonRow();
    m_ok = buttons.ok;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);
    connect(m_ok, &QPushButton::clicked, this, &TfrmBilOptions::OkClick);
    connect(m_paramBox, &QComboBox::currentIndexChanged, this, &TfrmBilOptions::ChoosePage);
    connect(m_umlage, &finance::TUmlageControl::changed, this, &TfrmBilOptions::UmlageChanged);
    // Called directly because the box already stood at entry 0 before its signal was connected. No
    // items are set yet, so the page comes up with its tabs hidden until SetItems is called.
    ChoosePage(0);
    FinishSetup();
}

TfrmBilOptions::~TfrmBilOptions() = default;

// Builds the controls of one page from its kPages entry and its field definitions and wires them
// with the page number captured by value, so the handlers serve all four pages. The allocation tab
// gets only an empty layout here, which ChoosePage fills with the shared panel.
void TfrmBilOptions::BuildPage(int page)
{
    const TPageDef& def = kPages[page];
    TPageControls& c = m_controls[std::size_t(page)];
    c.page = new QWidget;
    c.page->setObjectName(QLatin1String(def.pageName));

    auto* group = new QGroupBox(QString::fromUtf8(def.group), c.page);
    c.items = new QComboBox(group);
    c.items->setObjectName(QLatin1String(def.combo));
    c.newButton = Button(def.newName, def.newText, group);
    c.delButton = Button(def.delName, def.delText, group);
    c.renameButton = Button(def.renameName, def.renameText, group);
    auto* groupLayout = new QGridLayout(group);
    groupLayout->addWidget(c.items, 0, 0, 1, 3);
    groupLayout->addWidget(c.newButton, 1, 0);
    groupLayout->addWidget(c.delButton, 1, 1);
    groupLayout->addWidget(c.renameButton, 1, 2);

    c.tabs = new QTabWidget(c.page);
    auto* data = new QWidget;
    auto* grid = new QGridLayout(data);
    int row = 0;
    for (const TFieldDef& field : Fields(page)) {
        auto* edit = new model::TRealEdit(data);
        edit->setObjectName(QLatin1String(field.name));
        edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* label = new QLabel(QString::fromUtf8(field.label), data);
        label->setBuddy(edit);
        auto* currency = new QLabel(m_model.CurrencyUnit(), data);
        grid->addWidget(label, row, 0);
        grid->addWidget(edit, row, 1);
        grid->addWidget(currency, row, 2);
        // The share is hidden but still takes its place in c.fields; leaving it out would shift
        // the positions against Fields(page). Being disabled also keeps ShowBroken from giving it
        // the focus.
        if (QLatin1String(field.name) == QLatin1String("edtAVBE")) {
            for (QWidget* widget : {static_cast<QWidget*>(edit), static_cast<QWidget*>(label),
                                    static_cast<QWidget*>(currency)}) {
                widget->setVisible(false);
                widget->setEnabled(false);
            }
        }
        // Position of this edit in c.fields, taken before the push_back, and so also its position
        // in Fields(page).
        const int index = int(c.fields.size());
        connect(edit, &model::TIntEdit::left, this, [this, page, index] { FieldLeft(page, index); });
        // A calculated result is stored at once, without waiting for the field to be left.
        connect(edit, &model::TRealEdit::calculated, this, [this, page, index] { FieldLeft(page, index); });
        c.fields.push_back(edit);
        ++row;
    }
    auto* series = Button(def.seriesName, def.seriesText, data);
    grid->addWidget(series, row, 0, 1, 3, Qt::AlignLeft);
    grid->setRowStretch(row + 1, 1);
    grid->setColumnStretch(1, 1);
    c.tabs->addTab(data, QString::fromUtf8(def.dataTab));
    c.umlageTab = new QWidget;
    c.umlageTab->setObjectName(QLatin1String(def.umlageName));
    new QVBoxLayout(c.umlageTab);
    c.tabs->addTab(c.umlageTab, QString::fromUtf8(def.umlageTab));

    // The warning image and text are placed in here by hand in TimerTick, not by a layout; the
    // minimum size reserves the room for them.
    c.warningHost = new QWidget(c.page);
    c.warningHost->setMinimumSize(560, 44);

    auto* pageLayout = new QVBoxLayout(c.page);
    pageLayout->addWidget(group);
    pageLayout->addWidget(c.tabs, 1);
    pageLayout->addWidget(c.warningHost);
    m_pages->addWidget(c.page);

    connect(c.items, &QComboBox::currentIndexChanged, this, [this, page] { ShowItem(page); });
    connect(c.newButton, &QPushButton::clicked, this, [this, page] { NewClick(page); });
    connect(c.delButton, &QPushButton::clicked, this, [this, page] { DeleteClick(page); });
    connect(c.renameButton, &QPushButton::clicked, this, [this, page] { RenameClick(page); });
    connect(series, &QPushButton::clicked, this, [this, page] { SeriesClick(page); });
}

// Starts the editing of the given items. The pointer is kept for NewClick and OkClick, so the
// object must outlive their use.
void TfrmBilOptions::SetItems(TBilanzOptions& items)
{
    m_items = &items;
    m_value = items.Values();
    for (int page = 0; page < 4; ++page) {
        QComboBox* names = m_controls[std::size_t(page)].items;
        // Filling the box would emit index changes and show items halfway through; with the
        // signals blocked, ShowItem runs once per page, after the box is complete.
        const QSignalBlocker blocker(names);
        names->clear();
        for (const TBilanzItemValue& item : Work(page))
            names->addItem(item.name);
        names->setCurrentIndex(Work(page).empty() ? -1 : 0);
        ShowItem(page);
    }
}

// The list a page works on. Pages 1 and 2 are swapped against the lists: page 1, the subsidies,
// gives list 2, and page 2, the contributions, gives list 1.
std::vector<TBilanzItemValue>& TfrmBilOptions::Work(int page)
{
    return m_value.lists[std::size_t(kListOfPage[std::size_t(page)])];
}

// Finds the item by the combo box's index, so box and list must keep the same order and length;
// names play no part, and equal names stay separate items. Null when nothing is selected. The
// pointer holds only until the list grows or shrinks.
TBilanzItemValue* TfrmBilOptions::Selected(int page)
{
    if (page < 0 || page > 3)
        return nullptr;
    const int index = m_controls[std::size_t(page)].items->currentIndex();
    std::vector<TBilanzItemValue>& work = Work(page);
    return index >= 0 && index < int(work.size()) ? &work[std::size_t(index)] : nullptr;
}

// Brings a page to the front, moves the shared panel and warning to it and starts the warning's
// slide from the beginning, even if a click had stopped it before.
void TfrmBilOptions::ChoosePage(int page)
{
    if (page < 0 || page > 3)
        return;
    m_page = page;
    m_pages->setCurrentIndex(page);
    TPageControls& c = m_controls[std::size_t(page)];
    // Adding the panel to this layout also takes it out of the tab of the page shown before.
    c.umlageTab->layout()->addWidget(m_umlage);
    m_image->setParent(c.warningHost);
    m_warning->setParent(c.warningHost);
    m_warning->setText(QStringLiteral("ACHTUNG! Hier erfaßte # dürfen nicht gleichzeitig auch in der "
                                      "Vorgangsdatenbank erfaßt werden!")
                           .replace(QLatin1Char('#'), QString::fromUtf8(kPages[page].warningWord)));
    m_image->hide();
    m_warning->hide();
    // State 0 makes the next tick place the image and text anew in this page's host.
    m_warningState = 0;
    m_timer->setInterval(65);
    m_timer->start();
    ShowItem(page);
}

// Brings the controls of a page in line with its selected item. It must be called by hand after
// every change made with the combo box's signals blocked.
void TfrmBilOptions::ShowItem(int page)
{
    TPageControls& c = m_controls[std::size_t(page)];
    TBilanzItemValue* item = Selected(page);
    const bool valid = item != nullptr;
    // Without an item, the list and its tabs are switched off and only adding a new one remains
    // possible, given write access.
    c.items->setEnabled(valid);
    c.tabs->setVisible(valid);
    c.delButton->setEnabled(valid && m_writeAllowed);
    c.renameButton->setEnabled(valid && m_writeAllowed);
    c.newButton->setEnabled(m_writeAllowed);
    m_ok->setEnabled(m_writeAllowed);
    const std::vector<TFieldDef> defs = Fields(page);
    for (std::size_t i = 0; i < c.fields.size(); ++i)
        c.fields[i]->SetValue(item ? Amount(*item, defs[i]) * defs[i].scale : 0);
    // SetItems calls this for all four pages, but the panel belongs to the current one; without
    // the check it would end up with the record of the last page filled.
    if (page == m_page) {
        m_umlage->SetRecord(item ? item->umlage : kEmptyUmlage);
        m_umlage->setEnabled(valid);
        // What the panel shows (a target gone reads as none) is the record.
        if (item)
            item->umlage = m_umlage->Record();
    }
}

// Stores what an edit holds in the selected item, undoing the display scale. With no item selected
// there is nowhere to store it, and the call does nothing.
void TfrmBilOptions::FieldLeft(int page, int field)
{
    TBilanzItemValue* item = Selected(page);
    if (!item)
        return;
    // Copied, not referenced: the vector returned by Fields is gone at the end of this statement.
    const TFieldDef def = Fields(page)[std::size_t(field)];
    Amount(*item, def) = m_controls[std::size_t(page)].fields[std::size_t(field)]->GetValue() / def.scale;
}

void TfrmBilOptions::UmlageChanged()
{
    if (TBilanzItemValue* item = Selected(m_page))
        item->umlage = m_umlage->Record();
}

// Adds an item to the working value only. A cancelled prompt and an empty name both leave the list
// as it was.
void TfrmBilOptions::NewClick(int page)
{
    if (!m_writeAllowed || !m_items)
        return;
    const std::optional<QString> name =
        platform::Ui().InputText(QStringLiteral("Anfangsbilanz"), QString::fromUtf8(kPages[page].prompt), QString());
    if (!name || name->isEmpty())
        return;
    TBilanzItemValue item = m_items->NewItemValue(kListOfPage[std::size_t(page)]);
    item.name = *name;
    // The item goes into the list before the box selects it, so that ShowItem finds it under the
    // new index. Growing the list can move its items, and earlier pointers from Selected are then
    // invalid.
    Work(page).push_back(std::move(item));
    QComboBox* items = m_controls[std::size_t(page)].items;
    {
        // A combo box selects the first entry added to an empty one by itself; blocked signals
        // keep ShowItem to the one call below.
        const QSignalBlocker blocker(items);
        items->addItem(*name);
        items->setCurrentIndex(items->count() - 1);
    }
    ShowItem(page);
}

void TfrmBilOptions::DeleteClick(int page)
{
    TBilanzItemValue* item = Selected(page);
    if (!m_writeAllowed || !item)
        return;
    if (!platform::Confirm(QStringLiteral("Soll \"%1\" gelöscht werden?").arg(item->name)))
        return;
    QComboBox* items = m_controls[std::size_t(page)].items;
    const int index = items->currentIndex();
    std::vector<TBilanzItemValue>& work = Work(page);
    // Ends the use of the item pointer from above. The box loses the entry of the same index next,
    // which keeps the two in step.
    work.erase(work.begin() + index);
    {
        const QSignalBlocker blocker(items);
        items->removeItem(index);
        // The selection goes back to the first item, whichever was deleted, or to none when the
        // list is now empty.
        items->setCurrentIndex(work.empty() ? -1 : 0);
    }
    ShowItem(page);
}

void TfrmBilOptions::RenameClick(int page)
{
    TBilanzItemValue* item = Selected(page);
    if (!m_writeAllowed || !item)
        return;
    const std::optional<QString> name = platform::Ui().InputText(
        QStringLiteral("Anfangsbilanz"), QString::fromUtf8(kPages[page].prompt), item->name);
    if (!name || name->isEmpty())
        return;
    item->name = *name;
    QComboBox* items = m_controls[std::size_t(page)].items;
    // Changing the text leaves the index alone, so ShowItem is not run, and nothing else on the
    // page shows the name.
    items->setItemText(items->currentIndex(), *name);
}

// Opens the period values of the selected item in one editor, with the opening residual value as
// the start of each series it belongs to. The edited series are copied back only if Edit succeeds,
// and then into the working value.
void TfrmBilOptions::SeriesClick(int page)
{
    TBilanzItemValue* item = Selected(page);
    if (!item)
        return;
    struct TSeries {
        const char* caption;
        // Position in the item's series array, as opposed to the position in shown, by which
        // GetValues is asked.
        int index;
        Extended start;
    };
    std::vector<TSeries> shown;
    switch (page) {
    case kAfa:
        shown = {{"Abschreibungen", 0, item->restbuchwert}, {"Auflösung Fördermittel", 1, item->fmRestwert}};
        break;
    case kFM: shown = {{"Auflösung Fördermittel", 0, item->fmRestwert}}; break;
    case kBE:
        shown = {{"bilanz. Auflösung Beiträge", 0, item->restwert[0]},
                 {"kostenr. Auflösung Beiträge", 1, item->restwert[1]}};
        break;
    // Interest runs down no residual value, so its series starts from 0.
    default: shown = {{"Tilgungen", 0, item->restschuld}, {"Zinsen", 1, 0}}; break;
    }
    const int count = m_model.Time().GetPeriodCount();
    TBilValues values(count);
    for (const TSeries& series : shown) {
        model::TRealList& list = item->series[std::size_t(series.index)];
        // A series shorter than the plan's periods is lengthened in the item itself, which remains
        // so when the editor is cancelled. A longer one is not cut.
        if (list.Count() < count)
            list.SetCount(count);
        values.Add(0, QString::fromUtf8(series.caption), &list, series.start);
    }
    if (!values.Edit())
        return;
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (const model::TRealList* edited = values.GetValues(int(i)))
            item->series[std::size_t(shown[i].index)] = *edited;
}

// Runs the warning as three states: 0 places it, 1 slides it left, 2 blinks it. ChoosePage sets
// the state back to 0.
void TfrmBilOptions::TimerTick()
{
    switch (m_warningState) {
    case 0: {
        m_timer->setInterval(65);
        const QWidget* host = m_image->parentWidget();
        // Centred in height: a host 44 high and the image of 32 give a top of 6.
        m_image->move(kImageStart, (host->height() - m_image->height()) / 2);
        m_image->show();
        // The text starts 5 pixels right of the image, at 288 + 32 + 5 = 325, and takes the rest
        // of the host's width, but at least 100.
        m_warning->setGeometry(kImageStart + m_image->width() + 5, 0,
                               std::max(100, host->width() - kImageStart - m_image->width() - 5), host->height());
        m_warning->show();
        m_warningState = 1;
        break;
    }
    case 1: {
        int left = m_image->x() - 6;
        // From 288 in steps of 6, the 47th step reaches 6 and the 48th would reach 0, so it is set
        // to 2 and the slide ends after about three seconds.
        if (left <= 2) {
            left = 2;
            m_timer->setInterval(2500);
            m_warningState = 2;
        }
        m_image->move(left, m_image->y());
        const QWidget* host = m_image->parentWidget();
        m_warning->setGeometry(left + m_image->width() + 5, 0,
                               std::max(100, host->width() - left - m_image->width() - 5), host->height());
        break;
    }
    default:
        // The interval is chosen by the state before the switch: a visible warning is about to be
        // hidden, for 500 ms, and a hidden one to be shown, for 2500 ms.
        m_timer->setInterval(m_warning->isVisible() ? 500 : 2500);
        m_image->setVisible(!m_image->isVisible());
        m_warning->setVisible(!m_warning->isVisible());
        break;
    }
}

// A click on the warning ends its blinking and leaves it showing. Before state 2 a click is
// ignored, since stopping the timer then would leave the image halfway. The event is passed on in
// either case.
bool TfrmBilOptions::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_warning && event->type() == QEvent::MouseButtonPress && m_warningState == 2) {
        m_timer->stop();
        m_image->show();
        m_warning->show();
    }
    return platform::ui::TUserWin::eventFilter(watched, event);
}

void TfrmBilOptions::OkClick()
{
    if (!m_writeAllowed || !m_items)
        return;
    // Enter closes while a field still has the focus: what it holds counts.
    if (auto* field = qobject_cast<model::TIntEdit*>(focusWidget()); field && !field->isReadOnly())
        if (!field->LeaveField())
            return;
    const TBilanzOptions::TResult result = m_items->Apply(m_value);
    if (!result.message.isEmpty()) {
        // The field comes to the front first, so that it is already in view behind the message.
        ShowBroken(result.field);
        platform::ShowError(result.message);
        return;
    }
    // A refusal without a message also keeps the dialog open, with the working value intact.
    if (!result.refused)
        accept();
}

void TfrmBilOptions::ShowBroken(const TBilanzItemAt& at)
{
    // Searches kListOfPage backwards, from list to page: list 1 is found at position 2, the
    // contributions. An unknown list gives 4 and is dropped by the check below.
    const int page = int(std::find(kListOfPage.begin(), kListOfPage.end(), at.list) - kListOfPage.begin());
    if (page < 0 || page > 3)
        return;
    // The signals are left on here: a change of page runs ChoosePage and a change of item runs
    // ShowItem, so the edits hold the item's values before one gets the focus.
    m_paramBox->setCurrentIndex(page);
    m_controls[std::size_t(page)].items->setCurrentIndex(at.item);
    const std::vector<TFieldDef> defs = Fields(page);
    for (std::size_t i = 0; i < defs.size(); ++i) {
        // When the reported field is hidden or not on this page, the item is still selected, but
        // the focus stays where it is.
        if (defs[i].field == at.field && m_controls[std::size_t(page)].fields[i]->isEnabled()) {
            // The edits are on the first tab; it must be in front, as a widget on a hidden tab
            // cannot take the focus at once.
            m_controls[std::size_t(page)].tabs->setCurrentIndex(0);
            m_controls[std::size_t(page)].fields[i]->setFocus();
        }
    }
}

} // namespace balance
