/*
 * Lets the user maintain assets under construction: TfrmAbuBau shows the items with the
 * transactions of the current one, and TfrmAbuBauVorgang edits a single transaction. Changes go
 * through m_tables or a TAucEntry and are followed by Refresh, which rebuilds list, grid and
 * buttons from the tables. m_rows holds the transactions in grid order, so a grid row number is
 * also the index into it. The transaction window gathers its fields in EditedValue and leaves
 * judging them to the entry's Apply. Whether anything can be edited depends on the write
 * permission of the model's watcher.
 */
#include "finance/ui/abubaudlg.h"

#include "calc/ui/variform.h"
#include "calc/vari.h"
#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/ui/abudlg.h"
#include "model/horizon.h"
#include "model/tree.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace finance {

namespace {

QPushButton* Button(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QLatin1String(name));
    // Push buttons in a dialog are auto-default in Qt, so Enter could press one of them by
    // accident; this leaves Enter to the window's default button.
    button->setAutoDefault(false);
    return button;
}

} // namespace

// ------------------------------------------------------------ TfrmAbuBauVorgang

TfrmAbuBauVorgang::TfrmAbuBauVorgang(TAbus& abus, TAucEntry& entry, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmAbuBauVorgang")), m_abus(abus), m_entry(entry)
{
    setObjectName(QStringLiteral("frmAbuBauVorgang"));
    setWindowTitle(QStringLiteral("Vorgang für Anlagen im Bau"));
    setMinimumSize(379, 242);
    auto* layout = new QVBoxLayout(this);
    auto* pages = new QTabWidget(this);
    auto* general = new QWidget(pages);
    auto* form = new QFormLayout(general);
    m_edtDatum = new QLineEdit(general);
    m_edtDatum->setObjectName(QStringLiteral("edtDatum"));
    m_edtDatum->setMaxLength(7);
    form->addRow(QStringLiteral("Datum :"), m_edtDatum);
    m_edtBetrag = new QLineEdit(general);
    m_edtBetrag->setObjectName(QStringLiteral("edtBetrag"));
    form->addRow(QStringLiteral("Betrag :"), m_edtBetrag);
    auto* kind = new QGroupBox(QStringLiteral(" Vorgang "), general);
    auto* kindLayout = new QFormLayout(kind);
    m_cboVorgang = new QComboBox(kind);
    m_cboVorgang->setObjectName(QStringLiteral("cboVorgang"));
    m_cboVorgang->addItems({kAucZugang, kAucUmbuchung, kAucAbgang});
    m_btnPick = Button(kind, "btnPick", QStringLiteral("Anlagegut auswählen..."));
    kindLayout->addRow(m_cboVorgang, m_btnPick);
    m_lblKST = new QLabel(kind);
    m_lblKST->setObjectName(QStringLiteral("lblKST"));
    kindLayout->addRow(QStringLiteral("Kostenstelle :"), m_lblKST);
    m_lblInvest = new QLabel(kind);
    m_lblInvest->setObjectName(QStringLiteral("lblInvest"));
    kindLayout->addRow(QStringLiteral("Investition :"), m_lblInvest);
    form->addRow(kind);
    pages->addTab(general, QStringLiteral("Allgemein"));
    m_memo = new QPlainTextEdit(pages);
    m_memo->setObjectName(QStringLiteral("memMarks"));
    // Tab writes a tab character into the remarks instead of moving to the next field.
    m_memo->setTabChangesFocus(false);
    pages->addTab(m_memo, QStringLiteral("Bemerkungen"));
    layout->addWidget(pages);
    const TButtonRow buttons = MakeButtonRow();
    layout->addLayout(buttons.layout);

    connect(m_cboVorgang, &QComboBox::currentIndexChanged, this, &TfrmAbuBauVorgang::KindChanged);
    connect(m_btnPick, &QPushButton::clicked, this, &TfrmAbuBauVorgang::PickAsset);
    connect(buttons.ok, &QPushButton::clicked, this, &TfrmAbuBauVorgang::OkClick);
    FinishSetup();
    SetEditable(m_abus.Model().Watcher().IsWriteAllowed());
    buttons.ok->setEnabled(IsEditable());
    // Comes after SetEditable because it ends in KindChanged, which then has the last word on the
    // pick button and the two target labels.
    ShowValue(m_entry.Values());
}

void TfrmAbuBauVorgang::ShowValue(const TAucTransactionValue& value)
{
    // The id is kept beside the labels, which show only names; EditedValue needs both to describe
    // the target.
    m_destId = value.destId;
    m_edtDatum->setText(value.datumText);
    m_edtBetrag->setText(platform::FormatNumber(value.wert, 2));
    m_memo->setPlainText(value.marks);
    // findText gives -1 for a kind that is not in the box; the first entry, kAucZugang, is shown
    // then.
    const int kind = m_cboVorgang->findText(value.vorgang);
    m_cboVorgang->setCurrentIndex(kind < 0 ? 0 : kind);
    // The target is one text, cost centre and investment joined by a backslash: "Werk\Halle" is
    // split into "Werk" and "Halle". Only the first backslash divides, a further one stays in the
    // investment. Without any, the whole text counts as the investment. EditedValue joins the two
    // labels again in the same way.
    const qsizetype split = value.destName.indexOf(QLatin1Char('\\'));
    m_lblKST->setText(split < 0 ? QString() : value.destName.left(split));
    m_lblInvest->setText(split < 0 ? value.destName : value.destName.mid(split + 1));
    // Called directly because the combo box signals only a change of index: with the first entry
    // already current, setting it again would leave the controls in their old state.
    KindChanged();
}

void TfrmAbuBauVorgang::KindChanged()
{
    // Only a transfer has a target asset, so for the other kinds the button and the labels are
    // greyed. Their contents stay, and switching back to transfer within the same window brings
    // the target back.
    const bool transfer = m_cboVorgang->currentText() == kAucUmbuchung;
    // The button needs the write permission as well, since enabling it here would otherwise undo
    // the read-only state.
    for (QWidget* w : std::initializer_list<QWidget*>{m_btnPick, m_lblKST, m_lblInvest})
        w->setEnabled(transfer && (w != m_btnPick || m_abus.Model().Watcher().IsWriteAllowed()));
}

void TfrmAbuBauVorgang::PickAsset()
{
    // Stays -1 when nothing was chosen; cancelling or choosing nothing leaves the former target as
    // it was.
    std::int32_t picked = -1;
    if (!ShowAbuDialog(m_abus, this, kKSTZwischenablage, true, QStringLiteral("Anlagedaten"), &picked) || picked < 0)
        return;
    const std::unique_ptr<TAbuItem> asset = m_abus.LoadItem(picked);
    if (!asset)
        return;
    // The fallback lies one month after the start of operation, so that a date that names no month
    // raises no notice. With a start in month 24 such a text counts as 25 and passes silently,
    // while month 20 brings the notice.
    const int month = model::TTime::ParseMonth(m_edtDatum->text(), asset->GetInbetriebnahme() + 1);
    // Only a notice: the asset is taken as the target all the same.
    if (month < asset->GetInbetriebnahme())
        platform::ShowInfo(QStringLiteral("Die Umbuchung des Betrages erfolgt vor der Inbetriebnahme. Die "
                                          "Abschreibung des Betrages erfolgt erst ab Inbetriebnahme."));
    const model::TNode* node = m_abus.Model().Strukt(structure::StructureKind::KST).FindNodeById(asset->GetKST());
    if (node) {
        m_destId = asset->GetID();
        m_lblKST->setText(node->GetCaption());
        m_lblInvest->setText(asset->GetName());
    } else {
        m_lblKST->setText(QStringLiteral(" - nicht zugewiesen "));
        m_lblInvest->setText(QStringLiteral(" - nicht zugewiesen "));
    }
}

TAucTransactionValue TfrmAbuBauVorgang::EditedValue() const
{
    TAucTransactionValue value;
    // An empty date is the first month of the plan; a text that names no
    // month is kept as typed for the rule to name it.
    value.datumText = m_edtDatum->text().trimmed();
    if (value.datumText.isEmpty()) {
        value.datum = m_abus.Model().Time().GetBeginMonth();
        value.datumText = model::TTime::MonthText(value.datum);
    } else {
        // -1 marks a text that names no month; datumText still carries what was typed.
        value.datum = model::TTime::ParseMonth(value.datumText, -1);
    }
    // NaN stands for an amount that cannot be read, which keeps it distinct from an entered 0.
    value.wert = platform::ParseNumber(m_edtBetrag->text())
                     .value_or(std::numeric_limits<platform::Extended>::quiet_NaN());
    value.vorgang = m_cboVorgang->currentText();
    value.marks = m_memo->toPlainText();
    // For the other kinds, and for a transfer without a chosen asset, the target fields keep the
    // defaults of a new value, even if m_destId still remembers an asset.
    if (value.vorgang == kAucUmbuchung && m_destId >= 0) {
        value.destId = m_destId;
        value.destName = m_lblKST->text() + QLatin1Char('\\') + m_lblInvest->text();
    }
    return value;
}

void TfrmAbuBauVorgang::OkClick()
{
    // Asked again at the click, since the permission may have changed after the window was opened.
    if (!m_abus.Model().Watcher().IsWriteAllowed())
        return;
    // There are three outcomes: a refused change leaves the window open without a message from
    // here, a broken rule is reported and the focus goes to the field concerned, and success
    // closes the window.
    const auto result = m_entry.Apply(EditedValue());
    if (result.refused)
        return;
    if (!result.Ok()) {
        QWidget* field = nullptr;
        switch (result.field) {
        case TAucField::Datum: field = m_edtDatum; break;
        case TAucField::Betrag: field = m_edtBetrag; break;
        case TAucField::Vorgang: field = m_cboVorgang; break;
        case TAucField::Anlage: field = m_btnPick; break;
        }
        // A missing target asset is something still to be chosen rather than a wrong entry, so it
        // is told as information and not as an error.
        if (result.field == TAucField::Anlage)
            platform::ShowInfo(result.message);
        else
            platform::ShowError(result.message);
        field->setFocus();
        return;
    }
    accept();
}

// ------------------------------------------------------------ TfrmAbuBau

TfrmAbuBau::TfrmAbuBau(TAbus& abus, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmAbuBau")), m_abus(abus), m_tables(abus)
{
    setObjectName(QStringLiteral("frmAbuBau"));
    setWindowTitle(QStringLiteral("Anlagen im Bau"));
    setMinimumSize(707, 404);
    resize(860, 404);
    // Has to precede the Refresh at the end of the constructor, which reads these tables.
    m_abus.EnsureAucTables();
    auto* layout = new QVBoxLayout(this);
    auto* splitter = new QSplitter(this);

    auto* left = new QGroupBox(QStringLiteral(" vorhandene Anlagen im Bau "), splitter);
    auto* leftLayout = new QVBoxLayout(left);
    m_list = new QTreeWidget(left);
    m_list->setObjectName(QStringLiteral("lvAbuBau"));
    m_list->setRootIsDecorated(false);
    m_list->setHeaderLabels({QStringLiteral("Bezeichnung"), QStringLiteral("Saldo"), QStringLiteral("Varianten")});
    m_list->setColumnWidth(0, 144);
    m_list->setColumnWidth(1, 80);
    // With this policy Qt builds the context menu from the widget's own actions, so adding the
    // action is all it takes.
    m_list->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* refresh = new QAction(QStringLiteral("Aktualisieren"), m_list);
    m_list->addAction(refresh);
    leftLayout->addWidget(m_list, 1);
    auto* leftButtons = new QHBoxLayout;
    m_btnNew = Button(left, "btnNew", QStringLiteral("Neu..."));
    m_btnChange = Button(left, "btnChange", QStringLiteral("Ändern..."));
    m_btnDelete = Button(left, "btnDelete", QStringLiteral("Löschen"));
    m_btnVari = Button(left, "btnVari", QStringLiteral("Varianten"));
    for (QPushButton* b : {m_btnNew, m_btnChange, m_btnDelete, m_btnVari})
        leftButtons->addWidget(b);
    leftLayout->addLayout(leftButtons);

    auto* right = new QGroupBox(QStringLiteral(" Vorgänge "), splitter);
    auto* rightLayout = new QVBoxLayout(right);
    m_grid = new QTableWidget(0, 4, right);
    m_grid->setObjectName(QStringLiteral("dbgVorgang"));
    m_grid->setHorizontalHeaderLabels({QStringLiteral("Datum"), QStringLiteral("Betrag"), QStringLiteral("Vorgang "),
                                       QStringLiteral("Kostenstelle/Investition")});
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // The fourth column gets no width because it stretches over the rest of the grid.
    for (int column = 0; column < 3; ++column)
        m_grid->setColumnWidth(column, column == 0 ? 70 : 90);
    rightLayout->addWidget(m_grid, 1);
    m_memo = new QPlainTextEdit(right);
    m_memo->setObjectName(QStringLiteral("memMarks"));
    m_memo->setReadOnly(true);
    m_memo->setMaximumHeight(60);
    rightLayout->addWidget(m_memo);
    auto* rightButtons = new QHBoxLayout;
    m_btnNewVorgang = Button(right, "btnNewVorgang", QStringLiteral("Neuer Vorgang..."));
    m_btnChangeVorgang = Button(right, "btnChangeVorgang", QStringLiteral("Vorgang ändern..."));
    m_btnDelVorgang = Button(right, "btnDelVorgang", QStringLiteral("Vorgang löschen"));
    for (QPushButton* b : {m_btnNewVorgang, m_btnChangeVorgang, m_btnDelVorgang})
        rightButtons->addWidget(b);
    rightLayout->addLayout(rightButtons);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({320, 380});
    layout->addWidget(splitter, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    auto* help = new QPushButton(QStringLiteral("&Hilfe"), this);
    help->setObjectName(QStringLiteral("btnHelp"));
    bottom->addWidget(close);
    bottom->addWidget(help);
    layout->addLayout(bottom);

    connect(refresh, &QAction::triggered, this, &TfrmAbuBau::Refresh);
    connect(m_list, &QTreeWidget::currentItemChanged, this, &TfrmAbuBau::ItemSelected);
    // A double click does not pass through the buttons, so their disabled state cannot stop it and
    // the read-only flag is tested here; the grid below does the same.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!m_readOnly)
            ChangeItem();
    });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!m_readOnly)
            ChangeTransaction();
    });
    // The row is -1 when no cell is current; the remarks are emptied then.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        m_memo->setPlainText(row >= 0 && row < int(m_rows.size()) ? m_rows[std::size_t(row)].marks : QString());
    });
    connect(m_btnNew, &QPushButton::clicked, this, &TfrmAbuBau::NewItem);
    connect(m_btnChange, &QPushButton::clicked, this, &TfrmAbuBau::ChangeItem);
    connect(m_btnDelete, &QPushButton::clicked, this, &TfrmAbuBau::DeleteItem);
    connect(m_btnVari, &QPushButton::clicked, this, &TfrmAbuBau::Variants);
    connect(m_btnNewVorgang, &QPushButton::clicked, this, &TfrmAbuBau::NewTransaction);
    connect(m_btnChangeVorgang, &QPushButton::clicked, this, &TfrmAbuBau::ChangeTransaction);
    connect(m_btnDelVorgang, &QPushButton::clicked, this, &TfrmAbuBau::DeleteTransaction);
    // Closing accepts without saving anything, because each change was already carried out when it
    // was made. The list is silenced first so that no late selection change reaches ItemSelected.
    connect(close, &QPushButton::clicked, this, [this] {
        m_list->blockSignals(true);
        accept();
    });
    FinishSetup();
    // Sets m_readOnly, which the UpdateButtons call inside Refresh relies on, so it has to run
    // first.
    SetReadOnly();
    Refresh();
}

