/*
 * Turns a formula text into a tree of FormulaNode by recursive descent, one method for each
 * strength of binding: Logic calls Comparison, then Sum, Product, Power and Factor, while Factor
 * and Name go back to Logic for what stands in parentheses or is an argument. The methods share
 * one read position in m_text, and a method that reads a character it cannot use steps back so
 * that its caller meets it next. A syntax error travels as a Failure up to Compile, which turns it
 * into an error code and a null tree.
 */
#include "model/compiler.h"

#include "platform/errors.h"
#include "platform/numberformat.h"

#include <charconv>
#include <string>

namespace model {

std::uint8_t CompileError = 0;

namespace {

// No formula that fits a source record (1000 characters) comes near these;
// they keep the compiler's and the evaluator's recursion within the stack.
constexpr int kMaxNesting = 1000;
// Needed beside kMaxNesting because a long chain such as 1+1+1+... is built by a loop: it never
// nests in Factor, yet its tree grows one level deeper to the left with each operator.
constexpr int kMaxNodes = 4000;
constexpr int kMaxDigitRun = 254;
constexpr int kMaxNumberText = 255;
constexpr int kMaxWord = 10;
constexpr int kMaxReference = 255;

struct FunctionEntry {
    const char* name;
    std::uint8_t operation;
};

// The name list, in the order in which it is searched.
constexpr FunctionEntry kFunctions[] = {
    {"SIN", kFnSin},       {"COS", kFnCos},       {"TAN", kFnTan},       {"COT", kFnCot},
    {"ARCSIN", kFnArcSin}, {"ARCCOS", kFnArcCos}, {"ARCTAN", kFnArcTan}, {"ARCCOT", kFnArcCot},
    {"SINH", kFnSinh},     {"COSH", kFnCosh},     {"TANH", kFnTanh},     {"COTH", kFnCoth},
    {"ARSINH", kFnArSinh}, {"ARCOSH", kFnArCosh}, {"ARTANH", kFnArTanh}, {"ARCOTH", kFnArCoth},
    {"EXP", kFnExp},       {"LOG", kFnLog},       {"LN", kFnLn},         {"ABS", kFnAbs},
    {"SQRT", kFnSqrt},     {"|", kFnAbs},         {"WENN", kFnWenn},
};

// Expects the name in upper case, as ReadChar delivers it. A null answer is no error yet: Name
// then takes the text for an item id.
const FunctionEntry* FindFunction(const QString& name)
{
    for (const auto& f : kFunctions)
        if (name == QLatin1String(f.name))
            return &f;
    return nullptr;
}

// ASCII digits only, since Number narrows each accepted character to char for from_chars.
bool IsDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool IsWordChar(QChar c)
{
    return IsDigit(c) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || c == QLatin1Char('_');
}

// Folds only a to z; other characters, such as the division sign that Product looks for, pass
// unchanged.
QChar Upper(QChar c)
{
    return c >= QLatin1Char('a') && c <= QLatin1Char('z') ? QChar(c.unicode() - 32) : c;
}

// Raises a platform exception and not a Failure, so it passes through Compile to the caller and
// leaves the error codes at kCompileOk.
[[noreturn]] void TooDeep()
{
    throw platform::EOverflow(QStringLiteral("Die Formel ist zu lang oder zu tief verschachtelt."));
}

} // namespace

QString FormulaErrorText(std::uint8_t code)
{
    switch (code) {
    case kUnknownFunction: return QStringLiteral("unbekannte Funktion");
    case kUnexpectedEnd: return QStringLiteral("unerwartetes Ende der Funktion");
    case kBadNumber: return QStringLiteral("unkorrekter Zahlenausdruck");
    case kBarExpected: return QStringLiteral("\"|\" erwartet");
    case kCloseExpected: return QStringLiteral("\")\" erwartet");
    case kOpenExpected: return QStringLiteral("\"(\" erwartet");
    case kMissingArgument: return QStringLiteral("Funktionsargument fehlt");
    default: return {};
    }
}

QString FormulaErrorText()
{
    return FormulaErrorText(CompileError);
}

std::unique_ptr<FormulaNode> TCompiler::Compile(const QString& text)
{
    m_text = text;
    const qsizetype nul = text.indexOf(QChar(0));
    m_end = static_cast<int>(nul < 0 ? text.size() : nul);
    m_pos = 0;
    m_depth = 0;
    m_nodes = 0;
    m_error = kCompileOk;
    CompileError = kCompileOk;
    try {
        // Only Failure is caught here. EConvertError and EOverflow leave the method, and the
        // partial tree is freed by its unique_ptrs as the stack unwinds.
        return Logic();
    } catch (const Failure& f) {
        m_error = f.code;
        CompileError = f.code;
        return nullptr;
    }
}

int TCompiler::ErrorPosition() const
{
    // Reading moves m_pos on even past the end, so it is clamped: an empty text fails with m_pos
    // at 1 and gives 0.
    const int len = static_cast<int>(m_text.size());
    return m_pos < 0 ? 0 : (m_pos > len ? len : m_pos);
}

// Past the end (or a NUL) every read gives NUL, but the position still moves,
// so that stepping back always returns to the character just read.
QChar TCompiler::ReadChar()
{
    const int at = m_pos++;
    return at >= 0 && at < m_end ? Upper(m_text.at(at)) : QChar(0);
}

// Skips spaces only, not tabs. A StepBack afterwards undoes the one character returned, not the
// blanks before it, which does no harm where the next read skips blanks too.
QChar TCompiler::ReadNonBlank()
{
    QChar c;
    do
        c = ReadChar();
    while (c == QLatin1Char(' '));
    return c;
}

void TCompiler::Fail(std::uint8_t code)
{
    throw Failure{code};
}

std::unique_ptr<FormulaNode> TCompiler::MakeNode(std::uint8_t kind, std::uint8_t operation)
{
    // Parentheses make no node and so do not count here; they are held by the depth limit in
    // Factor.
    if (++m_nodes > kMaxNodes)
        TooDeep();
    auto node = std::make_unique<FormulaNode>();
    node->kind = kind;
    node->operation = operation;
    return node;
}

// ODER and UND bind equally and group from the left: a ODER b UND c becomes (a ODER b) UND c.
std::unique_ptr<FormulaNode> TCompiler::Logic()
{
    auto left = Comparison();
    for (;;) {
        const QChar c = ReadNonBlank();
        std::uint8_t op;
        if (c == QLatin1Char('O')) {
            // After a complete operand an O or U can only begin ODER or UND, so another letter is
            // an error and not the end of the expression. Blanks between the letters are accepted.
            if (ReadNonBlank() != QLatin1Char('D') || ReadNonBlank() != QLatin1Char('E')
                || ReadNonBlank() != QLatin1Char('R'))
                Fail(kBadLogicWord);
            op = kOpOder;
        } else if (c == QLatin1Char('U')) {
            if (ReadNonBlank() != QLatin1Char('N') || ReadNonBlank() != QLatin1Char('D'))
                Fail(kBadLogicWord);
            op = kOpUnd;
        } else {
            StepBack();
            return left;
        }
        auto node = MakeNode(kNodeLogic, op);
        node->first = std::move(left);
        node->second = Comparison();
        left = std::move(node);
    }
}

// Comparisons group from the left as well: 1<2<3 compares the result of 1<2 with 3.
std::unique_ptr<FormulaNode> TCompiler::Comparison()
{
    auto left = Sum();
    for (;;) {
        const QChar c = ReadNonBlank();
        std::uint8_t op;
        if (c == QLatin1Char('<')) {
            const QChar d = ReadNonBlank();
            if (d == QLatin1Char('='))
                op = kOpLessEqual;
            else if (d == QLatin1Char('>'))
                op = kOpNotEqual;
            else {
                // The character after "<" already belongs to the right operand, so Sum must read
                // it again.
                StepBack();
                op = kOpLess;
            }
        } else if (c == QLatin1Char('=')) {
            op = kOpEqual;
        } else if (c == QLatin1Char('>')) {
            if (ReadNonBlank() == QLatin1Char('='))
                op = kOpGreaterEqual;
            else {
                StepBack();
                op = kOpGreater;
            }
        } else {
            StepBack();
            return left;
        }
        auto node = MakeNode(kNodeLogic, op);
        node->first = std::move(left);
        node->second = Sum();
        left = std::move(node);
    }
}

std::unique_ptr<FormulaNode> TCompiler::Sum()
{
    auto left = Product();
    for (;;) {
        const QChar c = ReadNonBlank();
        std::uint8_t op;
        if (c == QLatin1Char('+'))
            op = kOpAdd;
        else if (c == QLatin1Char('-'))
            op = kOpSubtract;
        else {
            StepBack();
            return left;
        }
        auto node = MakeNode(kNodeArithmetic, op);
        node->first = std::move(left);
        node->second = Product();
        left = std::move(node);
    }
}

std::unique_ptr<FormulaNode> TCompiler::Product()
{
    auto left = Power();
    for (;;) {
        const QChar c = ReadNonBlank();
        std::uint8_t op;
        if (c == QLatin1Char('*'))
            op = kOpMultiply;
        else if (c == QLatin1Char('/') || c == QChar(0xF7)) // "÷"
            op = kOpDivide;
        else {
            StepBack();
            return left;
        }
        auto node = MakeNode(kNodeArithmetic, op);
        node->first = std::move(left);
        node->second = Power();
        left = std::move(node);
    }
}

// Powers group from the left: 2^3^2 is (2^3)^2 = 64. The sign belongs to Factor and binds tighter,
// so -2^2 is (-2)^2 = 4, and 2^-1 needs no parentheses.
std::unique_ptr<FormulaNode> TCompiler::Power()
{
    auto left = Factor();
    for (;;) {
        if (ReadNonBlank() != QLatin1Char('^')) {
            StepBack();
            return left;
        }
        auto node = MakeNode(kNodeArithmetic, kOpPower);
        node->first = std::move(left);
        node->second = Factor();
        left = std::move(node);
    }
}

std::unique_ptr<FormulaNode> TCompiler::Factor()
{
    // Counts the Factor calls now open. Parentheses, signs and arguments nest through Factor, so
    // this one guard bounds the parser's recursion. When the constructor throws, the destructor
    // does not run and the count stays raised; Compile sets it back to 0.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d)
        {
            if (++depth > kMaxNesting)
                TooDeep();
        }
        ~DepthGuard() { --depth; }
    };
    const DepthGuard guard(m_depth);

