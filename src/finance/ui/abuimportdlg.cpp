/*
 * Takes the user from the raw text of a CSV file to assets written in the register. Choosing a
 * separator cuts the text into a grid, the grid fills the table, and the user ties table columns
 * to asset fields in m_mapping. An import run reads its rows back out of the table rather than
 * from the first split, so cells corrected there count in the next run. Rows that fail return to
 * the same table as an error list, where each edit or new assignment checks them again. Columns
 * count from 1 in the mapping and from 0 in the table, hence the many shifts by one.
 */
#include "finance/ui/abuimportdlg.h"

#include "calc/calcform.h"
#include "finance/abuadapter.h"
#include "finance/abus.h"
#include "model/currency.h"
#include "platform/errors.h"
#include "platform/ui/combobox.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTableWidget>
#include <QVBoxLayout>

#include <memory>

namespace finance {

namespace {

const QString kHelpStep0 = QStringLiteral(
    "Der Assistent hat als Trennzeichen ein Semikolon erkannt. Sollte dies nicht korrekt sein wählen Sie bitte das "
    "passende Zeichen.\r\nTextfelder werden bei verschiedenen Programmen in Anführungszeichen oder Hochkomma "
    "gesetzt. Sollte dies in dieser Datei auch der Fall sein wählen Sie bitte auch diese aus.");
const QString kHelpStep1 = QStringLiteral(
    "Bitte ordnen Sie die Felder Ihrer Datei den von TIVARO benötigten Feldern zu. Die Anlagenfelder in roter "
    "Schrift müssen importiert werden; von den dunkelroten Feldern muß mindestens ein Feld zugeordnet werden. Alle "
    "anderen Felder sind optional.\r\nBitte wählen Sie ob, die Nutzungsdauer in der Importdatei in Monaten, Jahren "
    "oder Prozent angegeben ist.");
const QString kHelpErrors = QStringLiteral(
    "Die nicht importierbaren Einträge sind hier angezeigt. Bitte berichtigen Sie fehlerhaften Einträge und klicken "
    "auf OK. Einträge die nicht importiert werden sollen korregieren Sie bitte nicht. Zum Korregieren klicken die "
    "entsprechende Zelle an und drücken Enter. Anschließend geben Sie den korregierten Wert ein.");

// Red marks the four fields that must be assigned, dark red the two of which one is enough, as
// kHelpStep1 tells the user. The remaining fields get an invalid QColor. The colours are display
// only: MissingImportFields decides in RunImport whether the assignment is complete.
QColor FieldColour(int field)
{
    switch (field) {
    case kImpName:
    case kImpInvest:
    case kImpNutzungsdauer:
    case kImpKostenstelle:
        return QColor(255, 0, 0);
    case kImpZugang:
    case kImpInbetriebnahme:
        return QColor(128, 0, 0);
    default:
        return QColor();
    }
}

} // namespace

// Builds the widgets of both steps at once; ShowStep later only shows, hides and relabels them.
// ShowStep(0) has to come last, because it runs the first Split, which needs the separator
// buttons, the table and m_text.
TAnlagenImportDlg::TAnlagenImportDlg(TAbus& abus, const QString& fileName, QString text, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TAnlagenImportDlg")), m_abus(abus), m_text(std::move(text))
{
    setObjectName(QStringLiteral("AnlagenImportDlg"));
    setWindowTitle(QStringLiteral("Anlagen Import"));
    resize(640, 460);
    auto* layout = new QVBoxLayout(this);
    m_lblHelpText = new QLabel(this);
    m_lblHelpText->setObjectName(QStringLiteral("lblHelpText"));
    m_lblHelpText->setWordWrap(true);
    layout->addWidget(m_lblHelpText);

    // Step 0: the separator.
    m_separators = new QGroupBox(QStringLiteral(" Wählen Sie bitte das Trennzeichen, welches Ihre Felder unterteilt "),
                                 this);
    m_separators->setObjectName(QStringLiteral("rgSeparator"));
    auto* separatorLayout = new QHBoxLayout(m_separators);
    m_separatorGroup = new QButtonGroup(this);
    // The position here is the button's id, and Split uses ids 0 to 3 as the index into its own
    // list of separators, so both lists must keep the same order. Id 4 takes its character from
    // m_edtOther.
    const char* separators[] = {"  Tab", "  Semikolon", "  Komma", "  Leerzeichen", "  Anderes:"};
    for (int i = 0; i < 5; ++i) {
        auto* button = new QRadioButton(QString::fromUtf8(separators[i]), m_separators);
        button->setObjectName(QStringLiteral("rbSeparator%1").arg(i));
        m_separatorGroup->addButton(button, i);
        separatorLayout->addWidget(button);
    }
    m_edtOther = new QLineEdit(m_separators);
    m_edtOther->setObjectName(QStringLiteral("edtOther"));
    m_edtOther->setMaxLength(1);
    m_edtOther->setMaximumWidth(24);
    separatorLayout->addWidget(m_edtOther);
    m_separatorGroup->button(1)->setChecked(true);
    layout->addWidget(m_separators);
    m_cbFieldNames = new QCheckBox(QStringLiteral("Erste Zeile enthält Feldnamen"), this);
    m_cbFieldNames->setObjectName(QStringLiteral("cbFieldNames"));
    m_cbFieldNames->setChecked(true);
    layout->addWidget(m_cbFieldNames);

    // Step 1: the assignment.
    m_options = new QGroupBox(QStringLiteral("Feldoptionen :"), this);
    m_options->setObjectName(QStringLiteral("gbOptions"));
    auto* optionsLayout = new QGridLayout(m_options);
    optionsLayout->addWidget(new QLabel(QStringLiteral("Feldname :"), m_options), 0, 0);
    m_edtFieldName = new QLineEdit(m_options);
    m_edtFieldName->setObjectName(QStringLiteral("edtFieldName"));
    m_edtFieldName->setReadOnly(true);
    optionsLayout->addWidget(m_edtFieldName, 0, 1);
    optionsLayout->addWidget(new QLabel(QStringLiteral("Anlagenfeld :"), m_options), 0, 2);
    // The field list draws its entries itself, the required ones in their
    // own font colour.
    auto* fieldBox = new platform::ui::TKwiComboBox(m_options);
    fieldBox->setObjectName(QStringLiteral("kwiField"));
    fieldBox->SetStyle(platform::ui::csDropDownList);
    fieldBox->SetDropDownCount(kImportFieldCount);
    fieldBox->Items().AddItems(ImportFieldNames());
    // The index in the list is the field number itself: FieldChosen passes it on unchanged, and
    // index 0 stands for no field. The entries must therefore stay in the order of
    // ImportFieldNames.
    for (int field = 0; field < kImportFieldCount; ++field)
        fieldBox->Items().SetFontColor(field, FieldColour(field));
    m_cboField = fieldBox->Combo();
    m_cboField->setObjectName(QStringLiteral("cboField"));
    m_cboField->setMaxVisibleItems(kImportFieldCount);
    optionsLayout->addWidget(fieldBox, 0, 3);
    optionsLayout->addWidget(new QLabel(QStringLiteral("Währung der Geldbeträge :"), m_options), 1, 0);
    m_cboCurrency = new QComboBox(m_options);
    m_cboCurrency->setObjectName(QStringLiteral("cboCurrency"));
    // The entries follow the index of the currency table, since CurrencyChosen hands the chosen
    // index straight to GetFactor and GetName.
    const model::TCurrencyTab& currencies = m_abus.Model().CurrencyTab();
    for (int i = 0; i < currencies.Count(); ++i)
        m_cboCurrency->addItem(currencies.GetName(i));
    m_cboCurrency->setCurrentIndex(currencies.GetCurrent());
    optionsLayout->addWidget(m_cboCurrency, 1, 1);
    optionsLayout->addWidget(new QLabel(QStringLiteral("Nutzungsdauer in :"), m_options), 1, 2);
    m_cboUnit = new QComboBox(m_options);
    m_cboUnit->setObjectName(QStringLiteral("cboUnit"));
    // The index is stored unchanged as m_mapping.lifeUnit: 0 months, 1 years, 2 percent a year.
    // Reordering the entries would change how the useful life is read.
    m_cboUnit->addItems({QStringLiteral("Monaten"), QStringLiteral("Jahren"), QStringLiteral("% Abschreibung p.a.")});
    optionsLayout->addWidget(m_cboUnit, 1, 3);
    layout->addWidget(m_options);

    m_lblFileName = new QLabel(QStringLiteral("Daten aus Datei ") + QFileInfo(fileName).fileName(), this);
    m_lblFileName->setObjectName(QStringLiteral("lblFileName"));
    layout->addWidget(m_lblFileName);
    m_table = new QTableWidget(this);
    m_table->setObjectName(QStringLiteral("StringGrid1"));
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(m_table, 1);
    m_lblFehler = new QLabel(this);
    m_lblFehler->setObjectName(QStringLiteral("lblFehler"));
    m_lblFehler->setWordWrap(true);
    m_lblFehler->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_lblFehler->hide();
    layout->addWidget(m_lblFehler);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_btnPrev = new QPushButton(QStringLiteral("<< zurück"), this);
    m_btnPrev->setObjectName(QStringLiteral("btnPrev"));
    m_btnNext = new QPushButton(QStringLiteral("weiter >>"), this);
    m_btnNext->setObjectName(QStringLiteral("btnNext"));
    m_btnNext->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Abbruch"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    buttons->addWidget(m_btnPrev);
    buttons->addWidget(m_btnNext);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // The clicked signals come from the user only, so setting a button or the check box in code
    // does not split the file again.
    connect(m_separatorGroup, &QButtonGroup::idClicked, this, [this] { Split(); });
    connect(m_cbFieldNames, &QCheckBox::clicked, this, [this] { Split(); });
    // An emptied box is ignored, which leaves the last grid standing until a new character is
    // typed.
    connect(m_edtOther, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.size() == 1)
            Split();
    });
    // The field boxes name the column of the current cell, in the error
    // list too, where a field chosen goes to that column.
    connect(m_table, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
        // In step 0 a click only moves through the preview; there is no field box to follow it
        // yet.
        if (m_step != 1)
            return;
        if (column >= 0)
            ColumnSelected(column + 1);
        if (m_errorList)
            ShowFault(row);
    });
    // This signal also fires when a cell's colour or tooltip changes, not only its text.
    // MarkErrorRow therefore blocks the table's signals while it marks, or each mark would start
    // another check of the row.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        if (m_errorList)
            CheckErrorRow(item->row(), item->column() + 1);
    });
    // QComboBox::activated reports only choices of the user. ColumnSelected and ShowStep can thus
    // set the boxes with setCurrentIndex without changing the mapping.
    connect(m_cboField, &QComboBox::activated, this, &TAnlagenImportDlg::FieldChosen);
    connect(m_cboUnit, &QComboBox::activated, this, [this](int unit) { m_mapping.lifeUnit = unit; });
    connect(m_cboCurrency, &QComboBox::activated, this, &TAnlagenImportDlg::CurrencyChosen);
    connect(m_btnNext, &QPushButton::clicked, this, &TAnlagenImportDlg::Next);
    connect(m_btnPrev, &QPushButton::clicked, this, &TAnlagenImportDlg::Prev);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    FinishSetup();
    ShowStep(0);
}

