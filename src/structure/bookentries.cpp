/*
 * Edits the account bookings of one contents record as a list of entries in memory and writes the
 * changed ones back. Fill copies the stored items into entries, one for each account position; the
 * methods for targets, shares, use and time dynamics alter only these entries and set their
 * changed flag. Write then passes the changed entries to WriteEntry inside a single Change of the
 * watcher. An entry's index is also the account's position in the model's account list, so that
 * order must stay the same between Fill and Write. The booking kind, read at construction, decides
 * whether targets are cost centres or cost units.
 */
#include "structure/bookentries.h"

#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/tree.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "structure/tabinhalt.h"

#include <algorithm>
#include <numeric>

namespace structure {

namespace {

// The node record's attribute that says a cost centre passes account amounts
// on to cost units itself.
constexpr int kApportionsAttribute = 31;

// Stands in for the target's name while the chosen kind needs a target and has none.
const QString kNotAssigned = QStringLiteral("nicht zugewiesen");

// The nodes of a tree in pre-order, as the node picker lists them.
void PreOrder(model::TNode *parent, std::vector<model::TNode *> &nodes) {
  // The parent itself is not listed, and a null parent gives an empty list. A root with the
  // children A (holding a1) and B yields A, a1, B.
  for (int i = 0; parent && i < parent->ChildCount(); ++i) {
    nodes.push_back(parent->GetChild(i));
    PreOrder(parent->GetChild(i), nodes);
  }
}

} // namespace

// A record of direct costs is handled as a cost unit's and spreads over cost centres; every other
// booking kind is handled as a cost centre's and passes amounts on to cost units.
TBookEntries::TBookEntries(TTabInhalt &contents)
    : m_contents(contents), m_model(contents.Model()),
      m_kind(contents.GetBookingKind()),
      m_costUnit(contents.GetBookingKind() == kKADirect) {}

TBookEntries::~TBookEntries() = default;

QString TBookEntries::AccountsCaption() const {
  return QStringLiteral("bebuchbare ") +
         (m_costUnit ? QStringLiteral("direkte Kosten/Erlöse :")
                     : QStringLiteral("Strukturkosten/-erlöse :"));
}

QString TBookEntries::ChoiceCaption() const {
  return m_costUnit ? QStringLiteral("auf Kostenstellen verteilen über :")
                    : QStringLiteral("auf Kostenträger umlegen über :");
}

// The position in this list is compared directly with entry.kind and the kBook constants, so the
// order of the texts must follow those values. The shorter list ends before the groups, which
// HasTarget refuses for a cost unit.
QStringList TBookEntries::Choices() const {
  if (m_costUnit)
    return {QStringLiteral(" - nicht verteilen -"),
            QStringLiteral("Kostenstelle ..."),
            QStringLiteral("Kostenstellenparameter ...")};
  return {QStringLiteral(" - nicht umlegen -"),
          QStringLiteral("Kostenträger ..."),
          QStringLiteral("Kostenträgerparameter ..."),
          QStringLiteral("Kostenträgergruppe ..."),
          QStringLiteral("wie Kostenstelle")};
}

// Hands the caller an item of its own, never null: a clone of the stored one, a fresh one from the
// cube's prototype when the cell is empty, or a default one when there is no cube or the object
// has another type. Changes to it reach the cube only through SetObject in WriteEntry.
std::unique_ptr<TKAItem>
TBookEntries::StoredItem(std::int32_t accountId) const {
  model::TAlea *cube = m_contents.AccountItemCube();
  if (!cube)
    return std::make_unique<TKAItem>(&m_model.Vari());
  std::unique_ptr<model::TAleaObject> copy;
  {
    model::TAleaObjectRef stored(
        cube->GetObject({m_contents.GetId(), accountId}, false));
    copy = stored ? stored->Clone() : cube->GetPrototype()->Create();
  }
  // Ownership moves only once the cast has succeeded; an object of another type stays with copy
  // and is deleted there.
  if (auto *item = dynamic_cast<TKAItem *>(copy.get())) {
    copy.release();
    return std::unique_ptr<TKAItem>(item);
  }
  return std::make_unique<TKAItem>(&m_model.Vari());
}

// Rebuilds the whole list from the store, so edits that Write has not stored yet are lost.
void TBookEntries::Fill() {
  m_entries.clear();
  const TKAList &accounts = m_model.Accounts();
  const int count = m_contents.AccountCount();
  m_entries.resize(std::size_t(count));
  for (int position = 0; position < count; ++position) {
    TBookEntry &entry = m_entries[std::size_t(position)];
    entry.accountId = m_contents.AccountId(position);
    entry.text =
        (accounts.IsErloes(m_kind, position) ? QStringLiteral("E : ")
                                             : QStringLiteral("K : ")) +
        accounts.GetAccountName(m_kind, position);
    const std::unique_ptr<TKAItem> item = StoredItem(entry.accountId);
    entry.kind = item->GetKind();
    entry.targetId = item->GetTargetId();
    entry.used = item->IsUsed();
    entry.global = item->IsGlobal();
    // The item's own mode counts only where it is marked local; otherwise the account list's mode
    // shows through. WriteEntry compares with that same list mode when it decides what to store.
    entry.zdMode = item->IsModeLocal() ? item->IsZDMode()
                                       : accounts.IsZDMode(m_kind, position);
    for (int offset = 0; offset < TKAItem::kShareCount; ++offset)
      entry.shares[std::size_t(offset)] = item->GetPaymentShare(offset);
  }
}

// ------------------------------------------------------------ targets

bool TBookEntries::HasTarget(std::uint8_t kind) const {
  if (m_costUnit)
    return kind == kBookNode || kind == kBookParam;
  return kind == kBookNode || kind == kBookParam || kind == kBookGroup;
}

// Gives three different answers: an empty text for a kind that takes no target, the name when the
// id is found, and nullopt when a target is needed but the id leads nowhere. SelectEntry and
// ChangeChoice read nullopt as a lost or missing target.
std::optional<QString> TBookEntries::TargetName(std::uint8_t kind,
                                                std::int32_t targetId) const {
  if (!HasTarget(kind))
    return QString();
  if (kind == kBookNode) {
    const StructureKind tree =
        m_costUnit ? StructureKind::KST : StructureKind::KT;
    if (const model::TNode *node = m_model.Strukt(tree).FindNodeById(targetId))
      return node->GetCaption();
    return std::nullopt;
  }
  if (kind == kBookParam) {
    const TParamList &params =
        m_costUnit ? static_cast<TParamList &>(m_model.KSTParams())
                   : static_cast<TParamList &>(m_model.KTParams());
    if (const TParam *param = params.FindParamById(targetId))
      return param->GetName();
    return std::nullopt;
  }
  if (const TKTGroupe *group = m_model.KTGroups().FindGroupeById(targetId))
    return group->GetName();
  return std::nullopt;
}

// Adds delta to the use count of a target. A kind without a target has nothing to count and
// answers true, so WriteEntry can call this for the old and the new assignment alike; false tells
// it that the target was not found.
bool TBookEntries::ChangeTargetUse(std::uint8_t kind, std::int32_t targetId,
                                   int delta) const {
  if (!HasTarget(kind))
    return true;
  if (!m_costUnit)
    // The kinds of a cost centre's items are those of its own record.
    return ChangeUmlageTargetUse(m_model, kind, targetId, delta);
  // Here kBookParam means a cost centre parameter, while in the call above it means a cost unit
  // parameter, hence the separate kind.
  if (kind == kBookParam)
    return ChangeUmlageTargetUse(m_model, kUmlageKSTParam, targetId, delta);
  TNodeData *data =
      NodeDataOf(m_model.Strukt(StructureKind::KST).FindNodeById(targetId));
  if (!data)
    return false;
  data->ChangeUseCount(delta);
  return true;
}

// Answers the name to show and repairs the entry on the way: a target that was deleted or never
// chosen resets the entry to the kind without one. The repair sets changed, so the next Write
// stores it.
QString TBookEntries::SelectEntry(int index) {
  TBookEntry &entry = Entry(index);
  if (!HasTarget(entry.kind))
    return QString();
  std::optional<QString> name;
  if (entry.targetId >= 0)
    name = TargetName(entry.kind, entry.targetId);
  if (name)
    return *name;
  entry.kind = NoneKind();
  entry.targetId = -1;
  entry.changed = true;
  return QString();
}

// Applies a choice from the Choices list and answers the text for the target field. An index
// outside the list changes nothing.
QString TBookEntries::ChangeChoice(int index, int choice) {
  TBookEntry &entry = Entry(index);
  if (choice < 0 || choice >= Choices().size())
    return QString();
  if (choice != entry.kind) {
    entry.changed = true;
    entry.targetId = -1;
    // A kind that needs a target is not entered yet, only the fallback that holds until PickTarget
    // supplies one. Going from kBookNode to kBookParam on a cost centre leaves kBookAsCostCentre
    // with target -1 and answers the text for a missing target; on a cost unit the fallback is
    // kBookNone. Cancelling the picker therefore leaves a complete entry.
    if (m_costUnit)
      entry.kind = kBookNone;
    else
      entry.kind = choice == kBookNone ? kBookNone : kBookAsCostCentre;
  }
  if (!HasTarget(std::uint8_t(choice)))
    return QString();
  // The same choice again keeps the target it has.
  if (entry.kind == choice)
    if (const std::optional<QString> name =
            TargetName(entry.kind, entry.targetId);
        name && entry.targetId >= 0)
      return *name;
  return kNotAssigned;
}

// Runs the picker that belongs to the choice and stores what was picked. On nullopt, for a cancel
// or a choice without a picker, the entry stays as it was.
std::optional<TBookEntries::TPicked> TBookEntries::PickTarget(int index,
                                                              int choice) {
  TBookEntry &entry = Entry(index);
  std::uint8_t kind = 0;
  std::int32_t target = -1;
  if (choice == kBookNode) {
    const StructureKind treeKind =
        m_costUnit ? StructureKind::KST : StructureKind::KT;
    std::vector<model::TNode *> nodes;
    PreOrder(m_model.Strukt(treeKind).Tree().GetRoot(), nodes);
    // Picker positions count from 1 in pre-order, with 0 for no node. A current node at nodes[2]
    // gives start 3, and a picked 3 leads back to nodes[2], so PreOrder must list the nodes
    // exactly as the picker does.
    int start = 0;
    if (entry.kind == kBookNode)
      if (const model::TNode *node =
              m_model.Strukt(treeKind).FindNodeById(entry.targetId))
        start =
            int(std::find(nodes.begin(), nodes.end(), node) - nodes.begin()) +
            1;
    // The picker hands back the start entry both for a cancel and for the
    // start entry chosen; only a choice sets the text.
    const QString untouched = QStringLiteral("\x01");
    QString text = untouched;
    const int picked = m_costUnit ? SelectKSTNode(m_model, start, text, true)
                                  : SelectKTNode(m_model, start, text, true);
    if (text == untouched || picked < 0)
      return std::nullopt;
    const model::TNode *node = picked > 0 && picked <= int(nodes.size())
                                   ? nodes[std::size_t(picked - 1)]
                                   : nullptr;
    const TNodeData *data = NodeDataOf(node);
    if (data) {
      kind = kBookNode;
      target = data->GetId();
    } else {
      // Position 0 is a valid answer and not a cancel: it takes the assignment away, with target
      // still at -1.
      kind = NoneKind();
    }
  } else if (choice == kBookParam) {
    const TParamList &params =
        m_costUnit ? static_cast<TParamList &>(m_model.KSTParams())
                   : static_cast<TParamList &>(m_model.KTParams());
    const int position = params.SelectParam(
        m_costUnit ? QStringLiteral("Kostenstellenparameter auswählen")
                   : QStringLiteral("Kostenträgerparameter auswählen"));
    // The dialog's answer is not tested itself; a position without a parameter counts as
    // cancelled.
    const TParam *param = params.GetParam(position);
    if (!param)
      return std::nullopt;
    kind = kBookParam;
    target = param->GetId();
  } else if (choice == kBookGroup && !m_costUnit) {
    const TKTGroupe *group =
        m_model.KTGroups().GetGroupe(m_model.KTGroups().SelectGroupe());
    if (!group)
      return std::nullopt;
    kind = kBookGroup;
    target = group->GetId();
  } else {
    return std::nullopt;
  }
  // Picking the target the entry already has must not set changed, or Write would mark the project
  // for nothing.
  if (entry.kind != kind || entry.targetId != target) {
    entry.kind = kind;
    entry.targetId = target;
    entry.changed = true;
  }
  return TPicked{TargetName(kind, target).value_or(QString()), kind};
}

// ------------------------------------------------------------ shares, use

int TBookEntries::ShareSum(int index) const {
  return PaymentShareSum(Entry(index).shares);
}

// Answers the share as it stands afterwards and not the value passed in, so a caller can show what
// SetPaymentShare made of it. An offset outside the share range gives 0 and changes nothing.
int TBookEntries::SetShare(int index, int offset, int value) {
  TBookEntry &entry = Entry(index);
  if (offset < 0 || offset >= TKAItem::kShareCount)
    return 0;
  if (SetPaymentShare(entry.shares, offset, value))
    entry.changed = true;
  return entry.shares[std::size_t(offset)];
}

// Refuses quietly: the permission is read directly and not through MayChange, so no warning
// appears. True means the entry now has the wanted state, even if it had it before.
bool TBookEntries::SetUsed(int index, bool used) {
  if (!m_model.Watcher().IsWriteAllowed())
    return false;
  TBookEntry &entry = Entry(index);
  if (entry.used != used) {
    entry.used = used;
    entry.changed = true;
  }
  return true;
}

// ------------------------------------------------------------ time dynamics

TBookEntries::TZDRequest TBookEntries::ZDRequest(int index) const {
  // Gathers what is needed to edit an entry's time dynamics. The curves in the request are clones,
  // so editing them leaves the entry alone until ApplyZD takes the result over.
  const TBookEntry &entry = Entry(index);
  const TKAList &accounts = m_model.Accounts();
  TZDRequest request;
  const QString nodeText =
      m_contents.Node() ? m_contents.Node()->GetCaption() : QString();
  request.caption =
      model::AppendCurrencyUnit(nodeText + QStringLiteral(" -- ") + entry.text, m_model.CurrencyUnit());
  request.currentMonth = m_model.Time().GetBeginMonth();
  // One operand list is passed on from step to step: global parameters first, then the parameters
  // of this node if it has a list, then the accounts.
  TReferenceList operands = m_model.GlobalParams().GetReferenceList(-1);
  if (const TParamList *params = m_contents.ParamList())
    operands = params->GetReferenceList(-1, std::move(operands));
  request.operands = accounts.GetReferenceList(m_kind, std::move(operands),
                                               true, entry.accountId, nullptr);

  // An edit not written yet comes before the stored curve, so asking again shows the latest state.
  // For a global entry request.zd stays unset.
  if (!entry.global) {
    if (entry.zd) {
      request.zd = entry.zd->Clone();
    } else if (model::TAlea *cube = m_contents.AccountZDCube()) {
      model::TAleaObjectRef stored(
          cube->GetObject({m_contents.GetId(), entry.accountId}, false));
      if (const auto *own = dynamic_cast<const model::TAleaZD *>(stored.get()))
        request.zd = own->CloneZD();
    }
    // A node without a stored curve of its own starts from an empty one.
    if (!request.zd)
      request.zd = model::TZD::Create(m_model.Time().GetPeriodCount());
  }
  // The account's global curve goes along even when the entry has a curve of its own.
  if (const std::unique_ptr<model::TAleaZD> global =
          accounts.GetGlobalZD(m_kind, index))
    request.global = global->CloneZD();
  request.zdMode = entry.zdMode;
  request.formula = accounts.GetFormula(m_kind, index);

  switch (accounts.GetAttrib(m_kind, index)) {
  case 1:
    request.info = QStringLiteral("Materialbezogenes Konto");
    break;
  case 2:
    request.info = QStringLiteral("Fertigungsbezogenes Konto");
    break;
  default:
    request.info = m_costUnit ? QStringLiteral("Konto ohne KT-Rechnung")
                              : QStringLiteral("Konto ohne BAB-Rechnung");
    break;
  }
  // Stock use comes first: an account that also books into a provision gets only the stock note,
  // and onlyZDPage is not set for it.
  if (accounts.UsesStock(m_kind, index)) {
    request.info += QStringLiteral("; Rückgriff auf Lagerbestand RHB");
  } else if (accounts.IsRueckstellung(m_kind, index)) {
    request.info += QStringLiteral("; in Rückstellung gebucht");
    request.onlyZDPage = true;
  }
  return request;
}

// Takes over the outcome of an edit that began with ZDRequest. With usesGlobal false and no edited
// curve, the curve stays as it is and only the mode can change.
void TBookEntries::ApplyZD(int index, bool usesGlobal, const model::TZD *edited,
                           bool zdMode) {
  TBookEntry &entry = Entry(index);
  if (usesGlobal) {
    // A curve still waiting in the entry has to go too, or a later ZDRequest could bring it back.
    if (!entry.global || entry.zd) {
      entry.global = true;
      entry.zd.reset();
      entry.changed = true;
    }
  } else if (edited && (!entry.zd || !entry.zd->Equals(edited))) {
    entry.zd = edited->Clone();
    entry.global = false;
    entry.changed = true;
  }
  if (entry.zdMode != zdMode) {
    entry.zdMode = zdMode;
    entry.changed = true;
  }
}

// ------------------------------------------------------------ write back

bool TBookEntries::AnyApportionment() const {
  if (m_costUnit)
    return false;
  // Looks at every entry, changed or not, because the node's attribute describes the record as a
  // whole.
  return std::any_of(m_entries.begin(), m_entries.end(),
                     [](const TBookEntry &entry) {
                       // The range test needs the kinds from kBookNode to kBookGroup to be
                       // consecutive. An entry that follows the cost centre, or one whose target
                       // is -1, does not count.
                       return entry.kind >= kBookNode &&
                              entry.kind <= kBookGroup && entry.targetId >= 0;
                     });
}

// Works on a copy of the stored item, so that whatever the entry does not carry is kept. Without
// an item cube nothing is written and changed stays set.
void TBookEntries::WriteEntry(int position, TBookEntry &entry) {
  model::TAlea *cube = m_contents.AccountItemCube();
  if (!cube)
    return;
  const std::int32_t nodeId = m_contents.GetId();
  const std::unique_ptr<TKAItem> item = StoredItem(entry.accountId);
  // The status starts afresh; the used bit stays until SetAccountItemUsed
  // moves it, so that the account's link count follows the change only, and
  // a split once set for this variant stays its own.
  item->SetStatus(item->GetStatus() &
                  (TItemObject::kUsed | TItemObject::kSharesSet));

  // Use counts move only when the assignment differs; an entry changed in its shares alone leaves
  // them untouched. Going from target 5 to 8 adds one use to 8 and then takes one from 5.
  if (item->GetKind() != entry.kind || item->GetTargetId() != entry.targetId) {
    std::uint8_t kind = entry.kind;
    std::int32_t target = entry.targetId;
    // The new target first: a count at its cap raises before anything
    // changed. A target gone meanwhile leaves the item without one.
    if (!ChangeTargetUse(kind, target, +1)) {
      kind = NoneKind();
      target = -1;
    }
    // The answer is ignored, since an old target that no longer exists has no count to lower.
    ChangeTargetUse(item->GetKind(), item->GetTargetId(), -1);
    item->SetKind(kind);
    item->SetTargetId(target);
    entry.kind = kind;
    entry.targetId = target;
  }

  TTabInhalt::SetAccountItemUsed(m_model.Accounts(), *item, m_kind,
                                 entry.accountId, entry.used);
  item->SetGlobal(entry.global);
  // The item gets a mode of its own when it differs from the account list's or when the entry has
  // its own curve. Otherwise the mode is left to the list, where Fill looks it up.
  const bool listMode = m_model.Accounts().IsZDMode(m_kind, position);
  if (listMode != entry.zdMode || !entry.global) {
    item->SetModeLocal(true);
    item->SetZDMode(entry.zdMode);
  }
  // A global entry sets its curve cell to null. An entry with its own curve but no entry.zd was
  // not edited there, so the stored curve is left alone.
  if (model::TAlea *zdCube = m_contents.AccountZDCube()) {
    if (entry.global) {
      zdCube->SetObject({nodeId, entry.accountId}, nullptr);
    } else if (entry.zd) {
      const model::TAleaZD cell(*entry.zd);
      zdCube->SetObject({nodeId, entry.accountId}, &cell);
    }
  }
  item->SetPaymentShares(entry.shares);
  // The item is stored after the steps that can raise, so a use count at its cap leaves the old
  // item in the cube and the entry still marked as changed.
  cube->SetObject({nodeId, entry.accountId}, item.get());
  entry.changed = false;
}

// Answers false when the project may not be changed: without changed entries this is a quiet test,
// with them Change refuses and warns.
bool TBookEntries::Write() {
  const bool apportions = AnyApportionment();
  bool any = false;
  for (const TBookEntry &entry : m_entries)
    any = any || entry.changed;
  if (!any) {
    // Nothing the user changed: nothing to ask or mark.
    if (!m_model.Watcher().IsWriteAllowed())
      return false;
    // The attribute is brought into line with the entries even when none of them changed.
    if (TNodeData *data = NodeDataOf(m_contents.Node()))
      data->SetAttribute(kApportionsAttribute, apportions);
    return true;
  }
  // One change: the permission asked once, the items, their time dynamics
  // and the targets' uses written, and the project marked once.
  return m_model.Watcher().Change([&] {
    // If an entry raises, those before it are stored and no longer marked, while it and the later
    // ones keep changed, so another Write goes on from there.
    for (int position = 0; position < Count(); ++position) {
      TBookEntry &entry = m_entries[std::size_t(position)];
      if (entry.changed)
        WriteEntry(position, entry);
    }
    if (TNodeData *data = NodeDataOf(m_contents.Node()))
      data->SetAttribute(kApportionsAttribute, apportions);
  });
}

} // namespace structure
