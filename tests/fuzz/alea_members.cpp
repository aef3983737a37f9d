// Reads arbitrary bytes as a cube's ".DIM" and ".LST" members and as the
// stream forms of its cell classes. Only the program's own exceptions may come
// out; whatever loads must write itself back and read the same again.
#include "model/alea.h"
#include "model/aleaobject.h"
#include "platform/errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    try {
        model::TDimensionList list;
        list.Take(model::TDimensionList::Parse(bytes));
        if (model::TDimensionList::Parse(list.ToBytes()).dimensions.size() != std::size_t(list.Count()))
            std::abort();
    } catch (const platform::Exception&) {
    }

    const model::TAleaRealList series(0);
    const model::TAleaZD zd(0);
    for (const model::TAleaObject* prototype : {static_cast<const model::TAleaObject*>(&series),
                                                static_cast<const model::TAleaObject*>(&zd)}) {
        try {
            model::THashList cache = model::THashList::FromBytes(bytes, nullptr, model::kCellObject, prototype);
            const QByteArray written = cache.ToBytes();
            model::THashList again = model::THashList::FromBytes(written, nullptr, model::kCellObject, prototype);
            if (again.Count() != cache.Count() || again.ToBytes() != written)
                std::abort();
        } catch (const platform::Exception&) {
        }
        try {
            std::unique_ptr<model::TAleaObject> cell = prototype->CreateFromBuffer(bytes);
            if (!cell->Equals(prototype->CreateFromBuffer(cell->SaveToBuffer()).get()))
                std::abort();
        } catch (const platform::Exception&) {
        }
    }
    return 0;
}
