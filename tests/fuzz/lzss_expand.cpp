// Expansion of arbitrary streams stays inside its buffers and honours its cap;
// the size count agrees with the expansion, and expansion in pieces gives
// what expansion in one gives.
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
    // Pieces of 1 to 32 bytes, so items are cut at every place; with the cap
    // or without.
    const qsizetype piece = size > 1 ? 1 + data[1] % 32 : 1;
    const bool withCap = size > 1 && (data[1] & 0x80) != 0;
    const QByteArray& expected = withCap ? capped : full;
    QByteArray pieced;
    model::LzssExpander expander([&](QByteArrayView block) {
        if (block.isEmpty() || block.size() > model::kLzssExpandBlock)
            std::abort();
        pieced.append(block);
    }, withCap ? cap : -1);
    for (qsizetype at = 0; at < input.size(); at += piece)
        expander.Feed(input.sliced(at, qMin(piece, input.size() - at)));
    expander.Finish();
    if (pieced != expected || expander.Produced() != expected.size())
        std::abort();
    // What the encoder makes of these bytes expands back to them.
    if (model::LzssExpand(model::LzssCompress(input)) != input.toByteArray())
        std::abort();
    return 0;
}