TfrmAbuBau::~TfrmAbuBau()
{
    // The child widgets are destroyed by the base class, after m_rows and the other members of
    // this class. A selection signal sent while they are being emptied would run handlers on
    // members that no longer exist.
    m_list->blockSignals(true);
    m_grid->blockSignals(true);
}

bool TfrmAbuBau::event(QEvent* event)
{
    const bool handled = platform::ui::TUserWin::event(event);
    // The base gives the buttons back the states they had when the window
    // lost the focus; what a transaction dialog changed decides again.
    if (event->type() == QEvent::WindowActivate)
        UpdateButtons();
    return handled;
}

void TfrmAbuBau::SetReadOnly()
{
    m_readOnly = !m_abus.Model().Watcher().IsWriteAllowed();
    // UpdateButtons follows so that the state of the buttons also takes account of whether there
    // are items and transactions.
    SetEditable(!m_readOnly);
    UpdateButtons();
}

std::int32_t TfrmAbuBau::CurrentItem() const
{
    // The id sits in the user data of the first column, where Refresh puts it; -1 means that no
    // item is current.
    const QTreeWidgetItem* item = m_list->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : -1;
}

void TfrmAbuBau::Refresh()
{
    // Comes before Items() is read, so that the balances shown include the latest change to the
    // transactions.
    m_tables.RecomputeBalances();
    // Has to be read before clear(), which takes the current item away.
    const std::int32_t selected = CurrentItem();
    // Keeps clear() and setCurrentItem() from calling ItemSelected on a half-built list. For the
    // same reason ShowTransactions and UpdateButtons are called by hand at the end.
    const QSignalBlocker block(m_list);
    m_list->clear();
    const calc::TVari& vari = m_abus.Model().Vari();
    QTreeWidgetItem* current = nullptr;
    for (const TAucItem& item : m_tables.Items()) {
        QString variants;
        for (int position = 0; position < vari.GetUsedCount(); ++position) {
            // The flags of an item are stored by variant number, not by position in the list of
            // used variants. If position 1 has number 3, variants[3] is tested and the name of
            // position 1 is shown. Numbers outside the five flags are skipped.
            const int slot = vari.IndexToNumber(position);
            if (slot >= 0 && slot < 5 && item.variants[std::size_t(slot)]) {
                // Each name brings a blank after it and the bar goes before every name but the
                // first: "A" and "B" become "A | B ".
                if (!variants.isEmpty())
                    variants += QStringLiteral("| ");
                variants += vari.GetName(position) + QLatin1Char(' ');
            }
        }
        auto* row = new QTreeWidgetItem(m_list, {item.name, platform::FormatNumber(item.saldo, 2), variants});
        row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        row->setData(0, Qt::UserRole, item.id);
        // The first row is taken provisionally and gives way to the item selected before. With the
        // ids 4, 7 and 9 and 7 selected, the choice goes from 4 to 7 and stays there; if 7 has
        // been deleted, it remains at 4.
        if (item.id == selected || !current)
            current = row;
    }
    if (current)
        m_list->setCurrentItem(current);
    ShowTransactions();
    UpdateButtons();
}

