// Loads arbitrary bytes as the payload of the currency table's section, then
// saves the table and works on it. Only the program's own exceptions may come
// out (a factor beyond the 6-byte range raises EOverflow).
#include "model/currency.h"
#include "model/projectversion.h"
#include "platform/errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray payload(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    // "OPTIONS.OPT" with one section: count 1, offset 8, tag block, payload.
    QByteArray file;
    file.append("\x01\x00\x00\x00\x08\x00\x00\x00", 8);
    QByteArray tag(256, '\0');
    tag[0] = 12;
    tag.replace(1, 12, "TCurrencyTab");
    file += tag;
    file += payload;

    shell::TWatchIt watcher;
    model::TOptionList list(watcher);
    auto& tab = list.Register<model::TCurrencyTab>();
    list.LoadFromBytes(file, model::kCurrentFormatVersion);
    (void)list.SaveToBytes();

    const int n = tab.Count();
    for (int i = 0; i < n && i < 4; ++i)
        for (int j = 0; j < n && j < 4; ++j)
            (void)tab.GetFactor(i, j);
    try {
        tab.SetFactor(1, 2, 3);
        tab.SetFactor(0, n - 1, 0.5L);
        tab.MoveEuroFirst();
        tab.AddCurrency(QStringLiteral("XYZ"), 2);
    } catch (const platform::Exception&) {
    }
    tab.DeleteCurrency(0);
    (void)list.SaveToBytes();
    return 0;
}
