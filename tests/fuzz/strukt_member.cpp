// Builds a structure tree's member from arbitrary bytes and loads it: the
// first 21 bytes become the index file, the rest node rows (int32 NR, int32
// PARENT, int32 DATASIZE, uint8 EXPANDED, uint8 n, n bytes of DATA). A tree
// that loads is saved, loaded again and searched by id. The tree is the
// cost-unit tree of one model made for the whole run; every input finds it
// as the default tree; its side files are the ones the model writes. Only
// the program's own exceptions may come out, and a failed load must leave
// the tree whole.
// The member is made in memory (memoryfiles.h); the tree reads it from the
// working folder as it reads a project's.
#include "memoryfiles.h"

#include "model/dimensions.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace db = platform::db;
using namespace structure;

namespace {

// The side files as the model writes them; they do not change from input
// to input.
std::vector<fuzzfiles::Member> SideMembers(TPlanModel& planModel, const QString& folder)
{
    planModel.EKDims()->SaveToFile();
    planModel.KTDims()->SaveToFile();
    planModel.KTParams().SaveToFile();
    planModel.KTGroups().SaveToFile();
    planModel.Units().SaveToFile();
    std::vector<fuzzfiles::Member> members;
    for (const char* name : {"EKDIM.DIM", "KTDIM.DIM", "KTPARAMS.PRM", "KTGRP.GRP", "UNITS.LST"}) {
        const QString path = folder + QLatin1Char('/') + QLatin1String(name);
        members.emplace_back(QLatin1String(name), platform::ReadFileBytes(path));
        QFile::remove(path);
    }
    return members;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static TPlanModel planModel(folder.path());
    static const std::vector<fuzzfiles::Member> sides = SideMembers(planModel, folder.path());
    static fuzzfiles::MemoryTable table({{QStringLiteral("NODE"), db::FieldKind::String},
                                         {QStringLiteral("EXPANDED"), db::FieldKind::Boolean},
                                         {QStringLiteral("NR"), db::FieldKind::Integer},
                                         {QStringLiteral("PARENT"), db::FieldKind::Integer},
                                         {QStringLiteral("DATASIZE"), db::FieldKind::Integer},
                                         {QStringLiteral("DATA"), db::FieldKind::Blob}});
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TStrukt& tree = planModel.Strukt(StructureKind::KT);
    // An input whose load failed left the default tree, as checked below:
    // the next need not build it again.
    static bool holdsDefault = false;
    if (!holdsDefault)
        tree.BuildDefaultTree();
    holdsDefault = false;
    try {
        platform::BinaryReader reader(bytes.mid(21));
        table.Start();
        while (reader.Remaining() >= 14) {
            const std::int32_t nr = reader.ReadI32();
            const std::int32_t parent = reader.ReadI32();
            const std::int32_t dataSize = reader.ReadI32();
            const bool expanded = reader.ReadBool();
            const int n = std::min<qint64>(reader.ReadU8(), reader.Remaining());
            table.Insert({QStringLiteral("n"), expanded, nr, parent, dataSize, reader.ReadBytes(n)});
        }
        std::vector<fuzzfiles::Member> members{
            {QStringLiteral("MGSTRCT.TRE"),
             fuzzfiles::PlainArchive({{QStringLiteral("MGSTRCT.NDX"), bytes.left(21)},
                                      {QStringLiteral("MGSTRCT.DB"), table.Bytes()}})}};
        members.insert(members.end(), sides.begin(), sides.end());
        fuzzfiles::WriteInPlace(tree.GetArchiveFileName(), fuzzfiles::PlainArchive(members));
    } catch (const platform::Exception&) {
        // Rows the table refuses: nothing was loaded.
        holdsDefault = true;
        return 0;
    }

    try {
        tree.LoadFromProject();
    } catch (const platform::EInOutError&) {
        // Nothing half: the default tree stands.
        if (tree.NodeCount() != 1 || tree.GetNextId() != 11 || !tree.FindNodeById(10))
            std::abort();
        holdsDefault = true;
        return 0;
    }
    const int count = tree.NodeCount();
    for (std::int32_t id = 10; id < 30; ++id)
        (void)tree.FindNodeById(id);
    tree.SaveToProject();
    tree.BuildDefaultTree();
    tree.LoadFromProject();
    if (tree.NodeCount() != count)
        std::abort();
    return 0;
}