TAnlagenImportDlg::~TAnlagenImportDlg()
{
    // The table is a child widget and is deleted by the base class, after members such as m_faults
    // are gone. A signal sent during that deletion would otherwise run the lambdas on destroyed
    // members.
    m_table->blockSignals(true);
}

void TAnlagenImportDlg::keyPressEvent(QKeyEvent* e)
{
    // Enter on a cell of the error list opens it for the correction, as
    // the help line says, instead of running the import with "OK".
    if (m_errorList && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && focusWidget() == m_table
        && m_table->currentIndex().isValid()) {
        // The "weiter >>" button is the dialog's default, so the base class would turn the same
        // key into a click on it.
        m_table->edit(m_table->currentIndex());
        e->accept();
        return;
    }
    platform::ui::TUserWin::keyPressEvent(e);
}

// Entering either step also leaves the error list: its flag and messages go and the cells become
// read-only again. Step 0 splits the text anew and so drops the assignment, while step 1 keeps the
// columns already assigned.
void TAnlagenImportDlg::ShowStep(int step)
{
    m_step = step;
    m_errorList = false;
    m_faults.clear();
    m_lblFehler->hide();
    const bool first = step == 0;
    m_separators->setVisible(first);
    m_cbFieldNames->setVisible(first);
    m_options->setVisible(!first);
    m_btnPrev->setEnabled(!first);
    m_btnNext->setText(first ? QStringLiteral("weiter >>") : QStringLiteral("Start"));
    m_btnNext->setEnabled(first || m_abus.Model().Watcher().IsWriteAllowed());
    m_lblHelpText->setText(first ? kHelpStep0 : kHelpStep1);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    if (first) {
        m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
        Split();
        return;
    }
    m_table->setSelectionBehavior(QAbstractItemView::SelectColumns);
    // Factor and unit go back to their defaults together with the two boxes that show them.
    // Setting a box in code sends no activated signal, so changing only one side would leave the
    // display and the mapping apart.
    m_mapping.factor = 1;
    m_mapping.lifeUnit = 0;
    m_cboUnit->setCurrentIndex(0);
    m_cboCurrency->setCurrentIndex(m_abus.Model().CurrencyTab().GetCurrent());
    if (m_table->columnCount() > 0)
        m_table->setCurrentCell(0, 0);
    // Called directly because setCurrentCell sends no signal when the first cell is current
    // already, or when the table has no rows.
    ColumnSelected(1);
}

