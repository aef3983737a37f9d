/*
 * Turns formulas between the typed text, with names in brackets, and the stored form, with ids
 * between "#" marks, and checks a typed text. Both text-to-stored entry points run Convert in one
 * pass, leniently for storing and strictly for checking. Convert records a span for each reference
 * it replaces. The check then compiles the stored form and uses those spans to carry the
 * compiler's position back to the text the user sees.
 */
#include "model/formulatext.h"

#include "model/compiler.h"
#include "model/interpreter.h"
#include "platform/numberformat.h"

namespace model {
namespace {

// The conversion both GetFormula and the check run; strict stops at the
// first fault with its message, otherwise faults end or keep text as the
// header says.
TFormulaText Convert(const QString& text, const NameToIdEvent& nameToId, bool strict)
{
    TFormulaText result;
    auto fail = [&](const QString& message, int position) {
        result.ok = false;
        result.message = message;
        result.errorPosition = position;
    };

    int open = -1; // position of the "[" of the reference being read
    // Text before this index is already in the formula or dropped with its reference; while a
    // reference is open it lags behind, so the final append starts at the bracket instead.
    int copied = 0; // text copied up to here
    const int length = static_cast<int>(text.size());
    for (int i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('[')) {
            if (open >= 0) {
                if (strict)
                    fail(kMsgRefAlreadyOpen, i);
                // The reference read so far is left out, as is the rest.
                return result;
            }
            result.formula += text.mid(copied, i - copied);
            open = i;
        } else if (c == QLatin1Char(']')) {
            if (open < 0) {
                // The text before the stray bracket is kept in both modes; only the strict one
                // also clears ok.
                result.formula += text.mid(copied, i - copied);
                if (strict)
                    fail(kMsgRefNotOpen, i);
                return result;
            }
            const QString name = text.mid(open + 1, i - open - 1);
            const std::int32_t id = nameToId ? nameToId(name) : 0;
            if (id == -1) {
                if (strict) {
                    fail(kMsgRefUndefined, open);
                    return result;
                }
                // No span is needed: the name keeps its length, so the shift between the two forms
                // stays the same.
                result.formula += text.mid(open, i - open + 1);
            } else {
                const QString stored = QLatin1Char('#') + QString::number(id) + QLatin1Char('#');
                result.spans.push_back({static_cast<int>(result.formula.size()), static_cast<int>(stored.size()),
                                        open, i - open + 1});
                result.formula += stored;
            }
            // Unknown names are listed too in the lenient mode, and a name used twice appears
            // twice.
            result.names.append(name);
            open = -1;
            copied = i + 1;
        }
    }
    // A reference still open stays as typed (the compiler refuses its "[").
    result.formula += text.mid(open >= 0 ? open : copied);
    return result;
}

} // namespace

QString FormulaToText(const QString& formula, const IdToNameEvent& idToName)
{
    if (!idToName)
        return formula;
    QString text;
    int i = 0;
    const int length = static_cast<int>(formula.size());
    while (i < length) {
        const QChar c = formula.at(i);
        if (c == QLatin1Char('#')) {
            const qsizetype close = formula.indexOf(QLatin1Char('#'), i + 1);
            if (close > i) {
                if (auto id = platform::ParseDecimalInt(formula.mid(i + 1, close - i - 1))) {
                    text += QLatin1Char('[') + idToName(*id) + QLatin1Char(']');
                    i = static_cast<int>(close) + 1;
                    continue;
                }
            }
        }
        // Only this one mark is copied, so the next "#" can still open a reference: in "#a#5#" the
        // id 5 is found.
        text += c;
        ++i;
    }
    return text;
}

int TFormulaText::MapErrorPosition(int formulaPosition) const
{
    // Spans lie in ascending order, so the last one passed gives the whole shift. With
    // "1+[Miete]*x" stored as "1+#12#*x", the span ends at 9 in the text and 6 in the formula;
    // position 7 becomes 10, and position 3, inside the reference, becomes 9.
    int shift = 0;
    for (const Span& span : spans) {
        if (formulaPosition < span.formulaStart)
            break;
        if (formulaPosition < span.formulaStart + span.formulaLength)
            return span.textStart + span.textLength;
        shift = span.textStart + span.textLength - (span.formulaStart + span.formulaLength);
    }
    return formulaPosition + shift;
}

TFormulaText TextToFormula(const QString& text, const NameToIdEvent& nameToId)
{
    TFormulaText result = Convert(text, nameToId, false);
    result.formula.truncate(kMaxFormulaText);
    return result;
}

TFormulaText CheckFormulaText(const QString& text, const NameToIdEvent& nameToId)
{
    TFormulaText result = Convert(text, nameToId, true);
    if (!result.ok)
        return result;
    // The limit counts the stored form, so a text with long names may itself be longer.
    if (result.formula.size() > kMaxFormulaText) {
        result.ok = false;
        result.message = kMsgFormulaTooLong.arg(kMaxFormulaText);
        result.errorPosition = result.MapErrorPosition(kMaxFormulaText);
        return result;
    }
    TCompiler compiler;
    if (!compiler.Compile(result.formula)) {
        result.ok = false;
        result.message = CheckMessageOfCode(compiler.Error());
        result.errorPosition = result.MapErrorPosition(compiler.ErrorPosition());
    }
    return result;
}

QString CheckMessageOfCode(std::uint8_t code)
{
    switch (code) {
    case kSemicolonExpected: return QStringLiteral("\";\" erwartet");
    case kBadLogicWord: return QStringLiteral("ODER bzw. UND erwartet");
    // A new compiler code needs its text in FormulaErrorText or a case above.
    default: return FormulaErrorText(code);
    }
}

Extended FormulaFirstValue(const QString& formula)
{
    TInterpreter interpreter;
    interpreter.SetFormula(formula);
    return interpreter.FirstValue();
}

} // namespace model
