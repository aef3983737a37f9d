#pragma once
// The apportionment controls onto cost units that the balance's dialogs
// share: a percentage placed on one cost unit ("edtPcnt", "lblKT", "btnKT"
// "Kostenträger auswählen ...") and the rest ("Umlage des Restbetrages ...",
// "cboUmlage" with "keine Umlage", "auf Kostenträger ...", "nach
// Kostenträgerparameter ...", "auf Kostenträgergruppe ...", "btnSearch"
// "···" and "lblUmlage" with the target's name). It edits a working copy of
// the record; the owner reads Record() when it keeps the edit. The kind of
// the rest is set only by choosing a target with "···".

#include "structure/kstinhalt.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;

namespace model {
class TRealEdit;
}

namespace structure {
class TPlanModel;
}

namespace balance {

class TUmlagePanel : public QWidget {
    Q_OBJECT

public:
    TUmlagePanel(structure::TPlanModel& model, QWidget* parent = nullptr);

    // Shows the record: a node or target not found shows "- keiner - " or
    // an empty name, and a rest without a target (or a kind above 3) reads
    // as kind 0.
    void SetRecord(const structure::TUmlageInfo& record);
    const structure::TUmlageInfo& Record() const { return m_record; }
    // Takes over what the percentage field holds (its leaving does too).
    void TakePercentage();

signals:
    void changed();

private:
    QString NodeCaption(std::int32_t id, bool& found) const;
    QString TargetName(bool& found) const;
    void ShowRecord();
    void PickCostUnit();
    void KindChanged(int index);
    void SearchClick();

    structure::TPlanModel& m_model;
    structure::TUmlageInfo m_record;
    model::TRealEdit* m_pcntEdit = nullptr;
    QLabel* m_ktLabel = nullptr;
    QPushButton* m_ktButton = nullptr;
    QComboBox* m_kindBox = nullptr;
    QPushButton* m_searchButton = nullptr;
    QLabel* m_targetLabel = nullptr;
    bool m_showing = false;
};

} // namespace balance
