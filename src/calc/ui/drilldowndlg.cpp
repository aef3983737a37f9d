/*
 * Builds a tabbed Qt dialog in code and runs the query it edits. The controls work on m_query, a
 * copy: the memo and the parameter fields write into it as the user edits, while the sum boxes,
 * the name field and the sort buttons are read only when the query is saved or taken over.
 * ShowQuery goes the other way, from m_query to the controls, and blocks signals so that filling
 * them does not count as editing. TakeOver is the one step that writes back to the drill-down
 * object, and both OK and "Ausführen" pass through it. The query itself runs after the dialog is
 * gone, in the registered editor.
 */
#include "calc/ui/drilldowndlg.h"

#include "calc/kumufeld.h"
#include "calc/run/calctable.h"
#include "calc/run/project.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "platform/ui/named.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace calc {

using platform::ui::Named;

namespace {

const QString kSqlFilter = QStringLiteral("sql-Dateien (*.sql)");
// The position in this list is the bit number in the sum flags: SOURCE_0 is bit 0 (value 1), ID_3
// is bit 4 (value 16). ShowQuery and SumFlagsOfControls both rely on it, so the order must not
// change.
const char* const kSumNames[5] = {"SOURCE_0", "SOURCE_1", "ID_1", "ID_2", "ID_3"};

// The picture of a sort order: two stacked boxes, the first level above the
// second, as the rows of the cost-unit tables nest.
QPixmap OrderPicture(const QString& first, const QString& second)
{
    QPixmap pixmap(150, 56);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    p.setPen(QColor(0, 0, 128));
    p.drawRect(4, 4, 110, 20);
    p.drawText(QRect(4, 4, 110, 20), Qt::AlignCenter, first);
    p.drawRect(34, 32, 110, 20);
    p.drawText(QRect(34, 32, 110, 20), Qt::AlignCenter, second);
    // The connector starts at the bottom edge of the upper box (4 + 20 = 24), runs down to the
    // middle of the lower one (32 + 10 = 42) and then right to its left edge at 34.
    p.drawLine(18, 24, 18, 42);
    p.drawLine(18, 42, 34, 42);
    return pixmap;
}

} // namespace

// The dialog keeps a reference to drillDown, which must outlive it, and a copy of the query. A
// SortOrder other than 1 shows as cost kinds first.
TfrmDD::TfrmDD(TTableDrillDown& drillDown, QWidget* parent)
    : TUserWin(parent, QStringLiteral("TfrmDD")), m_drillDown(drillDown), m_query(drillDown.FreeQuery())
{
    setObjectName(QStringLiteral("frmDD"));
    setWindowTitle(QStringLiteral("Auswertungen von den Drill-Down-Informationen"));

    auto* pages = Named(new QTabWidget(this), "PageControl");
    auto* sortPage = Named(new QWidget, "tabSort");
    auto* queryPage = Named(new QWidget, "tabSQL");
    BuildSortPage(sortPage);
    auto* queryPages = Named(new QTabWidget(queryPage), "PageControlSQL");
    auto* sqlPage = Named(new QWidget, "tabQuery");
    auto* paramPage = Named(new QWidget, "tabParams");
    auto* optionPage = Named(new QWidget, "tabOptions");
    BuildSqlPage(sqlPage);
    BuildParamPage(paramPage);
    BuildOptionPage(optionPage);
    queryPages->addTab(sqlPage, QStringLiteral("SQL-Abfrage"));
    queryPages->addTab(paramPage, QStringLiteral("Parameter"));
    queryPages->addTab(optionPage, QStringLiteral("Optionen"));
    auto* queryLayout = new QVBoxLayout(queryPage);
    queryLayout->addWidget(queryPages);
    pages->addTab(sortPage, QStringLiteral("Sortierung für Kostenträger und Kostenstellen"));
    pages->addTab(queryPage, QStringLiteral("Individuelle Auswertungen über SQL-Abfragen"));

    const TButtonRow buttons = MakeButtonRow(QStringLiteral("OK"), QStringLiteral("btnHelp"));
    connect(buttons.ok, &QPushButton::clicked, this, &TfrmDD::OkClick);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages, 1);
    layout->addLayout(buttons.layout);
    // 507 x 316 at the least; wide enough that both page titles show.
    setMinimumSize(std::max(507, pages->tabBar()->sizeHint().width() + 24), 316);

    (m_drillDown.SortOrder == 1 ? m_rboKST : m_rboKA)->setChecked(true);
    // This comes after all pages are built, because it fills controls on each of the three query
    // pages.
    ShowQuery();
    FinishSetup();
}

