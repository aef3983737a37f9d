#include "calc/run/calctable.h"

#include "structure/planmodel.h"

namespace calc {

TCalcTable::TCalcTable(structure::TPlanModel& model) : m_model(model) {}

TCalcTable::~TCalcTable() = default;

bool TCalcTable::CalculateTable(int)
{
    return false;
}

TResultRef TCalcTable::GetResultField(int number) const
{
    return m_results.Find(number);
}

} // namespace calc
