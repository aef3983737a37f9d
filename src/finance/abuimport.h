#pragma once
// The asset import from delimited text files: reading the file, splitting
// it into a grid, checking the columns assigned to the asset fields and the
// import run itself (validating rows, creating missing cost centres and
// groups, adding the assets through the adapters).
//
// The file is read as UTF-8 when it starts with the UTF-8 byte-order mark
// or its bytes are valid UTF-8, else as Windows-1252 text. It is refused with a German message, before
// anything is shown, when it is larger than kMaxImportBytes, holds a line
// longer than kMaxImportLineLength characters or with more than
// kMaxImportFields fields, or is no text (a NUL byte or a byte the code page
// does not define).
//
// Records end at a line break (CR LF, LF or CR) outside a quoted field.
// Fields: split at the separator; a field that begins with a double quote
// or an apostrophe is quoted up to the same character before the next
// separator, a line break or the end, a doubled qualifier inside stands for
// one. Each field decides for itself whether it is quoted. A field in
// double quotes keeps its line breaks; one in apostrophes only in a file
// whose cells stand in apostrophes (the export's qualifier "'"), since an
// apostrophe also begins plain texts and the formula guard of the export.
// A field whose qualifier never closes is taken as it stands.
//
// Texts read (name, group, cost centre) lose a leading apostrophe that the
// export puts before a formula's first character or a second apostrophe
// (platform::DelimitedTextValue), and are composed (NFC).
//
// Only the user-interface thread uses it.

#include "platform/realformats.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace calc {
class TBarForm;
}

namespace model {
class TTime;
}

namespace finance {

class TAssetAdapters;

inline constexpr qint64 kMaxImportBytes = 32 * 1024 * 1024;
inline constexpr int kMaxImportLineLength = 64 * 1024;
inline constexpr int kMaxImportFields = 256;

// The asset fields of the assignment list, in its order.
enum TImportField {
    kImpNone = 0,          // "nicht importieren"
    kImpName = 1,          // "Anlagenname" (required)
    kImpNummer = 2,        // "Anlagennummer"
    kImpInvest = 3,        // "Investsumme" (required)
    kImpEigenleistung = 4, // "Eigenleistung"
    kImpZugang = 5,        // "Anlagenzugang" (this or the next required)
    kImpInbetriebnahme = 6,
    kImpNutzungsdauer = 7, // required
    kImpAbgang = 8,
    kImpErloes = 9,
    kImpGruppe = 10,
    kImpAfaArt = 11,
    kImpPreissteigerung = 12,
    kImpKostenstelle = 13, // required
    kImportFieldCount = 14
};

QStringList ImportFieldNames();

enum class TImportCheck { None, Integer, Number, Date };
TImportCheck ImportFieldCheck(int field);

// The text of the file, its line breaks as they stand; raises
// platform::Exception with the German message when the file cannot be read
// or is refused (see above).
QString ReadImportFile(const QString& path);
// The fields of the text's first record.
QStringList SplitImportLine(const QString& line, const QString& separator);

// The split file: names of the columns (row 0) and the data rows; column c
// of the wizard's grid (from 1) is index c - 1.
struct TImportGrid {
    QStringList names;
    std::vector<QStringList> rows;
    int columns = 0;

    QString Cell(int row, int column) const; // row from 0, column from 1
};

// Without names in the first record, every column is named "Feld " + its
// number and the first record is data. Raises platform::Exception for a
// record with more than kMaxImportFields fields or longer than
// kMaxImportLineLength characters.
TImportGrid SplitImportFile(const QString& text, const QString& separator, bool firstLineNames);
// The lines as one text, joined by line feeds.
TImportGrid SplitImportFile(const QStringList& lines, const QString& separator, bool firstLineNames);

struct TImportMapping {
    std::array<int, kImportFieldCount> column{}; // grid column per field, 0 none
    int lifeUnit = 0;                            // 0 months, 1 years, 2 percent per year
    platform::Extended factor = 1;               // currency factor of the amounts

    // The field assigned to the column, 0 none.
    int FieldOf(int gridColumn) const;
    // Assigns the field to the column; the column's old field and the
    // field's old column are released.
    void Assign(int gridColumn, int field);
};

// The names of the required fields that have no column.
QStringList MissingImportFields(const TImportMapping& mapping);
// Whether every data cell of the column reads for the field's check.
bool ImportColumnReadable(const TImportGrid& grid, int gridColumn, int field);
// Whether one cell reads for the field's check (for the error list's
// colours), as the import reads it. An empty optional cell reads: the
// amounts (Eigenleistung, Abgangserloes, Preissteigerung) as 0, the dates
// (Anlagenzugang, Inbetriebnahme, Abgangsdatum) and the Anlagennummer as
// none.
bool ImportCellReadable(const QString& text, int field);

// Why a row was not added: the German message and the field whose cell
// holds the fault (kImpNone when no cell does).
struct TImportFault {
    int row = 0; // data row, from 0
    int field = kImpNone;
    QString message;
};

struct TImportResult {
    int imported = 0;
    std::vector<int> failed;          // data rows (from 0) that were not added
    std::vector<TImportFault> faults; // the same rows in the same order, with why
    // "Es wurden n Anlagen importiert" and the failed count.
    QString Text() const;
};

// Why the import would not read the data row (from 0) of the grid, or
// nothing when it reads: the faults of reading and of the register's rules,
// which the error list checks again after each correction. A row that
// reads may still fail when it is written (a cost centre that cannot be
// made, a protected project).
std::optional<TImportFault> ImportRowFault(const TImportGrid& grid, const TImportMapping& mapping,
                                           const model::TTime& time, int row);

// The import run on loaded adapters: validates each row, creates the
// missing cost centres and groups and adds the assets; the adapters' saves
// write the register. bar (when given) shows the step texts, its maximum
// the grid's rows, moved on by each row read and each asset written.
TImportResult RunAssetImport(TAssetAdapters& adapters, const model::TTime& time, const TImportGrid& grid,
                             const TImportMapping& mapping, calc::TBarForm* bar = nullptr);

} // namespace finance
