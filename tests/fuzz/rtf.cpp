// Reading arbitrary bytes as RTF never leaves its input, and what the writer
// makes of the result is a fixed point: read and written again it gives the
// same bytes and the same document.
#include "shell/rtfparse.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const shell::RtfDocument document = shell::ReadRtf(input);
    if (document.ParagraphCount() == 0)
        std::abort();
    const QByteArray written = shell::WriteRtf(document);
    if (!shell::IsRtf(written))
        std::abort();
    const shell::RtfDocument again = shell::ReadRtf(written);
    if (!(again == document))
        std::abort();
    if (shell::WriteRtf(again) != written)
        std::abort();
    return 0;
}
