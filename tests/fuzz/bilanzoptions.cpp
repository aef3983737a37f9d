// Reads the items of the opening balance (the four lists and the amounts
// behind them) from arbitrary bytes, without a model. A record that loads
// must write back to one that loads again and writes the same bytes, and
// its series must follow a change of the horizon. Only the program's read
// error may come out of the reading.
#include "balance/bilanzoptions.h"
#include "platform/binarystream.h"
#include "platform/errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Saved(const balance::TBilanzOptions& options)
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    options.SaveToStream(writer);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    balance::TBilanzOptions options(nullptr);
    try {
        platform::BinaryReader reader(bytes);
        options.LoadFromStream(reader);
    } catch (const platform::EInOutError& e) {
        if (e.Message() != platform::ReadErrorText())
            std::abort();
        return 0;
    }

    const QByteArray written = Saved(options);
    balance::TBilanzOptions again(nullptr);
    try {
        platform::BinaryReader reader(written);
        again.LoadFromStream(reader);
        if (!reader.AtEnd())
            std::abort();
    } catch (const platform::Exception&) {
        std::abort();
    }
    if (Saved(again) != written)
        std::abort();

    again.ShiftPeriods(-2, 5, 8);
    again.ShiftPeriods(3, 8, 4);
    (void)Saved(again);
    return 0;
}
