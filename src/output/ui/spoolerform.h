#pragma once
// The print spooler's windows: the status-line button TPrintSpooler (its
// glyph and hint tell whether jobs wait), the window "Druckerspooler" that
// previews, prints and deletes jobs, and the description dialog
// "Bericht speichern" asked when a report is spooled.

#include "output/spooler.h"

#include <QDialog>
#include <QToolButton>

#include <optional>
#include <vector>

class QListWidget;
class QPlainTextEdit;
class QLineEdit;
class QTreeWidget;

namespace output {

class TfrmSpoolerInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSpoolerInfo(QWidget* parent = nullptr);
    QString GetDescription() const;
    QString GetComment() const;

private:
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_comment = nullptr;
};

class TfrmSpooler : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSpooler(TSpooler& spooler, QWidget* parent = nullptr);
    // Reads every job again; the first entry is selected.
    void Fill();
    int EntryCount() const;
    // The comment shown for the selected entry.
    QString ShownComment() const;
    void Select(int index);

    void btnShowClick();
    void btnPrintClick();
    void btnDeleteClick();
    void btnPrintAllClick();
    void btnDelAllClick();

private:
    void ShowComment();
    int Selected() const;
    // Runs a command on the spool files; an error is shown.
    void Guarded(const std::function<void()>& command);

    TSpooler& m_spooler;
    QTreeWidget* m_list = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    std::vector<std::optional<TSpoolerInfo>> m_records;
};

// The button in the main window's status line.
class TPrintSpooler : public QToolButton {
    Q_OBJECT
public:
    explicit TPrintSpooler(TSpooler& spooler, QWidget* parent = nullptr);
    // The information message without jobs, else the spooler window.
    void ShowSpooler();
    void UpdateButton();

private:
    TSpooler& m_spooler;
};

} // namespace output
