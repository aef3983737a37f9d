// Loads arbitrary bytes as the payload of the imputed-cost section (in the
// layouts of old and of current projects) and as "PRICE.NDX", then works on
// what was loaded. Only the program's own exceptions may come out.
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/options.h"
#include "model/preisrate.h"
#include "model/projectversion.h"
#include "platform/errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    QByteArray section(256, '\0');
    section[0] = 9;
    section.replace(1, 9, "TKalkKost");
    section += payload;

    shell::TWatchIt watcher;
    const model::TTime time(watcher); // five periods
    for (std::uint8_t version : {std::uint8_t(2), model::kCurrentFormatVersion}) {
        model::TKalkKost kk(watcher, time);
        model::ReadOptionSections(section, {&kk}, version);
        (void)kk.GetInterestRate(-1);
        (void)kk.GetInterestRate(0);
        (void)kk.GetInterestRate(1000);
        try {
            kk.AdaptPeriods(1, kk.GetInterestRates().Count(), 7);
        } catch (const platform::Exception&) {
        }
        (void)model::WriteOptionSections({&kk});
    }

    model::TPreisRate rate(watcher, time);
    try {
        rate.LoadFromBytes(payload);
    } catch (const platform::Exception&) {
    }
    (void)rate.GetFactor(0);
    (void)rate.GetFactor(rate.GetIndex().Count() - 1);
    try {
        rate.AdaptPeriods(-1, rate.GetIndex().Count(), 3);
    } catch (const platform::Exception&) {
    }
    (void)rate.SaveToBytes();
    return 0;
}