void TfrmAbuBau::ItemSelected()
{
    ShowTransactions();
    UpdateButtons();
}

void TfrmAbuBau::ShowTransactions()
{
    // Filling the grid would otherwise report changes of the current cell while rows are still
    // missing; the remarks are therefore set by hand at the end.
    const QSignalBlocker block(m_grid);
    // The handlers look up a transaction by its grid row, so the grid has to keep exactly this
    // order and must not be sorted by itself.
    m_rows = CurrentItem() < 0 ? std::vector<TAucTransaction>{} : m_tables.Transactions(CurrentItem());
    m_grid->setRowCount(int(m_rows.size()));
    for (int row = 0; row < int(m_rows.size()); ++row) {
        const TAucTransaction& t = m_rows[std::size_t(row)];
        const QStringList texts{t.datumText, platform::FormatNumber(t.wert, 2), t.vorgang, t.destName};
        for (int column = 0; column < 4; ++column) {
            auto* cell = new QTableWidgetItem(texts[column]);
            if (column == 1)
                cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The grid takes ownership of the cell and deletes it when it is replaced or the row
            // goes.
            m_grid->setItem(row, column, cell);
        }
    }
    // Without transactions the grid and the remarks are hidden rather than shown empty.
    m_grid->setVisible(!m_rows.empty());
    m_memo->setVisible(!m_rows.empty());
    if (!m_rows.empty())
        m_grid->setCurrentCell(0, 0);
    m_memo->setPlainText(m_rows.empty() ? QString() : m_rows.front().marks);
}

