/*
 * Shows the factors between a project's currencies as a matrix and lets the user change them, with
 * each action taking effect in the bound table at once. SetData must come first: it binds the
 * table and decides whether the dialog is editable. An action then checks CanWrite, changes the
 * table and calls Refresh, which rebuilds the grid and, through CellSelected, the state of the
 * buttons. New factors and EU currencies are worked into a copy of the values, which ApplyTable
 * hands back as a whole. Row and column numbers of the grid are the table's currency indices.
 */
#include "model/ui/currencyform.h"

#include "platform/errors.h"
#include "platform/mnemonics.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace model {

namespace {

// Entry 0 of the EU list; it is a prompt, so the currencies start at entry 1.
const QString kEUPrompt = QStringLiteral("- Währung hinzufügen -");

} // namespace

QString CurrencyFactorText(Extended factor)
{
    const double value = static_cast<double>(factor);
    // An infinite or undefined factor gives an empty text.
    if (!std::isfinite(value))
        return {};
    // More than 15 digits before the decimal point cannot be shown fixed.
    if (std::fabs(value) >= 1e15)
        return QString::number(value, 'E', 14).replace(QLatin1Char('.'), QLatin1Char(','));
    // Going through 15 significant digits drops the noise of binary fractions: 0.30000000000000004
    // becomes 0.3 before the decimals are laid out.
    const double significant = QString::number(value, 'g', 15).toDouble();
    return platform::FormatNumber(significant, 8, false);
}

const std::vector<TCurrencyForm::EUCurrency>& TCurrencyForm::EUCurrencies()
{
    // The order here is the order in the list box, and AddEUCurrency indexes into it. The euro has
    // no code because AddEUCurrency adds the euro with every choice anyway.
    static const std::vector<EUCurrency> list = {
        {"EURO", nullptr, 0},
        {"Belgische Franc", "BEF", 40.3399L},
        {"Französische Franc", "FRF", 6.55957L},
        {"Finnische Mark", "FIM", 5.94573L},
        {"Griechische Drachmen", "GRD", 340.75L},
        {"Irische Pfund", "IEP", 0.787564L},
        {"Italienische Lire", "ITL", 1936.27L},
        {"Luxemburgische Franken", "LUF", 40.3399L},
        {"Niederländische Gulden", "NLG", 2.20371L},
        {"Österreichische Schilling", "ATS", 13.7603L},
        {"Portugisische Escudos", "PTE", 200.482L},
        {"Spanische Pesetas", "ESP", 166.386L},
    };
    return list;
}

