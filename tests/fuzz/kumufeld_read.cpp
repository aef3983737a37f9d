// Reading a result table from arbitrary bytes either succeeds or raises the
// input/output error and leaves the table as it was; a table that was read
// answers, changes its structure, transposes, clones and writes itself.
#include "calc/kumufeld.h"
#include "platform/binarystream.h"
#include "platform/errors.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    auto table = calc::TKumuFeld::CreateSize(2, 1);
    table->SetValue(1, 2, 42);
    try {
        platform::BinaryReader reader(bytes);
        table->ReadFromFile(reader);
    } catch (const platform::EInOutError&) {
        if (table->GetValue(1, 2) != 42 || table->GetCount() != 1)
            __builtin_trap();
        return 0;
    }
    const int rows = std::min(table->GetVisibleCount(), 40);
    const int columns = std::min<int>(table->GetColumnCount(), 40) + 1;
    for (int r = 0; r <= rows + 1; ++r)
        for (int c = 0; c <= columns; ++c) {
            table->GetValue(r, c);
            table->GetText(r, c);
            table->IsHorizontal(r, c);
            table->AddValue(r, c, 1);
        }
    table->CountEmptyRows(true);
    table->AddColumn(0, "neu", true);
    table->AddRow(std::min(table->GetCount(), 1), "neu");
    table->SetFactor(0.001L);
    table->DeleteColumnsEvery(2, 3);
    std::unique_ptr<calc::TKumuFeld> copy = table->CloneTable();
    copy->Transpose();
    copy->Transpose();
    copy->RemoveEmptyRows(true);
    QByteArray out;
    platform::BinaryWriter writer(out);
    table->SaveToFile(writer);
    copy->SaveToFile(writer);
    return 0;
}
