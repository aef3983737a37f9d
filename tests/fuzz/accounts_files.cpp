// Loads arbitrary bytes as "GPARAMS.PRM", as "KALIST.LST" over a small
// accounts tree and as the packed form of an account, then works on what was
// loaded: resolves and calculates the global parameters (cycles included),
// gives each one more use and releases their formulas, puts an account to use
// (moving the stored used-account counter), saves and loads again. Only the
// program's own exceptions may come out.
#include "model/horizon.h"
#include "model/tree.h"
#include "platform/errors.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    model::PlanTime().SetPeriodCount(5);

    structure::TKTParamList kt;
    structure::TKSTParamList kst;
    kt.AddParam(kt.NewParam());
    kst.AddParam(kst.NewParam());
    structure::SetKTParamList(&kt);
    structure::SetKSTParamList(&kst);
    {
        structure::TGlobalParamList globals;
        structure::SetGlobalParamLookup(&globals);
        try {
            globals.LoadFromBytes(bytes);
            globals.ResolveReferences();
            globals.Calculate(nullptr, nullptr, 0);
            const QByteArray saved = globals.SaveToBytes();
            // Stored use counts are moved one by one later on.
            for (int i = 0; i < globals.Count(); ++i)
                globals.GetParam(i)->ChangeUseCount(+1);
            for (int i = globals.Count() - 1; i >= 0; --i)
                if (structure::TGlobalParam* param = globals.GetParam(i))
                    param->SetFormula(model::TSourceRec{});
            structure::TGlobalParamList again;
            again.LoadFromBytes(saved);
            (void)again.SaveToBytes();
        } catch (const platform::Exception&) {
        }
        structure::SetGlobalParamLookup(nullptr);
    }

    model::TTree tree;
    for (int id = 10; id < 16; ++id) {
        auto* record = new structure::TNodeData();
        record->SetId(id);
        tree.AddNode(id % 2 ? tree.GetFirst() : nullptr, QStringLiteral("Konto"), true, record);
    }
    structure::KAList().SetAccountTree(&tree);
    try {
        structure::KAList().LoadFromBytes(bytes);
        structure::KAList().ChangeLinkCount(1, structure::KAList().GetAccountId(1, 0), 1);
        (void)structure::KAList().GetReferenceList(2, {}, true, -1, nullptr);
        (void)structure::KAList().SaveToBytes();
    } catch (const platform::Exception&) {
    }
    try {
        structure::TKAObject account;
        account.ReadFromBuffer(bytes);
        (void)account.SaveToBuffer();
    } catch (const platform::Exception&) {
    }
    structure::KAList().Clear();
    structure::KAList().SetAccountTree(nullptr);
    structure::SetKTParamList(nullptr);
    structure::SetKSTParamList(nullptr);
    return 0;
}
