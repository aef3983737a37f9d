#include "model/interpreter.h"

#include "platform/eventpump.h"
#include "platform/uiservices.h"

#include <algorithm>
#include <cstring>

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
    m_program.reset();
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
    // A run sets a formula for every cell it calculates: the pumps follow
    // the clock, not their number.
    if (!m_references.empty())
        platform::PumpEventsByClock();

    TCompiler compiler;
    m_tree = compiler.Compile(text);
    if (m_tree)
        m_program = std::make_unique<TFormulaProgram>(*m_tree);
}

std::unique_ptr<TRealList> TInterpreter::Evaluate(int count) const
{
    const int n = count < 0 ? 0 : count;
    if (m_program && n > 0 && n <= TRealList::kMaxCount) {
        auto result = std::make_unique<TRealList>(0);
        if (EvaluateProgram(n, *result))
            return result;
    }
    // A length beyond what a series holds raises the series' own error here.
    auto result = std::make_unique<TRealList>(n);
    if (m_tree)
        EvaluateStepByStep(*result);
    return result;
}

namespace {

// The record's mode and cap on the formula's values, period by period as they
// are stored: the running sum and the previous value keep 80 bits.
template <class Values>
void StoreWithMode(const TSourceRec& source, TRealList& result, Values value)
{
    const int n = result.Count();
    const std::uint8_t mode = source.mode;
    Extended prev = mode == kModeDifference ? source.startValue : 0.0L;
    for (int i = 0; i < n; ++i) {
        Extended a = value(i);
        if (mode == kModeCumulate) {
            a += prev;
            prev = a;
        } else if (mode == kModeDifference) {
            const Extended d = a - prev;
            prev = a;
            a = d;
        }
        if (source.clamp)
            a = ClampReal(a, source.minimum, source.maximum);
        result.SetItem(i, a);
    }
}

} // namespace

// All n periods at once into the empty result; false when some period raises
// an error, with the result left empty. Before that period the step-by-step
// way would have stored the same values, and the mode's own overflow comes in
// the same period.
bool TInterpreter::EvaluateProgram(int n, TRealList& result) const
{
    const double* values = m_program->Run(n, [this](std::int32_t id) { return SeriesOf(id); });
    m_words.resize(static_cast<size_t>(n));
    const std::uint64_t* words = m_words.data();
    if (!ToReal48Words(values, n, m_words.data()))
        return false;
    if (m_source.mode == kModeUse && !m_source.clamp) {
        // Each word's 8 bytes in turn; the next value overwrites the last 2,
        // the slack takes those of the last one.
        const size_t size = static_cast<size_t>(n) * TRealList::kValueSize;
        m_raw.resize(size + 2);
        std::uint8_t* raw = m_raw.data();
        for (int i = 0; i < n; ++i)
            std::memcpy(raw + static_cast<size_t>(i) * TRealList::kValueSize, &words[i], sizeof words[i]);
        result.SetRaw(raw, static_cast<qint64>(size), n);
        return true;
    }
    result.SetCount(n);
    StoreWithMode(m_source, result, [values](int i) { return static_cast<Extended>(values[i]); });
    return true;
}

void TInterpreter::EvaluateStepByStep(TRealList& result) const
{
    StoreWithMode(m_source, result, [this](int i) { return EvaluateNode(*m_tree, static_cast<Extended>(i)); });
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
        return StepArithmetic(node.operation, x, y);
    }
    case kNodeLogic: {
        const Extended x = EvaluateNode(*node.first, period);
        const Extended y = EvaluateNode(*node.second, period);
        return StepLogic(node.operation, x, y);
    }
    case kNodeFunction:
        if (node.operation == kFnWenn)
            return EvaluateNode(*node.third, period) == 1 ? EvaluateNode(*node.first, period)
                                                         : EvaluateNode(*node.second, period);
        return StepFunction(node.operation, EvaluateNode(*node.first, period));
    }
    return 0;
}

} // namespace model
