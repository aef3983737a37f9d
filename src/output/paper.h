#pragma once
// Paper sizes of a report: codes 0 to 27 in this order: Default, Letter,
// LetterSmall, Tabloid, Ledger, Legal, Statement, Executive, A3, A4, A4Small,
// A5, B4, B5, Folio, Quarto, 10X14, 11X17, Note, Env9, Env10, Env11, Env12,
// Env14, CSheet, DSheet, ESheet, Custom. Codes 1 to 26 are the printer paper
// codes of the same number.

#include <cstdint>

namespace output {

inline constexpr std::uint8_t kPaperDefault = 0;
inline constexpr std::uint8_t kPaperA4 = 9;
inline constexpr std::uint8_t kPaperCustom = 27;

} // namespace output