    const QChar c = ReadNonBlank();
    if (c == QLatin1Char('(')) {
        auto inner = Logic();
        if (ReadNonBlank() != QLatin1Char(')'))
            Fail(kCloseExpected);
        return inner;
    }
    if (c == QLatin1Char('-')) {
        auto node = MakeNode(kNodeNegation, 0);
        node->first = Factor();
        return node;
    }
    if (IsDigit(c)) {
        StepBack();
        return Number();
    }
    if (c == QLatin1Char('T') && !TangentAhead())
        return MakeNode(kNodePeriod, 0);
    StepBack();
    return Name();
}

// A factor beginning with "T" is the period variable, except for the tangent
// functions written with their argument list.
bool TCompiler::TangentAhead() const
{
    // Starts at the T that Factor has just read. Up to five characters are collected, one more
    // than TANH has, so that a longer word such as TANHX is not mistaken for it.
    int at = m_pos - 1;
    QString word;
    while (at < m_end && IsWordChar(Upper(m_text.at(at))) && word.size() <= 4)
        word += Upper(m_text.at(at++));
    if (word != QLatin1String("TAN") && word != QLatin1String("TANH"))
        return false;
    while (at < m_end && m_text.at(at) == QLatin1Char(' '))
        ++at;
    return at < m_end && m_text.at(at) == QLatin1Char('(');
}

