// The formula compiler on arbitrary text: it must end with a tree, an error
// code, or one of the platform errors it may raise (an invalid item id, a
// number or nesting beyond what the program can hold). A compiled tree is also
// evaluated over a few periods, where only floating-point errors may end it.
#include "model/compiler.h"
#include "model/interpreter.h"
#include "platform/codepage.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = platform::FromCp1252(reinterpret_cast<const char*>(data),
                                              static_cast<qsizetype>(size));
    model::TCompiler compiler;
    try {
        auto tree = compiler.Compile(text);
        const int position = compiler.ErrorPosition();
        if (position < 0 || position > text.size())
            __builtin_trap();
        if (!tree && compiler.Error() == 0)
            __builtin_trap();
    } catch (const platform::EConvertError&) {
    } catch (const platform::EOverflow&) {
    }

    model::TInterpreter interpreter;
    interpreter.OnGetSeries = [](std::int32_t id) -> std::unique_ptr<model::TRealList> {
        if (id % 3 == 0)
            return nullptr;
        auto s = std::make_unique<model::TRealList>(id % 5);
        for (int i = 0; i < s->Count(); ++i)
            s->SetItem(i, id * 0.5L + i);
        return s;
    };
    try {
        interpreter.SetFormula(text);
        interpreter.Evaluate(4);
    } catch (const platform::EConvertError&) {
    } catch (const platform::EOverflow&) {
    } catch (const platform::EZeroDivide&) {
    } catch (const platform::EInvalidOp&) {
    }
    return 0;
}
