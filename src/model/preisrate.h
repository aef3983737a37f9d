#pragma once
// The project's price index: one price factor per planning period, entered as
// a time dynamics. Parameter tables multiply values by it where an account
// asks for price adjustment.
//
// Member file "PRICE.NDX" in the working folder: the index in the file form
// of a time dynamics (see timedynamics.h), nothing else. It is read once at
// project open and erased from the working folder right after reading; the
// project save writes it again before packing.
//
// Editing (the main window's command): Edit opens the time-dynamics dialog
// that the user interface registers under kPreisRateEditorKind. The editor
// receives the TPreisRateEditRequest&: it shows the caption and
// the pages asked for, lets the user edit a clone of request->index (the
// dialog's working copy), and on OK leaves that working copy in
// request->result and answers true. The caller's index is never changed by the
// dialog.

#include "model/edit.h"
#include "model/horizon.h"
#include "model/timedynamics.h"
#include "shell/watchit.h"

#include <QString>

#include <memory>

namespace model {

// The class name under which the dialog runs (and is registered).
inline const QString kPreisRateEditorKind = QStringLiteral("TfrmPreis");

struct TPreisRateEditRequest {
    QString caption;          // "Preissteigerung"
    int pageMask = 1;         // bit 0: the time-dynamics page; bit 1: the formula page
    bool zdMode = true;       // the time dynamics is what counts
    const TTime* horizon = nullptr; // the project's, whose periods the dialog shows
    const TZD* index = nullptr;     // shown by the dialog; not to be changed
    bool writeAllowed = true;       // the project's edit permission
    std::unique_ptr<TZD> result;    // set by the dialog on OK: its edited copy
};

class TPreisRate {
public:
    static inline const QString kFileName = QStringLiteral("PRICE.NDX");

    // A factor of 1 in every period of horizon (the project's): a constant
    // time dynamics whose first value is 1. Edit marks watcher.
    TPreisRate(shell::TWatchIt& watcher, const TTime& horizon);
    ~TPreisRate();
    TPreisRate(const TPreisRate&) = delete;
    TPreisRate& operator=(const TPreisRate&) = delete;

    // The factor of a period: the index's value when 0 <= period < the number
    // of its values, else 1.
    Extended GetFactor(int period) const;
    // The index; never null.
    const TZD& GetIndex() const { return *m_index; }

    // The working folder that holds "PRICE.NDX".
    void SetFolder(const QString& folder);
    const QString& Folder() const { return m_folder; }
    // Folder + "PRICE.NDX"; the project save lists it among the member files.
    QString GetFileName() const;

    // Reads "PRICE.NDX" whole into a new index, then replaces the current one
    // and erases the file. A missing or unreadable file raises
    // platform::EInOutError and keeps the current index (and the file).
    void LoadFromFile();
    // Writes "PRICE.NDX" anew through a temporary file; a failure raises
    // platform::EInOutError and leaves the previous file as it was.
    void SaveToFile() const;

    // The same on the file's content. A record that cannot be used raises
    // platform::EInOutError and changes nothing.
    void LoadFromBytes(const QByteArray& bytes);
    QByteArray SaveToBytes() const;

    // What the dialog edits: the index. Any series counts (a period without
    // a value has the factor 1).
    struct TValue {
        TZD index;
        bool operator==(const TValue& other) const { return index.Equals(&other.index); }
    };
    enum class TField { Index };
    TValue Values() const { return {*m_index}; }
    TApplyResult<TField> Check(const TValue&) const { return {}; }
    void StoreValues(const TValue& value) { m_index = value.index.Clone(); }
    // One change: a recalculation and a data change.
    auto Apply(const TValue& value) { return ApplyEdit(m_watcher, *this, value); }

    // Opens the dialog "Preissteigerung" and applies its result when it is
    // confirmed. Answers true when it was confirmed and not refused.
    bool Edit();

    // Follows a change of the planning horizon (TZD::AdaptToHorizon). Reports
    // nothing: the horizon's edit reports the change.
    void AdaptPeriods(int shift, int oldCount, int newCount);
    // The periods whose values AdaptPeriods would carry; the index a new
    // project brings (a constant 1) is nobody's value and marks none.
    void MarkValuedPeriods(TValuedPeriods& periods) const;

private:
    shell::TWatchIt& m_watcher;
    const TTime& m_horizon;
    std::unique_ptr<TZD> m_index;
    QString m_folder;
};

} // namespace model
