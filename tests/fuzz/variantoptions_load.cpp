// Loads arbitrary bytes as "OPTIONS.VAR" into the subsidy and contribution
// defaults and the liquidity options. The first byte is the data version the
// sections are read with, the rest is the file. Only the program's own
// exceptions may come out, and what was loaded must write out again.
#include "balance/liquiditaet.h"
#include "finance/fmbeproperties.h"
#include "model/horizon.h"
#include "model/projectversion.h"
#include "model/options.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t version = data[0];
    shell::TWatchIt watcher;
    const model::TTime time(watcher); // five periods
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    finance::TFMBEProperties fmbe(watcher, time);
    balance::TLiquiditaet liqui(watcher, time);
    model::ReadOptionSections(bytes, {&fmbe, &liqui}, version);
    (void)model::WriteOptionSections({&fmbe, &liqui});
    (void)liqui.GetFestgeldzins(0);
    return 0;
}