// Cuts the whole of m_text again and replaces grid, mapping and table. Without a separator, as
// when "Anderes" is chosen and its box is still empty, nothing changes. When the split fails, the
// user sees the message and a default grid takes the place of the old one.
void TAnlagenImportDlg::Split()
{
    static const QString fixed[] = {QStringLiteral("\t"), QStringLiteral(";"), QStringLiteral(","),
                                    QStringLiteral(" ")};
    const int choice = m_separatorGroup->checkedId();
    m_edtOther->setEnabled(choice == 4);
    QString separator;
    if (choice >= 0 && choice < 4)
        separator = fixed[choice];
    else if (choice == 4)
        separator = m_edtOther->text();
    if (separator.isEmpty())
        return;
    try {
        m_grid = SplitImportFile(m_text, separator, m_cbFieldNames->isChecked());
    } catch (const platform::Exception& error) {
        platform::ShowError(error.Message());
        m_grid = TImportGrid();
    }
    // Assignments refer to columns by number, and another separator or header setting can give
    // those numbers other contents.
    m_mapping = TImportMapping();
    FillGrid(m_grid);
}

void TAnlagenImportDlg::FillGrid(const TImportGrid& grid)
{
    // A second import run fills the table while m_errorList is still true. Unblocked, each setItem
    // would call CheckErrorRow against the fault lists of the previous run.
    const QSignalBlocker block(m_table);
    m_table->clear();
    m_table->setColumnCount(grid.columns);
    m_table->setRowCount(int(grid.rows.size()));
    m_table->setHorizontalHeaderLabels(grid.names);
    for (int row = 0; row < int(grid.rows.size()); ++row)
        for (int column = 1; column <= grid.columns; ++column)
            m_table->setItem(row, column - 1, new QTableWidgetItem(grid.Cell(row, column)));
    m_table->resizeColumnsToContents();
}

