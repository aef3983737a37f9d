/*
 * Asks which variant to copy into the current one, and which periods and kinds of data go with it.
 * The constructor builds three tabs, SetRequest fills them from a request that the caller owns,
 * and the Get methods turn the widgets back into the request's values. btnOKClick asks for
 * confirmation and only then writes these values into the request. The copying itself does not
 * happen here; the caller learns from the dialog's result whether the request holds a new choice.
 */
#include "calc/ui/copyvari.h"

#include "platform/uiservices.h"
#include "shell/watchit.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace calc {

namespace {

// Adds a checked box to the page and its layout. The checks are only a starting state, since
// SetRequest sets each box from the request.
QCheckBox* MakeCheck(QWidget* page, QVBoxLayout* layout, const char* name, const QString& caption)
{
    auto* check = new QCheckBox(caption, page);
    check->setObjectName(QLatin1String(name));
    check->setChecked(true);
    layout->addWidget(check);
    return check;
}

} // namespace

TfrmCopyVari::TfrmCopyVari(QWidget* parent) : TUserWin(parent, QStringLiteral("TfrmCopyVari"))
{
    setObjectName(QStringLiteral("frmCopyVari"));
    setWindowTitle(QStringLiteral("Variante kopieren"));

    m_pages = new QTabWidget(this);
    // Every page title stays readable; the dialog grows for them.
    m_pages->setUsesScrollButtons(false);
    m_pages->setObjectName(QStringLiteral("pgcCopyVari"));

    // --- variants and periods
    auto* variPage = new QWidget(m_pages);
    variPage->setObjectName(QStringLiteral("tsVaris"));
    m_gboVaris = new QGroupBox(QStringLiteral(" Ausgewählte in aktuelle Variante kopieren  "), variPage);
    m_gboVaris->setObjectName(QStringLiteral("gboVaris"));
    m_lbxVaris = new QListWidget(m_gboVaris);
    m_lbxVaris->setObjectName(QStringLiteral("lbxVaris"));
    m_lbxVaris->setSelectionMode(QAbstractItemView::SingleSelection);
    (new QVBoxLayout(m_gboVaris))->addWidget(m_lbxVaris);
    // currentRowChanged also covers the keyboard and setCurrentRow, while itemClicked reports a
    // click on the row that is already current. Both lead to the same title, so a double call does
    // no harm.
    connect(m_lbxVaris, &QListWidget::currentRowChanged, this, &TfrmCopyVari::ShowCaption);
    connect(m_lbxVaris, &QListWidget::itemClicked, this, &TfrmCopyVari::ShowCaption);

    m_gboPeriods = new QGroupBox(QStringLiteral(" zu kopierende Perioden auswählen "), variPage);
    m_gboPeriods->setObjectName(QStringLiteral("gboPeriods"));
    m_cbxPeriods = new QListWidget(m_gboPeriods);
    m_cbxPeriods->setObjectName(QStringLiteral("cbxPeriods"));
    auto* allOn = new QPushButton(QStringLiteral("alle Perioden an"), m_gboPeriods);
    allOn->setObjectName(QStringLiteral("btnAllOn"));
    auto* allOff = new QPushButton(QStringLiteral("alle Perioden aus"), m_gboPeriods);
    allOff->setObjectName(QStringLiteral("btnAllOff"));
    // The two buttons share one method and differ only in the state they pass on.
    connect(allOn, &QPushButton::clicked, this, [this] { SetAllPeriods(true); });
    connect(allOff, &QPushButton::clicked, this, [this] { SetAllPeriods(false); });
    auto* periodButtons = new QHBoxLayout;
    periodButtons->addWidget(allOn);
    periodButtons->addWidget(allOff);
    auto* periodLayout = new QVBoxLayout(m_gboPeriods);
    periodLayout->addWidget(m_cbxPeriods, 1);
    periodLayout->addLayout(periodButtons);

    auto* variLayout = new QHBoxLayout(variPage);
    variLayout->addWidget(m_gboVaris, 1);
    variLayout->addWidget(m_gboPeriods, 1);
    m_pages->addTab(variPage, QStringLiteral("Varianten und Perioden"));

    // --- cost units and cost centres
    auto* structurePage = new QWidget(m_pages);
    structurePage->setObjectName(QStringLiteral("tsStructure"));
    auto* structureLayout = new QVBoxLayout(structurePage);
    m_chkKTConfig = MakeCheck(structurePage, structureLayout, "chkKTConfig",
                              QStringLiteral("Konfiguration der Kostenträger übernehmen"));
    m_chkKTBooks = MakeCheck(structurePage, structureLayout, "chkKTBooks",
                             QStringLiteral("Bebuchung der Kostenträger übernehmen"));
    m_chkKSTConfig = MakeCheck(structurePage, structureLayout, "chkKSTConfig",
                               QStringLiteral("Konfiguration der Kostenstellen übernehmen"));
    m_chkKSTBooks = MakeCheck(structurePage, structureLayout, "chkKSTBooks",
                              QStringLiteral("Bebuchung der Kostenstellen übernehmen"));
    structureLayout->addStretch(1);
    m_pages->addTab(structurePage, QStringLiteral("Kostenträger und Kostenstellen"));

    // --- transaction database
    auto* transactionPage = new QWidget(m_pages);
    transactionPage->setObjectName(QStringLiteral("tsTransactions"));
    auto* transactionLayout = new QVBoxLayout(transactionPage);
    m_chkAbu = MakeCheck(transactionPage, transactionLayout, "chkAbu", QStringLiteral("Anlagegüter"));
    m_chkBeitrag = MakeCheck(transactionPage, transactionLayout, "chkBeitrag", QStringLiteral("Beiträge"));
    m_chkFoerder = MakeCheck(transactionPage, transactionLayout, "chkFoerder", QStringLiteral("Fördermittel"));
    m_chkKredit = MakeCheck(transactionPage, transactionLayout, "chkKredit", QStringLiteral("Kredite"));
    transactionLayout->addStretch(1);
    m_pages->addTab(transactionPage, QStringLiteral("Vorgangsdatenbank"));

    const TButtonRow buttons = MakeButtonRow(QStringLiteral("OK"), QStringLiteral("btnhelp"));
    m_okButton = buttons.ok;
    connect(m_okButton, &QPushButton::clicked, this, &TfrmCopyVari::btnOKClick);
    // Every tab shows its whole caption: the layout makes the dialog wide
    // enough instead of hiding the last tab behind scroll arrows.
    m_pages->setUsesScrollButtons(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);
    setMinimumSize(480, 320);

    FinishSetup();
    // btnOKClick tests IsEditable() again before it acts, so the rule does not depend on the
    // button's state alone.
    m_okButton->setEnabled(IsEditable());
}

