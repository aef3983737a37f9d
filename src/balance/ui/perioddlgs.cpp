/*
 * Runs the modal dialogs that edit one balance line period by period. A registered editor builds
 * its dialog over the caller's transfer object; leaving a field writes the entry into that object
 * at once, and the editor's return value tells the caller whether OK closed the dialog. TPeriodDlg
 * holds the shared flow: a scroll or an edit ends in ShowRows, which asks the derived dialog for
 * its series and fills the visible rows. A dialog that computes its own stands must size its
 * series first, then compute, then call Redraw.
 */
#include "balance/ui/perioddlgs.h"

#include "balance/lageroptions.h"
#include "balance/ui/periodrows.h"
#include "model/horizon.h"
#include "model/ui/realedit.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace balance {

namespace {

// Applied before an entry is stored or a stand is carried into the next period, so that the same
// number typed again compares equal to the stored one.
Extended Real48(Extended value)
{
    return platform::RoundToReal48(value);
}

// Series handed in empty (a fresh transfer object) cover the horizon.
void CoverHorizon(model::TRealList& series, int count)
{
    // Only grows the series: one that is longer than the horizon keeps its extra items. Afterwards
    // each index below count can be read, which the UpdateStand loops and ShowRows depend on.
    if (series.Count() < count)
        series.SetCount(count);
}

} // namespace

// ------------------------------------------------------------ TPeriodDlg

TPeriodDlg::TPeriodDlg(const QString& contextKey, const QString& caption, const model::TTime& horizon,
                       const std::vector<TPeriodColumn>& columns, bool writeAllowed, QWidget* parent)
    : platform::ui::TUserWin(parent, contextKey), m_horizon(horizon)
{
    setWindowTitle(caption);
    m_standLabel = new QLabel(QStringLiteral("Stand per ") + horizon.GetBeginText() + QStringLiteral(" :"), this);
    m_standLabel->setObjectName(QStringLiteral("StandLabel"));
    m_valEdit = new model::TRealEdit(this);
    m_valEdit->setObjectName(QStringLiteral("ValEdit"));
    // Read-only and without focus, so the tab order passes it by; the opening value is the start
    // of the stands and is not edited here.
    m_valEdit->setReadOnly(true);
    m_valEdit->setFocusPolicy(Qt::NoFocus);
    m_valEdit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    TPeriodRows::ShowReadOnly(*m_valEdit);
    auto* head = new QHBoxLayout;
    head->addWidget(m_standLabel);
    head->addWidget(m_valEdit);
    head->addStretch(1);

    // The rows keep a reference to the horizon, as does the dialog itself, so the caller's TTime
    // has to outlive both.
    m_rows = new TPeriodRows(horizon, columns, this);
    const TButtonRow buttons = MakeButtonRow();
    m_ok = buttons.ok;
    m_help = buttons.help;
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_rows, 1);
    layout->addLayout(buttons.layout);

    // ShowRows calls the pure virtual ShownSeries, so it must not run while this base constructor
    // does. Nothing is drawn here; the derived constructors call m_rows->Redraw() once their own
    // members are set, and that arrives through this connection.
    connect(m_rows, &TPeriodRows::redrawRequested, this, [this] { ShowRows(); });
    // The rows connect their read-only columns as well, so every FieldLeft has to pick out the
    // columns it stores.
    connect(m_rows, &TPeriodRows::fieldLeft, this, [this](int column, int period) { FieldLeft(column, period); });
    connect(m_ok, &QPushButton::clicked, this, &TPeriodDlg::OkClick);
    m_ok->setEnabled(writeAllowed);
}

void TPeriodDlg::ShowValue(Extended value)
{
    m_valEdit->SetValue(value);
}

// Fetches the series anew on each call and copies only the visible periods into the fields. The
// order of the series must match the columns passed to the constructor, because the index alone
// links the two.
void TPeriodDlg::ShowRows()
{
    const std::vector<const model::TRealList*> series = ShownSeries();
    for (int row = 1; row <= TPeriodRows::kRows; ++row) {
        const int p = m_rows->PeriodOfRow(row);
        // A row past the last period has no item in the series; with 4 periods, rows 5 to 10 are
        // skipped here.
        if (p < 0)
            continue;
        for (std::size_t column = 0; column < series.size(); ++column)
            m_rows->SetValue(int(column), p, series[column]->GetItem(p));
    }
}

