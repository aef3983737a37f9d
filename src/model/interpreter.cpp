#include "model/interpreter.h"

#include "model/safemath.h"
#include "platform/errors.h"
#include "platform/uiservices.h"

#include <algorithm>
#include <cmath>

namespace model {

void TInterpreter::SetSource(const TSourceRec& record)
{
    AssignSourceRec(record, m_source);
    SetFormula(record.formula);
}

void TInterpreter::SetFormula(const QString& text)
{
    m_source.formula = text;
    m_tree.reset();
    m_lookup.clear();
    m_references.clear();
    if (text.isEmpty())
        return;

    // Every reference is complete before the user interface gets a turn, so
    // that nothing it runs meets a half set-up interpreter.
    const TIntList ids = GetFormulaIds(text);
    std::vector<TReference> references;
    references.reserve(static_cast<size_t>(ids.Count()));
    for (std::int32_t id : ids.Items())
        references.push_back({id, OnGetSeries ? OnGetSeries(id) : nullptr});
    m_references = std::move(references);
    for (const TReference& r : m_references) {
        const bool known = std::any_of(m_lookup.begin(), m_lookup.end(),
                                       [&](const auto& e) { return e.first == r.id; });
        if (!known)
            m_lookup.emplace_back(r.id, r.series.get());
    }
    std::sort(m_lookup.begin(), m_lookup.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    if (!m_references.empty())
        platform::Ui().ProcessEvents();

    TCompiler compiler;
    m_tree = compiler.Compile(text);
}

std::unique_ptr<TRealList> TInterpreter::Evaluate(int count) const
{
    auto result = std::make_unique<TRealList>(count < 0 ? 0 : count);
    if (!m_tree)
        return result;
    const int n = result->Count();
    const std::uint8_t mode = m_source.mode;
    Extended prev = mode == kModeDifference ? m_source.startValue : 0.0L;
    for (int i = 0; i < n; ++i) {
        Extended a = EvaluateNode(*m_tree, static_cast<Extended>(i));
        if (mode == kModeCumulate) {
            a += prev;
            prev = a;
        } else if (mode == kModeDifference) {
            const Extended d = a - prev;
            prev = a;
            a = d;
        }
        if (m_source.clamp)
            a = ClampReal(a, m_source.minimum, m_source.maximum);
        result->SetItem(i, a);
    }
    return result;
}

Extended TInterpreter::FirstValue() const
{
    return m_tree ? EvaluateNode(*m_tree, 0.0L) : 0.0L;
}

const TRealList* TInterpreter::SeriesOf(std::int32_t id) const
{
    const auto it = std::lower_bound(m_lookup.begin(), m_lookup.end(), id,
                                     [](const auto& e, std::int32_t v) { return e.first < v; });
    return it != m_lookup.end() && it->first == id ? it->second : nullptr;
}

Extended TInterpreter::ReferenceValue(const FormulaNode& node, Extended period) const
{
    const Extended p = EvaluateNode(*node.first, period);
    const TRealList* series = SeriesOf(node.id);
    if (!series)
        return 0;
    const int count = series->Count();
    int index;
    if (p < 0)
        index = 0;
    else if (p >= count)
        index = count - 1;
    else
        index = static_cast<int>(p); // truncates toward zero
    return series->GetItem(index);
}

// Numbers, T, negations, comparisons and series values are 6-byte values
// already; only arithmetic and function results need rounding (which also
// raises the overflow error beyond the 6-byte range).
Extended TInterpreter::EvaluateNode(const FormulaNode& node, Extended period) const
{
    switch (node.kind) {
    case kNodeNumber:
        return node.value;
    case kNodePeriod:
        return period;
    case kNodeNegation:
        return -EvaluateNode(*node.first, period);
    case kNodeReference:
        return ReferenceValue(node, period);
    case kNodeArithmetic: {
        const Extended x = EvaluateNode(*node.first, period);
        const Extended y = EvaluateNode(*node.second, period);
        Extended r = 0;
        switch (node.operation) {
        case kOpAdd: r = SafeMath.Add(x, y); break;
        case kOpSubtract: r = SafeMath.Subtract(x, y); break;
        case kOpMultiply: r = SafeMath.Multiply(x, y); break;
        case kOpDivide: r = SafeMath.Divide(x, y); break;
        case kOpPower: r = SafeMath.Power(x, y); break;
        }
        return platform::RoundToReal48(r);
    }
    case kNodeLogic: {
        const Extended x = EvaluateNode(*node.first, period);
        const Extended y = EvaluateNode(*node.second, period);
        bool holds = false;
        switch (node.operation) {
        case kOpLess: holds = x < y; break;
        case kOpLessEqual: holds = x <= y; break;
        case kOpGreater: holds = x > y; break;
        case kOpGreaterEqual: holds = x >= y; break;
        case kOpEqual: holds = x == y; break;
        case kOpNotEqual: holds = x != y; break;
        case kOpOder: holds = x == 1 || y == 1; break;
        case kOpUnd: holds = x == 1 && y == 1; break;
        }
        return holds ? 1.0L : 0.0L;
    }
    case kNodeFunction: {
        if (node.operation == kFnWenn)
            return EvaluateNode(*node.third, period) == 1 ? EvaluateNode(*node.first, period)
                                                         : EvaluateNode(*node.second, period);
        const Extended x = EvaluateNode(*node.first, period);
        Extended r = 0;
        switch (node.operation) {
        case kFnSin: r = SafeMath.Sin(x); break;
        case kFnCos: r = SafeMath.Cos(x); break;
        case kFnTan: r = SafeMath.Tan(x); break;
        case kFnCot: r = SafeMath.Cot(x); break;
        case kFnArcSin: r = SafeMath.ArcSin(x); break;
        case kFnArcCos: r = SafeMath.ArcCos(x); break;
        case kFnArcTan: r = SafeMath.ArcTan(x); break;
        case kFnArcCot: r = SafeMath.ArcCot(x); break;
        case kFnSinh: r = SafeMath.Sinh(x); break;
        case kFnCosh: r = SafeMath.Cosh(x); break;
        case kFnTanh: r = SafeMath.Tanh(x); break;
        case kFnCoth: r = SafeMath.Coth(x); break;
        case kFnArSinh: r = SafeMath.ArSinh(x); break;
        case kFnArCosh: r = SafeMath.ArCosh(x); break;
        case kFnArTanh: r = SafeMath.ArTanh(x); break;
        case kFnArCoth: r = SafeMath.ArCoth(x); break;
        case kFnExp: r = SafeMath.Exp(x); break;
        case kFnLog: r = SafeMath.Log10(x); break;
        case kFnLn: r = SafeMath.Ln(x); break;
        case kFnAbs: r = std::fabs(x); break;
        case kFnSqrt:
            if (x < 0)
                throw platform::EInvalidOp(QStringLiteral("Ungültige Gleitkommaoperation"));
            r = std::sqrt(x);
            break;
        }
        return platform::RoundToReal48(r);
    }
    }
    return 0;
}

} // namespace model
