#pragma once
// Completing message texts that carry a "#" where a name goes:
//   ReplaceHashMark("Soll der Knoten # wirklich gelöscht werden?", ">Fertigung<")

#include <QString>

namespace model {

// The text with its first "#" replaced by the word; a text without "#" as it
// is. Further "#" stay.
QString ReplaceHashMark(const QString& text, const QString& word);

} // namespace model
