// Reads arbitrary bytes as the VALUES blob of an asset (first byte even) or
// of an asset group (first byte odd), writes what was read and reads that
// again: the second reading must write the same bytes, of the size the
// record announces. Only the program's own exceptions may come out.
#include "finance/abuitem.h"
#include "platform/errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template <class T, class Read>
void RoundTrip(const QByteArray& blob, Read read)
{
    std::unique_ptr<T> first;
    try {
        first = read(blob);
    } catch (const platform::Exception&) {
        return;
    }
    const QByteArray written = first->RecordBytes();
    if (written.size() != 4 + first->GetRecordSize())
        std::abort();
    // What the program wrote must read back, whatever it was read from.
    const std::unique_ptr<T> second = read(written);
    if (second->RecordBytes() != written)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray blob(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    if (data[0] % 2 == 0) {
        RoundTrip<finance::TAbuItem>(blob, [](const QByteArray& bytes) {
            return finance::TAbuItem::CreateFromBlob(nullptr, bytes, nullptr);
        });
    } else {
        RoundTrip<finance::TAbuGroupe>(
            blob, [](const QByteArray& bytes) { return finance::TAbuGroupe::CreateFromBlob(nullptr, bytes); });
    }
    return 0;
}
