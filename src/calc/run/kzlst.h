#pragma once
// What a key-figure formula may refer to, as the editor of a key figure
// offers it: the catalogue of references and the predefined table values of
// the program folder's "KZ.LST".
//
// "KZ.LST" (program folder, read-only): records of 256 bytes, each a length
// byte and up to 255 characters (Windows-1252), read to the end of the file;
// a short last record is read as far as it goes and empty records are
// skipped.
//   "[" name "]" rest     a category: name is the text up to "]" (empty
//                         without one); when rest holds "(", the text after
//                         it without the record's last character is the
//                         prefix of the entries that follow, else the prefix
//                         is empty
//   text " (" code ")"    an entry: its text is what stands before the
//                         character in front of "(", its code the number
//                         between "(" and the record's last character; its
//                         prefix is the category's prefix + " : ", cut to 10
//                         characters; its value is the code in the high half
//                         and 0 in the low half (a table value, kind 6)
//   anything else         ignored
// An entry whose code is no whole number that fits the high half names no
// table value and is left out. The file is read only up to kMaxKZListSize.
//
// The catalogue (BuildKZCatalogue) lists, in this order: the other key
// figures ("KNZ : "), the global parameters ("GP : "), the cost-unit and the
// cost-centre parameters ("KT : ", "KST : "), the direct-cost and the
// overhead accounts ("DK : ", "SK : "), the categories and entries of
// "KZ.LST", then the values of single cost units and cost centres:
//   "KT : " node text + ", KT " + parameter      parameter id | node id << 16
//   "KT : " node text + ", DK "/", SK " + account  -account id | node id << 16
//   "KT : " node text + ", " + cost block          block code | node id << 16
//   "KST : " node text + ", KST " + parameter     parameter id | -node id << 16
//   "KST : " node text + ", SK " + account        -account id | -node id << 16
// Objects are entries of type 1 with their handle; table and node values are
// entries of type 0 with the encoded value. Categories carry the value -1.

#include "structure/references.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace calc {

class TKZ;
class TKZList;

inline const QString kKZListName = QStringLiteral("KZ.LST");
constexpr int kKZListRecordSize = 256;
constexpr qint64 kMaxKZListSize = qint64(kKZListRecordSize) * 65536;
// The marker value of a category in the list of "KZ.LST".
constexpr std::int32_t kKZCategory = -1;

// The value of kind 6 made of its two signed 16-bit halves.
std::int32_t EncodeKZValue(int high, int low);

// The categories and entries of the bytes of a "KZ.LST", in file order.
structure::TReferenceList ParseKZList(const QByteArray& bytes);
// The same from the file (empty name: KZListFileName()). A missing file, one
// that cannot be read or one larger than kMaxKZListSize raises
// platform::EInOutError.
structure::TReferenceList ReadKZList(const QString& fileName = QString());
// "KZ.LST" beside the executable, or the file set by SetKZListFileName.
QString KZListFileName();
// Another "KZ.LST" in place of the program folder's; empty goes back to it.
void SetKZListFileName(const QString& fileName);

// The shipped "KZ.LST": a category per standard report with a prefix of its
// own and one entry per row that a table code reaches, named after the row of
// the report's layout.
QByteArray MakeKZListBytes();

// The cost blocks of a cost unit that a key figure may read, in the order of
// the picker, with the low half that names each.
struct TKZCostBlock {
    const char* name;
    int code;
};
const std::vector<TKZCostBlock>& KZCostBlocks();

struct TKZCatalogue {
    // Everything a formula may name, in the order above.
    structure::TReferenceList references;
    // Positions in references of each kind of object.
    std::vector<int> keyFigures, globals, costUnitParams, costCentreParams, directAccounts, structureAccounts;
    // The categories of "KZ.LST" with the positions of their entries; a
    // category of the empty name first takes entries before any category.
    struct TCategory {
        QString name;
        std::vector<int> entries;
    };
    std::vector<TCategory> tables;

    // The value of the first entry whose prefix + text is name; -1 when none.
    // Objects answer their handle, values the handle that stands for them in
    // a formula of the list.
    std::int32_t NameToId(const QString& name, TKZList& keyFigures) const;
    // prefix + text of the first entry behind the handle; empty when none.
    QString IdToName(std::int32_t handle, const TKZList& keyFigures) const;
};
// The catalogue of the editor of one key figure (excluded: the key figure
// itself), with the entries of "KZ.LST" given.
TKZCatalogue BuildKZCatalogue(TKZList& keyFigures, const TKZ* excluded, const structure::TReferenceList& kzList);

// The items of the picker of values of single nodes: under "Parameter" and
// under "Kostenarten".
struct TKZPickerItems {
    QStringList parameters;
    QStringList accounts;
};
TKZPickerItems KZPickerItems(TKZList& keyFigures, bool costCentres);

} // namespace calc
