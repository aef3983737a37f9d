#pragma once
// The period dialogs of single balance lines, each over a transfer object
// that its owner fills and takes back from after OK:
//   TfrmUVLager   "fertige und unfertige Erzeugnisse" (TUVLagerOptions) and
//   TfrmAVFinanz  "Finanzanlagen" (TAVFinanzOptions): additions, disposals at
//                 cost and sale proceeds per period beside the stock;
//   TfrmRS        "Rückstellungen" (TRSOptions): the releases per period
//                 beside the stand and the additions (read-only);
//   TKapitalRuecklagenDlg "Allgemeine Rücklage" (TEKKapitalRuecklagenOptions):
//                 additions and releases;
//   TGezeichnetesKapitalDlg "Gezeichnetes Kapital" (TEKGKOptions): changes up
//                 or down.
// Every value is held as a 6-byte real: a typed value is rounded to that
// form, and the stands are computed in it; a negative entry becomes 0 where
// the column takes no decreases. Whether a release or disposal takes a stand
// below 0 is the line's own rule (bilanzpos.h), asked on OK: a broken one is
// shown with its message, and the dialog stays open at the period's field.
// OK is disabled while the project may not be changed; OK first takes over
// the field that still has the focus.
//
// RegisterPeriodDialogs installs them under their transfer objects' class
// names.

#include "balance/bilanzpos.h"
#include "balance/ui/periodrows.h"
#include "model/reallist.h"
#include "platform/realformats.h"
#include "platform/ui/userwin.h"

#include <vector>

class QLabel;
class QPushButton;

namespace model {
class TRealEdit;
class TTime;
} // namespace model

namespace platform {
class UiServices;
}

namespace balance {

class TUVLagerOptions;

using platform::Extended;

// What the five dialogs share: the stand line, the opening value, the rows
// and the buttons.
class TPeriodDlg : public platform::ui::TUserWin {
    Q_OBJECT

public:
    TPeriodRows& Rows() const { return *m_rows; }

protected:
    TPeriodDlg(const QString& contextKey, const QString& caption, const model::TTime& horizon,
               const std::vector<TPeriodColumn>& columns, bool writeAllowed, QWidget* parent);
    void ShowValue(Extended value);
    // The shown rows' values; called after every scroll and change.
    void ShowRows();
    // The series behind the columns, in column order.
    virtual std::vector<const model::TRealList*> ShownSeries() const = 0;
    virtual void FieldLeft(int column, int period) = 0;
    // The typed value of the period's field in the column, rounded to a
    // 6-byte real; a negative value becomes 0 unless negatives are allowed.
    Extended Typed(int column, int period, bool allowNegative = false) const;
    // The line's rules on what the dialog holds (field: the period), and the
    // column whose field a broken rule puts in front. None in the base.
    virtual TLineResult CheckRules() const { return {}; }
    virtual int RuleColumn() const { return -1; }
    void OkClick();

    const model::TTime& m_horizon;
    TPeriodRows* m_rows = nullptr;
    QLabel* m_standLabel = nullptr;
    model::TRealEdit* m_valEdit = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_help = nullptr;
};

class TfrmUVLager : public TPeriodDlg {
    Q_OBJECT

public:
    TfrmUVLager(TUVLagerOptions& options, bool writeAllowed, QWidget* parent = nullptr);

private:
    std::vector<const model::TRealList*> ShownSeries() const override;
    void FieldLeft(int column, int period) override;
    TLineResult CheckRules() const override;
    int RuleColumn() const override { return 2; }

    TUVLagerOptions& m_options;
};

// The same form with the caption "Finanzanlagen".
class TfrmAVFinanz final : public TfrmUVLager {
    Q_OBJECT

public:
    using TfrmUVLager::TfrmUVLager;
};

class TfrmRS final : public TPeriodDlg {
    Q_OBJECT

public:
    TfrmRS(TRSOptions& options, const model::TTime& horizon, bool writeAllowed, QWidget* parent = nullptr);
    const model::TRealList& Stand() const { return m_stand; }

private:
    // s := Value; per period s := s - release + addition.
    void UpdateStand();
    std::vector<const model::TRealList*> ShownSeries() const override;
    void FieldLeft(int column, int period) override;
    TLineResult CheckRules() const override;
    int RuleColumn() const override { return 2; }

    TRSOptions& m_options;
    model::TRealList m_stand;
};

class TKapitalRuecklagenDlg final : public TPeriodDlg {
    Q_OBJECT

public:
    TKapitalRuecklagenDlg(TEKKapitalRuecklagenOptions& options, const model::TTime& horizon, bool writeAllowed,
                          QWidget* parent = nullptr);

private:
    void UpdateStand();
    std::vector<const model::TRealList*> ShownSeries() const override;
    void FieldLeft(int column, int period) override;
    TLineResult CheckRules() const override;
    int RuleColumn() const override { return 2; }

    TEKKapitalRuecklagenOptions& m_options;
    model::TRealList m_stand;
};

class TGezeichnetesKapitalDlg final : public TPeriodDlg {
    Q_OBJECT

public:
    TGezeichnetesKapitalDlg(TEKGKOptions& options, const model::TTime& horizon, bool writeAllowed,
                            QWidget* parent = nullptr);

private:
    void UpdateStand();
    std::vector<const model::TRealList*> ShownSeries() const override;
    void FieldLeft(int column, int period) override;

    TEKGKOptions& m_options;
    model::TRealList m_stand;
};

void RegisterPeriodDialogs(platform::UiServices& ui);

} // namespace balance