void TfrmAbuBau::UpdateButtons()
{
    // Counting the items is enough for their buttons, because Refresh makes one current whenever
    // the list is not empty. A new transaction needs only an item, while changing or deleting one
    // needs a row.
    const bool items = m_list->topLevelItemCount() > 0;
    const bool rows = !m_rows.empty();
    m_btnNew->setEnabled(!m_readOnly);
    for (QPushButton* b : {m_btnChange, m_btnDelete, m_btnVari, m_btnNewVorgang})
        b->setEnabled(!m_readOnly && items);
    m_btnChangeVorgang->setEnabled(!m_readOnly && rows);
    m_btnDelVorgang->setEnabled(!m_readOnly && rows);
}

void TfrmAbuBau::NewItem()
{
    const std::optional<QString> name =
        platform::Ui().InputText(QStringLiteral("Anlagen im Bau"), QStringLiteral("Bezeichung der neuen Anlage :"), {});
    // Cancelling and a blank name both end here without a message; otherwise blanks at the ends
    // are cut off.
    if (!name || name->trimmed().isEmpty())
        return;
    const std::int32_t id = m_tables.AddItem(name->trimmed());
    Refresh();
    // Refresh keeps the former selection, so the new item has to be found by its id and made
    // current afterwards. The list's signals are no longer blocked here, and ItemSelected shows
    // the still empty transactions of the new item.
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        if (m_list->topLevelItem(i)->data(0, Qt::UserRole).toInt() == id)
            m_list->setCurrentItem(m_list->topLevelItem(i));
}