// Reads the table back in its present state, with the user's corrections. The column names come
// from m_grid, since the table's cells do not hold them; a cell without an item counts as empty
// text.
TImportGrid TAnlagenImportDlg::GridFromTable() const
{
    TImportGrid grid;
    grid.columns = m_table->columnCount();
    grid.names = m_grid.names;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < grid.columns; ++column) {
            const QTableWidgetItem* item = m_table->item(row, column);
            cells << (item ? item->text() : QString());
        }
        grid.rows.push_back(cells);
    }
    return grid;
}

// Remembers the column that the next choice in the field list will apply to and shows its name and
// present field. A column beyond the names gets an empty name: with two names, column 3 asks for
// index 2 and finds none.
void TAnlagenImportDlg::ColumnSelected(int column)
{
    m_column = column;
    m_edtFieldName->setText(column - 1 < m_grid.names.size() ? m_grid.names[column - 1] : QString());
    m_cboField->setCurrentIndex(m_mapping.FieldOf(column));
}

void TAnlagenImportDlg::AssignField(int gridColumn, int field)
{
    m_column = gridColumn;
    // Field 0 removes an assignment and needs no check. For other fields the test runs on the
    // table as it stands, so cells already corrected in the error list no longer raise the
    // question.
    if (field > 0 && !ImportColumnReadable(GridFromTable(), gridColumn, field)) {
        const QString name = gridColumn - 1 < m_grid.names.size() ? m_grid.names[gridColumn - 1] : QString();
        const QString text = QStringLiteral("Mindestens eine Zelle der Spalte ") + name + QStringLiteral(" ist kein(e) ")
                             + ImportFieldNames()[field] + QStringLiteral(".\r\n")
                             + QStringLiteral("Die betroffene Zeile kann nicht oder nur fehlerhaft importiert werden. ")
                             + QStringLiteral("Sie haben die Möglichkeit diese Zeile(n) anschließend korregieren.")
                             + QStringLiteral("Möchten Sie die Zuordnung bei behalten?");
        if (platform::Ui().ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"), text,
                                       platform::MbYes | platform::MbNo)
            != platform::MbYes) {
            // The list already shows the refused choice, so it is set back to what the mapping
            // still holds.
            m_cboField->setCurrentIndex(m_mapping.FieldOf(gridColumn));
            return;
        }
    }
    m_mapping.Assign(gridColumn, field);
    m_cboField->setCurrentIndex(field);
    // Which cells count as unreadable depends on the field of their column, so a new assignment
    // can change the result of every row in the error list.
    if (m_errorList)
        for (int row = 0; row < m_table->rowCount(); ++row)
            CheckErrorRow(row);
}

