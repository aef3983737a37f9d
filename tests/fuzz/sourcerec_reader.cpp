// The source-record reader on arbitrary bytes: a short buffer is refused
// without reading past its end; a full block always reads, and what was read
// writes back to a block that reads as the same record.
#include "model/sourcerec.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy, so that the address sanitizer sees any read beyond it.
    auto copy = std::make_unique<std::uint8_t[]>(size ? size : 1);
    if (size)
        std::memcpy(copy.get(), data, size);
    model::TSourceRec record;
    try {
        model::ReadSourceRec(copy.get(), static_cast<qint64>(size), record);
    } catch (const platform::EInOutError&) {
        if (size >= static_cast<std::size_t>(model::SourceRecStreamSize()))
            __builtin_trap();
        return 0;
    }
    if (size < static_cast<std::size_t>(model::SourceRecStreamSize()) || record.formula.size() > 1000)
        __builtin_trap();

    std::uint8_t block[model::SourceRecStreamSize()];
    model::WriteSourceRec(record, block); // values read from 6 bytes always fit 6 bytes
    model::TSourceRec again;
    model::ReadSourceRec(block, sizeof block, again);
    if (!model::SourceRecEquals(record, again))
        __builtin_trap();
    try {
        model::GetSourceRecIds(record);
    } catch (const platform::EConvertError&) {
    }
    return 0;
}
