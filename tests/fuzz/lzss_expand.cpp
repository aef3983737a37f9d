// Expansion of arbitrary streams stays inside its buffers and honours its cap;
// the size count agrees with the expansion.
#include "model/lzss.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray full = model::LzssExpand(input);
    if (model::LzssExpandedSize(input, full.size()) != full.size())
        std::abort();
    const qint64 cap = size > 0 ? data[0] * 3 : 0;
    const QByteArray capped = model::LzssExpand(input, cap);
    if (capped.size() > cap || !full.startsWith(capped))
        std::abort();
    // What the encoder makes of these bytes expands back to them.
    if (model::LzssExpand(model::LzssCompress(input)) != input.toByteArray())
        std::abort();
    return 0;
}
