#pragma once
// The three small selection dialogs of a report table window:
// - TfrmTabRows "Reihenbezeichnungen ändern" renames the row labels of a free
//   table. Ten pairs of fields show one page of rows (old label, new label)
//   and a scroll bar moves the page by rows. OK writes every new label into
//   the table; Cancel changes nothing. The text of the field that has the
//   focus counts on OK, also when it was never left.
//     TfrmTabRows dialog;  dialog.SetTable(table);
//     if (dialog.exec() == QDialog::Accepted) ...   redraw
// - TfrmSelPeri "Periodenart auswählen": the period kind the window shows its
//   columns in (0 business year, 1 half-year, 2 quarter, 3 month), never finer
//   than the data's kind.
//     dialog.SetFinestKind(dataKind);  dialog.SetPeriodKind(shownKind);
//     if (dialog.exec() == QDialog::Accepted) kind = dialog.GetPeriodKind();
// - TfrmVariCheck "Varianten ein-/ausblenden": one check box per variant column.
//     dialog.AddVariant(name, visible) per column, in column order;
//     on OK dialog.IsChecked(i) per column.

#include "platform/ui/userwin.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QScrollBar;

namespace calc {

class TKumuFeld;

class TfrmTabRows : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TfrmTabRows(QWidget* parent = nullptr);
    ~TfrmTabRows() override;

    // Takes the table (not owned) and its current labels; shows the first page.
    void SetTable(TKumuFeld* table);
    // Fills the field pairs from the top row on.
    void ShowPage();

    int TopRow() const { return m_topRow; }
    // The labels as they stand, one per table row.
    const QStringList& NewLabels() const { return m_newLabels; }

private:
    void ScrollChanged(int position);
    void NewFieldLeft(int tag); // tag 1..10
    void OkClicked();

    TKumuFeld* m_table = nullptr;
    QStringList m_newLabels;
    std::int32_t m_topRow = 0;
    int m_rowCount = 0;
    QLineEdit* m_old[10] = {};
    QLineEdit* m_new[10] = {};
    QScrollBar* m_scroll = nullptr;
};

class TfrmSelPeri : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TfrmSelPeri(QWidget* parent = nullptr);
    ~TfrmSelPeri() override;

    // Enables the kinds 0 .. kind and disables the finer ones. A selection
    // finer than the allowed kind moves to the finest allowed one.
    void SetFinestKind(int kind);
    // Checks that kind's button, then applies the stored finest kind again.
    void SetPeriodKind(int kind);
    // 0 year, 1 half-year, 2 quarter, else 3.
    int GetPeriodKind() const;
    int FinestKind() const { return m_finest; }

private:
    QRadioButton* Button(int kind) const;

    std::uint8_t m_finest = 0;
    QRadioButton* m_year = nullptr;
    QRadioButton* m_halfYear = nullptr;
    QRadioButton* m_quarter = nullptr;
    QRadioButton* m_month = nullptr;
};

class TfrmVariCheck : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TfrmVariCheck(QWidget* parent = nullptr);
    ~TfrmVariCheck() override;

    void AddVariant(const QString& name, bool checked);
    // The check mark at index; false outside 0 .. Count() - 1.
    bool IsChecked(int index) const;
    int Count() const;

private:
    QListWidget* m_list = nullptr;
};

} // namespace calc
