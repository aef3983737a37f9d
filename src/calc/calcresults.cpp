/*
 * Stores report numbers with their results in a vector and answers lookups by scanning it from the
 * front. Rebuild replaces the whole list, while Add only appends. The free functions accept a
 * missing list and end in the same scan, so they agree with the members.
 */
#include "calc/calcresults.h"

namespace calc {

void TCalcResults::Add(std::uint8_t number, TResultRef result)
{
    m_entries.push_back(TResultEntry{number, result});
}

void TCalcResults::Rebuild(const std::function<TResultRef(int number)>& resultOf)
{
    // The answers are gathered first, so a resultOf that raises leaves the
    // old list as it was.
    std::vector<TResultEntry> entries;
    entries.reserve(kResultOrder.size());
    for (const std::uint8_t number : kResultOrder)
        entries.push_back(TResultEntry{number, resultOf ? resultOf(number) : TResultRef()});
    m_entries = std::move(entries);
}

TResultRef TCalcResults::Find(int number) const
{
    // Entry numbers are compared as int, so 260 is not wrapped to 4; such numbers just skip the
    // scan.
    if (number < 0 || number > 0xFF)
        return {};
    for (const TResultEntry& entry : m_entries)
        if (entry.number == number)
            return entry.result;
    return {};
}

TResultRef FindResultField(const TCalcResults* list, int number)
{
    return list ? list->Find(number) : TResultRef();
}

TKumuFeld* FindResultTable(const TCalcResults* list, int number)
{
    return FindResultField(list, number).Table();
}

TBABCube* FindBABCube(const TCalcResults* list, int number)
{
    return FindResultField(list, number).BABCube();
}

TKTCube* FindKTCube(const TCalcResults* list, int number)
{
    return FindResultField(list, number).KTCube();
}

} // namespace calc