TfrmDD::~TfrmDD() = default;

// The two radio buttons share the group box as parent, which is what makes them exclude each
// other. Each caption continues in a label one row below, so button and label together read as one
// sentence.
void TfrmDD::BuildSortPage(QWidget* page)
{
    auto* group = Named(new QGroupBox(QStringLiteral(" Sortierreihenfolge "), page), "grpSort");
    m_rboKA = Named(new QRadioButton(QStringLiteral("Erst Kostenarten, dann"), group), "rboKA");
    m_rboKST = Named(new QRadioButton(QStringLiteral("Erst Kostenträger bzw. Kostenstellen,"), group), "rboKST");
    auto* thenUnits = Named(new QLabel(QStringLiteral("Kostenträger bzw. Kostenstellen"), group), "lblKA");
    auto* thenKinds = Named(new QLabel(QStringLiteral("dann Kostenarten"), group), "lblKST");
    m_imgKA = Named(new QLabel(group), "imgKA");
    m_imgKA->setPixmap(OrderPicture(QStringLiteral("Kostenart"), QStringLiteral("KST / KTR")));
    m_imgKST = Named(new QLabel(group), "imgKST");
    m_imgKST->setPixmap(OrderPicture(QStringLiteral("KST / KTR"), QStringLiteral("Kostenart")));
    for (QLabel* image : {m_imgKA, m_imgKST}) {
        image->setCursor(Qt::PointingHandCursor);
        // A QLabel has no clicked signal; eventFilter turns a click on the picture into a choice
        // of its radio button.
        image->installEventFilter(this);
    }
    auto* grid = new QGridLayout(group);
    grid->addWidget(m_rboKA, 0, 0);
    // The picture spans two rows, beside the radio button and the label that continues it.
    grid->addWidget(m_imgKA, 0, 1, 2, 1);
    grid->addWidget(thenUnits, 1, 0);
    grid->setRowMinimumHeight(2, 16);
    grid->addWidget(m_rboKST, 3, 0);
    grid->addWidget(m_imgKST, 3, 1, 2, 1);
    grid->addWidget(thenKinds, 4, 0);
    grid->setColumnStretch(0, 1);
    thenUnits->setIndent(20);
    thenKinds->setIndent(20);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch(1);
}

void TfrmDD::BuildSqlPage(QWidget* page)
{
    m_mmoSQL = Named(new QPlainTextEdit(page), "mmoSQL");
    m_mmoSQL->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::TypeWriter);
    m_mmoSQL->setFont(mono);
    connect(m_mmoSQL, &QPlainTextEdit::textChanged, this, &TfrmDD::MemoChanged);
    auto* newButton = Named(new QPushButton(QStringLiteral("Neu"), page), "btnNew");
    auto* loadButton = Named(new QPushButton(QStringLiteral("Laden..."), page), "btnLoad");
    auto* saveButton = Named(new QPushButton(QStringLiteral("Speichern..."), page), "btnSave");
    auto* executeButton = Named(new QPushButton(QStringLiteral("Ausführen"), page), "btnExecute");
    connect(newButton, &QPushButton::clicked, this, &TfrmDD::NewClick);
    connect(loadButton, &QPushButton::clicked, this, &TfrmDD::LoadClick);
    connect(saveButton, &QPushButton::clicked, this, &TfrmDD::SaveClick);
    connect(executeButton, &QPushButton::clicked, this, &TfrmDD::ExecuteClick);
    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {newButton, loadButton, saveButton, executeButton}) {
        // Buttons in a QDialog are auto-default, so without this Enter could press one of these
        // instead of the dialog's default button.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(m_mmoSQL, 1);
    layout->addLayout(buttons);
}

