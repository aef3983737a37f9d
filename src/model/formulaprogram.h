#pragma once
// A compiled formula as a flat program that evaluates every period of the
// horizon at once, one operation after the other over whole columns of values,
// instead of walking the tree once per period.
//
// The results are those of the step-by-step evaluation, bit for bit. Every
// value between two steps is a 6-byte real, and every 6-byte real is exactly a
// double, so the columns hold doubles. Where a double result may round to
// another 6-byte value than the 80-bit result does, the lane is worked out the
// step-by-step way:
//  - +, -, *, / and the square root are correctly rounded both in double and in
//    80 bits. Their 6-byte roundings differ only where the double result lies
//    exactly on a half step of the 6-byte format.
//  - SIN, COS, EXP and ^ come from different library routines in the two
//    precisions, each within about one unit of its last place. A double result
//    more than 16 units of its last place away from a half step rounds like
//    the 80-bit one; the others are worked out the step-by-step way.
//  - Every other function is worked out the step-by-step way in every lane.
// A lane whose step raises an error holds NaN from there on; NaN passes every
// operation, and WENN drops it from the branch it does not take, as the
// step-by-step evaluation never looks at that branch. A NaN that reaches the
// result means that some period raises an error: the caller then evaluates
// step by step, which raises the right error in the right period.

#include "model/compiler.h"
#include "model/reallist.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace model {

// One step of the formula language on 80-bit values, as the evaluation of a
// single period takes it: arithmetic and functions rounded to the 6-byte real
// (raising EOverflow beyond it), comparisons and logic as 1 or 0, and the
// errors of the guarded maths. WENN is no step.
Extended StepArithmetic(std::uint8_t operation, Extended x, Extended y);
Extended StepLogic(std::uint8_t operation, Extended x, Extended y);
Extended StepFunction(std::uint8_t operation, Extended x);

// Values that are 6-byte reals held as doubles, in the series' layout: the
// 6 bytes of each in the low end of its word (little-endian). False when one
// of them is NaN.
bool ToReal48Words(const double* values, int n, std::uint64_t* words);

class TFormulaProgram {
public:
    // The series of an item id, nil when the item is unknown.
    using SeriesLookup = std::function<const TRealList*(std::int32_t id)>;

    // Builds the program of a compiled tree. A part without the period and
    // without references becomes a constant where its step-by-step value comes
    // out without an error; a WENN with such a condition becomes its branch.
    explicit TFormulaProgram(const FormulaNode& tree);

    // The values of periods 0 to n-1 (n > 0), valid until the next run; NaN in
    // every period that raises an error. Uses the program's own scratch columns.
    const double* Run(int n, const SeriesLookup& series);

private:
    // Where an operand comes from: a column the program computed, the period
    // column, or a constant.
    struct Operand {
        enum Kind : std::uint8_t { kColumn, kPeriod, kConstant };
        Kind kind = kConstant;
        int column = -1;
        double value = 0;
    };

    enum Code : std::uint8_t { kArithmetic, kLogic, kFunction, kNegate, kReference, kSelect };

    struct Instruction {
        Code code = kArithmetic;
        std::uint8_t operation = 0;
        int target = -1;   // column written
        int series = -1;   // reference: index into m_ids
        Operand a, b, c;   // select: a then, b else, c condition
    };
    static Instruction Make(Code code, std::uint8_t operation = 0)
    {
        Instruction i;
        i.code = code;
        i.operation = operation;
        return i;
    }

    static const FormulaNode* NextOperand(const FormulaNode& node, int built, const Operand* parts);
    Operand Build(const FormulaNode& root);
    Operand Combine(const FormulaNode& node, const Operand* parts);
    Operand Emit(Instruction instruction);
    int TakeColumn();
    void Release(const Operand& operand);

    const double* Column(const Operand& operand) const;
    void Execute(const Instruction& instruction, int n);
    void DecodeSeries(int index, const TRealList* series);

    std::vector<Instruction> m_code;
    Operand m_result;
    std::vector<std::int32_t> m_ids; // the distinct item ids referred to
    std::vector<bool> m_columnBusy;  // while building
    int m_columnCount = 0;

    // Scratch of the last run.
    int m_n = 0;
    std::vector<double> m_columns; // m_columnCount columns of m_n values
    std::vector<double> m_period;  // 0, 1, ..., m_n - 1
    std::vector<double> m_constant; // a constant result, one value per period
    std::vector<std::vector<double>> m_series; // per id: its values
};

} // namespace model
