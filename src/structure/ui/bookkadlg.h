#pragma once
// TfrmBookKA: the booking dialog of one leaf cost centre or cost unit. It
// decides per bookable account (structure accounts on a cost centre, direct
// accounts on a cost unit) whether the account is used on the node, where its
// values come from, how its payments are spread over the following periods
// and where the amounts go further.
//
// The dialog only shows and edits the working entries of TBookEntries
// (structure/bookentries.h); everything that reads or writes the model lives
// there. The creator (the cost-centre and cost-unit dialogs) does:
//
//     TfrmBookKST dialog(parent, contents, caption);
//     dialog.SetApportionmentVisible(kind == kKSTMain);
//     dialog.FillForNode();
//     dialog.exec();
//
// contents are the TTabInhalt of a leaf; its booking kind decides cost unit
// (1) or cost centre (2). OK writes the entries back (nothing without edit
// permission); Cancel leaves the model as it was.

#include "platform/ui/userwin.h"

#include <QString>

#include <memory>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollBar;

namespace model {
class TIntEdit;
}

namespace structure {

class TBookEntries;
class TTabInhalt;

class TfrmBookKA : public platform::ui::TUserWin {
  Q_OBJECT

public:
  static constexpr int kVisibleShares = 8;

  TfrmBookKA(QWidget *parent, TTabInhalt &contents, const QString &caption);
  ~TfrmBookKA() override;

  // Before FillForNode: shows the apportionment choice, its button and
  // its label (always for cost units; for cost centres only for a
  // "Hauptkostenstelle").
  void SetApportionmentVisible(bool visible);
  bool ApportionmentVisible() const { return m_withApportionment; }
  // Builds the working entries from the node's items and shows them.
  void FillForNode();

  TBookEntries &Entries() const { return *m_entries; }
  int SelectedEntry() const;
  void SelectEntry(int index);

private:
  void BuildControls();
  void cblKAClick();
  void ShowShares();
  void ShowTotal();
  void EnableTargetButton();
  // The handler of a share edit that has the focus (OK, scrolling); false
  // when its text was refused.
  bool CommitFocusedShare();
  void CheckChanged(QListWidgetItem *item);
  void ShareEdited(int tag);
  void ApportionmentChanged(int choice);
  void PickTarget();
  void BookClick();
  void OkClick();

  TTabInhalt &m_contents;
  std::unique_ptr<TBookEntries> m_entries;
  bool m_withApportionment = false;
  bool m_editable = true;
  bool m_filling = false;
  // The offset the first share edit shows.
  int m_shownOffset = 0;

  QLabel *m_accountsLabel = nullptr;
  QListWidget *m_accounts = nullptr;
  QPushButton *m_bookButton = nullptr;
  QLabel *m_choiceLabel = nullptr;
  QComboBox *m_choice = nullptr;
  QPushButton *m_targetButton = nullptr;
  QLabel *m_targetLabel = nullptr;
  QLabel *m_panels[kVisibleShares] = {};
  model::TIntEdit *m_shares[kVisibleShares] = {};
  QScrollBar *m_shareScroll = nullptr;
  QLabel *m_total = nullptr;
  QPushButton *m_okButton = nullptr;
};

// The classes the cost-centre and the cost-unit dialog create.
class TfrmBookKST : public TfrmBookKA {
  Q_OBJECT

public:
  using TfrmBookKA::TfrmBookKA;
};

class TfrmBookKT : public TfrmBookKA {
  Q_OBJECT

public:
  using TfrmBookKA::TfrmBookKA;
};

} // namespace structure
