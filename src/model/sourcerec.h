#pragma once
// The source of a calculated value ("Rechenvorschrift"): formula text, an
// optional cap, the mode that turns period results into running sums or
// differences, and the start value of the difference mode. Its stream form is
// a fixed block of 1022 bytes.

#include "model/reallist.h"

#include <QString>

#include <cstdint>

namespace platform {
class BinaryReader;
class BinaryWriter;
} // namespace platform

namespace model {

enum TSourceMode : std::uint8_t {
    kModeUse = 0,        // "verwenden"
    kModeCumulate = 1,   // "kumulieren"
    kModeDifference = 2, // "Differenz zum Vorwert bilden"
};

struct TSourceRec {
    static constexpr int kMaxFormulaLength = 1000;

    // At most 1000 characters; references stand in it as "#" id "#". A NUL
    // character ends the formula.
    QString formula;
    // minimum, maximum and startValue are stored as 6-byte reals.
    Extended minimum = 0;
    Extended maximum = 0;
    bool clamp = false;
    std::uint8_t mode = kModeUse;
    Extended startValue = 0;
};

void ClearSourceRec(TSourceRec& record);
void AssignSourceRec(const TSourceRec& source, TSourceRec& target);
bool SourceRecEquals(const TSourceRec& a, const TSourceRec& b);
constexpr int SourceRecStreamSize() { return 1022; }

// Fills the 1022 bytes at buffer; a longer text is cut to its first 1000
// characters. A nil buffer does nothing. Raises EOverflow when minimum,
// maximum or start value lie beyond the 6-byte range.
void WriteSourceRec(const TSourceRec& record, std::uint8_t* buffer);
// Reads the stream form from buffer, which holds size bytes. A nil buffer
// gives a cleared record; fewer than 1022 bytes raise EInOutError without
// reading past the end. A stored length above 1000 is taken as 1000.
void ReadSourceRec(const std::uint8_t* buffer, qint64 size, TSourceRec& record);

// The same on the program's binary files (checked reads and writes).
void WriteSourceRec(const TSourceRec& record, platform::BinaryWriter& writer);
void ReadSourceRec(platform::BinaryReader& reader, TSourceRec& record);

// The ids between pairs of "#" in the formula, in text order, duplicates kept.
// A piece that is no whole number (also the empty piece after an unpaired "#")
// raises EConvertError.
TIntList GetSourceRecIds(const TSourceRec& record);
TIntList GetFormulaIds(const QString& formula);

} // namespace model
