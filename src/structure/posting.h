#pragma once
// The postings of account values into the result tables of a run: the
// accounts of a leaf cost centre or cost unit, called while the leaf books
// its accounts. Each value goes into the column of its period in the current pass;
// a table missing from the run's list is skipped. The routines keep nothing
// between calls.
//
// Row numbers are those of the standard layouts (calc/reportlayouts.h). In
// the cost-types table a value goes into the account's row and every row
// above it.
//
// While the run collects drill-down information, each posting also records
// where its amounts and payments came from (revenue positive, costs
// negative) and writes the records at its end.
//
// A cost account that draws on an existing stock article takes what the
// article's stock holds in the period from the stock (off the balance rows of
// the raw materials); only the rest goes to payables and payments.

#include "structure/roles.h"

#include <cstdint>

namespace calc {
class TKumuFeld;
}

namespace structure {

class TDirectCosts;
class TPlanModel;

class TAccountPosting final : public IAccountPosting {
public:
    // Direct costs for cost centres are recorded in the list of directCosts.
    TAccountPosting(TPlanModel& model, TDirectCosts& directCosts) : m_model(model), m_directCosts(directCosts) {}

    void PostCostCentreAccount(TKSTInhalt& contents, int accountPosition, const model::TRealList& series,
                               calc::TCalcResults* results) override;
    void PostCostUnitAccount(TKTInhalt& contents, int accountPosition, const model::TRealList& series,
                             calc::TCalcResults* results) override;
    // BookNeutralAccounts, once per pass: the neutral accounts' own time
    // courses (no price index); an account without one posts nothing.
    // Nothing without the cost-types table.
    void BookNeutralAccounts(calc::TCalcResults* results);

private:
    TPlanModel& m_model;
    TDirectCosts& m_directCosts;
};

// The cost-unit cube (report 8) of the run's result tables.
class TCostUnitCube final : public ICostUnitCube {
public:
    bool HasCostUnitCube(calc::TCalcResults* results) override;
    void AddToKTNodeAndAncestors(calc::TCalcResults* results, TKTInhalt& contents, std::int32_t groupId,
                                 const model::TRealList& weight) override;
};

// Adds the value into the row and into every row above it in the table's
// row tree; nothing for a row outside the table.
void AddToRowAndAbove(calc::TKumuFeld& table, int row, int column, long double value);

} // namespace structure