TCurrencyForm::TCurrencyForm(QWidget* parent) : platform::ui::TUserWin(parent, QStringLiteral("TCurrencyForm"))
{
    setObjectName(QStringLiteral("CurrencyForm"));
    setWindowTitle(QStringLiteral("Währungstabelle"));

    m_group = new QGroupBox(QStringLiteral(" vorhandene Währungen "), this);
    m_group->setObjectName(QStringLiteral("GroupBox1"));
    m_grid = new QTableWidget(m_group);
    m_grid->setObjectName(QStringLiteral("CurrencyGrid"));
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    // Tab leaves the grid for the next control instead of walking through the cells.
    m_grid->setTabKeyNavigation(false);
    m_grid->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_grid->setHidden(true);
    auto* groupLayout = new QVBoxLayout(m_group);
    groupLayout->addWidget(m_grid);

    m_newButton = new QPushButton(QStringLiteral("&neue Währung"), this);
    m_newButton->setObjectName(QStringLiteral("btnNew"));
    m_deleteButton = new QPushButton(QStringLiteral("Währung &löschen"), this);
    m_deleteButton->setObjectName(QStringLiteral("btnDelete"));
    m_factorButton = new QPushButton(QStringLiteral("Umrechnungsfaktor..."), this);
    m_factorButton->setObjectName(QStringLiteral("btnFaktor"));
    m_euBox = new QComboBox(this);
    m_euBox->setObjectName(QStringLiteral("EUCurrencyBox"));
    auto* euLabel = new QLabel(QStringLiteral("EU Währung hinzufügen"), this);
    euLabel->setObjectName(QStringLiteral("Label1"));
    euLabel->setBuddy(m_euBox);
    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("btnOK"));
    m_okButton->setDefault(true);
    auto* helpButton = new QPushButton(QStringLiteral("&Hilfe"), this);
    helpButton->setObjectName(QStringLiteral("btnHelp"));
    // Push buttons in a dialog are auto-default, so a focused one would take Enter away from OK.
    for (QPushButton* button : {m_newButton, m_deleteButton, m_factorButton, helpButton})
        button->setAutoDefault(false);

    // The buttons keep their width; the grid takes what the dialog grows by.
    int buttonWidth = 0;
    // The EU list is still empty here, so its later entries do not count towards the width;
    // SetData fills it.
    for (QWidget* w : std::initializer_list<QWidget*>{m_newButton, m_deleteButton, m_factorButton, m_euBox})
        buttonWidth = std::max(buttonWidth, w->sizeHint().width());
    for (QWidget* w : std::initializer_list<QWidget*>{m_newButton, m_deleteButton, m_factorButton, m_euBox,
                                                      m_okButton, helpButton})
        w->setMinimumWidth(buttonWidth);

    auto* actions = new QVBoxLayout;
    actions->addWidget(m_newButton);
    actions->addWidget(m_deleteButton);
    actions->addWidget(m_factorButton);
    actions->addSpacing(12);
    actions->addWidget(euLabel);
    actions->addWidget(m_euBox);
    actions->addStretch();
    actions->addWidget(m_okButton);
    actions->addWidget(helpButton);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_group, 1);
    layout->addLayout(actions);
    setMinimumSize(499, 270);

    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] { CellSelected(); });
    // The diagonal compares a currency with itself and has no factor to edit.
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this](int row, int column) {
        if (row != column)
            EditFactor(row, column);
    });
    connect(m_newButton, &QPushButton::clicked, this, &TCurrencyForm::NewCurrency);
    connect(m_deleteButton, &QPushButton::clicked, this, &TCurrencyForm::DeleteCurrency);
    connect(m_factorButton, &QPushButton::clicked, this, [this] { EditFactor(SelectedRow(), SelectedColumn()); });
    // activated comes only from the user's choice, so setting the index back to 0 does not run
    // this again. List entry 7 becomes index 6, the lira; the prompt at 0 does nothing.
    connect(m_euBox, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            AddEUCurrency(index - 1);
        m_euBox->setCurrentIndex(0);
    });
    // The permission is asked at the moment of the click, whatever the button's state was when it
    // was last updated.
    connect(m_okButton, &QPushButton::clicked, this, [this] {
        if (m_table && m_table->Watcher().IsWriteAllowed())
            accept();
    });

    FinishSetup();
    // No table is bound yet, so this switches the editing actions off until SetData.
    UpdateActions();
}

TCurrencyForm::~TCurrencyForm() = default;

void TCurrencyForm::SetData(TCurrencyTab& table)
{
    m_table = &table;
    // Emptied first, so that binding another table does not list the currencies twice.
    m_euBox->clear();
    m_euBox->addItem(kEUPrompt);
    for (const EUCurrency& currency : EUCurrencies())
        m_euBox->addItem(QString::fromUtf8(currency.entry));
    m_euBox->setCurrentIndex(0);
    // Must precede Refresh, whose button update reads the editable state through CanWrite.
    SetEditable(table.Watcher().IsWriteAllowed());
    Refresh();
}

bool TCurrencyForm::CanWrite() const
{
    // The form's editable state dates from SetData, while the table's watcher is asked on each
    // call, so a permission withdrawn while the dialog is open stops the next action.
    return m_table && IsEditable() && m_table->Watcher().IsWriteAllowed();
}

void TCurrencyForm::Refresh()
{
    const int count = m_table ? m_table->Count() : 0;
    // Lasts to the end of the method: rebuilding the grid and setting the current cell would
    // otherwise run CellSelected on a half-filled grid. That is why CellSelected is called by hand
    // below.
    const QSignalBlocker blocker(m_grid);
    // Deletes the old items along with the headers; the grid owns the new ones from setItem on.
    m_grid->clear();
    m_grid->setRowCount(count);
    m_grid->setColumnCount(count);
    QStringList rowCaptions;
    QStringList columnCaptions;
    for (int i = 0; i < count; ++i) {
        const QString name = m_table->GetName(i);
        rowCaptions << QStringLiteral("1 ") + name + QStringLiteral(" =");
        columnCaptions << name;
    }
    m_grid->setVerticalHeaderLabels(rowCaptions);
    m_grid->setHorizontalHeaderLabels(columnCaptions);
    for (int r = 0; r < count; ++r)
        for (int c = 0; c < count; ++c) {
            // The row is the currency converted from, the column the one converted to: with euro
            // in row 0 and BEF in column 1, the cell reads 40,33990000.
            auto* item = new QTableWidgetItem(r == c ? QString() : CurrencyFactorText(m_table->GetFactor(r, c)));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (r == c)
                item->setBackground(palette().window());
            m_grid->setItem(r, c, item);
        }
    // Has to come before CellSelected, since a hidden grid counts as having no selection.
    m_grid->setHidden(count == 0);
    if (count > 0)
        m_grid->setCurrentCell(0, 0);
    CellSelected();
    FitGrid();
}

