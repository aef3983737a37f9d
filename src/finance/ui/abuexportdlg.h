#pragma once
// The dialog "Anlagen Export" (TAnlagenExportDlg): the user ticks the
// columns and chooses a spreadsheet or a delimited text file; OK asks for
// the file, writes one row per asset (finance/abuexport.h) and keeps the
// choice in the user settings ("Import/Export": "Felder", "Excel",
// "Trenner", "TextKZ", "ExportDir"; "ExportPath").
//
// Only the user-interface thread uses it.

#include "finance/abuexport.h"
#include "platform/ui/userwin.h"

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QRadioButton;

namespace structure {
class TPlanModel;
}

namespace finance {

class TAbus;

class TAnlagenExportDlg : public platform::ui::TUserWin {
    Q_OBJECT

public:
    TAnlagenExportDlg(TAbus& abus, QWidget* parent = nullptr);
    ~TAnlagenExportDlg() override;

    TAssetExportOptions Options() const;
    // Writes the export into the file; the message names the count. False
    // with the message when the file cannot be written.
    bool ExportTo(const QString& path);

private:
    void FormatChanged();
    void MarkAll(bool on);
    void OkClick();
    void ReadSettings();
    void WriteSettings(const QString& path) const;

    TAbus& m_abus;
    QString m_exportDir;
    QCheckBox* m_name = nullptr;
    std::vector<QCheckBox*> m_fields; // in the order of TAssetExportFields
    QCheckBox* m_titles = nullptr;
    QRadioButton* m_rbXLS = nullptr;
    QRadioButton* m_rbCSV = nullptr;
    QLabel* m_lblTextKZ = nullptr;
    QLabel* m_lblTrenner = nullptr;
    QComboBox* m_cbTextKZ = nullptr;
    QComboBox* m_cbTrenner = nullptr;
};

} // namespace finance
