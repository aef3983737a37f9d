#pragma once
// A small list of named per-period value series that a caller fills, lets
// the user edit in the dialog "Werte für Anfangsbilanz" and reads back after
// OK: the receivables, securities and trade payables of the opening balance,
// the items of the opening balance, the manual repayments of a loan.
//
// The entries are edited in place; a caller that gets false from Edit must
// take nothing over. The dialog is registered by the user interface under
// "TBilValues" and calls the methods below: SetPeriodValue when a value field
// is left, SetStart when the start field is left, FillDown for "Wert
// übernehmen bis...", TotalText for "Gesamt :".

#include "model/reallist.h"
#include "platform/realformats.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace balance {

using platform::Extended;

// One entry; kind 1 makes the start value editable, 0 shows it read-only.
struct TBilValue {
    std::uint8_t kind = 0;
    QString caption;
    Extended start = 0;
    model::TRealList values;
};

class TBilValues {
public:
    // The start colour of an entry of kind 0 (read-only), 0xC0C0C0.
    static constexpr std::uint32_t kReadOnlyColor = 0xC0C0C0;

    // periodCount: the periods of the project's horizon.
    explicit TBilValues(int periodCount) : m_periodCount(periodCount) {}

    QString GetTitle() const { return m_title; }
    void SetTitle(const QString& title) { m_title = title; }
    // The dialog's caption: Title when set, else "Werte für Anfangsbilanz".
    QString Caption() const;

    // Appends an entry holding a copy of the series (a zero series of the
    // horizon's period count for nullptr).
    void Add(std::uint8_t kind, const QString& caption, const model::TRealList* series, Extended start);
    int Count() const { return static_cast<int>(m_entries.size()); }

    // 0, an empty text, 0 or nullptr for an index outside the list.
    std::uint8_t GetKind(int entry) const;
    QString GetCaption(int entry) const;
    Extended GetStart(int entry) const;
    // The entry's own series, the one the dialog edits.
    model::TRealList* GetValues(int entry);
    const model::TRealList* GetValues(int entry) const;
    // Ignored outside the list.
    void SetStart(int entry, Extended value);

    // The group box caption of an entry: " Werte für " + caption + " ".
    QString GroupCaption(int entry) const;
    // Leaving the value field of a period: stores a value that differs from
    // the series value; true when it stored.
    bool SetPeriodValue(int entry, int period, Extended value);
    // Every period strictly between from and to, and to itself, takes the
    // value of period from (upwards or downwards). Nothing when from equals
    // to, or either lies outside the series or the entry outside the list.
    void FillDown(int entry, int from, int to);
    // The sum over all periods of the entry's series (0 outside the list).
    Extended Total(int entry) const;
    // The total as "Gesamt :" shows it: thousands separators, 2 decimals.
    QString TotalText(int entry) const;

    // Opens the dialog registered under "TBilValues"; true on OK, false when
    // it was cancelled or no dialog is registered.
    bool Edit();

private:
    int m_periodCount;
    QString m_title;
    std::vector<TBilValue> m_entries;
};

} // namespace balance