void TfrmDD::BuildParamPage(QWidget* page)
{
    m_lbxParams = Named(new QListWidget(page), "lbxParams");
    m_cboDataType = Named(new QComboBox(page), "cboDataType");
    m_cboDataType->addItems({QStringLiteral("Integer"), QStringLiteral("String")});
    // Filling an empty combo box selects its first entry; -1 keeps "Integer" from showing while no
    // parameter is selected. The positions 0 for Integer and 1 for String are fixed in
    // ParamSelected, DataTypeChosen and StoreValue.
    m_cboDataType->setCurrentIndex(-1);
    m_edtValue = Named(new QLineEdit(page), "edtValue");
    connect(m_lbxParams, &QListWidget::currentRowChanged, this, &TfrmDD::ParamSelected);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
    // ParamSelected can show a kind without changing the parameter.
    connect(m_cboDataType, &QComboBox::activated, this, &TfrmDD::DataTypeChosen);
    // This fires on Enter and when the field loses the focus. Clicking another parameter moves the
    // focus first, so the value is still stored under the old row.
    connect(m_edtValue, &QLineEdit::editingFinished, this, [this] { StoreValue(); });
    auto* typeLabel = new QLabel(QStringLiteral("Datentyp :"), page);
    typeLabel->setBuddy(m_cboDataType);
    auto* valueLabel = new QLabel(QStringLiteral("Wert :"), page);
    valueLabel->setBuddy(m_edtValue);
    auto* right = new QVBoxLayout;
    right->addWidget(typeLabel);
    right->addWidget(m_cboDataType);
    right->addSpacing(8);
    right->addWidget(valueLabel);
    right->addWidget(m_edtValue);
    right->addStretch(1);
    auto* layout = new QHBoxLayout(page);
    layout->addWidget(m_lbxParams, 1);
    layout->addLayout(right, 1);
}

