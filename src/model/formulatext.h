#pragma once
// The two forms of a formula: the text the user reads and types, with every
// reference as its name in square brackets ("[KT : Miete] * 1,1"), and the
// stored form, with every reference as "#" id "#" (compiler.h). The formula
// entry panel converts through its owner's two name events and checks a text
// with the compiler; all of that lives here, so the panel only shows it.
//
// A name that the owner does not know is never stored as "#-1#": the
// conversion keeps it in brackets, which the compiler refuses, and the check
// reports it as an undefined name.

#include "platform/realformats.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

namespace model {

using platform::Extended;

// The owner's events: a name's id (-1 when unknown) and an id's name.
using NameToIdEvent = std::function<std::int32_t(const QString& name)>;
using IdToNameEvent = std::function<QString(std::int32_t id)>;

// The longest formula a source record keeps.
inline constexpr int kMaxFormulaText = 1000;

// The check's messages.
inline const QString kMsgRefAlreadyOpen = QStringLiteral("User-Funktion bereits geöffnet");
inline const QString kMsgRefNotOpen = QStringLiteral("User-Funktion nicht geöffnet");
inline const QString kMsgRefUndefined = QStringLiteral("Undefinierte User-Funktion");
inline const QString kMsgFormulaTooLong = QStringLiteral("Die Formel ist zu lang: höchstens %1 Zeichen.");
inline const QString kMsgNoErrors = QStringLiteral("keine Fehler gefunden");
inline const QString kMsgResult = QStringLiteral("Ergebnis : ");
inline const QString kMsgCharCount = QStringLiteral("Anzahl Zeichen : ");

// Stored form to text: with idToName every "#" id "#" becomes "[" + name +
// "]"; without it, or where the marks hold no whole number, the text stays.
QString FormulaToText(const QString& formula, const IdToNameEvent& idToName);

struct TFormulaText {
    // A reference's place in both forms.
    struct Span {
        int formulaStart;
        int formulaLength;
        int textStart;
        int textLength;
    };

    QString formula;         // the stored form
    QStringList names;       // the names met, in text order
    std::vector<Span> spans; // the references converted
    bool ok = true;
    QString message;         // when not ok
    int errorPosition = 0;   // in the text, when not ok

    // A position in the stored form as a position in the text: every
    // reference counts with the length of its bracketed name; a position
    // inside a reference is its end.
    int MapErrorPosition(int formulaPosition) const;
};

// Text to stored form, as the panel's GetFormula: every "[name]" becomes
// "#" + id + "#" (id 0 without nameToId) and its name is listed. A "[" inside
// a reference or a "]" outside one ends the conversion there; an unknown name
// and a reference still open at the end stay as typed. At most 1000
// characters are kept.
TFormulaText TextToFormula(const QString& text, const NameToIdEvent& nameToId);

// The panel's CheckFormula: converts as TextToFormula but stops at the first
// bracket fault or unknown name with its message and position, refuses a
// result beyond 1000 characters, then compiles; a compiler error gives the
// compiler's text at its position mapped back into the text. The compiler's
// exceptions (an id that is no whole number, a number beyond the 6-byte
// range) pass to the caller.
TFormulaText CheckFormulaText(const QString& text, const NameToIdEvent& nameToId);

// The compiler's message for a code; the two codes without a text of their
// own get one here, since a check must always say what failed.
QString CheckMessageOfCode(std::uint8_t code);

// The value of a stored formula at period index 0 without series, so
// references read 0; 0 when it does not compile. Errors of the guarded maths
// pass to the caller.
Extended FormulaFirstValue(const QString& formula);

} // namespace model