// A period that is scrolled out of view has no field and yields 0, so this is meant for the field
// the user has just left. With allowNegative false, -5 becomes 0; with true it stays -5, rounded.
Extended TPeriodDlg::Typed(int column, int period, bool allowNegative) const
{
    model::TRealEdit* field = m_rows->Field(column, m_rows->RowOfPeriod(period));
    const Extended value = field ? field->GetValue() : 0;
    return !allowNegative && value < 0 ? Extended(0) : Real48(value);
}

// Works in a fixed order: take over the focused field, check the rules, then accept. The rules
// read the transfer object, so checking them first would miss the entry still being typed. If
// LeaveField answers false, the dialog stays open and no rule is asked.
void TPeriodDlg::OkClick()
{
    // Enter closes while a field still has the focus: what it holds counts.
    if (auto* field = qobject_cast<model::TIntEdit*>(focusWidget()); field && !field->isReadOnly())
        if (!field->LeaveField())
            return;
    // result.field carries the index of the offending period. ShowPeriod scrolls there if needed
    // and returns the field in RuleColumn(); with the base's column -1 it returns null and only
    // the message appears.
    if (const TLineResult result = CheckRules(); !result.Ok()) {
        platform::ShowError(result.message);
        if (model::TRealEdit* field = m_rows->ShowPeriod(RuleColumn(), result.field))
            field->setFocus();
        return;
    }
    accept();
}

// ------------------------------------------------------------ products stock / financial assets

TfrmUVLager::TfrmUVLager(TUVLagerOptions& options, bool writeAllowed, QWidget* parent)
    : TPeriodDlg(QStringLiteral("TfrmUVLager"), options.Caption(), options.Horizon(),
                 {{QStringLiteral("Stand :"), QStringLiteral("Val%1Edit"), false},
                  {QStringLiteral("Zugang : "), QStringLiteral("edtZu%1"), true},
                  {QStringLiteral("Abgang zu AHK : "), QStringLiteral("edtAb%1"), true},
                  {QStringLiteral("Verkaufserlös : "), QStringLiteral("edtErloes%1"), true}},
                 writeAllowed, parent),
      m_options(options)
{
    setObjectName(QStringLiteral("frmUVLager"));
    m_standLabel->setText(options.StandCaption());
    ShowValue(options.GetValue());
    // Must follow the binding of m_options, since drawing reads the series through that reference.
    // The stands come ready from the options, so nothing is computed here first.
    m_rows->Redraw();
    FinishSetup();
}

// The pointers refer to the options' own lists, so a change made by one of the Exit calls shows up
// at the next ShowRows without any copying.
std::vector<const model::TRealList*> TfrmUVLager::ShownSeries() const
{
    return {&m_options.GetStand(), &m_options.GetZugang(), &m_options.GetAbgang(), &m_options.GetErloes()};
}

TLineResult TfrmUVLager::CheckRules() const
{
    return m_options.Check();
}

// Hands the unrounded entry to the options, which take it over and keep the stand; unlike the
// other dialogs, this one does not use Typed. Column 0 is the stand and falls to the default case.
// Redrawing all rows afterwards shows whatever the options made of the entry, in later periods
// too.
void TfrmUVLager::FieldLeft(int column, int period)
{
    model::TRealEdit* field = m_rows->Field(column, m_rows->RowOfPeriod(period));
    const Extended typed = field ? field->GetValue() : 0;
    switch (column) {
    case 1: m_options.ZugangExit(period, typed); break;
    case 2: m_options.AbgangExit(period, typed); break;
    case 3: m_options.ErloesExit(period, typed); break;
    default: return;
    }
    ShowRows();
}

// ------------------------------------------------------------ provisions