std::unique_ptr<FormulaNode> TCompiler::Number()
{
    std::string digits;
    // Takes the first character already read and steps back over the one that ended the run,
    // whether that was no digit or came after the limit.
    auto readRun = [&](QChar c) {
        int run = 0;
        while (IsDigit(c) && run < kMaxDigitRun) {
            digits += static_cast<char>(c.unicode());
            ++run;
            c = ReadChar();
        }
        StepBack();
    };
    readRun(ReadChar());
    if (const QChar sep = ReadNonBlank(); sep == QLatin1Char('.') || sep == QLatin1Char(',')) {
        // Blanks may stand before the separator ("2 ,5"), never after it: a
        // comma followed by a blank is a list comma typed in the wrong place,
        // and "SIN(1, 2)" must not quietly become sin(1.2).
        const QChar first = ReadChar();
        if (!IsDigit(first))
            Fail(kBadNumber);
        digits += '.';
        readRun(first);
    } else {
        StepBack();
    }
    // Each run may hold 254 digits, so two runs and the point could reach 509 characters; the
    // joined text is limited here.
    if (static_cast<int>(digits.size()) > kMaxNumberText)
        Fail(kBadNumber);
    // from_chars ignores the locale and knows only the point, which is why a comma was stored as
    // one: "2,5" arrives as "2.5".
    long double value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || ptr != digits.data() + digits.size())
        Fail(kBadNumber);
    auto node = MakeNode(kNodeNumber, 0);
    node->value = platform::RoundToReal48(value);
    return node;
}

