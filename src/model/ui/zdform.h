#pragma once
// TZDForm: the one dialog in which the user edits a time dynamics (TZD) and,
// on a second page, a calculation rule (TSourceRec). The dialog works on
// copies; the caller's records are never changed by it.
//
// The caller's protocol:
//   TZDForm form(model.Time(), parent);       the horizon of the shown project
//   form.SetCaption(...);                     optional: SetPages, SetGlobalZD,
//                                             SetParamList, SetCurrentMonth,
//                                             ShowGlobalHint
//   form.SetZD(record); form.SetZDMode(true); form.SetSourceRec(rule);
//   form.SetRuleEnabled(editable);
//   form.SetWriteAllowed(editable);          optional: else the open project's
//   if (form.exec() == QDialog::Accepted && editable) {
//       if (form.UsesGlobalZD())  ...         the item uses the global curve
//       else if (!record->Equals(form.EditedZD()))  ...  store a clone
//       form.IsZDMode(); form.GetSourceRec();
//   }
//
// Values typed into the rows are compared with the stored ones at the edit's
// decimals (model/numberentry.h), the same rule by which the rows show them,
// so leaving a row without typing changes nothing. Escape while a row is
// being typed into ends that row's edit only; the next Escape cancels.
//
// OK, a curve button, the globe, the scroll bar and the rows' menu first take
// what the focused field holds, as leaving it would. A text the field refuses,
// or a value the record cannot take, stops them: its message, the field shows
// the record again and keeps the focus, and the curve stays as it was.
//
// A constant curve shows its first value as the second one and no growth,
// whatever second anchor it keeps; the record stays as it is. Another curve
// type chosen from a constant one starts from what was shown: the second
// value becomes the first.

#include "model/sourcerec.h"
#include "model/timedynamics.h"
#include "platform/ui/userwin.h"
#include "structure/references.h"

#include <array>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLayout;
class QMenu;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QTabWidget;
class QToolButton;

namespace model {

class TIntEdit;
class TParser;
class TTime;
class TRealEdit;
class TTimeEdit;
class TZDPreview;

class TZDForm : public platform::ui::TUserWin {
    Q_OBJECT

public:
    static constexpr int kRows = 10;
    // Pending row actions.
    static constexpr int kTakeOver = 0;
    static constexpr int kCopyRange = 1;
    static constexpr int kNoAction = 2;

    // horizon: the project's, whose periods the rows and month edits show;
    // it must outlive the dialog.
    explicit TZDForm(const TTime& horizon, QWidget* parent = nullptr);
    ~TZDForm() override;

    // Bit 0 the time-dynamics page, bit 1 the formula page; 0 changes nothing.
    void SetPages(int mask);
    void SetGlobalZD(const TZD* global);
    void ShowGlobalHint(bool show);
    // The information line beside the buttons (what kind of item is edited).
    void SetAdditionalInfo(const QString& text);
    // The entries' prefix + text name the parameters; reference is the id.
    void SetParamList(const structure::TReferenceList& list);
    void SetCurrentMonth(int monthIndex);
    void SetZD(const TZD* record);
    void SetZDMode(bool zdMode);
    void SetSourceRec(const TSourceRec& record);
    void SetRuleEnabled(bool enabled);
    // The edit permission of the project whose record is edited: the caption
    // and OK follow it. Until called, the open project's permission holds.
    void SetWriteAllowed(bool allowed);

    bool IsZDMode() const;
    bool UsesGlobalZD() const;
    TSourceRec GetSourceRec() const;
    const TZD* EditedZD() const { return m_edited.get(); }

    // The row actions of the rows' popup menu (row 1 to 10).
    void StartTakeOver(int row);
    void StartCopyRange(int row);
    void CancelRangeAction();
    void CompleteRangeAction(int row);
    int AnchorPeriod() const { return m_anchor; }
    int FirstVisible() const { return m_firstVisible; }
    // Whether a row is drawn highlighted.
    bool RowHighlighted(int row) const;

    // The names of the formula page's events.
    QString IdToName(std::int32_t id) const;
    std::int32_t NameToId(const QString& name) const;

    // The value range of the preview: smallest and largest of 0 and all values.
    Extended RangeMin() const { return m_rangeMin; }
    Extended RangeMax() const { return m_rangeMax; }

protected:
    // A dialog built on this one looks up its own help and assistant texts.
    TZDForm(const TTime& horizon, QWidget* parent, const QString& contextKey);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildZDPage(QWidget* page);
    QLayout* BuildCurveRow(QWidget* page);
    QLayout* BuildAnchors(QWidget* page);
    QGroupBox* BuildCapGroup(QWidget* page);
    QGroupBox* BuildRowsGroup(QWidget* page);
    void BuildRVPage(QWidget* page);