void TAnlagenImportDlg::FieldChosen(int field)
{
    AssignField(m_column, field);
}

// Sets the factor from the chosen currency to the project's current one. A factor of 0 is replaced
// by 1, which leaves amounts as they are in the file, and the user is told of a conversion only
// when the factor differs from 1.
void TAnlagenImportDlg::CurrencyChosen(int index)
{
    const model::TCurrencyTab& currencies = m_abus.Model().CurrencyTab();
    platform::Extended factor = currencies.GetFactor(index, currencies.GetCurrent());
    if (factor == 0)
        factor = 1;
    m_mapping.factor = factor;
    if (factor != 1)
        platform::ShowInfo(QStringLiteral("Die Währung des Projektes ist ") + currencies.Symbol() + QStringLiteral(".")
                           + QStringLiteral("\r\nSämtliche Geldbeträge der Importdatei\r\nwerden von ")
                           + currencies.GetName(index) + QStringLiteral(" auf ") + currencies.Symbol()
                           + QStringLiteral(" umgerechnet."));
}

// The error list is still step 1, so its "OK" lands in RunImport just like "Start" does.
void TAnlagenImportDlg::Next()
{
    if (m_step == 0) {
        ShowStep(1);
        return;
    }
    RunImport();
}

// From the error list the way back leads to the assignment first; only a second press reaches the
// separator.
void TAnlagenImportDlg::Prev()
{
    if (m_step == 1 && !m_errorList)
        ShowStep(0);
    else if (m_errorList)
        ShowStep(1);
}