void TCurrencyForm::FitGrid()
{
    // The grid asks for room for the whole matrix, as far as the screen
    // allows, so the dialog grows with the currencies; beyond that it scrolls.
    m_grid->resizeColumnsToContents();
    const int frame = 2 * m_grid->frameWidth();
    // The headers and both frame edges are added to the cells; without them the last row and
    // column would not fit.
    int wide = m_grid->verticalHeader()->sizeHint().width() + frame;
    for (int c = 0; c < m_grid->columnCount(); ++c)
        wide += m_grid->columnWidth(c);
    int tall = m_grid->horizontalHeader()->sizeHint().height() + frame;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        tall += m_grid->rowHeight(r);
    QSize limit(800, 500);
    // Six tenths of the usable screen, so 1920 by 1080 allows 1152 by 648. Width and height are
    // capped separately.
    if (const QScreen* screen = this->screen())
        limit = screen->availableGeometry().size() * 6 / 10;
    m_grid->setMinimumSize(QSize(wide, tall).boundedTo(limit));
}

int TCurrencyForm::SelectedRow() const
{
    // isHidden tells whether the grid was hidden on purpose, so this also answers correctly before
    // the dialog itself is shown.
    return m_grid->isHidden() ? -1 : m_grid->currentRow();
}

int TCurrencyForm::SelectedColumn() const
{
    return m_grid->isHidden() ? -1 : m_grid->currentColumn();
}

void TCurrencyForm::Select(int row, int column)
{
    // Indices outside the grid are ignored, as the table may have fewer currencies after an
    // action.
    if (row >= 0 && row < m_grid->rowCount() && column >= 0 && column < m_grid->columnCount())
        m_grid->setCurrentCell(row, column);
}

void TCurrencyForm::CellSelected()
{
    const int row = SelectedRow();
    // The name is the user's text: an "&" in it is escaped so that only the one before "löschen"
    // makes a shortcut.
    m_deleteButton->setText(row >= 0 && m_table
                                ? QStringLiteral("Währung ") + platform::EscapeMnemonics(m_table->GetName(row)) + QStringLiteral(" &löschen")
                                : QStringLiteral("Währung &löschen"));
    UpdateActions();
}

// Derives every button's state from the permission and the selected cell, so it has to run after
// either changes.
void TCurrencyForm::UpdateActions()
{
    const bool editable = CanWrite();
    const int row = SelectedRow();
    const int column = SelectedColumn();
    m_okButton->setEnabled(!m_table || m_table->Watcher().IsWriteAllowed());
    m_newButton->setEnabled(editable);
    m_euBox->setEnabled(editable);
    // Needs a cell off the diagonal. Refresh selects cell (0, 0), so the button is off until
    // another cell is chosen.
    m_factorButton->setEnabled(editable && row >= 0 && column >= 0 && row != column);
    // The project currency cannot be deleted; the button says so by being off.
    const bool isCurrent = m_table && row == m_table->GetCurrent();
    m_deleteButton->setEnabled(editable && row >= 0 && !isCurrent);
    m_deleteButton->setToolTip(isCurrent ? QStringLiteral("Die Projektwährung kann nicht gelöscht werden.")
                                         : QString());
}

void TCurrencyForm::NewCurrency()
{
    if (!CanWrite())
        return;
    // Works on the bound table directly, without the copy that EditFactor and AddEUCurrency use.
    m_table->NewCurrency();
    Refresh();
}

void TCurrencyForm::DeleteCurrency()
{
    // The row decides which currency goes; the selected column plays no part.
    const int row = SelectedRow();
    if (!CanWrite() || row < 0)
        return;
    m_table->DeleteCurrency(row);
    Refresh();
}