TfrmCopyVari::~TfrmCopyVari() = default;

void TfrmCopyVari::SetRequest(TVariCopyRequest& request)
{
    // The request is kept as a pointer and written on OK, so it must live until the dialog has
    // closed. It is set before the lists are filled because their signals call ShowCaption, which
    // reads the current variant's name from it.
    m_request = &request;
    m_lbxVaris->clear();
    m_lbxVaris->addItems(request.names);
    m_cbxPeriods->clear();
    // One row per caption, in the same order, so that a row number is also the period index;
    // GetPeriods relies on this.
    for (int period = 0; period < request.periodCaptions.size(); ++period) {
        auto* item = new QListWidgetItem(request.periodCaptions[period], m_cbxPeriods);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        // An empty periods list means that nothing has been chosen yet, and then every period
        // starts checked. With entries present, only the chosen periods are checked.
        item->setCheckState(request.IsPeriodChosen(period) || request.periods.empty() ? Qt::Checked
                                                                                      : Qt::Unchecked);
    }
    const auto option = [](QCheckBox* check, bool on) { check->setChecked(on); };
    // From here each box is set from its flag in the request; GetKTOptions, GetKSTOptions and
    // GetTransactionOptions pack the boxes back into the same flags.
    option(m_chkKTConfig, TVariCopyRequest::HasConfiguration(request.ktOptions));
    option(m_chkKTBooks, TVariCopyRequest::HasBookings(request.ktOptions));
    option(m_chkKSTConfig, TVariCopyRequest::HasConfiguration(request.kstOptions));
    option(m_chkKSTBooks, TVariCopyRequest::HasBookings(request.kstOptions));
    option(m_chkAbu, request.HasTransaction(TVariCopyRequest::kAssets));
    option(m_chkBeitrag, request.HasTransaction(TVariCopyRequest::kContributions));
    option(m_chkFoerder, request.HasTransaction(TVariCopyRequest::kSubsidies));
    option(m_chkKredit, request.HasTransaction(TVariCopyRequest::kLoans));
    // Gives the dialog a source from the start. With no variants there is no current item, and
    // btnOKClick then returns without doing anything.
    if (m_lbxVaris->count() > 0)
        m_lbxVaris->setCurrentRow(0);
    // Sets the title even when setCurrentRow brought no change of row and so sent no signal.
    ShowCaption();
}

// Translates the selected row into the position stored for it, since the list need not hold every
// entry. With entryPositions {0, 2, 3}, row 1 gives 2.
int TfrmCopyVari::GetSourceIndex() const
{
    const int row = m_lbxVaris->currentRow();
    // The result is -1 without a request, without a selected row, or when the row has no stored
    // position.
    if (!m_request || row < 0 || std::size_t(row) >= m_request->entryPositions.size())
        return -1;
    return m_request->entryPositions[std::size_t(row)];
}

