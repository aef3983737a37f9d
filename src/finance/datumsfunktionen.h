#pragma once
// Dates of the asset import and the asset adapter: the date in the text of
// an imported cell, and the conversion between a date and the model's month
// index (year * 12 + month - 1, 16 bits).
//
// A date is a QDate; the null QDate stands for "no date".

#include <QDate>
#include <QString>

#include <cstdint>

namespace finance {

// ParseDateText: the date in a cell's text.
//  - "M.Y" (one separator): day 1; a year below 30 gets 2000 added, then a
//    year below 100 gets 1900 added ("3.05" and "3/5" are March 2005, "3.75"
//    March 1975, "3.2030" March 2030).
//  - "D.M.Y" (two separators): a year of exactly two characters below 50 is
//    20xx, from 50 on 19xx; a year of other length stays ("24.12.5" lies in
//    the year 5).
// Separators are "-", "." and "/". They are counted from the left: each
// occurrence of the separator found first counts; another separator
// character sets the count back to 0 and the next separator found is
// counted anew ("24-12.99" has none left and is no date; "1-2.3.4" has one,
// ".", and its month part "1-2" is no number).
// The null date for no separator, for more than two, and for a date that
// does not exist (month 13, 31 February, year 0 or beyond 9999). A part that
// is no integer raises platform::EConvertError, which the callers catch.
QDate ParseDateText(const QString& text);

// MonthIndexToDate: the first day of the month (the index read as unsigned
// 16 bits); the null date for an index in the year 0.
QDate MonthIndexToDate(std::uint16_t monthIndex);

// DateToMonthIndex: year * 12 + month - 1 in 16 bits; 0 for the null date.
std::uint16_t DateToMonthIndex(const QDate& date);

} // namespace finance
