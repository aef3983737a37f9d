#pragma once
// What makes up a number: the drill-down tables made from the records of the
// last calculation ("DD.DB", see drilldown.h), and the user's own queries over
// them.
//
// A report row's drill-down runs the queries of that row one after the other
// on the alias of the drill-down store (its TvrBase), each adding its rows to
// the table of the one before: row 1 "GESAMT", under it the headers, groups
// and items of the records. A
// record's values go into the row made for it and into every row above it,
// so that row 1 holds the sum of everything listed. With more than one
// collected variant every period gets a column per variant (and the
// deviation column of the calculation set); otherwise one column per period.
// Rows that stay empty are removed; a table without rows is no answer, and
// the user is told that there is nothing to show.
//
// The free queries of the dialog "Auswertungen von den Drill-Down-
// Informationen" run in the read-only mode of the query layer: one SELECT or
// WITH statement, bounded, nothing changed. Their text, parameters and sum
// choices are kept in TFreeQuery and travel in ".sql" files:
//   int32 n; n lines, each int32 length and that many Windows-1252 bytes;
//   int32 m; m parameters in the order of the query's parameters, each int32
//     kind: 0 unknown; 1 integer and its int32 value; 2 string, int32 length
//     and the bytes;
//   int32 the number of checked sum boxes (bits 0-4 of the flags);
//   1 byte the sum flags.
// A file is read completely and checked (every count against what remains,
// nothing left over) before anything is taken over.

#include "platform/realformats.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace calc {

class TDrillDown;
class TKumuFeld;
class TVari;

using platform::Extended;

inline const QString kNoDrillDownText = QStringLiteral("Keine Drill-Down-Informationen vorhanden für");

// The reports with drill-down rows, by their table numbers.
inline constexpr int kDrillBetriebsergebnis = 2;
inline constexpr int kDrillPlanbilanz = 3;
inline constexpr int kDrillGuV = 4;
inline constexpr int kDrillKostenarten = 6;
inline constexpr int kDrillKapitalfluss = 7;
inline constexpr int kDrillLiquiditaet = 9;

// Bits of the sum flags: a sum row whenever one of the checked key columns
// changes, captioned with the chosen name column (NAME_2 when none is).
inline constexpr std::uint8_t kSumSource0 = 0x01;
inline constexpr std::uint8_t kSumSource1 = 0x02;
inline constexpr std::uint8_t kSumId1 = 0x04;
inline constexpr std::uint8_t kSumId2 = 0x08;
inline constexpr std::uint8_t kSumId3 = 0x10;
inline constexpr std::uint8_t kSumKeys = 0x1F;
inline constexpr std::uint8_t kSumName1 = 0x20;
inline constexpr std::uint8_t kSumName2 = 0x40;
inline constexpr std::uint8_t kSumName3 = 0x80;

// Bounds of a ".sql" file; a query text is a few lines, so anything far
// beyond is not one of ours.
inline constexpr qint64 kSqlFileMaxBytes = 1024 * 1024;
inline constexpr int kSqlMaxLines = 10000;
inline constexpr int kSqlMaxLineLength = 64 * 1024;

struct TQueryParam {
    enum Kind : std::int32_t { Unknown = 0, Integer = 1, String = 2 };
    QString name;
    Kind kind = Unknown;
    std::int32_t integer = 0;
    QString text;
    bool operator==(const TQueryParam&) const = default;
};

// The user's query: its lines, its parameters (named by the text) and the sum
// choices.
class TFreeQuery {
public:
    // The two lines of a new query: "SELECT * FROM DD.DB" and
    // " WHERE (VARI = :VARI)".
    TFreeQuery();

    static QStringList InitialLines();

    const QStringList& Lines() const { return m_lines; }
    QString Text() const { return m_lines.join(QLatin1Char('\n')); }
    // Takes the text and makes the parameter list anew from its ":NAME"s,
    // each keeping the kind and value it had under that name.
    void SetLines(const QStringList& lines);
    void SetText(const QString& text);
    void Reset() { SetLines(InitialLines()); }

    const std::vector<TQueryParam>& Params() const { return m_params; }
    // nullptr when there is no parameter of that name (case ignored).
    TQueryParam* FindParam(const QString& name);

    std::uint8_t SumFlags() const { return m_sumFlags; }
    void SetSumFlags(std::uint8_t flags) { m_sumFlags = flags; }

    QByteArray ToBytes() const;
    // Raises platform::EInOutError with a German text for anything that is
    // not a complete ".sql" file; this query is not touched then.
    static TFreeQuery FromBytes(const QByteArray& bytes);
    // Writes through a temporary file (no half-written file); file errors
    // raise platform::EInOutError.
    void SaveToFile(const QString& path) const;
    // Reads the file completely (bounded) and only then replaces this query.
    void LoadFromFile(const QString& path);

    bool operator==(const TFreeQuery&) const = default;

private:
    QStringList m_lines;
    std::vector<TQueryParam> m_params;
    std::uint8_t m_sumFlags = 0;
};

// The number of sum boxes checked in the flags.
int CheckedSumBoxes(std::uint8_t flags);

// Reads the records of a project's drill-down store with its variants; both
// must outlive the object.
class TTableDrillDown {
public:
    TTableDrillDown(const TVari& variants, const TDrillDown& drillDown) : m_vari(variants), m_drillDown(drillDown)
    {
    }

    // 0 "Erst Kostenarten, dann", 1 "Erst Kostenträger bzw. Kostenstellen,";
    // the dialog's choice, which no query reads.
    std::uint8_t SortOrder = 0;

    // The drill-downs of a report row by its number in the report's layout;
    // text: "Tabelle : " + window caption + ", Zeile : " + row caption.
    // nullptr after the information box when there is nothing to show; an
    // error of the table is shown as such and answers nullptr as well.
    std::unique_ptr<TKumuFeld> DrillBetriebsergebnis(int row, const QString& text);
    std::unique_ptr<TKumuFeld> DrillPlanbilanz(int row, const QString& text);
    std::unique_ptr<TKumuFeld> DrillGuV(int row, const QString& text);
    std::unique_ptr<TKumuFeld> DrillKostenarten(int row, const QString& text);
    std::unique_ptr<TKumuFeld> DrillKapitalfluss(int row, const QString& text);
    std::unique_ptr<TKumuFeld> DrillLiquiditaet(int row, const QString& text);
    // The same by report number (kDrillBetriebsergebnis ...); other numbers
    // answer the information box.
    std::unique_ptr<TKumuFeld> DrillReport(int report, int row, const QString& text);
    // Whether the report row has queries (the report windows offer the
    // double-click only there).
    static bool HasDrillDown(int report, int row);

    // One cost unit of the current variant: direct and structure costs and
    // revenues, imputed depreciation and interest, releases and interest on
    // loans. One column per period.
    std::unique_ptr<TKumuFeld> DrillKostentraeger(std::int32_t node, const QString& text);

    // The user's query in the read-only mode; nullptr when no row is left.
    // Errors of the text raise platform::EDatabaseError with the engine's
    // message; nothing is shown here.
    std::unique_ptr<TKumuFeld> RunFreeQuery(const TFreeQuery& query);

    // The query of the dialog, kept while the program runs.
    TFreeQuery& FreeQuery() { return m_freeQuery; }

    // The dialog (editor kind "TfrmDD", receives this object); true when it
    // was closed with OK or "Ausführen".
    bool ShowQueryDialog();

private:
    const TVari& m_vari;
    const TDrillDown& m_drillDown;
    TFreeQuery m_freeQuery;
};

} // namespace calc