std::uint16_t TfrmCopyVari::GetKTOptions() const
{
    // Joins the two boxes into one set of flags, 0 when neither is checked. The cast is needed
    // because the operator | yields an int.
    return std::uint16_t((m_chkKTConfig->isChecked() ? TVariCopyRequest::kConfiguration : 0)
                         | (m_chkKTBooks->isChecked() ? TVariCopyRequest::kBookings : 0));
}

std::uint16_t TfrmCopyVari::GetKSTOptions() const
{
    // Same packing as in GetKTOptions, for the cost-centre boxes.
    return std::uint16_t((m_chkKSTConfig->isChecked() ? TVariCopyRequest::kConfiguration : 0)
                         | (m_chkKSTBooks->isChecked() ? TVariCopyRequest::kBookings : 0));
}

std::uint32_t TfrmCopyVari::GetTransactionOptions() const
{
    // Each checked box adds its own flag, so the boxes combine freely and none checked gives 0.
    std::uint32_t options = 0;
    if (m_chkAbu->isChecked())
        options |= TVariCopyRequest::kAssets;
    if (m_chkBeitrag->isChecked())
        options |= TVariCopyRequest::kContributions;
    if (m_chkFoerder->isChecked())
        options |= TVariCopyRequest::kSubsidies;
    if (m_chkKredit->isChecked())
        options |= TVariCopyRequest::kLoans;
    return options;
}

// Returns one entry per row, unchecked ones included, so that the index stays the period number.
// Checks on rows 0 and 2 of three give true, false, true.
std::vector<bool> TfrmCopyVari::GetPeriods() const
{
    std::vector<bool> periods;
    for (int row = 0; row < m_cbxPeriods->count(); ++row)
        periods.push_back(m_cbxPeriods->item(row)->checkState() == Qt::Checked);
    return periods;
}

void TfrmCopyVari::ShowCaption()
{
    const QListWidgetItem* item = m_lbxVaris->currentItem();
    // The list's signals can arrive with no current item, for example while it is being cleared,
    // or before a request is set. The title then keeps its last text.
    if (!item || !m_request)
        return;
    m_gboVaris->setTitle(QStringLiteral("Variante ") + item->text() + QStringLiteral(" in Variante ")
                         + m_request->currentName + QStringLiteral(" kopieren"));
}

void TfrmCopyVari::SetAllPeriods(bool on)
{
    // Only the check marks change here; the request sees them when OK is confirmed.
    for (int row = 0; row < m_cbxPeriods->count(); ++row)
        m_cbxPeriods->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

void TfrmCopyVari::btnOKClick()
{
    if (!IsEditable() || !m_request)
        return;
    // Without a selected variant there is no source to name in the question, so the dialog stays
    // open.
    const QListWidgetItem* item = m_lbxVaris->currentItem();
    if (!item)
        return;
    const QString text = QStringLiteral("ACHTUNG !\r\nSie kopieren alle Einträge von der Variante ") + item->text()
                         + QStringLiteral("   ") + QStringLiteral("\r\n")
                         + QStringLiteral("in die momentan verwendete Variante [") + m_request->currentName
                         + QStringLiteral("]") + QStringLiteral("\r\n") + QStringLiteral("Möchten Sie fortfahren?");
    const platform::MsgButton answer = platform::Ui().ShowMessage(
        platform::MsgKind::Warning, QStringLiteral("ACHTUNG"), text, platform::MbOk | platform::MbCancel);
    // Any answer other than OK closes the whole dialog as rejected, not just the question, and
    // leaves the request as it was.
    if (answer != platform::MbOk) {
        reject();
        return;
    }
    // All values are written together, after the confirmation and before accept(), so a caller
    // that sees Accepted finds the complete choice.
    m_request->sourcePosition = GetSourceIndex();
    m_request->periods = GetPeriods();
    m_request->ktOptions = GetKTOptions();
    m_request->kstOptions = GetKSTOptions();
    m_request->transactionOptions = GetTransactionOptions();
    accept();
}

void RegisterCopyVariForm(platform::UiServices& ui)
{
    // The form lives on the stack for one call and works directly on the caller's request. A
    // result of false means that the request was not changed.
    ui.RegisterEditor(QStringLiteral("TfrmCopyVari"), [](TVariCopyRequest& request) {
        TfrmCopyVari form(QApplication::activeWindow());
        form.SetRequest(request);
        return form.exec() == QDialog::Accepted;
    });
}

} // namespace calc
