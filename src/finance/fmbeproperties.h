#pragma once
// The project's defaults for the treatment of subsidies ("Fördermittel", FM)
// and contributions ("Beiträge", BE): how the cost accounting treats subsidised
// investment parts, from when subsidies are released, whether their release is
// limited to a month, and how both appear in the balance sheet. Kept per
// variant as a section of "OPTIONS.VAR".
//
// Section payload after the 256-byte tag block (little-endian), 29 bytes:
//    0  uint8     subsidy depreciation
//    1  uint8     release start
//    2  extended  group contribution share
//   12  extended  contribution balance rate
//   22  uint8     subsidy balance option
//   23  uint8     subsidy release mode
//   24  uint16    release limit month (month index)
//   26  uint8     release limited
//   27  uint8     contribution balance option   } read only from data version 4
//   28  uint8     contribution cost option      } on (the reader's version); always written
//
// The dialog "Vorgaben Fördermittel und Beiträge" is registered by the user
// interface with platform::UiServices::RegisterEditor under the tag
// "TFMBEProperties" and opened by the inherited Edit. It edits the value
// (TFMBEValues) read when it opens, enables OK only while
// Watcher().IsWriteAllowed(), and on OK applies it (model/edit.h), so that only
// a real change marks the project, once.

#include "model/edit.h"
#include "model/horizon.h"
#include "model/options.h"
#include "platform/realformats.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace finance {

using platform::Extended;

// What the defaults' dialog edits.
struct TFMBEValues {
    std::uint8_t subsidyDepreciation = 0;
    std::uint8_t releaseStart = 0;
    std::uint8_t contributionBalanceOption = 0;
    std::uint8_t contributionCostOption = 0;
    Extended contributionBalanceRate = 0;
    std::uint8_t subsidyBalanceOption = 0;
    std::uint8_t subsidyReleaseMode = 0;
    std::uint16_t releaseLimitMonth = 0;
    std::uint8_t releaseLimited = 0;
    bool operator==(const TFMBEValues& other) const = default;
};

class TFMBEProperties final : public model::TOptionObject {
public:
    static constexpr int kPayloadSize = 29;

    // Subsidy depreciation: subsidised parts of investments ...
    static constexpr int kSubsidyNotDepreciated = 0; // ... are not depreciated
    static constexpr int kSubsidyDepreciated = 1;    // ... are depreciated normally
    // Release start of subsidies.
    static constexpr int kReleaseInAccessPeriod = 0; // "Zugangsperiode"
    static constexpr int kReleaseHalfInAccessPeriod = 1; // "Hälfte in Zugangsperiode"
    static constexpr int kReleaseInNextPeriod = 2;   // "Folgeperiode"

    // Starts at the defaults, with both contribution options 0. horizon: the
    // horizon of the project the object belongs to (its first month is the
    // default release limit).
    TFMBEProperties(shell::TWatchIt& watcher, const model::TTime& horizon);

    QString GetTag() const override;
    const model::TTime& Horizon() const { return m_horizon; }
    // Subsidy depreciation 0, release start 0, group contribution share 0,
    // contribution balance rate 0.05, subsidy balance option 1, subsidy release
    // mode 1, release limit month the first month of the planning horizon,
    // release limited 0. The two contribution options keep their values.
    void SetDefaults() override;

    int GetSubsidyDepreciation() const { return m_subsidyDepreciation; }
    int GetReleaseStart() const { return m_releaseStart; }
    // 0 "Beiträge sind Ertragszuschüsse und werden aufgelöst mit ...%",
    // 1 "Beiträge sind Zweckgeb. Rücklagen und werden nicht aufgelöst".
    int GetContributionBalanceOption() const { return m_contributionBalanceOption; }
    // 0 "Beiträge werden aufgelöst", 1 "Beiträge werden nicht aufgelöst".
    int GetContributionCostOption() const { return m_contributionCostOption; }
    // The contribution-financed share given to new asset groups (not in the dialog).
    Extended GetGroupContributionShare() const { return m_groupContributionShare; }
    // The yearly release rate of grant-income contributions, as a fraction.
    Extended GetContributionBalanceRate() const { return m_contributionBalanceRate; }
    // 0 "erhaltene Fördermittel sind zweckgeb. Rücklagen und werden nicht aufgelöst",
    // 1 "erhaltene Fördermittel sind Ertragszuschüsse und werden aufgelöst".
    int GetSubsidyBalanceOption() const { return m_subsidyBalanceOption; }
    // 0 "von Anschaffungs- und Herstellkosten abziehen", 1 "ertragswirksam auflösen".
    int GetSubsidyReleaseMode() const { return m_subsidyReleaseMode; }
    int GetReleaseLimitMonth() const { return m_releaseLimitMonth; }
    bool GetReleaseLimited() const { return m_releaseLimited != 0; }

    // Each setter does nothing when the value equals the stored one or the
    // project may not be changed; otherwise it stores it and reports a
    // recalculation and a data change (TOptionObject::Store).
    void SetSubsidyDepreciation(std::uint8_t value);
    void SetReleaseStart(std::uint8_t value);
    // Then the opening balance recomputes its subsidy and contribution values.
    void SetContributionBalanceOption(std::uint8_t value);
    void SetContributionCostOption(std::uint8_t value);
    void SetContributionBalanceRate(Extended value);
    // Then the opening balance recomputes its subsidy and contribution values.
    void SetSubsidyBalanceOption(std::uint8_t value);
    void SetSubsidyReleaseMode(std::uint8_t value);
    void SetReleaseLimitMonth(std::int16_t month);
    void SetReleaseLimited(std::uint8_t value);

    // --- the edit (model/edit.h); the defaults have no rules of their own.
    using TValue = TFMBEValues;
    TFMBEValues Values() const;
    model::TApplyResult<> Check(const TFMBEValues&) const { return {}; }
    // Then the opening balance recomputes when a balance option changed.
    void StoreValues(const TFMBEValues& values);
    model::TApplyResult<> Apply(const TFMBEValues& values) { return model::ApplyEdit(Watcher(), *this, values); }

    // The opening balance installs its recomputation of the subsidy and
    // contribution values here (an empty function: none); it runs after a
    // balance option really changed.
    void SetBalanceUpdate(std::function<void()> update) { m_balanceUpdate = std::move(update); }

protected:
    void WritePayload(platform::BinaryWriter& writer) const override;
    // Reads the whole payload before it takes any value, so a section that
    // ends early leaves the object as it was (the list then sets the defaults).
    void ReadPayload(platform::BinaryReader& reader) override;

private:
    void UpdateBalance();

    const model::TTime& m_horizon;
    std::uint8_t m_subsidyDepreciation = 0;
    std::uint8_t m_releaseStart = 0;
    std::uint8_t m_contributionBalanceOption = 0;
    std::uint8_t m_contributionCostOption = 0;
    Extended m_groupContributionShare = 0;
    Extended m_contributionBalanceRate = 0;
    std::uint8_t m_subsidyBalanceOption = 0;
    std::uint8_t m_subsidyReleaseMode = 0;
    std::uint16_t m_releaseLimitMonth = 0;
    std::uint8_t m_releaseLimited = 0;
    std::function<void()> m_balanceUpdate;
};

// The open project's instance (calc::TProject keeps it in its option list).
// Raises platform::Exception when the current model has none.
TFMBEProperties& FMBEProperties();

} // namespace finance
