// Reads arbitrary bytes as a key-figure file ("KZLST.LST", "*.knz") into the
// key figures of one project made for the whole run. Before each input the
// list holds one key figure in one group; a read that fails must leave it
// so. A list that loads is calculated, saved and read again, and must come
// back with the same number of key figures. Only the program's own
// exceptions may come out.
#include "calc/kumufeld.h"
#include "calc/run/keyfigures.h"
#include "calc/run/project.h"
#include "calc/vari.h"
#include "model/sourcerec.h"
#include "platform/binarystream.h"
#include "platform/errors.h"

#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

bool HoldsTheSeed(const calc::TKZList& list, const calc::TKZGroupeList& groups)
{
    return list.Count() == 1 && list.GetItem(0)->GetName() == QStringLiteral("Umsatzrendite")
           && groups.Count() == 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static std::unique_ptr<calc::TProject> project = [] {
        std::unique_ptr<calc::TProject> made = calc::CreateModelObjects(folder.path());
        // Only the shown variant is calculated: the table then needs no
        // switch of variants, which packs and unpacks every cube and has
        // nothing to do with the key-figure file.
        calc::TVari& vari = made->Vari();
        vari.SetCalcSet(std::uint8_t(1u << vari.GetCurrentSlot()));
        return made;
    }();
    calc::TKZList& list = project->KeyFigures();
    const calc::TKZGroupeList& groups = project->KeyFigureGroups();

    // The file as the format lays it out: key figure 1 "Umsatzrendite" in
    // group 0 "Rentabilität", its formula twice row 1 of the planned balance
    // sheet.
    static const QByteArray seed = [] {
        QByteArray bytes;
        platform::BinaryWriter writer(bytes);
        const auto text = [&](const QByteArray& chars) {
            writer.WriteI32(std::int32_t(chars.size()));
            writer.WriteBytes(chars);
        };
        writer.WriteI32(2); // next id
        writer.WriteI32(1);
        writer.WriteI32(1); // id
        text("Umsatzrendite");
        text("");
        text("%");
        writer.WriteI32(0); // usage count
        writer.WriteI32(0); // group
        writer.WriteI32(model::SourceRecStreamSize());
        model::TSourceRec source;
        source.formula = QStringLiteral("2*#63735552#(T)");
        model::WriteSourceRec(source, writer);
        writer.WriteI32(1); // next group id
        writer.WriteI32(1);
        writer.WriteI32(0);
        writer.WriteI32(1);
        text("Rentabilit\xe4t");
        return bytes;
    }();
    list.LoadFromBytes(seed);
    if (!HoldsTheSeed(list, groups))
        std::abort();

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        list.LoadFromBytes(bytes);
    } catch (const platform::EInOutError& e) {
        if (e.Message() != platform::ReadErrorText() || !HoldsTheSeed(list, groups))
            std::abort();
        return 0;
    }

    try {
        const int count = list.Count();
        (void)list.BuildTable(false);
        list.LoadFromBytes(list.SaveToBytes());
        if (list.Count() != count)
            std::abort();
    } catch (const platform::Exception&) {
    }
    return 0;
}
