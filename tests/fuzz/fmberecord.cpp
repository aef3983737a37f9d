// Reads a subsidy's or a contribution's VALUES blob (int32 size, the record)
// from arbitrary bytes into a model made once for the whole run; the first
// byte picks the kind. A blob that loads must write back to a blob that
// loads again and writes the same bytes; its balance is asked at a few
// months in every mode and its booking is counted without result tables.
// Only the program's read error may come out of the reading.
#include "finance/beitrag.h"
#include "finance/foerder.h"
#include "platform/errors.h"
#include "structure/planmodel.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace finance;

namespace {

std::unique_ptr<TFoerder> Load(bool contribution, const TVorgabenContext& context, const QByteArray& blob)
{
    if (contribution)
        return TBeitrag::CreateFromBlob(context, blob);
    return TFoerder::CreateFromBlob(context, blob);
}

class NoRegistry final : public TFMBERegistry {
public:
    void AddFM(const TFMEntry&) override {}
    void AddBE(const TBEEntry&) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static structure::TPlanModel planModel(folder.path());
    if (size < 1)
        return 0;
    TVorgabenContext context;
    context.model = &planModel;
    const bool contribution = (data[0] & 1) != 0;

    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    std::unique_ptr<TFoerder> item;
    try {
        item = Load(contribution, context, bytes);
    } catch (const platform::EInOutError& e) {
        if (e.Message() != platform::ReadErrorText())
            std::abort();
        return 0;
    }

    const QByteArray written = item->SaveToBlob();
    std::unique_ptr<TFoerder> again;
    try {
        again = Load(contribution, context, written);
    } catch (const platform::Exception&) {
        std::abort();
    }
    if (again->SaveToBlob() != written)
        std::abort();

    const int start = item->GetStartMonth();
    int row = 1;
    for (int month : {start - 1, start, start + 13, start + 2000, -999})
        for (int mode : {0, 1, 2})
            (void)item->Calculate(month, row, nullptr, mode);
    (void)item->Calculate(-1, row, nullptr, 0);
    NoRegistry registry;
    item->RegisterFor(registry);
    return 0;
}
