/*
 * Edits the account bookings of one node through working entries held in TBookEntries. Each row of
 * the account list stands for the entry with the same index, and the controls beside the list show
 * the selected one. User input passes through a handler into the entries, and what they give back,
 * which may differ from the input, is shown again. Qt also signals changes made by code, so
 * m_filling is set while controls are loaded, to keep the handlers from taking that for input.
 * Until FillForNode has run there is no row to select; within the dialog only OkClick has the
 * entries written.
 */
#include "structure/ui/bookkadlg.h"

#include "model/ui/realedit.h"
#include "model/ui/zdform.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/bookentries.h"
#include "structure/planmodel.h"
#include "structure/tabinhalt.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace structure {

namespace {

// Offsets of the payment shares the scroll bar can show first: the last
// eight edits end at offset 24.
constexpr int kLastFirstOffset =
    TKAItem::kShareCount - TfrmBookKA::kVisibleShares;

} // namespace

// m_entries must exist before BuildControls, which takes the captions and the apportionment
// choices from it. The write permission read here stays in m_editable and governs the controls for
// the life of the dialog; BookClick and OkClick ask the watcher again.
TfrmBookKA::TfrmBookKA(QWidget *parent, TTabInhalt &contents,
                       const QString &caption)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmBookKA")),
      m_contents(contents),
      m_entries(std::make_unique<TBookEntries>(contents)) {
  setObjectName(QStringLiteral("frmBookKA"));
  BuildControls();
  SetCaption(caption);
  FinishSetup();
  m_editable = contents.Watcher().IsWriteAllowed();
  SetEditable(m_editable);
  m_okButton->setEnabled(m_editable);
  SetApportionmentVisible(m_entries->IsCostUnit());
}

// Defined here because the header only forward-declares TBookEntries, and the unique_ptr needs the
// complete type to delete it.
TfrmBookKA::~TfrmBookKA() = default;

