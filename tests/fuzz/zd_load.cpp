// Reads arbitrary bytes as a time dynamics in its file form and in its buffer
// form. Only the program's own exceptions may come out; what was read must
// write out again, recompute (an overflow is the one allowed failure) and
// follow a horizon change.
#include "model/timedynamics.h"
#include "platform/binarystream.h"
#include "platform/errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

void Exercise(model::TZD& zd)
{
    QByteArray out;
    {
        platform::BinaryWriter writer(out);
        zd.SaveToFile(writer);
    }
    (void)zd.SaveToBuffer();
    try {
        zd.Recompute();
        zd.AdaptToHorizon(-3, zd.Count(), zd.Count() + 2);
        zd.AdaptToHorizon(2, zd.Count(), 1);
    } catch (const platform::Exception&) {
        // an overflow of a curve, or a series that would grow beyond its limit
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fixed random source keeps runs repeatable.
    static const bool seeded = [] {
        model::SetZDRandomSource([] { return platform::Extended(0.5L); });
        return true;
    }();
    (void)seeded;

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        platform::BinaryReader reader(bytes);
        auto zd = model::TZD::CreateFromFile(reader);
        Exercise(*zd);
    } catch (const platform::EInOutError&) {
    }
    try {
        auto zd = model::TZD::CreateFromBuffer(bytes);
        Exercise(*zd);
    } catch (const platform::EInOutError&) {
    }
    return 0;
}