// Imports what the table holds, the first time the whole file and from the error list only the
// rows left there. The run ends in one of three ways: the wizard closes on full success, it closes
// when the user declines to correct the failed rows, or it returns with a new error list.
void TAnlagenImportDlg::RunImport()
{
    if (!m_abus.Model().Watcher().IsWriteAllowed())
        return;
    const QStringList missing = MissingImportFields(m_mapping);
    if (!missing.isEmpty()) {
        platform::ShowInfo(QStringLiteral("Leider sind nicht alle erforderlichen Daten zugeordnet.\r\nEs fehlt/-en "
                                          "folgende Zuordnung(en) \r\n")
                           + missing.join(QStringLiteral("\r\n")) + QStringLiteral("\r\nEs ist kein Import möglich."));
        // The error list keeps its rows and marks: its field boxes take the
        // missing assignment.
        if (!m_errorList)
            ShowStep(1);
        return;
    }
    // Taken once before the run, because the row numbers in the result's faults refer to this grid
    // and ShowErrorList looks the rows up in it.
    const TImportGrid grid = GridFromTable();
    // The wizard gives way to the progress window while the import runs and
    // comes back for the error list.
    hide();
    auto bar = std::make_unique<calc::TBarForm>();
    bar->SetCaption(QStringLiteral("Anlagen Import"));
    bar->Show();
    TImportResult result;
    try {
        TAssetAdapters adapters(m_abus, m_abus.Model());
        adapters.Load();
        result = RunAssetImport(adapters, m_abus.Model().Time(), grid, m_mapping, bar.get());
    } catch (...) {
        // The progress window goes first and the wizard becomes visible again before the exception
        // travels on. Left hidden, the wizard could not be closed by the user, and the loop in
        // ShowAssetImport would go on waiting for it.
        bar.reset();
        show();
        throw;
    }
    QString text = result.Text();
    if (result.failed.empty()) {
        bar.reset();
        platform::ShowInfo(text);
        accept();
        return;
    }
    text += QStringLiteral("\r\nMöchten Sie die Fehlerliste jetzt bearbeiten?");
    if (platform::Ui().ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"), text,
                                   platform::MbYes | platform::MbNo)
        != platform::MbYes) {
        bar.reset();
        accept();
        return;
    }
    // The progress window is reused while the list is built, since the wizard stays hidden until
    // the rows are marked.
    bar->SetPosition(0);
    bar->SetMessage(QStringLiteral("Fehlerliste wird erstellt"));
    ShowErrorList(grid, result);
    bar.reset();
    show();
    raise();
    activateWindow();
}

// Replaces the table's contents with the failed rows and turns the wizard into an editor for them.
// Rows are renumbered: faults at rows 2 and 7 of the grid become rows 0 and 1 here. Table,
// m_writeFaults and m_faults share this new index, so all three must be filled before
// CheckErrorRow runs.
void TAnlagenImportDlg::ShowErrorList(const TImportGrid& grid, const TImportResult& result)
{
    // The rows that failed stay, to be corrected and imported again.
    TImportGrid failed;
    failed.columns = grid.columns;
    failed.names = grid.names;
    m_writeFaults.clear();
    for (const TImportFault& fault : result.faults) {
        failed.rows.push_back(grid.rows[std::size_t(fault.row)]);
        // A row that reads without fault must have failed on writing, and that fault is kept
        // because no later reading would find it. For a row that does not read, an empty entry
        // keeps the index aligned; CheckErrorRow finds its fault afresh.
        const bool read = !ImportRowFault(grid, m_mapping, m_abus.Model().Time(), fault.row);
        m_writeFaults.push_back(read ? fault : TImportFault());
    }
    FillGrid(failed);
    m_faults = QStringList(qsizetype(failed.rows.size()), QString());
    for (int row = 0; row < int(failed.rows.size()); ++row)
        CheckErrorRow(row);
    m_errorList = true;
    setWindowTitle(QStringLiteral("Fehlerhafte Einträge"));
    m_lblHelpText->setText(kHelpErrors);
    m_btnNext->setText(QStringLiteral("OK"));
    m_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    m_table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_lblFehler->show();
    // The two calls after this one are needed because the first cell may already be current, in
    // which case no signal arrives to update the field boxes and the fault line.
    m_table->setCurrentCell(0, 0);
    ColumnSelected(1);
    ShowFault(0);
}

// Copies one table row into a grid of its own, reads it as row 0 and stores and marks the result.
// An editedColumn of 0 means that no cell was edited, as on building the list or after a new
// assignment, and then a fault from writing stays.
void TAnlagenImportDlg::CheckErrorRow(int row, int editedColumn)
{
    if (row < 0 || row >= m_faults.size() || row >= int(m_writeFaults.size()))
        return;
    TImportGrid cells;
    cells.columns = m_table->columnCount();
    cells.rows.emplace_back();
    for (int column = 0; column < cells.columns; ++column) {
        const QTableWidgetItem* item = m_table->item(row, column);
        cells.rows.back() << (item ? item->text() : QString());
    }
    std::optional<TImportFault> fault = ImportRowFault(cells, m_mapping, m_abus.Model().Time(), 0);
    // What writing found holds until the cell it named is corrected.
    TImportFault& written = m_writeFaults[std::size_t(row)];
    // If writing rejected the field assigned to column 3, an edit in column 2 leaves that message
    // in place, while an edit in column 3 clears it. Whether the new value is accepted shows only
    // in the next import.
    if (editedColumn > 0 && written.field > kImpNone && written.field < kImportFieldCount
        && m_mapping.column[std::size_t(written.field)] == editedColumn)
        written = TImportFault();
    // A fault found by reading comes first; the one from writing appears once the row reads again.
    if (!fault && !written.message.isEmpty())
        fault = written;
    m_faults[row] = fault ? fault->message : QString();
    MarkErrorRow(row, fault);
    if (row == m_table->currentRow())
        ShowFault(row);
}

