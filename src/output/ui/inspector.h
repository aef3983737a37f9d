#pragma once
// The property inspector "Druckvorschaueinstellungen": the report objects'
// settings as entries (names left, values right) that the user types, picks
// or sets through a dialog. Values stay in the entries until "Änderungen
// übernehmen" hands them to every object at once; "Änderungen verwerfen"
// takes the objects' values back. A second page inserts pictures and texts
// and deletes objects.
//
// Entries of an object carry ids unique within it; siblings are sorted by
// caption. Editor kinds: 1 dialog, 2 real number, 3 integer, 4 pick list,
// 6 free text, 7 group heading.

#include "output/printpreview.h"

#include <QDialog>
#include <QStringList>

#include <map>
#include <vector>

class QComboBox;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace output {

class TfrmPrintPreview;

struct TInspectorInfo {
    std::int32_t id = -1;
    std::int32_t parent = -1; // id of the parent entry, -1 at the top
    QString caption;
    std::uint8_t kind = 9;
    QString value = QStringLiteral("...");
    QString data;             // a colour number, a picture file, edited text
    QStringList choices;
};
using TInspectorEntries = std::vector<TInspectorInfo>;

// The entries of an object from its fields.
TInspectorEntries FillInspector(const TPreviewObject& object);
// Takes the entries into the object; answers whether anything changed.
// A number entry that is no number raises platform::EConvertError.
bool ApplyInspector(TPreviewObject& object, const TInspectorEntries& entries, TPrintPreview& report);

class TfrmInspector : public QDialog {
    Q_OBJECT
public:
    TfrmInspector(TPrintPreview& report, TfrmPrintPreview* preview);

    // Object lists and the entries of the current object anew.
    void Rebuild();
    // Every object's entries from its fields again (a loaded report).
    void Reload();
    void SelectObject(int index);
    int ObjectIndex() const { return m_index; }
    // The entries waiting for the current object.
    TInspectorEntries& Entries();
    // The entry by id of the current object (nullptr for none).
    TInspectorInfo* Entry(int id);
    // Sets a value as the user would; false when the kind refuses the text:
    // a number entry takes what the program's German number reading takes
    // ("1.234,5", not "0.123"), an integer entry a whole number ("1.000").
    // A refused number says why in an error message; the entry keeps its
    // value.
    bool SetValue(int id, const QString& text);

    void btnUpdateClick();
    void btnCancelClick();
    void btnNewPictureClick();
    void btnNewTextClick();
    // The dialog of an entry (fonts, colours, files, the text editor).
    bool EditProperty(int id);

private:
    void FillTree();
    // SetValue without showing the rows anew and without a word: a refused
    // number leaves its message in refusal.
    bool TakeValue(int id, const QString& text, QString& refusal);
    void ItemChanged(QTreeWidgetItem* item, int column);
    void ItemClicked(QTreeWidgetItem* item, int column);
    void ItemDoubleClicked(QTreeWidgetItem* item, int column);
    void ResetEntries();

    TPrintPreview& m_report;
    TfrmPrintPreview* m_preview;
    int m_index = 0;
    std::map<const TPreviewObject*, TInspectorEntries> m_entries;
    QComboBox* m_objects = nullptr;
    QTreeWidget* m_tree = nullptr;
    QListWidget* m_delete = nullptr;
    bool m_filling = false;
};

} // namespace output
