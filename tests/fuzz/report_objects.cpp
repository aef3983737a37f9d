// Reading a report object's stream (the members of a report file) from
// arbitrary bytes either succeeds or raises the input/output error; an object
// that was read writes itself again and, for a table, lays itself out.
#include "output/reportobjects.h"
#include "platform/binarystream.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t kind = data[0] % 8;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    std::unique_ptr<output::TPreviewObject> object = output::MakeObject(kind);
    try {
        platform::BinaryReader reader(bytes);
        object->ReadFromStream(reader);
    } catch (const platform::EInOutError&) {
        return 0;
    }
    QByteArray again;
    platform::BinaryWriter writer(again);
    object->WriteToStream(writer);
    object->GetCaption();
    if (kind == output::KindTable) {
        auto& table = static_cast<output::TTablePreview&>(*object);
        table.SetWidth(0, 170);
        table.Layout([](const QString& text, const output::TFontSpec&) {
            return output::TTextSize{output::Extended(text.size()), 4};
        }, 170);
    }
    return 0;
}