void TAnlagenImportDlg::MarkErrorRow(int row, const std::optional<TImportFault>& fault)
{
    // Red: every cell that does not read for its field, and the cell whose
    // value broke a rule (an empty name, a negative cost, an amount too
    // large), which says why.
    const QSignalBlocker block(m_table);
    // Columns count from 1, so 0 matches no cell. This is also what keeps fault->message below
    // from being used when there is no fault.
    const int faultColumn = fault && fault->field > kImpNone && fault->field < kImportFieldCount
                                ? m_mapping.column[std::size_t(fault->field)]
                                : 0;
    for (int column = 1; column <= m_table->columnCount(); ++column) {
        QTableWidgetItem* item = m_table->item(row, column - 1);
        if (!item)
            continue;
        const int field = m_mapping.FieldOf(column);
        const bool unreadable = field != kImpNone && !ImportCellReadable(item->text(), field);
        // Cells that are in order get an empty brush, which removes the red of an earlier check.
        item->setBackground(unreadable || column == faultColumn ? QBrush(QColor(255, 0, 0)) : QBrush());
        item->setToolTip(column == faultColumn ? fault->message : QString());
    }
    QTableWidgetItem* header = m_table->verticalHeaderItem(row);
    if (!header) {
        header = new QTableWidgetItem(QString::number(row + 1));
        m_table->setVerticalHeaderItem(row, header);
    }
    // Takes the text from m_faults, so CheckErrorRow has to store the message before it calls this
    // method.
    header->setToolTip(m_faults[row]);
}

void TAnlagenImportDlg::ShowFault(int row)
{
    // Row 0 appears as "Zeile 1". A row outside the list, such as -1 when no cell is current, or
    // one without a fault clears the line. The message is inserted last, so a percent sign in it
    // is not taken for a placeholder.
    m_lblFehler->setText(row >= 0 && row < m_faults.size() && !m_faults[row].isEmpty()
                             ? QStringLiteral("Zeile %1: %2").arg(row + 1).arg(m_faults[row])
                             : QString());
}

// Cancelling the file dialog or failing to read the file ends the call before a wizard exists.
// Otherwise the call returns only once the wizard has finished.
void ShowAssetImport(TAbus& abus, QWidget* parent)
{
    QSettings settings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
    platform::FileDialogRequest request;
    request.caption = QStringLiteral("Anlagen Import");
    // Without a stored path this gives an empty string as the start directory.
    request.directory = settings.value(QStringLiteral("Software/Kelvarion/Tivaro/Control/ExportPath")).toString();
    request.filter = QStringLiteral("CSV - Dateien (*.csv *.CSV)");
    request.defaultSuffix = QStringLiteral("csv");
    const std::optional<QString> path = platform::Ui().OpenFileName(request);
    if (!path || path->isEmpty())
        return;
    QString text;
    try {
        text = ReadImportFile(*path);
    } catch (const platform::Exception& error) {
        platform::ShowError(error.Message());
        return;
    }
    TAnlagenImportDlg wizard(abus, *path, std::move(text), parent);
    // Modal, but without the dialog's own loop: the wizard hides while its
    // import runs, which would end that loop.
    QEventLoop loop;
    // The loop ends on finished, which accept and reject send but a plain hide() does not. The
    // wizard lives on this function's stack, so the loop must end before the function returns.
    QObject::connect(&wizard, &QDialog::finished, &loop, &QEventLoop::quit);
    wizard.setWindowModality(Qt::ApplicationModal);
    wizard.show();
    loop.exec(QEventLoop::DialogExec);
}

} // namespace finance