void TfrmDD::BuildOptionPage(QWidget* page)
{
    auto* group = Named(new QGroupBox(QStringLiteral(" Summenzeile erzeugen bei Änderung von Parameter "), page),
                        "grpSum");
    auto* boxes = new QGridLayout(group);
    for (int i = 0; i < 5; ++i) {
        m_sumBoxes[i] = new QCheckBox(QLatin1String(kSumNames[i]), group);
        m_sumBoxes[i]->setObjectName(QStringLiteral("chk") + QLatin1String(kSumNames[i]));
        connect(m_sumBoxes[i], &QCheckBox::toggled, this, &TfrmDD::SumBoxesChanged);
        // The boxes fill the grid by columns of three: i = 2 goes to row 2, column 0, and i = 3 to
        // row 0, column 1.
        boxes->addWidget(m_sumBoxes[i], i % 3, i / 3);
    }
    m_cboNames = Named(new QComboBox(page), "cboNames");
    m_cboNames->addItems({QStringLiteral("NAME_1"), QStringLiteral("NAME_2"), QStringLiteral("NAME_3")});
    m_cboNames->setCurrentIndex(-1);
    m_namesLabel = Named(new QLabel(QStringLiteral("Feld für Bezeichnung der Summenzeile :"), page), "lblNames");
    m_namesLabel->setBuddy(m_cboNames);
    auto* names = new QHBoxLayout;
    names->addWidget(m_namesLabel);
    names->addWidget(m_cboNames, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addLayout(names);
    layout->addStretch(1);
}

// ---------------------------------------------------------------- state

void TfrmDD::ShowQuery()
{
    const TFreeQuery shown = m_query; // the memo would rebuild the parameters by name
    {
        // With the memo's signals blocked MemoChanged does not run, so the kinds and values of the
        // parameters stay as they are in the query.
        const QSignalBlocker block(m_mmoSQL);
        m_mmoSQL->setPlainText(shown.Lines().join(QLatin1Char('\n')));
    }
    m_query = shown;
    FillParams();
    const std::uint8_t flags = m_query.SumFlags();
    for (int i = 0; i < 5; ++i) {
        // The boxes are blocked too; SumBoxesChanged runs once at the end, when all five are set.
        const QSignalBlocker block(m_sumBoxes[i]);
        m_sumBoxes[i]->setChecked(flags & (1u << i));
    }
    // If more than one name flag is set, the lowest-numbered name wins; with none the field stays
    // empty.
    m_cboNames->setCurrentIndex((flags & kSumName1) ? 0 : (flags & kSumName2) ? 1 : (flags & kSumName3) ? 2 : -1);
    // Needed as an explicit call, since the blocked boxes sent no signal and the name field would
    // keep its old enabled state.
    SumBoxesChanged();
}

// Runs on each change of the text, so the parameter list follows the typing. The sum flags are not
// touched here.
void TfrmDD::MemoChanged()
{
    m_query.SetText(m_mmoSQL->toPlainText());
    FillParams();
}

// Rebuilds the list in the order of Params(), so that a row number is also an index into it.
// Clearing drops the current row, which leaves kind and value blank until the user selects a
// parameter again.
void TfrmDD::FillParams()
{
    {
        // Without the block, clearing the list could call ParamSelected while the rows do not
        // match the parameters yet.
        const QSignalBlocker block(m_lbxParams);
        m_lbxParams->clear();
        for (const TQueryParam& p : m_query.Params())
            m_lbxParams->addItem(p.name);
    }
    ParamSelected();
}

// Shows the selected parameter, or empties and disables both fields without a selection. Neither
// setCurrentIndex nor setText triggers the handlers that store, so showing a value never writes it
// back.
void TfrmDD::ParamSelected()
{
    const int row = m_lbxParams->currentRow();
    const bool any = row >= 0 && row < int(m_query.Params().size());
    m_cboDataType->setEnabled(any);
    m_edtValue->setEnabled(any);
    if (!any) {
        m_cboDataType->setCurrentIndex(-1);
        m_edtValue->clear();
        return;
    }
    const TQueryParam& p = m_query.Params()[std::size_t(row)];
    m_cboDataType->setCurrentIndex(p.kind == TQueryParam::Integer ? 0 : p.kind == TQueryParam::String ? 1 : -1);
    m_edtValue->setText(p.kind == TQueryParam::Integer  ? QString::number(p.integer)
                        : p.kind == TQueryParam::String ? p.text
                                                        : QString());
}

void TfrmDD::DataTypeChosen(int index)
{
    const int row = m_lbxParams->currentRow();
    if (row < 0 || row >= int(m_query.Params().size()) || index < 0)
        return;
    // The row leads to the name, and FindParam to the entry that can be changed.
    TQueryParam* p = m_query.FindParam(m_query.Params()[std::size_t(row)].name);
    p->kind = index == 0 ? TQueryParam::Integer : TQueryParam::String;
    // The value shown goes along where it fits the new kind; no message for
    // a text that is no number, the field still holds it for the user.
    const QString text = m_edtValue->text();
    if (p->kind == TQueryParam::String) {
        p->text = text;
    } else {
        bool ok = false;
        // Blanks around the number are accepted: " 42 " gives 42, while "abc" or an empty field
        // gives 0.
        const int value = text.trimmed().toInt(&ok);
        p->integer = ok ? value : 0;
    }
}

// Writes the value field into the selected parameter. The result is false only when an Integer
// parameter holds text that is no number; the parameter then keeps its old value, the field gets
// the focus back, and TakeOver and SaveClick stop. Without a selection there is nothing to store,
// which counts as success.
bool TfrmDD::StoreValue()
{
    const int row = m_lbxParams->currentRow();
    if (row < 0 || row >= int(m_query.Params().size()))
        return true;
    TQueryParam* p = m_query.FindParam(m_query.Params()[std::size_t(row)].name);
    const QString text = m_edtValue->text();
    if (p->kind == TQueryParam::Integer) {
        // An empty field means 0 for an Integer parameter and gives no message.
        if (text.trimmed().isEmpty()) {
            p->integer = 0;
            return true;
        }
        bool ok = false;
        // The conversion also fails outside the range of int, so 3000000000 is refused just as
        // letters are.
        const int value = text.trimmed().toInt(&ok);
        if (!ok) {
            platform::ShowError(QStringLiteral("'") + text + QStringLiteral("' ist kein gültiger Integerwert."));
            m_edtValue->setFocus();
            return false;
        }
        p->integer = value;
        return true;
    }
    // A value of no kind yet is taken as the text it is.
    if (p->kind == TQueryParam::Unknown) {
        // An untouched empty field must not turn a parameter of unknown kind into a String.
        if (text.isEmpty())
            return true;
        p->kind = TQueryParam::String;
        m_cboDataType->setCurrentIndex(1);
    }
    p->text = text;
    return true;
}

// A name for the sum row makes sense only with at least one box checked. The chosen name stays
// visible when the field is disabled, but SumFlagsOfControls then leaves it out.
void TfrmDD::SumBoxesChanged()
{
    bool any = false;
    for (QCheckBox* box : m_sumBoxes)
        any = any || box->isChecked();
    m_namesLabel->setEnabled(any);
    m_cboNames->setEnabled(any);
}

// Inverse of what ShowQuery does with the flags. With SOURCE_1 and ID_1 checked the boxes give 2 +
// 4 = 6, and NAME_2 at index 1 adds kSumName1 shifted by one.
std::uint8_t TfrmDD::SumFlagsOfControls() const
{
    std::uint8_t flags = 0;
    for (int i = 0; i < 5; ++i)
        if (m_sumBoxes[i]->isChecked())
            flags |= std::uint8_t(1u << i);
    if (flags && m_cboNames->currentIndex() >= 0)
        flags |= std::uint8_t(kSumName1 << m_cboNames->currentIndex());
    return flags;
}

// Commits the dialog's state. When it returns false nothing has been written to the drill-down
// object, and the callers leave the dialog open.
bool TfrmDD::TakeOver()
{
    // Enter presses the button without leaving the value field; what it
    // holds counts.
    if (focusWidget() == m_edtValue && !StoreValue())
        return false;
    // The boxes and the name are not tracked while they change, so m_query gets their state only
    // now.
    m_query.SetSumFlags(SumFlagsOfControls());
    m_drillDown.SortOrder = m_rboKST->isChecked() ? 1 : 0;
    m_drillDown.FreeQuery() = m_query;
    return true;
}

// ---------------------------------------------------------------- buttons

void TfrmDD::NewClick()
{
    // Signals stay on here, unlike in ShowQuery: MemoChanged has to carry the new text into
    // m_query and refresh the parameters. The sum boxes keep their state.
    m_mmoSQL->setPlainText(TFreeQuery::InitialLines().join(QLatin1Char('\n')));
}

void TfrmDD::LoadClick()
{
    const std::optional<QString> path =
        platform::Ui().OpenFileName({QStringLiteral("SQL-Abfrage laden"), QString(), kSqlFilter, QStringLiteral("sql")});
    if (!path || path->isEmpty())
        return;
    // Reading goes into a separate query, so a file that fails to load leaves m_query and the
    // controls unchanged.
    TFreeQuery loaded;
    try {
        loaded.LoadFromFile(*path);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return;
    }
    m_query = loaded;
    ShowQuery();
}

void TfrmDD::SaveClick()
{
    const std::optional<QString> path = platform::Ui().SaveFileName(
        {QStringLiteral("SQL-Abfrage speichern"), QString(), kSqlFilter, QStringLiteral("sql")});
    if (!path || path->isEmpty())
        return;
    if (QFileInfo::exists(*path)) {
        const QString text = QStringLiteral("Die Datei \"") + *path + QStringLiteral("\" existiert bereits.\r")
                             + QStringLiteral("Soll sie überschrieben werden?");
        if (platform::Ui().ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"), text,
                                       platform::MbYes | platform::MbNo)
            != platform::MbYes)
            return;
    }
    // The same check as in TakeOver: a value still being typed goes into the file, and one that is
    // no number stops the saving.
    if (focusWidget() == m_edtValue && !StoreValue())
        return;
    // The flags are set on a copy, so saving leaves m_query and the drill-down object as they
    // were, apart from the value just stored.
    TFreeQuery saved = m_query;
    saved.SetSumFlags(SumFlagsOfControls());
    try {
        saved.SaveToFile(*path);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

void TfrmDD::ExecuteClick()
{
    if (TakeOver())
        done(kExecute);
}

void TfrmDD::OkClick()
{
    if (TakeOver())
        accept();
}

// The release of any mouse button on a picture selects its order. The event is passed on to the
// base class and not consumed.
bool TfrmDD::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == m_imgKA)
            m_rboKA->setChecked(true);
        else if (watched == m_imgKST)
            m_rboKST->setChecked(true);
    }
    return TUserWin::eventFilter(watched, event);
}

