#pragma once
// The formula interpreter: computes a calculated value over the planning
// horizon from a source record. It asks its owner for the series of every item
// the formula refers to, compiles the formula into a tree and a flat program,
// evaluates the program over all periods at once and applies the record's mode
// and cap. When a period raises an error it evaluates the tree period by
// period, which raises that error as the user knows it.

#include "model/compiler.h"
#include "model/formulaprogram.h"
#include "model/reallist.h"
#include "model/sourcerec.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace model {

class TInterpreter {
public:
    // Hands back a fresh series for an item id (nil when the item is unknown);
    // the interpreter owns it from then on.
    using GetSeriesEvent = std::function<std::unique_ptr<TRealList>(std::int32_t id)>;

    struct TReference {
        std::int32_t id = 0;
        std::unique_ptr<TRealList> series;
    };

    TInterpreter() = default;
    TInterpreter(const TInterpreter&) = delete;
    TInterpreter& operator=(const TInterpreter&) = delete;

    // Set by the owner before the formula is set.
    GetSeriesEvent OnGetSeries;

    // Copies the record, then sets its formula.
    void SetSource(const TSourceRec& record);
    // Collects the series of every reference, lets the user interface handle
    // its pending events once, then compiles. An empty or failing formula
    // leaves no tree. An id between "#" that is no whole number raises
    // EConvertError; so do the compiler's exceptions.
    void SetFormula(const QString& text);

    // count values (owned by the caller); zeros without a tree. Works in the
    // interpreter's own scratch columns, so one interpreter evaluates on one
    // thread at a time.
    std::unique_ptr<TRealList> Evaluate(int count) const;
    // The value at period index 0 without mode and cap; 0 without a tree.
    Extended FirstValue() const;

    const TSourceRec& Source() const { return m_source; }
    const FormulaNode* Tree() const { return m_tree.get(); }
    const std::vector<TReference>& References() const { return m_references; }

private:
    bool EvaluateProgram(int n, TRealList& result) const;
    void EvaluateStepByStep(TRealList& result) const;
    Extended EvaluateNode(const FormulaNode& node, Extended period) const;
    Extended ReferenceValue(const FormulaNode& node, Extended period) const;
    const TRealList* SeriesOf(std::int32_t id) const;

    TSourceRec m_source;
    std::unique_ptr<FormulaNode> m_tree;
    std::unique_ptr<TFormulaProgram> m_program; // with its own scratch columns
    // Scratch of Evaluate: a result's 6-byte values as words, and its block.
    mutable std::vector<std::uint64_t> m_words;
    mutable std::vector<std::uint8_t> m_raw;
    std::vector<TReference> m_references;
    // The first reference record per id, sorted by id, for the hot path.
    std::vector<std::pair<std::int32_t, const TRealList*>> m_lookup;
};

} // namespace model
