// The editors of the finance area, for the contract every editor keeps: each
// kind of financing item as its dialog applies it (the item of the loaded
// list, the list written back afterwards) and the defaults of subsidies and
// contributions.

#include "editcontract.h"

#include "finance/beitrag.h"
#include "finance/fmbeproperties.h"
#include "finance/foerder.h"
#include "finance/kkkredit.h"
#include "finance/kredit.h"
#include "finance/vorgabendb.h"
#include "shell/watchit.h"

namespace editcontract {

namespace {

constexpr std::uint8_t kBoth = shell::TWatchIt::kNeedsRecalc | shell::TWatchIt::kDataChanged;

// The first item of the kind in a freshly loaded list.
template <class T>
auto Item()
{
    return [](TEditProject& e) -> T& {
        finance::TVorgabenDB& transactions = e.P().TransactionDB();
        transactions.SetKind(T::kKind);
        return dynamic_cast<T&>(*transactions.LoadItems().front());
    };
}

// The list dialog's close: the list written back, on a protected project
// only freed.
void WriteBack(TEditProject& e)
{
    finance::TVorgabenDB& transactions = e.P().TransactionDB();
    if (e.P().Watcher().IsWriteAllowed())
        transactions.SaveItems();
    else
        transactions.FreeItems();
}

} // namespace

std::vector<TEditorCase> FinanceEditors()
{
    return {
        EditorCase(
            "subsidy", Item<finance::TFoerder>(), [](finance::TFoerderValues& v) { v.amount += 250; },
            [](finance::TFoerderValues& v) { v.amount = -1; }, kBoth, WriteBack),
        EditorCase(
            "contribution", Item<finance::TBeitrag>(), [](finance::TBeitragValues& v) { v.SetShare(0, 0.75L); },
            [](finance::TBeitragValues& v) { v.name.clear(); }, kBoth, WriteBack),
        EditorCase(
            "loan", Item<finance::TKredit>(), [](finance::TKreditValues& v) { v.ChangeAmount(v.amount + 1000); },
            [](finance::TKreditValues& v) { v.firstRepayment = v.startMonth; }, kBoth, WriteBack),
        EditorCase(
            "current-account credit", Item<finance::TKKKredit>(),
            [](finance::TKKKreditValues& v) { v.amount += 1000; },
            [](finance::TKKKreditValues& v) { v.initialDraw = v.amount + 1; }, kBoth, WriteBack),
        EditorCase(
            "subsidy and contribution defaults",
            [](TEditProject& e) -> finance::TFMBEProperties& { return e.P().FMBEProperties(); },
            [](finance::TFMBEValues& v) { v.contributionBalanceRate += 0.01L; }, nullptr, kBoth),
    };
}

} // namespace editcontract
