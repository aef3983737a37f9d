/*
 * Holds one settings object per project for subsidies and contributions and moves its values
 * between the edit, the option section and the code that reads them. Single setters go through
 * Store, which also tells whether anything changed; the edit and the loader assign the fields
 * directly. A change of either balance option, by setter or by edit, ends in UpdateBalance, which
 * runs the callback installed by the opening balance. Loading does not run it.
 */
#include "finance/fmbeproperties.h"

#include "platform/errors.h"
#include "structure/planmodel.h"

namespace finance {

TFMBEProperties& FMBEProperties()
{
    // The search covers the options of the current model at each call, so the reference belongs to
    // that model and should not be kept when another one becomes current.
    if (auto* properties = structure::CurrentModel().Options().Find<TFMBEProperties>())
        return *properties;
    throw platform::Exception(QStringLiteral("Die Vorgaben für Fördermittel und Beiträge fehlen im Projekt."));
}

// ------------------------------------------------------------ TFMBEProperties

TFMBEProperties::TFMBEProperties(shell::TWatchIt& watcher, const model::TTime& horizon)
    : TOptionObject(watcher), m_horizon(horizon)
{
    // The horizon reference must be bound before this call, because the default limit month is
    // read from it. The object keeps only the reference, so the horizon has to outlive it.
    SetDefaults();
}

QString TFMBEProperties::GetTag() const
{
    return QStringLiteral("TFMBEProperties");
}

void TFMBEProperties::SetDefaults()
{
    m_subsidyDepreciation = kSubsidyNotDepreciated;
    m_releaseStart = kReleaseInAccessPeriod;
    m_groupContributionShare = 0;
    m_contributionBalanceRate = 0.05L;
    m_subsidyBalanceOption = 1;
    m_subsidyReleaseMode = 1;
    m_releaseLimitMonth = static_cast<std::uint16_t>(m_horizon.GetBeginMonth());
    m_releaseLimited = 0;
    TOptionObject::SetDefaults();
}

void TFMBEProperties::UpdateBalance()
{
    // Calling an empty std::function would throw, and the options can change before a callback is
    // installed.
    if (m_balanceUpdate)
        m_balanceUpdate();
}

void TFMBEProperties::SetSubsidyDepreciation(std::uint8_t value)
{
    Store(m_subsidyDepreciation, value);
}

void TFMBEProperties::SetReleaseStart(std::uint8_t value)
{
    Store(m_releaseStart, value);
}

void TFMBEProperties::SetContributionBalanceOption(std::uint8_t value)
{
    // Store returns true only for a value it really took, so setting the same option twice
    // recomputes once.
    if (Store(m_contributionBalanceOption, value))
        UpdateBalance();
}

void TFMBEProperties::SetContributionCostOption(std::uint8_t value)
{
    Store(m_contributionCostOption, value);
}

void TFMBEProperties::SetContributionBalanceRate(Extended value)
{
    Store(m_contributionBalanceRate, value);
}

void TFMBEProperties::SetSubsidyBalanceOption(std::uint8_t value)
{
    if (Store(m_subsidyBalanceOption, value))
        UpdateBalance();
}

void TFMBEProperties::SetSubsidyReleaseMode(std::uint8_t value)
{
    Store(m_subsidyReleaseMode, value);
}

void TFMBEProperties::SetReleaseLimitMonth(std::int16_t month)
{
    Store(m_releaseLimitMonth, static_cast<std::uint16_t>(month));
}

void TFMBEProperties::SetReleaseLimited(std::uint8_t value)
{
    Store(m_releaseLimited, value);
}

TFMBEValues TFMBEProperties::Values() const
{
    // Filled by position: the order must follow the declaration in TFMBEValues. Many neighbours
    // are plain bytes, so two swapped entries would still compile.
    return {m_subsidyDepreciation, m_releaseStart,         m_contributionBalanceOption,
            m_contributionCostOption, m_contributionBalanceRate, m_subsidyBalanceOption,
            m_subsidyReleaseMode, m_releaseLimitMonth,    m_releaseLimited};
}

void TFMBEProperties::StoreValues(const TFMBEValues& v)
{
    // Compared before the assignments below; afterwards old and new would be equal and no change
    // would be seen.
    const bool balance = v.subsidyBalanceOption != m_subsidyBalanceOption
                         || v.contributionBalanceOption != m_contributionBalanceOption;
    m_subsidyDepreciation = v.subsidyDepreciation;
    m_releaseStart = v.releaseStart;
    m_contributionBalanceOption = v.contributionBalanceOption;
    m_contributionCostOption = v.contributionCostOption;
    m_contributionBalanceRate = v.contributionBalanceRate;
    m_subsidyBalanceOption = v.subsidyBalanceOption;
    m_subsidyReleaseMode = v.subsidyReleaseMode;
    m_releaseLimitMonth = v.releaseLimitMonth;
    m_releaseLimited = v.releaseLimited;
    // Runs last, so the callback finds all new values in place, and runs once even if both options
    // changed.
    if (balance)
        UpdateBalance();
}

void TFMBEProperties::WritePayload(platform::BinaryWriter& writer) const
{
    // The order is the file layout and must match ReadPayload. The contribution options stand at
    // the end because older sections stop before them.
    writer.WriteU8(m_subsidyDepreciation);
    writer.WriteU8(m_releaseStart);
    writer.WriteExtended(m_groupContributionShare);
    writer.WriteExtended(m_contributionBalanceRate);
    writer.WriteU8(m_subsidyBalanceOption);
    writer.WriteU8(m_subsidyReleaseMode);
    writer.WriteU16(m_releaseLimitMonth);
    writer.WriteU8(m_releaseLimited);
    writer.WriteU8(m_contributionBalanceOption);
    writer.WriteU8(m_contributionCostOption);
}

void TFMBEProperties::ReadPayload(platform::BinaryReader& reader)
{
    const std::uint8_t subsidyDepreciation = reader.ReadU8();
    const std::uint8_t releaseStart = reader.ReadU8();
    const Extended groupContributionShare = reader.ReadExtended();
    const Extended contributionBalanceRate = reader.ReadExtended();
    const std::uint8_t subsidyBalanceOption = reader.ReadU8();
    const std::uint8_t subsidyReleaseMode = reader.ReadU8();
    const std::uint16_t releaseLimitMonth = reader.ReadU16();
    const std::uint8_t releaseLimited = reader.ReadU8();
    // Data before version 4 has no contribution options; they take 0 and are
    // written on the next save.
    std::uint8_t contributionBalanceOption = 0;
    std::uint8_t contributionCostOption = 0;
    // A version 3 section ends after 27 bytes; reading on would run past its end.
    if (reader.Version() >= 4) {
        contributionBalanceOption = reader.ReadU8();
        contributionCostOption = reader.ReadU8();
    }

    m_subsidyDepreciation = subsidyDepreciation;
    m_releaseStart = releaseStart;
    m_groupContributionShare = groupContributionShare;
    m_contributionBalanceRate = contributionBalanceRate;
    m_subsidyBalanceOption = subsidyBalanceOption;
    m_subsidyReleaseMode = subsidyReleaseMode;
    m_releaseLimitMonth = releaseLimitMonth;
    m_releaseLimited = releaseLimited;
    m_contributionBalanceOption = contributionBalanceOption;
    m_contributionCostOption = contributionCostOption;
}

} // namespace finance
