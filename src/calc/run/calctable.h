#pragma once
// The report registry (TCalcTable): one table object per report number, the
// only way by which a report gets calculated and shown, and the calculation
// results list through which every step finds the table it books into.
//
// (Being built: the members below are the agreed interface; the rest of the
// registry, the whole-model run and the result cache follow.)

#include "calc/calcresults.h"
#include "shell/watchit.h"

#include <QObject>

#include <cstdint>

namespace structure {
class TPlanModel;
}

namespace calc {

class TCalcTable : public QObject, public shell::TWatchObject {
    Q_OBJECT
public:
    explicit TCalcTable(structure::TPlanModel& model);
    ~TCalcTable() override;

    // EnsureCalculated of the report: true when its result is calculated
    // (running the whole-model calculation when it is due).
    bool CalculateTable(int number);
    // FindResultField on the calculation results list.
    TResultRef GetResultField(int number) const;
    // The calculation results list (CalcResults).
    TCalcResults& Results() { return m_results; }
    const TCalcResults& Results() const { return m_results; }

    // --- report state (bits 0 and 1 of a table object)
    bool IsCalculated(int number) const;
    void SetCalculated(int number, bool flag);
    void SetLayoutBuilt(int number, bool flag);
    // Rebuilds the results list; fresh: every report gets its empty layout.
    void RebuildResultList(bool fresh);
    // Slot 11 of the report's table object.
    void ShowTable(int number);
    // Allocate the structure costs onto the cost units in the run (stored in
    // the result cache).
    bool GetCalcKTWithUmlage() const { return m_calcKTWithUmlage != 0; }
    void SetCalcKTWithUmlage(bool on) { m_calcKTWithUmlage = on ? 1 : 0; }
    bool IsRunInProgress() const { return m_runInProgress != 0; }

    // --- the whole-model run (calcmodel.cpp)
    // CalculateModel: the calculation callback of report 1.
    bool CalculateModel();
    // The calculation callback of the reports 0 and 2 to 16.
    bool CalculateReport(int number);
    bool CalculateKTWithUmlage();

private:
    structure::TPlanModel& m_model;
    TCalcResults m_results;
    std::uint8_t m_calcKTWithUmlage = 1;
    std::uint8_t m_runInProgress = 0;
};

} // namespace calc