    // Handlers; each ends with the global state where the curve may change.
    void CurveButtonClick(int type);
    void GlobeButtonClick();
    void MonthLeft(bool first);
    void ValueLeft(bool first);
    void GrowthLeft();
    void CapLeft();
    void CapCheckClick();
    void StartPeriodLeft();
    void RowLeft(int row);
    void ScrollTo(int first);
    void ModeClick();
    void ParamButtonClick();
    void PageRadioClick(bool zdPage);
    void OkClick();
    // Leaves the focused field as Tab would: its handler takes what it holds,
    // before OK and before every control that changes the record or the rows
    // without taking the focus. False when the field refused its text or the
    // record could not take the value; the message is shown, the field shows
    // the record again and keeps the focus.
    bool CommitFocusedField();
    // Runs a handler; a value beyond what the record holds is reported and
    // the page shows the record again.
    template <class F>
    void Guarded(F&& handler);

    void RefreshAll();
    void ShowRows();
    void EnableFields();
    void UpdateValueRange();
    void UpdateGlobalState();
    void PressCurveButton(int type);
    void HighlightRows(int lastRow);
    void SetRowHighlight(int row, bool on);
    void EndRangeAction();
    int RowOf(QObject* object) const;
    int PeriodOfRow(int row) const { return m_firstVisible + row - 1; }
    Extended CapValue(Extended value) const;

    const TTime& m_horizon;
    // State in the order of the dialog's data.
    int m_firstVisible = 0;
    int m_anchor = -1;
    int m_mode = kNoAction;
    Extended m_rangeMin = 0;
    Extended m_rangeMax = 1;
    int m_basePeriod = 0;
    std::unique_ptr<TZD> m_global;
    std::unique_ptr<TZD> m_edited;
    structure::TReferenceList m_params;
    TSourceRec m_source;
    std::array<bool, kRows + 1> m_highlighted{};
    int m_menuRow = 0;
    // Set when a handler refused what a field held (its message is shown,
    // or the months were put back).
    bool m_handlerRefused = false;
    // True while CommitFocusedField runs.
    bool m_committing = false;

    // Controls.
    QTabWidget* m_pages = nullptr;
    QWidget* m_zdSheet = nullptr;
    QWidget* m_rvSheet = nullptr;
    QRadioButton* m_zdRadio = nullptr;
    QRadioButton* m_rvRadio = nullptr;
    QButtonGroup* m_curveGroup = nullptr;
    QToolButton* m_globeButton = nullptr;
    QLabel* m_globeImage = nullptr;
    QLabel* m_t0Label = nullptr;
    QLabel* m_t1Label = nullptr;
    QLabel* m_val0Label = nullptr;
    QLabel* m_val1Label = nullptr;
    TTimeEdit* m_t0Edit = nullptr;
    TTimeEdit* m_t1Edit = nullptr;
    TRealEdit* m_val0Edit = nullptr;
    TRealEdit* m_val1Edit = nullptr;
    QLabel* m_stgLabel = nullptr;
    TRealEdit* m_stgEdit = nullptr;
    QLabel* m_percentLabel = nullptr;
    QCheckBox* m_minMaxCheck = nullptr;
    TRealEdit* m_maxEdit = nullptr;
    TRealEdit* m_minEdit = nullptr;
    QGroupBox* m_rowsGroup = nullptr;
    TIntEdit* m_calcPeriodEdit = nullptr;
    std::array<QLabel*, kRows + 1> m_rowTexts{};
    std::array<TRealEdit*, kRows + 1> m_rowEdits{};
    QScrollBar* m_scrollBar = nullptr;
    TZDPreview* m_preview = nullptr;
    QMenu* m_rowMenu = nullptr;

    TParser* m_parser = nullptr;
    QComboBox* m_paramBox = nullptr;
    QPushButton* m_paramButton = nullptr;
    QCheckBox* m_calcRangeCheck = nullptr;
    TRealEdit* m_calcMinEdit = nullptr;
    TRealEdit* m_calcMaxEdit = nullptr;
    QRadioButton* m_calcUseRadio = nullptr;
    QRadioButton* m_calcKumuRadio = nullptr;
    QRadioButton* m_calcDiffRadio = nullptr;
    QLabel* m_startDiffLabel = nullptr;
    TRealEdit* m_calcStartDiffEdit = nullptr;
    QLabel* m_additionalInfo = nullptr;
    QPushButton* m_okButton = nullptr;
};

} // namespace model
