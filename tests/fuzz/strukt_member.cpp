// Builds a structure tree's member from arbitrary bytes and loads it: the
// first 21 bytes become the index file, the rest node rows (int32 NR, int32
// PARENT, int32 DATASIZE, uint8 EXPANDED, uint8 n, n bytes of DATA). A tree
// that loads is saved, loaded again and searched by id. The tree is the
// cost-unit tree of one model made for the whole run, made anew for every
// input; its side files are the ones the model writes. Only the program's
// own exceptions may come out, and a failed load must leave the tree whole.
#include "model/archive.h"
#include "model/dimensions.h"
#include "platform/binarystream.h"
#include "platform/db/database.h"
#include "platform/db/table.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace db = platform::db;
using namespace structure;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static TPlanModel planModel(folder.path());
    const QString base = folder.path() + QStringLiteral("/MGSTRCT");
    const QString side = folder.path() + QLatin1Char('/');
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    TStrukt& tree = planModel.Strukt(StructureKind::KT);
    tree.BuildDefaultTree();
    try {
        platform::WriteFileBytes(base + QStringLiteral(".NDX"), bytes.left(21));
        platform::BinaryReader reader(bytes.mid(21));
        {
            db::Table table(planModel.TvrBase(), QStringLiteral("MGSTRCT.DB"));
            table.SetFieldDefs({{QStringLiteral("NODE"), db::FieldKind::String},
                                {QStringLiteral("EXPANDED"), db::FieldKind::Boolean},
                                {QStringLiteral("NR"), db::FieldKind::Integer},
                                {QStringLiteral("PARENT"), db::FieldKind::Integer},
                                {QStringLiteral("DATASIZE"), db::FieldKind::Integer},
                                {QStringLiteral("DATA"), db::FieldKind::Blob}});
            table.CreateTable();
            table.Open();
            while (reader.Remaining() >= 14) {
                const std::int32_t nr = reader.ReadI32();
                const std::int32_t parent = reader.ReadI32();
                const std::int32_t dataSize = reader.ReadI32();
                const bool expanded = reader.ReadBool();
                const int n = std::min<qint64>(reader.ReadU8(), reader.Remaining());
                table.Append();
                table.FieldByName(QStringLiteral("NODE")).SetString(QStringLiteral("n"));
                table.FieldByName(QStringLiteral("EXPANDED")).SetBoolean(expanded);
                table.FieldByName(QStringLiteral("NR")).SetInteger(nr);
                table.FieldByName(QStringLiteral("PARENT")).SetInteger(parent);
                table.FieldByName(QStringLiteral("DATASIZE")).SetInteger(dataSize);
                table.FieldByName(QStringLiteral("DATA")).SetBlob(reader.ReadBytes(n));
                table.Post();
            }
        }
        model::PackArchive({base + QStringLiteral(".NDX"), base + QStringLiteral(".DB")},
                           base + QStringLiteral(".TRE"), {.eraseSources = true});
        planModel.EKDims()->SaveToFile();
        planModel.KTDims()->SaveToFile();
        planModel.KTParams().SaveToFile();
        planModel.KTGroups().SaveToFile();
        planModel.Units().SaveToFile();
        model::PackArchive({base + QStringLiteral(".TRE"), side + QStringLiteral("EKDIM.DIM"),
                            side + QStringLiteral("KTDIM.DIM"), side + QStringLiteral("KTPARAMS.PRM"),
                            side + QStringLiteral("KTGRP.GRP"), side + QStringLiteral("UNITS.LST")},
                           base + QStringLiteral(".STR"), {.eraseSources = true});
    } catch (const platform::Exception&) {
        return 0;
    }

    try {
        tree.LoadFromProject();
    } catch (const platform::EInOutError&) {
        // Nothing half: the default tree stands.
        if (tree.NodeCount() != 1 || tree.GetNextId() != 11 || !tree.FindNodeById(10))
            std::abort();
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
