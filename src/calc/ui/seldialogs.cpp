/*
 * Runs three small modal dialogs: a paged editor for row labels, a choice of period kind and a
 * check list of variants. The label editor works on its own copy of the labels and touches the
 * table only on OK; a field writes into that copy when it is left, and paging and OK first collect
 * the field that still has the focus. The other two keep their state in the widgets themselves,
 * the radio buttons and the list items. A caller fills a dialog before exec and reads it back
 * after acceptance.
 */
#include "calc/ui/seldialogs.h"

#include "calc/kumufeld.h"
#include "platform/ui/named.h"
#include "shell/watchit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace calc {

using platform::ui::Named;

namespace {

// Must equal the size of m_old and m_new in the header, where the 10 is written out; the page step
// and the tags 1 to kPairs follow from it.
constexpr int kPairs = 10;

} // namespace

// ---------------------------------------------------------------- TfrmTabRows

TfrmTabRows::TfrmTabRows(QWidget* parent) : TUserWin(parent, QStringLiteral("TfrmTabRows"))
{
    setObjectName(QStringLiteral("frmTabRows"));
    setWindowTitle(QStringLiteral("Reihenbezeichnungen ändern"));

    auto* panel = Named(new QWidget(this), QStringLiteral("pnlMain"));
    auto* grid = new QGridLayout(panel);
    grid->addWidget(new QLabel(QStringLiteral("alte Bezeichnungen :"), panel), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("neue Bezeichnungen :"), panel), 0, 1);
    for (int i = 0; i < kPairs; ++i) {
        // Tags count from 1, so a tag is also the grid row below the headings in row 0, and the
        // field's array index is tag - 1.
        const int tag = i + 1;
        auto* old = Named(new QLineEdit(panel), QStringLiteral("edtOld%1").arg(tag));
        old->setReadOnly(true);
        // A read-only field would still take the focus by click or Tab; without it only the new
        // labels can be reached.
        old->setFocusPolicy(Qt::NoFocus);
        // Grey like a field that cannot be edited.
        QPalette pal = old->palette();
        pal.setColor(QPalette::Base, pal.color(QPalette::Window));
        old->setPalette(pal);
        auto* edit = Named(new QLineEdit(panel), QStringLiteral("edtNew%1").arg(tag));
        edit->setProperty("tag", tag);
        connect(edit, &QLineEdit::editingFinished, this, [this, tag] { NewFieldLeft(tag); });
        grid->addWidget(old, tag, 0);
        grid->addWidget(edit, tag, 1);
        m_old[i] = old;
        m_new[i] = edit;
    }
    m_scroll = Named(new QScrollBar(Qt::Vertical, panel), QStringLiteral("scrVert"));
    m_scroll->setRange(0, 0);
    m_scroll->setSingleStep(1);
    m_scroll->setPageStep(kPairs);
    connect(m_scroll, &QScrollBar::valueChanged, this, &TfrmTabRows::ScrollChanged);
    grid->addWidget(m_scroll, 1, 2, kPairs, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (int i = 1; i < kPairs; ++i)
        setTabOrder(m_new[i - 1], m_new[i]);

    const TButtonRow buttons = MakeButtonRow();
    connect(buttons.ok, &QPushButton::clicked, this, &TfrmTabRows::OkClicked);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel, 1);
    layout->addLayout(buttons.layout);
    setMinimumSize(448, 285);
    FinishSetup();
    // OkClicked tests the same condition again before it writes anything.
    buttons.ok->setEnabled(IsEditable());
}

TfrmTabRows::~TfrmTabRows()
{
    // The field with the focus finishes its editing as the children go;
    // by then there is no list to write into.
    for (QLineEdit* edit : m_new)
        edit->disconnect(this);
}

// Copies the labels of the rows, held in column 0, into m_newLabels, whose index is row - 1. A
// null table gives an empty list and hides all field pairs.
void TfrmTabRows::SetTable(TKumuFeld* table)
{
    m_table = table;
    m_newLabels.clear();
    m_rowCount = table ? table->GetRowCount() : 0;
    for (int r = 1; r <= m_rowCount; ++r)
        m_newLabels.append(table->GetText(r, 0));

    // With signals blocked, the new range and value do not run ScrollChanged, which could store a
    // focused field's old text into the new list. ShowPage is called at the end instead.
    const QSignalBlocker block(m_scroll);
    if (m_rowCount > kPairs - 1) {
        // The largest top row still leaves a full page: 25 rows give 0 to 15, and position 15
        // shows rows 16 to 25.
        m_scroll->setRange(0, m_rowCount - kPairs);
        m_scroll->setPageStep(kPairs);
        m_scroll->setEnabled(true);
        for (int i = 0; i < kPairs; ++i) {
            m_old[i]->setVisible(true);
            m_new[i]->setVisible(true);
        }
    } else {
        m_scroll->setRange(0, 0);
        m_scroll->setEnabled(false);
        for (int i = 0; i < kPairs; ++i) {
            m_old[i]->setVisible(i < m_rowCount);
            m_new[i]->setVisible(i < m_rowCount);
        }
    }
    m_scroll->setValue(0);
    m_topRow = 0;
    ShowPage();
}

// Table row m_topRow + i pairs with list entry m_topRow + i - 1: at top row 3 the first pair shows
// row 4 and entry 3. QLineEdit::setText does not emit editingFinished, so refilling the fields
// stores nothing.
void TfrmTabRows::ShowPage()
{
    const int shown = std::min(kPairs, m_rowCount);
    for (int i = 1; i <= shown; ++i) {
        m_old[i - 1]->setText(m_table ? m_table->GetText(m_topRow + i, 0) : QString());
        const int entry = m_topRow + i - 1;
        m_new[i - 1]->setText(entry < m_newLabels.size() ? m_newLabels[entry] : QString());
    }
}