void TfrmBookKA::BuildControls() {
  auto *main = new QVBoxLayout(this);
  auto *columns = new QHBoxLayout;
  main->addLayout(columns);

  // The accounts.
  auto *left = new QVBoxLayout;
  columns->addLayout(left, 1);
  m_accountsLabel = new QLabel(m_entries->AccountsCaption(), this);
  m_accountsLabel->setObjectName(QStringLiteral("lblKA"));
  left->addWidget(m_accountsLabel);
  m_accounts = new QListWidget(this);
  m_accounts->setObjectName(QStringLiteral("cblKA"));
  m_accounts->setMinimumSize(240, 200);
  m_accountsLabel->setBuddy(m_accounts);
  left->addWidget(m_accounts, 1);
  m_bookButton =
      new QPushButton(QStringLiteral("markierte Kostenart be&buchen..."), this);
  m_bookButton->setObjectName(QStringLiteral("btnBook"));
  left->addWidget(m_bookButton);

  // Apportionment and payment shares of the selected account.
  auto *right = new QVBoxLayout;
  columns->addLayout(right);
  m_choiceLabel = new QLabel(m_entries->ChoiceCaption(), this);
  m_choiceLabel->setObjectName(QStringLiteral("lblKST"));
  right->addWidget(m_choiceLabel);
  auto *choiceRow = new QHBoxLayout;
  m_choice = new QComboBox(this);
  m_choice->setObjectName(QStringLiteral("cboUmlage"));
  m_choice->addItems(m_entries->Choices());
  m_choice->setMinimumWidth(200);
  m_choiceLabel->setBuddy(m_choice);
  choiceRow->addWidget(m_choice, 1);
  m_targetButton = new QPushButton(QStringLiteral("···"), this);
  m_targetButton->setObjectName(QStringLiteral("btnUmlage"));
  m_targetButton->setFixedWidth(32);
  choiceRow->addWidget(m_targetButton);
  right->addLayout(choiceRow);
  m_targetLabel = new QLabel(this);
  m_targetLabel->setObjectName(QStringLiteral("lblUmlage"));
  m_targetLabel->setMinimumHeight(m_targetLabel->fontMetrics().height() + 4);
  right->addWidget(m_targetLabel);
  right->addSpacing(12);

  auto *shareCaption =
      new QLabel(QStringLiteral("Zahlung erfolgt zu ... % in Periode :"), this);
  shareCaption->setObjectName(QStringLiteral("lblPcnt"));
  right->addWidget(shareCaption);
  auto *shareGrid = new QGridLayout;
  shareGrid->setHorizontalSpacing(2);
  // The tag is the position of an edit on screen, 0 to 7, not its payment offset. The handlers add
  // m_shownOffset to it: with the scroll bar at 5, the edit with tag 2 holds the share of offset
  // 7.
  for (int tag = 0; tag < kVisibleShares; ++tag) {
    auto *panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("pnlPcnt%1").arg(tag + 1));
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setAlignment(Qt::AlignCenter);
    m_panels[tag] = panel;
    shareGrid->addWidget(panel, 0, tag);
    auto *edit = new model::TIntEdit(this);
    edit->setObjectName(QStringLiteral("edtPcnt%1").arg(tag + 1));
    edit->setProperty("tag", tag);
    edit->SetMin(0);
    edit->SetMax(TBookEntries::kMaxShare);
    edit->setFixedWidth(40);
    edit->setAlignment(Qt::AlignRight);
    m_shares[tag] = edit;
    shareGrid->addWidget(edit, 1, tag);
    connect(edit, &model::TIntEdit::left, this,
            [this, tag] { ShareEdited(tag); });
  }
  m_shareScroll = new QScrollBar(Qt::Horizontal, this);
  m_shareScroll->setObjectName(QStringLiteral("scrPcnt"));
  m_shareScroll->setRange(0, kLastFirstOffset);
  m_shareScroll->setPageStep(kVisibleShares);
  m_shareScroll->setSingleStep(1);
  shareGrid->addWidget(m_shareScroll, 2, 0, 1, kVisibleShares);
  right->addLayout(shareGrid);

  auto *totalRow = new QHBoxLayout;
  auto *totalCaption = new QLabel(QStringLiteral("Insgesamt Verteilt :"), this);
  totalCaption->setObjectName(QStringLiteral("lblGesamtText"));
  totalRow->addWidget(totalCaption);
  m_total = new QLabel(this);
  m_total->setObjectName(QStringLiteral("lblGesamt"));
  totalRow->addWidget(m_total);
  totalRow->addStretch(1);
  right->addLayout(totalRow);
  right->addStretch(1);

  const TButtonRow buttons = MakeButtonRow();
  m_okButton = buttons.ok;
  main->addLayout(buttons.layout);

  // Connected only after the controls are filled: the first addItems on the combo box sets its
  // current index, which would otherwise already call ApportionmentChanged.
  connect(m_accounts, &QListWidget::currentRowChanged, this,
          [this] { cblKAClick(); });
  connect(m_accounts, &QListWidget::itemChanged, this,
          &TfrmBookKA::CheckChanged);
  connect(m_accounts, &QListWidget::itemDoubleClicked, this,
          [this] { BookClick(); });
  connect(m_bookButton, &QPushButton::clicked, this, &TfrmBookKA::BookClick);
  connect(m_choice, &QComboBox::currentIndexChanged, this,
          &TfrmBookKA::ApportionmentChanged);
  connect(m_targetButton, &QPushButton::clicked, this, &TfrmBookKA::PickTarget);
  connect(m_shareScroll, &QScrollBar::valueChanged, this, [this] {
    // A value typed but not yet left belongs to the offsets shown before.
    CommitFocusedShare();
    // ShareEdited computes its offset from m_shownOffset, so this may move only after the commit
    // above.
    m_shownOffset = m_shareScroll->value();
    ShowShares();
  });
  connect(m_okButton, &QPushButton::clicked, this, &TfrmBookKA::OkClick);
}

// Enabling is provisional here. cblKAClick and EnableTargetButton narrow it by selection and
// permission, so they have to run after this, as they do through FillForNode.
void TfrmBookKA::SetApportionmentVisible(bool visible) {
  m_withApportionment = visible;
  for (QWidget *widget :
       {static_cast<QWidget *>(m_choiceLabel), static_cast<QWidget *>(m_choice),
        static_cast<QWidget *>(m_targetButton),
        static_cast<QWidget *>(m_targetLabel)}) {
    widget->setVisible(visible);
    widget->setEnabled(visible);
  }
}