void TfrmAbuBau::ChangeItem()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const std::optional<QString> name = platform::Ui().InputText(
        QStringLiteral("Anlagen im Bau"), QStringLiteral("Bezeichung der Anlage :"), item->text(0));
    if (!name || name->trimmed().isEmpty())
        return;
    m_tables.RenameItem(CurrentItem(), name->trimmed());
    Refresh();
}

void TfrmAbuBau::DeleteItem()
{
    const QTreeWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const QString text = QStringLiteral("Soll die Anlage \"") + item->text(0) + QStringLiteral("\" wirklich gelöscht werden?");
    // Any answer but Yes, closing the message included, keeps the item.
    if (platform::Ui().ShowMessage(platform::MsgKind::Confirmation, QStringLiteral("ACHTUNG"), text,
                                   platform::MbYes | platform::MbNo)
        != platform::MbYes)
        return;
    m_tables.DeleteItem(CurrentItem());
    Refresh();
}

void TfrmAbuBau::Variants()
{
    const std::int32_t id = CurrentItem();
    if (id < 0)
        return;
    // Indexed by variant number, as in Refresh. The flags are read from the tables again because
    // the list shows them only as text; they preset the form, which returns the whole set and not
    // just the changes.
    std::array<bool, 5> flags{};
    for (const TAucItem& item : m_tables.Items())
        if (item.id == id)
            flags = item.variants;
    calc::TVariForm form(this);
    form.SetCalcMode(false);
    form.SetVari(m_abus.Model().Vari());
    form.SetVariantSet(flags);
    if (form.exec() != QDialog::Accepted)
        return;
    m_tables.SetVariants(id, form.GetVariantSet());
    Refresh();
}