void TfrmTabRows::ScrollChanged(int position)
{
    if (position == m_topRow)
        return;
    // A field typed in and not yet left belongs to the page shown so far.
    for (int i = 0; i < kPairs; ++i)
        if (m_new[i]->hasFocus())
            NewFieldLeft(i + 1);
    // Moves only after the focused field was stored, because NewFieldLeft works out its entry from
    // m_topRow.
    m_topRow = position;
    ShowPage();
}

// Stores one field's text in the copy. At top row 3, tag 2 belongs to entry 4, which is table row
// 5. The test drops entries outside the list, as on an empty table.
void TfrmTabRows::NewFieldLeft(int tag)
{
    const int entry = tag + m_topRow - 1;
    if (tag < 1 || tag > kPairs || entry < 0 || entry >= m_newLabels.size())
        return;
    m_newLabels[entry] = m_new[tag - 1]->text();
}

// Writes all labels, changed or not, into the table SetTable was given, which therefore has to
// live until the dialog ends.
void TfrmTabRows::OkClicked()
{
    if (!IsEditable())
        return;
    // The field with the focus counts as left.
    for (int i = 0; i < kPairs; ++i)
        if (m_new[i]->hasFocus())
            NewFieldLeft(i + 1);
    if (m_table)
        for (int r = 1; r <= m_rowCount && r <= m_newLabels.size(); ++r)
            m_table->SetText(r, 0, m_newLabels[r - 1]);
    accept();
}

// ---------------------------------------------------------------- TfrmSelPeri

TfrmSelPeri::TfrmSelPeri(QWidget* parent) : TUserWin(parent, QStringLiteral("TfrmSelPeri"))
{
    setObjectName(QStringLiteral("frmSelPeri"));
    setWindowTitle(QStringLiteral("Periodenart auswählen"));

    m_year = Named(new QRadioButton(QStringLiteral("Wirtschaftsjahr"), this), QStringLiteral("rboYear"));
    m_halfYear = Named(new QRadioButton(QStringLiteral("Halbjahr"), this), QStringLiteral("rboHalfYear"));
    m_quarter = Named(new QRadioButton(QStringLiteral("Quartal"), this), QStringLiteral("rboQuartal"));
    m_month = Named(new QRadioButton(QStringLiteral("Monat"), this), QStringLiteral("rboMonth"));
    m_year->setChecked(true);

    const TButtonRow buttons = MakeButtonRow();
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    for (QRadioButton* b : {m_year, m_halfYear, m_quarter, m_month})
        layout->addWidget(b);
    layout->addStretch(1);
    layout->addLayout(buttons.layout);
    setMinimumSize(262, 130);
    FinishSetup();
}

TfrmSelPeri::~TfrmSelPeri() = default;

// The counterpart of GetPeriodKind; callers clamp or loop within 0 to 3, so the default branch
// means month.
QRadioButton* TfrmSelPeri::Button(int kind) const
{
    switch (kind) {
    case 0: return m_year;
    case 1: return m_halfYear;
    case 2: return m_quarter;
    default: return m_month;
    }
}

// Example: with month (3) checked and kind 1 given, quarter and month are disabled and half-year
// becomes checked.
void TfrmSelPeri::SetFinestKind(int kind)
{
    const int selected = GetPeriodKind();
    m_finest = static_cast<std::uint8_t>(std::clamp(kind, 0, 3));
    for (int k = 0; k <= 3; ++k)
        Button(k)->setEnabled(k <= m_finest);
    // A selection finer than the data allow cannot be shown: the finest
    // allowed kind takes its place.
    if (selected > m_finest)
        Button(m_finest)->setChecked(true);
}

// Without the second step a kind above the limit would stay checked on a disabled button. The
// limit starts at 0, so it has to be set first: on a new dialog SetPeriodKind(2) falls back to
// year.
void TfrmSelPeri::SetPeriodKind(int kind)
{
    Button(std::clamp(kind, 0, 3))->setChecked(true);
    SetFinestKind(m_finest);
}

// Radio buttons of one parent exclude each other and the constructor checks one, so the last
// return means month.
int TfrmSelPeri::GetPeriodKind() const
{
    if (m_year->isChecked())
        return 0;
    if (m_halfYear->isChecked())
        return 1;
    if (m_quarter->isChecked())
        return 2;
    return 3;
}

// ---------------------------------------------------------------- TfrmVariCheck

TfrmVariCheck::TfrmVariCheck(QWidget* parent) : TUserWin(parent, QStringLiteral("TfrmVariCheck"))
{
    setObjectName(QStringLiteral("frmVariCheck"));
    setWindowTitle(QStringLiteral("Varianten ein-/ausblenden"));

    auto* label = new QLabel(QStringLiteral("vorhandene Varianten :"), this);
    m_list = Named(new QListWidget(this), QStringLiteral("lbxVari"));
    label->setBuddy(m_list);

    const TButtonRow buttons = MakeButtonRow();
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_list, 1);
    layout->addLayout(buttons.layout);
    setMinimumSize(284, 157);
    FinishSetup();
}

TfrmVariCheck::~TfrmVariCheck() = default;

// The item appends itself to the list, which owns it, so the order of these calls gives the index
// for IsChecked.
void TfrmVariCheck::AddVariant(const QString& name, bool checked)
{
    auto* item = new QListWidgetItem(name, m_list);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    // A box is drawn only once the item has a check state, so the unchecked state is set
    // explicitly too.
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool TfrmVariCheck::IsChecked(int index) const
{
    if (index < 0 || index >= m_list->count())
        return false;
    return m_list->item(index)->checkState() == Qt::Checked;
}

int TfrmVariCheck::Count() const { return m_list->count(); }

} // namespace calc