// Rebuilds entries and list together under m_filling, because setting the check states would
// otherwise reach CheckChanged and be stored as user input.
void TfrmBookKA::FillForNode() {
  m_filling = true;
  m_entries->Fill();
  m_accounts->clear();
  for (int index = 0; index < m_entries->Count(); ++index) {
    auto *item = new QListWidgetItem(m_entries->Entry(index).text, m_accounts);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(m_entries->Entry(index).used ? Qt::Checked
                                                     : Qt::Unchecked);
  }
  m_shareScroll->setValue(0);
  // Set explicitly because the scroll bar emits no valueChanged when it already stands at 0.
  m_shownOffset = 0;
  m_filling = false;
  m_bookButton->setEnabled(m_entries->Count() > 0);
  if (m_entries->Count() > 0)
    m_accounts->setCurrentRow(0);
  // Called directly as well, since an empty list gives no row change and the right-hand side must
  // still be cleared and locked.
  cblKAClick();
}

// Returns -1 when no row is current or the row has no entry; the handlers take that as nothing to
// do.
int TfrmBookKA::SelectedEntry() const {
  const int row = m_accounts->currentRow();
  return row >= 0 && row < m_entries->Count() ? row : -1;
}

void TfrmBookKA::SelectEntry(int index) { m_accounts->setCurrentRow(index); }

// ------------------------------------------------------------ showing

void TfrmBookKA::cblKAClick() {
  if (m_filling)
    return;
  // Without a selection the edits become read-only and empty. Read-only also matters to
  // CommitFocusedShare, which passes over such edits.
  const int index = SelectedEntry();
  const bool any = index >= 0;
  for (int tag = 0; tag < kVisibleShares; ++tag)
    m_shares[tag]->setReadOnly(!any || !m_editable);
  m_choice->setEnabled(m_withApportionment && any && m_editable);
  if (m_withApportionment && any) {
    const QString name = m_entries->SelectEntry(index);
    m_filling = true;
    // The entry's kind serves directly as the combo box index, so the order of Choices() must
    // match the kind values. m_filling keeps this from running ChangeChoice on an entry that is
    // merely being shown.
    m_choice->setCurrentIndex(m_entries->Entry(index).kind);
    m_filling = false;
    m_targetLabel->setText(name);
  } else {
    m_targetLabel->clear();
  }
  EnableTargetButton();
  ShowShares();
}

// On a cost unit just two choices lead to a target; on a cost centre it is the whole range from
// kBookNode to kBookGroup, which relies on the numeric order of these constants.
void TfrmBookKA::EnableTargetButton() {
  const int choice = m_choice->currentIndex();
  const bool withTarget = m_entries->IsCostUnit()
                              ? choice == kBookNode || choice == kBookParam
                              : choice >= kBookNode && choice <= kBookGroup;
  m_targetButton->setEnabled(m_withApportionment && m_editable &&
                             SelectedEntry() >= 0 && withTarget);
}

void TfrmBookKA::ShowShares() {
  const int index = SelectedEntry();
  for (int tag = 0; tag < kVisibleShares; ++tag) {
    // With m_shownOffset 3 the eight panels read +3 to +10; only offset 0 is written without a
    // plus sign.
    const int offset = m_shownOffset + tag;
    m_panels[tag]->setText(offset == 0 ? QStringLiteral("0")
                                       : QStringLiteral("+%1").arg(offset));
    if (index >= 0)
      m_shares[tag]->SetValue(
          m_entries->Entry(index).shares[std::size_t(offset)]);
    else
      m_shares[tag]->clear();
  }
  ShowTotal();
}

void TfrmBookKA::ShowTotal() {
  const int index = SelectedEntry();
  m_total->setText(index >= 0 ? QString::number(m_entries->ShareSum(index))
                              : QString());
}

// ------------------------------------------------------------ handlers

void TfrmBookKA::CheckChanged(QListWidgetItem *item) {
  if (m_filling || !item)
    return;
  const int index = m_accounts->row(item);
  if (index < 0 || index >= m_entries->Count())
    return;
  const bool checked = item->checkState() == Qt::Checked;
  // SetUsed can refuse the change. The box then goes back to the entry's state, under m_filling
  // because setCheckState would call this handler again.
  if (!m_entries->SetUsed(index, checked)) {
    m_filling = true;
    item->setCheckState(m_entries->Entry(index).used ? Qt::Checked
                                                     : Qt::Unchecked);
    m_filling = false;
  }
}

