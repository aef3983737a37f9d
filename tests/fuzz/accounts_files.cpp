// Loads arbitrary bytes as "GPARAMS.PRM", as "KALIST.LST" over a small
// accounts tree and as the packed form of an account, then works on what was
// loaded: resolves and calculates the global parameters (cycles included),
// gives each one more use and releases their formulas, puts an account to use
// (moving the stored used-account counter), saves and loads again. The
// references resolve in one model made for the whole run. Only the program's
// own exceptions may come out.
#include "model/horizon.h"
#include "model/tree.h"
#include "platform/errors.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // One parameter in each table, so that stored references can name them.
    static QTemporaryDir folder;
    static structure::TPlanModel planModel(folder.path());
    static const bool tablesFilled = [] {
        planModel.KTParams().AddParam(planModel.KTParams().NewParam());
        planModel.KSTParams().AddParam(planModel.KSTParams().NewParam());
        planModel.Time().SetPeriodCount(5);
        return true;
    }();
    (void)tablesFilled;

    {
        structure::TGlobalParamList globals(planModel);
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
            structure::TGlobalParamList again(planModel);
            again.LoadFromBytes(saved);
            (void)again.SaveToBytes();
        } catch (const platform::Exception&) {
        }
    }

    model::TTree tree;
    for (int id = 10; id < 16; ++id) {
        auto* record = new structure::TNodeData();
        record->SetId(id);
        tree.AddNode(id % 2 ? tree.GetFirst() : nullptr, QStringLiteral("Konto"), true, record);
    }
    structure::TKAList accounts(tree);
    try {
        accounts.LoadFromBytes(bytes);
        accounts.ChangeLinkCount(1, accounts.GetAccountId(1, 0), 1);
        (void)accounts.GetReferenceList(2, {}, true, -1, nullptr);
        (void)accounts.SaveToBytes();
    } catch (const platform::Exception&) {
    }
    try {
        structure::TKAObject account(&planModel);
        account.ReadFromBuffer(bytes);
        (void)account.SaveToBuffer();
    } catch (const platform::Exception&) {
    }
    return 0;
}