bool TCurrencyForm::ApplyTable(const TCurrencyTable& table)
{
    // The message is looked at separately from the result, so whatever text Apply returns reaches
    // the user.
    const auto result = m_table->Apply(table);
    if (!result.message.isEmpty())
        platform::ShowError(result.message);
    return result.Ok();
}

void TCurrencyForm::EditFactor(int row, int column)
{
    // The indices are checked against the table and not the grid, since callers may pass any cell.
    if (!CanWrite() || row < 0 || column < 0 || row == column || row >= m_table->Count()
        || column >= m_table->Count())
        return;
    // Kept for the comparison below. A lira is worth 1/1936.27 = 0.000516457 euro but is shown as
    // 0,00051646; storing that text back would lose digits.
    const QString shown = CurrencyFactorText(m_table->GetFactor(row, column));
    const std::optional<QString> answer = platform::Ui().InputText(
        QStringLiteral("WÄHRUNG"), QStringLiteral("Neuer Umrechnungsfaktor : "), shown);
    // The shown text is rounded; confirming it unchanged changes nothing.
    if (!answer || answer->trimmed() == shown)
        return;
    const std::optional<Extended> factor = platform::ParseNumber(*answer);
    // Tested as a double, because the grid text is made from a double too.
    if (!factor || !std::isfinite(static_cast<double>(*factor))) {
        platform::ShowError(
            QStringLiteral("\"%1\" ist kein gültiger Umrechnungsfaktor. Der bisherige Faktor bleibt.").arg(*answer));
        return;
    }
    // A factor of 0 or below would turn every converted amount into nonsense.
    if (*factor <= 0) {
        platform::ShowError(QStringLiteral("Der Umrechnungsfaktor muss größer als 0 sein. Der bisherige Faktor bleibt."));
        return;
    }
    // A copy: if SetFactor throws, the project's table has not been touched.
    TCurrencyTable table = m_table->Values();
    try {
        table.SetFactor(row, column, *factor);
    } catch (const platform::Exception&) {
        platform::ShowError(QStringLiteral("Der Umrechnungsfaktor %1 ist zu groß oder zu klein. Der bisherige Faktor bleibt.")
                                .arg(answer->trimmed()));
        return;
    }
    // The grid is rebuilt whether or not the change was taken, so it shows what the table really
    // holds.
    ApplyTable(table);
    Refresh();
    // Refresh went to cell (0, 0); this goes back to the edited one and, with signals on again,
    // updates the buttons through CellSelected.
    Select(row, column);
}

void TCurrencyForm::AddEUCurrency(int index)
{
    const auto& list = EUCurrencies();
    if (!CanWrite() || index < 0 || index >= static_cast<int>(list.size()))
        return;
    TCurrencyTable table = m_table->Values();
    try {
        // The rates in the list are units per euro, so the euro goes in first, at 1, as the base
        // they refer to. Choosing the lira thus adds the euro, DM and then ITL at 1936.27.
        table.AddCurrency(kEuroSign, 1);
        table.AddCurrency(QStringLiteral("DM"), kDMPerEuro);
        table.MoveEuroFirst();
        const EUCurrency& chosen = list[static_cast<std::size_t>(index)];
        // The entry "EURO" has no code and is done with the steps above.
        if (chosen.code)
            table.AddCurrency(QString::fromLatin1(chosen.code), chosen.rate);
    } catch (const platform::Exception& e) {
        platform::ShowError(QStringLiteral("Die Währung konnte nicht hinzugefügt werden: %1").arg(e.Message()));
        // What was added before the failure still counts, as one change.
    }
    ApplyTable(table);
    Refresh();
}

void RegisterCurrencyForm(platform::UiServices& ui)
{
    ui.RegisterEditor(QStringLiteral("TCurrencyTab"), [](TOptionObject& object) {
        auto* table = dynamic_cast<TCurrencyTab*>(&object);
        // An object of another type is refused without opening a dialog.
        if (!table)
            return false;
        TCurrencyForm form(QApplication::activeWindow());
        form.SetData(*table);
        // Only tells how the dialog was closed: the changes were applied action by action, so
        // false does not mean they were undone.
        return form.exec() == QDialog::Accepted;
    });
}

} // namespace model