void TfrmAbuBau::NewTransaction()
{
    const std::int32_t id = CurrentItem();
    if (id < 0)
        return;
    // An entry made from the item's id describes a new transaction, one made from a row an
    // existing one; the same window serves both. The entry is declared before the window, which
    // works on a reference to it, and so outlives it.
    TAucEntry entry(m_abus, id);
    TfrmAbuBauVorgang dialog(m_abus, entry, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    Refresh();
}

void TfrmAbuBau::ChangeTransaction()
{
    const int row = m_grid->currentRow();
    // currentRow() is -1 when no cell is current, for example in an empty grid.
    if (row < 0 || row >= int(m_rows.size()))
        return;
    TAucEntry entry(m_abus, m_rows[std::size_t(row)]);
    TfrmAbuBauVorgang dialog(m_abus, entry, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Needed after each accepted change: it can alter the item's balance in the list as well as
    // the row in the grid.
    Refresh();
}

void TfrmAbuBau::DeleteTransaction()
{
    const int row = m_grid->currentRow();
    if (row < 0 || row >= int(m_rows.size()))
        return;
    // The table is addressed by the transaction's id, not by the row. Refresh then reloads m_rows,
    // whose positions no longer match what is stored.
    m_tables.DeleteTransaction(m_rows[std::size_t(row)].id);
    Refresh();
}

} // namespace finance