TfrmRS::TfrmRS(TRSOptions& options, const model::TTime& horizon, bool writeAllowed, QWidget* parent)
    : TPeriodDlg(QStringLiteral("TfrmRS"), QStringLiteral("Rückstellungen"), horizon,
                 {{QStringLiteral("Stand :"), QStringLiteral("Val%1Edit"), false},
                  {QStringLiteral("Zuführung :"), QStringLiteral("ZEdit%1"), false},
                  {QStringLiteral("Auflösung :"), QStringLiteral("AEdit%1"), true}},
                 writeAllowed, parent),
      m_options(options), m_stand(horizon.GetPeriodCount())
{
    setObjectName(QStringLiteral("frmRS"));
    // Both series have to cover the horizon before UpdateStand, which reads them at each index of
    // m_stand.
    CoverHorizon(m_options.aufloesung, horizon.GetPeriodCount());
    CoverHorizon(m_options.zufuehrung, horizon.GetPeriodCount());
    ShowValue(options.value);
    UpdateStand();
    m_rows->Redraw();
    // The form has OK and "Abbrechen" only.
    m_help->hide();
    FinishSetup();
}

// Carries the stand forward and rounds at each step, so each period starts from the rounded stand
// of the one before. With a value of 100, a release of 30 and an addition of 10 give 80; a further
// addition of 5 gives 85 in the next period. One changed entry moves all later stands, so the
// whole series is recomputed.
void TfrmRS::UpdateStand()
{
    Extended s = m_options.value;
    for (int i = 0; i < m_stand.Count(); ++i) {
        s = Real48(s - m_options.aufloesung.GetItem(i) + m_options.zufuehrung.GetItem(i));
        m_stand.SetItem(i, s);
    }
}

std::vector<const model::TRealList*> TfrmRS::ShownSeries() const
{
    return {&m_stand, &m_options.zufuehrung, &m_options.aufloesung};
}

void TfrmRS::FieldLeft(int column, int period)
{
    // Additions are shown but not edited in this dialog, so only the releases in column 2 are
    // taken over.
    if (column != 2)
        return;
    const Extended value = Typed(column, period);
    if (value != m_options.aufloesung.GetItem(period)) {
        m_options.aufloesung.SetItem(period, value);
        UpdateStand();
    }
    // Runs even when nothing changed: if 0 is stored and -5 is typed, Typed answers 0 and no stand
    // moves, but the field must still show 0 instead of -5.
    ShowRows();
}

TLineResult TfrmRS::CheckRules() const
{
    return TRS::Check(m_options);
}

// ------------------------------------------------------------ capital reserve

TKapitalRuecklagenDlg::TKapitalRuecklagenDlg(TEKKapitalRuecklagenOptions& options, const model::TTime& horizon,
                                             bool writeAllowed, QWidget* parent)
    : TPeriodDlg(QStringLiteral("TKapitalRuecklagenDlg"), QStringLiteral("Allgemeine Rücklage"), horizon,
                 {{QStringLiteral("Stand :"), QStringLiteral("Val%1Edit"), false},
                  {QStringLiteral("Zuführung :"), QStringLiteral("ZEdit%1"), true},
                  {QStringLiteral("Auflösung :"), QStringLiteral("AEdit%1"), true}},
                 writeAllowed, parent),
      m_options(options), m_stand(horizon.GetPeriodCount())
{
    setObjectName(QStringLiteral("KapitalRuecklagenDlg"));
    CoverHorizon(m_options.zufuehrung, horizon.GetPeriodCount());
    CoverHorizon(m_options.aufloesung, horizon.GetPeriodCount());
    ShowValue(options.value);
    UpdateStand();
    m_rows->Redraw();
    // The form has OK and "Abbrechen" only.
    m_help->hide();
    FinishSetup();
}

// Same forward carry as in TfrmRS: a value of 100 with an addition of 20 and a release of 50 gives
// 70, which is where the next period starts.
void TKapitalRuecklagenDlg::UpdateStand()
{
    Extended s = m_options.value;
    for (int i = 0; i < m_stand.Count(); ++i) {
        s = Real48(s + m_options.zufuehrung.GetItem(i) - m_options.aufloesung.GetItem(i));
        m_stand.SetItem(i, s);
    }
}

std::vector<const model::TRealList*> TKapitalRuecklagenDlg::ShownSeries() const
{
    return {&m_stand, &m_options.zufuehrung, &m_options.aufloesung};
}

void TKapitalRuecklagenDlg::FieldLeft(int column, int period)
{
    const Extended value = Typed(column, period);
    // Column 0, the stand, maps to null and is never written. The numbers follow the column list
    // in the constructor and have to change with it.
    model::TRealList* series = column == 1 ? &m_options.zufuehrung : column == 2 ? &m_options.aufloesung : nullptr;
    if (series && value != series->GetItem(period)) {
        series->SetItem(period, value);
        UpdateStand();
    }
    ShowRows();
}

