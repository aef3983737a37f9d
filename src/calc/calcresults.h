#pragma once
// The calculation results list: one entry per report, each naming the
// report's result, through which every calculation step finds the table or
// cube it books into (FindResultField). The run rebuilds the list at its start
// from the registry's reports, in the order kResultOrder, and hands it to
// every step; the key figures and the HTML export read the restored results
// through the same list.
//
// The list owns only its entries: the results belong to the report objects
// of the registry or to the windows that show them, and they outlive the list
// or the list is rebuilt before they go.
//
// A step that receives no list (nullptr) books nothing: every lookup on a
// missing list answers nothing.

#include <array>
#include <cstdint>
#include <functional>
#include <variant>
#include <vector>

namespace calc {

class TKumuFeld;
class TBABCube;
class TKTCube;

// The result of one report: a table, the BAB cube (report 1), the cost-unit
// cube (report 8), or nothing. A null pointer given for any kind is nothing.
class TResultRef {
public:
    TResultRef() = default;
    TResultRef(std::nullptr_t) {}
    TResultRef(TKumuFeld* table) { if (table) m_result = table; }
    TResultRef(TBABCube* cube) { if (cube) m_result = cube; }
    TResultRef(TKTCube* cube) { if (cube) m_result = cube; }

    bool IsNull() const { return std::holds_alternative<std::monostate>(m_result); }
    explicit operator bool() const { return !IsNull(); }

    // The result as that kind, nullptr when it is another kind or nothing.
    TKumuFeld* Table() const { return Get<TKumuFeld*>(); }
    TBABCube* BABCube() const { return Get<TBABCube*>(); }
    TKTCube* KTCube() const { return Get<TKTCube*>(); }

    bool operator==(const TResultRef&) const = default;

private:
    template <class T> T Get() const
    {
        const T* p = std::get_if<T>(&m_result);
        return p ? *p : nullptr;
    }

    std::variant<std::monostate, TKumuFeld*, TBABCube*, TKTCube*> m_result;
};

// TResultEntry: a report number (a byte) and that report's result.
struct TResultEntry {
    std::uint8_t number = 0;
    TResultRef result;
};

class TCalcResults {
public:
    // The order of the report numbers in a rebuilt list.
    static constexpr std::array<std::uint8_t, 17> kResultOrder = {0, 16, 1, 2, 10, 3, 11, 4, 5,
                                                                  6, 7, 12, 8, 9, 14, 13, 15};

    // Appends an entry; an earlier entry with the same number keeps answering.
    void Add(std::uint8_t number, TResultRef result);
    // Drops every entry (the results stay where they are).
    void Clear() { m_entries.clear(); }
    // Clear, then one entry per number of kResultOrder, in that order, with
    // the result that resultOf answers for the number.
    void Rebuild(const std::function<TResultRef(int number)>& resultOf);

    int Count() const { return int(m_entries.size()); }
    const std::vector<TResultEntry>& Entries() const { return m_entries; }

    // FindResultField: the result of the first entry whose number is the
    // given one (a later entry with the same number is never reached);
    // nothing when no entry has the number. A number outside 0..255 is no
    // report number and finds nothing.
    TResultRef Find(int number) const;
    // The same, as a table or a cube: nullptr when the first entry with the
    // number holds another kind of result, or nothing.
    TKumuFeld* Table(int number) const { return Find(number).Table(); }
    TBABCube* BABCube(int number = 1) const { return Find(number).BABCube(); }
    TKTCube* KTCube(int number = 8) const { return Find(number).KTCube(); }

private:
    std::vector<TResultEntry> m_entries;
};

// FindResultField (list, number): nothing for a missing list, else
// TCalcResults::Find.
TResultRef FindResultField(const TCalcResults* list, int number);
// The typed doors for the steps, which hold the list as a pointer: nullptr
// for a missing list, a missing number or another kind of result.
TKumuFeld* FindResultTable(const TCalcResults* list, int number);
TBABCube* FindBABCube(const TCalcResults* list, int number = 1);
TKTCube* FindKTCube(const TCalcResults* list, int number = 8);

} // namespace calc
