#pragma once
// TfrmStruktInfo: the notes window of one node, "Anmerkungen zu " + kind text
// + node text, shown without blocking the node dialog that opened it. It
// works on the TStruktInfo (notes.h) that made it:
// - "Speichern" hands the field's lines to the notes, which write them when
//   the node dialog closes (TStruktInfo::CloseNote), and closes the window;
// - "Abbrechen" closes it and keeps nothing;
// - "Alle anzeigen" writes the field's lines at once, then shows the notes of
//   every node of the same tree; "Speichern" and "Alle anzeigen" are off
//   afterwards;
// - "Notiz löschen" deletes the node's note after a confirmation and closes;
// - "Drucken" prints the field, the caption naming the print job.
// Without edit permission the field is read-only and "Speichern" and
// "Notiz löschen" are disabled. Closing the window deletes it; the notes
// forget it by themselves.
//
// RegisterStruktInfoWindow installs the window for TStruktInfo::ShowWindow:
// the selected node's window is made when there is none, else brought up.

#include "platform/ui/userwin.h"

#include <QStringList>

class QPrinter;
class QPushButton;
class QTextEdit;

namespace platform {
class UiServices;
}

namespace structure {

class TStruktInfo;

class TfrmStruktInfo : public platform::ui::TUserWin {
    Q_OBJECT
public:
    explicit TfrmStruktInfo(TStruktInfo& notes, QWidget* parent = nullptr);
    ~TfrmStruktInfo() override;

    // The field's plain lines; an empty field has none.
    QStringList Lines() const;
    // Prints the field on a printer that is set up already.
    void PrintTo(QPrinter& printer);

private:
    void SaveClick();
    void ShowAllClick();
    void DeleteClick();
    void PrintClick();

    TStruktInfo& m_notes;
    QTextEdit* m_info = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_showAll = nullptr;
    QPushButton* m_delete = nullptr;
};

void RegisterStruktInfoWindow(platform::UiServices& ui);

} // namespace structure
