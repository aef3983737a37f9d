// A text cell of delimited text stays text in a spreadsheet program: what
// would begin a formula gets an apostrophe, and nothing inside a cell can
// end it early and begin another.

#include "platform/delimitedtext.h"

#include <gtest/gtest.h>

using platform::DelimitedTextCell;
using platform::DelimitedTextValue;

TEST(DelimitedText, TextCellsThatWouldBeginAFormulaStayText)
{
    const struct {
        const char* text;
        const char* separator;
        const char* qualifier;
        const char* cell;
    } cases[] = {
        // Formula starts, with and without a qualifier.
        {"=HYPERLINK(\"x\")", ";", "\"", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1+1", ";", "\"", "\"'+1+1\""},
        {"-1.234,56", ";", "\"", "\"'-1.234,56\""},
        {"@SUMME(A1)", "\t", "", "'@SUMME(A1)"},
        {"=1+1", "\t", "", "'=1+1"},
        {"\t=1+1", ";", "\"", "\"'\t=1+1\""},
        {"\r=1+1", ";", "\"", "\"'\r=1+1\""},
        // Plain texts as they are; a formula character later in the text,
        // or after a blank, begins none.
        {"Umsatz", "\t", "", "Umsatz"},
        {"Umsatz", ";", "\"", "\"Umsatz\""},
        {"", ";", "\"", "\"\""},
        {"", "\t", "", ""},
        {"a=1", "\t", "", "a=1"},
        {" =1", ";", "", " =1"},
        // An apostrophe that the reader would take for the guard gets one
        // more; one before anything else stays as it is.
        {"'=1", ";", "", "''=1"},
        {"''", ";", "\"", "\"'''\""},
        {"'-Rest", "\t", "'", "'''''-Rest'"},
        {"'Zitat", ";", "\"", "\"'Zitat\""},
        {"'", ";", "", "'"},
        // A qualifier inside is doubled, also the apostrophe when it is the
        // qualifier, so that the cell ends where it should.
        {"a\";\"=1", ";", "\"", "\"a\"\";\"\"=1\""},
        {"=x", ";", "'", "'''=x'"},
        // Without a qualifier, what would split the cell becomes a blank;
        // a tab so replaced begins no formula.
        {"a\t=cmd", "\t", "", "a =cmd"},
        {"a;=cmd", ";", "", "a =cmd"},
        {"a\r\n=cmd", "\t", "", "a  =cmd"},
        {"\t=1", "\t", "", " =1"},
        // With one, a line break stays inside the quoted cell.
        {"a\r\n=cmd", ";", "\"", "\"a\r\n=cmd\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DelimitedTextCell(QString::fromUtf8(c.text), QString::fromUtf8(c.separator), QString::fromUtf8(c.qualifier)),
                  QString::fromUtf8(c.cell))
            << c.text << " | " << c.separator << " | " << c.qualifier;
    }
}

TEST(DelimitedText, ACellReadsBackAsTheTextItWasMadeOf)
{
    for (const char* text : {"=1+1", "-Rest", "@Gruppe", "+49", "Umsatz", "'Zitat", "'", "", "-", "'=1", "'-Rest",
                             "''", "'''x", "'@", "\t=1"}) {
        const QString value = QString::fromUtf8(text);
        EXPECT_EQ(DelimitedTextValue(DelimitedTextCell(value, QStringLiteral(";"))), value) << text;
    }
    // A leading apostrophe of a file from elsewhere stays unless it stands
    // where the guard does.
    EXPECT_EQ(DelimitedTextValue(QStringLiteral("'Zitat")), QStringLiteral("'Zitat"));
    EXPECT_EQ(DelimitedTextValue(QStringLiteral("'-1")), QStringLiteral("-1"));
    EXPECT_EQ(DelimitedTextValue(QStringLiteral("''a")), QStringLiteral("'a"));
}
