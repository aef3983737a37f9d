#pragma once
// The working entries of the booking dialog of one leaf cost centre or cost
// unit, and their way back into the model. Everything the dialog decides
// lives here, without widgets; the dialog (structure/ui/bookkadlg.h) only
// shows the entries and passes the user's input on.
//
// One entry per bookable account of the node (direct accounts on a cost
// unit, structure accounts on a cost centre), in account-list order, taken
// from the node's item in EKCube or GKCube (a default item when the node has
// none). The entries change nothing in the model until Write.
//
// Apportionment of an entry (kind and target id of the account item):
//   cost unit    0 not passed on, 1 onto one cost centre (its node id),
//                2 by a cost-centre parameter (its id)
//   cost centre  0 not apportioned, 1 onto one cost unit (its node id),
//                2 by a cost-unit parameter, 3 onto a cost-unit group,
//                4 as the cost centre's own apportionment (target -1)
// Kinds 0 and 4 have no target; the others name one that must exist.
//
// Use counts. A written apportionment target counts one use (a node's
// UseCount, a parameter's ParamUseCount, a group's GroupUseCount); Write moves
// it from the item's old target to the entry's. A used item counts once in
// the LinkCount of its account's node record, and the account list counts the
// accounts whose LinkCount is above 0; Write moves both when the used flag
// changes (TTabInhalt::SetAccountItemUsed).

#include "model/sourcerec.h"
#include "model/timedynamics.h"
#include "structure/cubeitems.h"
#include "structure/references.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace structure {

class TPlanModel;
class TTabInhalt;

// Apportionment kinds of an account item.
inline constexpr std::uint8_t kBookNone = 0; // both
inline constexpr std::uint8_t kBookNode = 1; // a cost centre or a cost unit
inline constexpr std::uint8_t kBookParam =
    2; // a cost-centre or cost-unit parameter
inline constexpr std::uint8_t kBookGroup = 3; // cost centres: a cost-unit group
inline constexpr std::uint8_t kBookAsCostCentre =
    4; // cost centres: the node's own apportionment

struct TBookEntry {
  bool changed = false;
  std::int32_t accountId = -1;
  bool global = false;
  std::uint8_t kind = 0;
  std::int32_t targetId = -1;
  TKAItem::TShares shares{};
  bool used = false;
  bool zdMode = false;
  // The node's time dynamics of the account as edited in this dialog.
  std::unique_ptr<model::TZD> zd;
  // "E : " or "K : " and the account's name.
  QString text;
};

class TBookEntries {
public:
  static constexpr int kMaxShare = 100;

  // contents: the TTabInhalt of a leaf; its booking kind decides cost unit
  // (1) or cost centre (2). The entries are empty until Fill.
  explicit TBookEntries(TTabInhalt &contents);
  ~TBookEntries();
  TBookEntries(const TBookEntries &) = delete;
  TBookEntries &operator=(const TBookEntries &) = delete;

  bool IsCostUnit() const { return m_costUnit; }
  // The booking kind (1 direct, 2 structure accounts).
  int BookingKind() const { return m_kind; }
  // "bebuchbare direkte Kosten/Erlöse :" or "bebuchbare Strukturkosten/-erlöse
  // :".
  QString AccountsCaption() const;
  // "auf Kostenstellen verteilen über :" or "auf Kostenträger umlegen über :".
  QString ChoiceCaption() const;
  // The apportionment choices; their index is the kind.
  QStringList Choices() const;

  // One entry per bookable account, from the node's items.
  void Fill();
  int Count() const { return int(m_entries.size()); }
  TBookEntry &Entry(int index) { return m_entries.at(std::size_t(index)); }
  const TBookEntry &Entry(int index) const {
    return m_entries.at(std::size_t(index));
  }

  // The name of a target of this node's kind ("" for kinds without a
  // target), nothing when the target does not exist.
  std::optional<QString> TargetName(std::uint8_t kind,
                                    std::int32_t targetId) const;
  // The entry is selected with the apportionment shown: a target that is
  // gone (or a target id below 0 for a kind that needs one) resets the
  // entry to kind 0 (cost unit) or 4 (cost centre), target -1, and marks it
  // changed. Answers the target's name for the label.
  QString SelectEntry(int index);

  // The sum of the entry's 25 shares.
  int ShareSum(int index) const;
  // The share at the offset (0..24) becomes value (bounded to 0..100); when
  // the sum then passes 100 the share is lowered by the excess. A differing
  // value marks the entry changed. Answers the share now stored.
  int SetShare(int index, int offset, int value);

  // With edit permission the used flag follows and the entry is marked
  // changed (when it differed); without it nothing changes and false comes
  // back, so that the check is set back.
  bool SetUsed(int index, bool used);

  // A user's choice in the apportionment list. When it differs from the
  // entry's kind the entry loses its target and is marked changed. Answers
  // the label: "nicht zugewiesen" while a choice with a target has none.
  QString ChangeChoice(int index, int choice);

  // The target for the choice: 1 the node picker with the none entry,
  // 2 the parameter pick list, 3 (cost centres) the group pick list.
  // Nothing after a cancel; otherwise the label and the choice the list
  // shows (the none entry gives kind 0 or 4).
  struct TPicked {
    QString label;
    int choice = 0;
  };
  std::optional<TPicked> PickTarget(int index, int choice);

  // What the time-dynamics dialog of an entry gets.
  struct TZDRequest {
    QString caption;
    int currentMonth = 0;
    TReferenceList operands;
    // The time dynamics to edit: none while the entry uses the global one.
    std::unique_ptr<model::TZD> zd;
    // The account's global time dynamics.
    std::unique_ptr<model::TZD> global;
    bool zdMode = false;
    model::TSourceRec formula;
    QString info;
    // Provisions accounts: only the time-dynamics page.
    bool onlyZDPage = false;
  };
  TZDRequest ZDRequest(int index) const;
  // The dialog's OK: usesGlobal (the dialog's global curve kept) makes the
  // entry use the account's global time dynamics; otherwise an edited time
  // dynamics differing from the entry's own becomes the entry's. A changed
  // mode is taken. Each change marks the entry changed.
  void ApplyZD(int index, bool usesGlobal, const model::TZD *edited,
               bool zdMode);

  // Whether any entry sends its amounts to a target (kinds 1 to 3 with a
  // target id of 0 or more); false on cost units.
  bool AnyApportionment() const;
  // Writes the changed entries into the node's items and time dynamics and
  // sets attribute 31 of the node's record; with any entry changed, as one
  // change of the watcher (asked and marked once). Without edit permission
  // nothing happens and false comes back; otherwise true.
  bool Write();

private:
  std::uint8_t NoneKind() const {
    return m_costUnit ? kBookNone : kBookAsCostCentre;
  }
  bool HasTarget(std::uint8_t kind) const;
  // The target gains (1) or loses (-1) a use; false when it is gone.
  bool ChangeTargetUse(std::uint8_t kind, std::int32_t targetId,
                       int delta) const;
  std::unique_ptr<TKAItem> StoredItem(std::int32_t accountId) const;
  void WriteEntry(int position, TBookEntry &entry);

  TTabInhalt &m_contents;
  TPlanModel &m_model;
  int m_kind = 0;
  bool m_costUnit = false;
  std::vector<TBookEntry> m_entries;
};

} // namespace structure
