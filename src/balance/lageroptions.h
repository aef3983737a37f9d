#pragma once
// What the movements dialog of the products stock ("fertige und unfertige
// Erzeugnisse") and of the financial assets ("Finanzanlagen") edits: copies
// of the additions, disposals at cost and sale proceeds per period, beside
// the line's opening value, and the dialog's rules on them.
//
// The dialog is registered by the user interface under "TUVLagerOptions"
// (for TUVLagerOptions&) and "TAVFinanzOptions" (for TAVFinanzOptions&). It
// shows StandCaption(), the opening value read-only, per period the stock
// GetStand(), and calls ZugangExit, AbgangExit and ErloesExit when a field
// is left, showing the value they answer. OK is enabled only while
// the project's watcher allows writing. OK keeps the copies for the caller; Cancel
// discards them (the caller copies nothing back).
//
// The series hold 6-byte reals: a typed value is rounded to that form first,
// and two values are equal when their 6-byte forms are. The stock may show
// below 0 while the user types; Check answers the movements' own rule
// (TMovements::Check), which the dialog asks before it closes with OK.

#include "balance/bilanzpos.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "platform/realformats.h"

#include <QString>

namespace balance {

using platform::Extended;

class TUVLagerOptions {
public:
    // Zero series over the periods of the horizon; the stock is computed at
    // once.
    explicit TUVLagerOptions(const model::TTime& horizon);
    virtual ~TUVLagerOptions();
    TUVLagerOptions(const TUVLagerOptions&) = delete;
    TUVLagerOptions& operator=(const TUVLagerOptions&) = delete;

    const model::TTime& Horizon() const { return m_horizon; }
    Extended GetValue() const { return m_value; }
    void SetValue(Extended value);
    // Each setter stores a copy of the series and recomputes the stock.
    const model::TRealList& GetAbgang() const { return m_abgang; }
    void SetAbgang(const model::TRealList& series);
    const model::TRealList& GetErloes() const { return m_erloes; }
    void SetErloes(const model::TRealList& series);
    const model::TRealList& GetZugang() const { return m_zugang; }
    void SetZugang(const model::TRealList& series);

    // The stock at the end of each period of the horizon.
    const model::TRealList& GetStand() const { return m_stand; }
    // s := Value; per period s := s + Zugang - Abgang (as a 6-byte real),
    // Stand[i] := s.
    void UpdateStand();

    // The field exits of period p (from 0). A negative value becomes 0. A
    // value equal to the stored one changes nothing. Each answers the value
    // the field shows afterwards.
    Extended ZugangExit(int period, Extended typed);
    Extended AbgangExit(int period, Extended typed);
    // Proceeds do not change the stock.
    Extended ErloesExit(int period, Extended typed);

    // The movements' rules on what the dialog holds: no disposal larger than
    // the stock before it plus the period's additions; field is the period.
    TLineResult Check() const;

    // "Stand per " + the horizon's first month + " :".
    QString StandCaption() const;
    virtual QString Caption() const;
    // Opens the dialog; true when it was closed with OK.
    virtual bool Edit();

protected:
    static Extended Typed(Extended value);

    const model::TTime& m_horizon;
    Extended m_value = 0;
    model::TRealList m_abgang;
    model::TRealList m_erloes;
    model::TRealList m_zugang;
    model::TRealList m_stand;
};

class TAVFinanzOptions final : public TUVLagerOptions {
public:
    using TUVLagerOptions::TUVLagerOptions;
    QString Caption() const override;
    bool Edit() override;
};

} // namespace balance