// ---------------------------------------------------------------- running

void ExecuteFreeQuery(TTableDrillDown& drillDown, const TTableOpener& open)
{
    std::unique_ptr<TKumuFeld> table;
    try {
        table = drillDown.RunFreeQuery(drillDown.FreeQuery());
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return;
    }
    // A run can also end without a table and without an error; then there is nothing to show.
    if (!table)
        return;
    // The opener receives ownership of the table. An empty function, the default argument, leads
    // to the project's free-table window instead.
    if (open)
        open(std::move(table));
    else
        CalcTable().ShowFreeTable(18, QStringLiteral(" "), std::move(table));
}

void RegisterDrillDownDlg(platform::UiServices& ui)
{
    ui.RegisterEditor(QStringLiteral("TfrmDD"), [](TTableDrillDown& drillDown) {
        // The result lives outside the inner block so that the dialog is destroyed before the
        // query runs and a table window opens. TakeOver has already stored the query in drillDown
        // by then.
        int result = QDialog::Rejected;
        {
            TfrmDD dialog(drillDown, QApplication::activeWindow());
            result = dialog.exec();
        }
        if (result == TfrmDD::kExecute)
            ExecuteFreeQuery(drillDown);
        // "Ausführen" counts as a confirmed edit like OK, even if the query then fails, because
        // the changes were taken over before it ran.
        return result != QDialog::Rejected;
    });
}

} // namespace calc