TLineResult TKapitalRuecklagenDlg::CheckRules() const
{
    return TEKKR::Check(m_options);
}

// ------------------------------------------------------------ subscribed capital

TGezeichnetesKapitalDlg::TGezeichnetesKapitalDlg(TEKGKOptions& options, const model::TTime& horizon,
                                                 bool writeAllowed, QWidget* parent)
    : TPeriodDlg(QStringLiteral("TGezeichnetesKapitalDlg"), QStringLiteral("Gezeichnetes Kapital"), horizon,
                 {{QStringLiteral("Stand :"), QStringLiteral("Val%1Edit"), false},
                  {QStringLiteral("Zu- / Abgang :"), QStringLiteral("ZEdit%1"), true}},
                 writeAllowed, parent),
      m_options(options), m_stand(horizon.GetPeriodCount())
{
    setObjectName(QStringLiteral("GezeichnetesKapitalDlg"));
    CoverHorizon(m_options.aenderung, horizon.GetPeriodCount());
    ShowValue(options.value);
    UpdateStand();
    m_rows->Redraw();
    // The form has OK and "Abbrechen" only.
    m_help->hide();
    FinishSetup();
}

// A single signed series moves the stand: 500 with a change of -100 gives 400, and the next period
// goes on from there.
void TGezeichnetesKapitalDlg::UpdateStand()
{
    Extended s = m_options.value;
    for (int i = 0; i < m_stand.Count(); ++i) {
        s = Real48(s + m_options.aenderung.GetItem(i));
        m_stand.SetItem(i, s);
    }
}

std::vector<const model::TRealList*> TGezeichnetesKapitalDlg::ShownSeries() const
{
    return {&m_stand, &m_options.aenderung};
}

// Passes true to Typed because a decrease is entered as a negative change; the default would turn
// it into 0.
void TGezeichnetesKapitalDlg::FieldLeft(int column, int period)
{
    const Extended value = Typed(column, period, true);
    if (column == 1 && value != m_options.aenderung.GetItem(period)) {
        m_options.aenderung.SetItem(period, value);
        UpdateStand();
    }
    ShowRows();
}

// ------------------------------------------------------------ registration

void RegisterPeriodDialogs(platform::UiServices& ui)
{
    // Called when a dialog opens, not at registration, so OK follows the write permission of the
    // model that is current at that moment.
    const auto writeAllowed = [] { return structure::CurrentModel().Watcher().IsWriteAllowed(); };
    // The dialog lives on the stack and exec() blocks until it closes, so the references to
    // options and horizon held inside it stay valid throughout.
    ui.RegisterEditor(QStringLiteral("TUVLagerOptions"), [writeAllowed](TUVLagerOptions& options) {
        TfrmUVLager dialog(options, writeAllowed(), QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
    // TfrmAVFinanz inherits the TUVLagerOptions constructor, so TAVFinanzOptions has to convert to
    // that type; caption and horizon are then taken from the options themselves.
    ui.RegisterEditor(QStringLiteral("TAVFinanzOptions"), [writeAllowed](TAVFinanzOptions& options) {
        TfrmAVFinanz dialog(options, writeAllowed(), QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
    // These options bring no horizon of their own, so the dialog takes the current model's, and
    // the series are sized to it.
    ui.RegisterEditor(QStringLiteral("TRSOptions"), [writeAllowed](TRSOptions& options) {
        TfrmRS dialog(options, structure::CurrentModel().Time(), writeAllowed(), QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
    ui.RegisterEditor(QStringLiteral("TEKKapitalRuecklagenOptions"), [writeAllowed](TEKKapitalRuecklagenOptions& options) {
        TKapitalRuecklagenDlg dialog(options, structure::CurrentModel().Time(), writeAllowed(),
                                     QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
    ui.RegisterEditor(QStringLiteral("TEKGKOptions"), [writeAllowed](TEKGKOptions& options) {
        TGezeichnetesKapitalDlg dialog(options, structure::CurrentModel().Time(), writeAllowed(),
                                       QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace balance
