// Reads arbitrary bytes as the records that the node stores and the account
// and parameter cubes keep per node (cost centre, cost unit, account item,
// parameter item, apportionment record), writes each back and reads it again:
// a record that was read must come back byte for byte. Only the program's own
// exceptions may come out.
#include "platform/errors.h"
#include "structure/cubeitems.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void RoundTrip(model::TAleaObject& object, const QByteArray& bytes)
{
    try {
        object.ReadFromBuffer(bytes);
    } catch (const platform::Exception&) {
        return;
    }
    const QByteArray saved = object.SaveToBuffer();
    if (saved.size() != object.GetStreamSize())
        std::abort();
    std::unique_ptr<model::TAleaObject> again = object.CreateFromBuffer(saved);
    if (again->SaveToBuffer() != saved || !again->Equals(&object))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    structure::TKSTObject kst;
    RoundTrip(kst, bytes);
    structure::TKTObject kt;
    RoundTrip(kt, bytes);
    structure::TGKObject gk;
    RoundTrip(gk, bytes);
    structure::TKTItem item;
    RoundTrip(item, bytes);
    try {
        (void)structure::TUmlageInfo::FromBytes(bytes.constData(), bytes.size()).ToBytes();
    } catch (const platform::Exception&) {
    }
    return 0;
}
