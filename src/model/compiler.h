#pragma once
// The formula compiler: turns a formula text into a tree of FormulaNode. The
// interpreter flattens the tree into a program over all periods
// (formulaprogram.h) and walks it period by period where a period fails.

#include "platform/realformats.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace model {

using platform::Extended;

enum TNodeKind : std::uint8_t {
    kNodeLogic = 0,     // comparison or logic: TLogicOp
    kNodeArithmetic = 1, // TArithOp
    kNodeReference = 2, // payload id; first = period argument
    kNodeFunction = 3,  // TFunctionOp; first = argument (WENN: first then, second else, third condition)
    kNodeNumber = 4,    // payload value
    kNodeNegation = 5,  // first = operand
    kNodePeriod = 6,    // the period variable T
};

enum TLogicOp : std::uint8_t { kOpLess, kOpLessEqual, kOpGreater, kOpGreaterEqual, kOpEqual, kOpNotEqual, kOpOder, kOpUnd };
enum TArithOp : std::uint8_t { kOpAdd, kOpSubtract, kOpMultiply, kOpDivide, kOpPower };
enum TFunctionOp : std::uint8_t {
    kFnSin, kFnCos, kFnTan, kFnCot, kFnArcSin, kFnArcCos, kFnArcTan, kFnArcCot,
    kFnSinh, kFnCosh, kFnTanh, kFnCoth, kFnArSinh, kFnArCosh, kFnArTanh, kFnArCoth,
    kFnExp, kFnLog, kFnLn, kFnAbs, kFnSqrt, kFnWenn,
};

struct FormulaNode {
    std::unique_ptr<FormulaNode> first;
    std::unique_ptr<FormulaNode> second;
    std::unique_ptr<FormulaNode> third;
    std::uint8_t kind = kNodeNumber;
    std::uint8_t operation = 0;
    std::int32_t id = 0;  // reference: the item id
    Extended value = 0;   // number: the value, already rounded to 6 bytes
};

// Error codes of a compilation.
enum TCompileErrorCode : std::uint8_t {
    kCompileOk = 0,
    kUnknownFunction = 1,
    kUnexpectedEnd = 2,
    kBadNumber = 3,
    kBarExpected = 4,
    kCloseExpected = 5,
    kOpenExpected = 6,
    kMissingArgument = 7,
    kSemicolonExpected = 100,
    kBadLogicWord = 101,
};

// The code of the last compilation, shared by all compilers. Prefer
// TCompiler::Error(), which belongs to the one compilation.
extern std::uint8_t CompileError;

// The German text of the current CompileError, or of code; empty for 0, 100
// and 101.
QString FormulaErrorText();
QString FormulaErrorText(std::uint8_t code);

class TCompiler {
public:
    // The tree, or nil with Error() (and CompileError) set. An item id that is
    // no whole number raises EConvertError, a number beyond the 6-byte range
    // EOverflow; both also for a formula nested too deeply to evaluate.
    std::unique_ptr<FormulaNode> Compile(const QString& text);
    // 0-based position of the character after the one where reading stopped,
    // at most the text length.
    int ErrorPosition() const;
    std::uint8_t Error() const { return m_error; }

private:
    struct Failure {
        std::uint8_t code;
    };

    QChar ReadChar();
    QChar ReadNonBlank();
    void StepBack() { --m_pos; }
    [[noreturn]] void Fail(std::uint8_t code);
    std::unique_ptr<FormulaNode> MakeNode(std::uint8_t kind, std::uint8_t operation);

    std::unique_ptr<FormulaNode> Logic();
    std::unique_ptr<FormulaNode> Comparison();
    std::unique_ptr<FormulaNode> Sum();
    std::unique_ptr<FormulaNode> Product();
    std::unique_ptr<FormulaNode> Power();
    std::unique_ptr<FormulaNode> Factor();
    std::unique_ptr<FormulaNode> Number();
    std::unique_ptr<FormulaNode> Name();
    bool TangentAhead() const;

    QString m_text;
    int m_end = 0; // where the formula ends: the text length or its first NUL
    int m_pos = 0;
    int m_depth = 0;
    int m_nodes = 0;
    std::uint8_t m_error = 0;
};

} // namespace model
