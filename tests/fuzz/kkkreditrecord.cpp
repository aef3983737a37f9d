// Reads a current-account credit's VALUES blob (int32 size, the 268-byte
// record) from arbitrary bytes into a model made once for the whole run. A
// blob that loads must write back to the same bytes' record and load again
// alike; then the credit is prepared, drawn on and repaid in a few periods.
// Its free line never falls below 0 and nothing it answers is no number.
// Only the program's read error may come out of the reading.
#include "finance/kkkredit.h"
#include "platform/errors.h"
#include "structure/planmodel.h"

#include <QByteArray>
#include <QTemporaryDir>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace finance;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    static structure::TPlanModel planModel(folder.path());
    TVorgabenContext context;
    context.model = &planModel;

    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    std::unique_ptr<TKKKredit> credit;
    try {
        credit = TKKKredit::CreateFromBlob(context, bytes);
    } catch (const platform::EInOutError& e) {
        if (e.Message() != platform::ReadErrorText())
            std::abort();
        return 0;
    }

    const QByteArray written = credit->SaveToBlob();
    std::unique_ptr<TKKKredit> again;
    try {
        again = TKKKredit::CreateFromBlob(context, written);
    } catch (const platform::Exception&) {
        std::abort();
    }
    if (again->SaveToBlob() != written)
        std::abort();

    // Interest beyond the series' numbers raises their overflow error, which
    // ends a run like any other.
    TKKKreditList list(context);
    try {
        list.Insert(std::move(credit));
        const Extended line = list.Item(0).GetAmount();
        for (int period = 0; period < 3; ++period) {
            (void)list.GetInterest(period);
            list.SetPeriod(period);
            const Extended drawn = list.Draw(std::fabs(line) / 2 + 1);
            const Extended repaid = list.Repay(std::fabs(line) / 3 + 1);
            if (std::isnan(drawn) || std::isnan(repaid) || drawn < 0 || repaid < 0
                || list.Item(0).GetFreeLine() < 0)
                std::abort();
        }
        int row = 0;
        (void)list.Item(0).Calculate(-999, row, nullptr, 0);
        (void)list.Item(0).Calculate(-1, row, nullptr, 0);
        list.BookInterest(nullptr);
    } catch (const platform::EOverflow&) {
        return 0;
    }
    if (list.Count() != 0)
        std::abort();
    return 0;
}