std::unique_ptr<FormulaNode> TCompiler::Name()
{
    QChar c = ReadNonBlank();
    QString name;
    if (c == QLatin1Char('|')) {
        name = c;
    } else if (c == QChar(0)) {
        Fail(kUnexpectedEnd);
    } else if (c == QLatin1Char('#')) {
        // An item id stands between two # signs, as in #12#(T-1). Characters beyond the limit are
        // read but dropped, so the closing sign is still found; without one, the name runs to the
        // end of the text.
        for (;;) {
            c = ReadChar();
            if (c == QLatin1Char('#'))
                break;
            if (c == QChar(0)) {
                StepBack();
                break;
            }
            if (name.size() < kMaxReference)
                name += c;
        }
    } else {
        name = c;
        for (;;) {
            c = ReadChar();
            if (!IsWordChar(c)) {
                StepBack();
                break;
            }
            name += c;
        }
        if (name.size() > kMaxWord)
            Fail(kUnknownFunction);
    }

    if (const FunctionEntry* fn = FindFunction(name)) {
        // A bar is both the name and the opening sign of its function, so no "(" follows. In |T-3|
        // the argument ends at the second bar because no operator begins with one.
        const bool bars = name == QLatin1String("|");
        if (!bars && ReadNonBlank() != QLatin1Char('('))
            Fail(kOpenExpected);
        auto node = MakeNode(kNodeFunction, fn->operation);
        if (fn->operation == kFnWenn) {
            // The condition is written first but stored third: WENN(T>2;1;0) puts T>2 in third, 1
            // in first and 0 in second.
            node->third = Logic();
            if (ReadNonBlank() != QLatin1Char(';'))
                Fail(kSemicolonExpected);
            node->first = Logic();
            if (ReadNonBlank() != QLatin1Char(';'))
                Fail(kSemicolonExpected);
            node->second = Logic();
        } else {
            node->first = Logic();
        }
        const QChar close = ReadNonBlank();
        if (bars && close != QLatin1Char('|'))
            Fail(kBarExpected);
        if (!bars && close != QLatin1Char(')'))
            Fail(kCloseExpected);
        return node;
    }
    // An argument left out, as in SIN(), brings the closing parenthesis here as the name.
    if (name == QLatin1String(")"))
        Fail(kMissingArgument);

    auto node = MakeNode(kNodeReference, 0);
    // Converted before the "(" is looked for, so a word that is neither function nor number raises
    // EConvertError even when the parenthesis is missing too.
    node->id = platform::StrToInt(name);
    if (ReadNonBlank() != QLatin1Char('('))
        Fail(kOpenExpected);
    node->first = Logic();
    if (ReadNonBlank() != QLatin1Char(')'))
        Fail(kCloseExpected);
    return node;
}

} // namespace model