void TfrmBookKA::ShareEdited(int tag) {
  const int index = SelectedEntry();
  if (index < 0 || !m_editable || m_filling)
    return;
  model::TIntEdit *edit = m_shares[tag];
  // Stays 0 when GetValue raises, so unreadable text is stored as a share of 0.
  int value = 0;
  try {
    value = edit->GetValue();
  } catch (const platform::Exception &) {
    // The field has told the user already and shows 0.
  }
  const int stored = m_entries->SetShare(index, m_shownOffset + tag, value);
  // SetShare returns the share it has actually stored; showing that keeps the edit and the total
  // in step with the entry.
  edit->SetValue(stored);
  ShowTotal();
}

// True also when no editable share has the focus, as there is then nothing to commit.
bool TfrmBookKA::CommitFocusedShare() {
  for (int tag = 0; tag < kVisibleShares; ++tag)
    if (m_shares[tag]->hasFocus() && !m_shares[tag]->isReadOnly()) {
      if (!m_shares[tag]->LeaveField())
        return false;
      // LeaveField has emitted left(), which stored the value.
    }
  return true;
}

void TfrmBookKA::ApportionmentChanged(int choice) {
  const int index = SelectedEntry();
  if (m_filling || index < 0 || !m_withApportionment)
    return;
  // ChangeChoice updates the entry and returns the text for the target label. The button follows,
  // because the new choice may have no target to pick.
  m_targetLabel->setText(m_entries->ChangeChoice(index, choice));
  EnableTargetButton();
}

void TfrmBookKA::PickTarget() {
  const int index = SelectedEntry();
  if (index < 0 || !m_editable)
    return;
  const std::optional<TBookEntries::TPicked> picked =
      m_entries->PickTarget(index, m_choice->currentIndex());
  // No pick leaves the entry's choice, the label and the button as they were.
  if (!picked)
    return;
  m_filling = true;
  // The pick can come back with another choice than the one passed in. Without m_filling the new
  // index would run ApportionmentChanged, and so ChangeChoice, on the target just picked.
  m_choice->setCurrentIndex(picked->choice);
  m_filling = false;
  m_targetLabel->setText(picked->label);
  EnableTargetButton();
}

void TfrmBookKA::BookClick() {
  const int index = SelectedEntry();
  if (index < 0)
    return;
  // The form is given raw pointers into this request, so the request is declared first and
  // outlives it.
  TBookEntries::TZDRequest request = m_entries->ZDRequest(index);
  model::TZDForm form(m_contents.Model().Time(), this);
  form.setObjectName(QStringLiteral("ZDForm"));
  form.SetCaption(request.caption);
  if (request.onlyZDPage)
    form.SetPages(1);
  form.SetGlobalZD(request.global.get());
  form.ShowGlobalHint(false);
  form.SetParamList(request.operands);
  form.SetCurrentMonth(request.currentMonth);
  form.SetZD(request.zd.get());
  form.SetZDMode(request.zdMode);
  form.SetSourceRec(request.formula);
  form.SetRuleEnabled(false);
  form.SetAdditionalInfo(request.info);
  // The form also opens without write permission, for viewing; the permission is checked once it
  // closes, before anything reaches the entry.
  if (form.exec() != QDialog::Accepted || !m_contents.Watcher().IsWriteAllowed())
    return;
  m_entries->ApplyZD(index, form.UsesGlobalZD(), form.EditedZD(),
                     form.IsZDMode());
}

void TfrmBookKA::OkClick() {
  if (!m_editable || !m_contents.Watcher().IsWriteAllowed())
    return;
  // Enter presses OK while a share edit has the focus: what it holds counts.
  if (!CommitFocusedShare())
    return;
  // When Write raises, the message is shown and the dialog stays open with its entries, so the
  // user can correct them or cancel.
  try {
    m_entries->Write();
  } catch (const platform::Exception &error) {
    platform::ShowError(error.Message());
    return;
  }
  accept();
}

} // namespace structure
