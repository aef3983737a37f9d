#pragma once
// The units of measure that the parameter dialogs offer: a list of texts
// kept with the cost-unit tree. Unit texts compare without regard to case.
//
// File "UNITS.LST" in the working folder, little-endian: int32 count n, then
// n entries of int32 length and that many characters (Windows-1252). The file
// is read once at project open and erased right after reading; the next save
// writes it again. Counts and lengths are checked against what remains; a bad
// file raises platform::EInOutError and leaves the list as it was.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace structure {

class TUnitList {
public:
    static inline const QString kFileName = QStringLiteral("UNITS.LST");

    TUnitList() = default;

    int Count() const { return static_cast<int>(m_units.size()); }
    const QStringList& Units() const { return m_units; }
    // The position of a text, compared without regard to case; -1 when absent.
    int IndexOf(const QString& text) const;
    // Appends the text unless the list already holds it.
    void AddUnit(const QString& text);
    void Clear() { m_units.clear(); }

    void SetFolder(const QString& folder) { m_folder = folder; }
    const QString& Folder() const { return m_folder; }
    // Folder + "UNITS.LST".
    QString GetFileName() const;
    // Reads the file into the list in place of what it held, then erases the
    // file. A missing or bad file raises platform::EInOutError and changes
    // nothing (the file stays).
    void LoadFromFile();
    // Writes the file anew through a temporary file; a failure raises
    // platform::EInOutError.
    void SaveToFile() const;

    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& bytes);

private:
    QStringList m_units;
    QString m_folder;
};

// The unit list of the current model (planmodel.h).
TUnitList& UnitList();

} // namespace structure
