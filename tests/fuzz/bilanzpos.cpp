// Reads arbitrary bytes as the six position records of the opening balance
// (assets side, then liabilities side) in the data version the first byte
// chooses (4, 5 or 6), writes what was read and reads that again: the second
// writing must give the same bytes. Only the program's own exceptions may
// come out, and no count may allocate beyond what the bytes can hold.
#include "balance/bilanzpos.h"
#include "platform/binarystream.h"
#include "platform/errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QByteArray Write(const balance::TAktiva& aktiva, const balance::TPassiva& passiva)
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    aktiva.SaveAll(writer, 6);
    passiva.SaveAll(writer, 6);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int version = 4 + data[0] % 3;
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    balance::TAktiva aktiva(nullptr);
    balance::TPassiva passiva(nullptr);
    try {
        platform::BinaryReader reader(bytes);
        aktiva.LoadAll(reader, version);
        passiva.LoadAll(reader, version);
    } catch (const platform::Exception&) {
        return 0;
    }
    const QByteArray written = Write(aktiva, passiva);
    balance::TAktiva aktiva2(nullptr);
    balance::TPassiva passiva2(nullptr);
    platform::BinaryReader reader(written);
    aktiva2.LoadAll(reader, 6);
    passiva2.LoadAll(reader, 6);
    if (reader.Remaining() != 0 || Write(aktiva2, passiva2) != written)
        std::abort();
    return 0;
}
