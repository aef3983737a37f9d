// Reads a loan's VALUES blob (int32 size, the record, its follow-ups) from
// arbitrary bytes into a model made once for the whole run. A blob that
// loads must write back to a blob that loads again and writes the same
// bytes; its balance is asked at a few months and its booking is counted
// without result tables. Only the program's read error may come out of the
// reading.
#include "finance/kredit.h"
#include "platform/errors.h"
#include "structure/planmodel.h"

#include <QByteArray>
#include <QTemporaryDir>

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
    std::unique_ptr<TKredit> loan;
    try {
        loan = TKredit::CreateFromBlob(context, bytes);
    } catch (const platform::EInOutError& e) {
        if (e.Message() != platform::ReadErrorText())
            std::abort();
        return 0;
    }

    const QByteArray written = loan->SaveToBlob();
    std::unique_ptr<TKredit> again;
    try {
        again = TKredit::CreateFromBlob(context, written);
    } catch (const platform::Exception&) {
        std::abort();
    }
    if (again->SaveToBlob() != written)
        std::abort();

    // The schedule runs month by month from the payout; ask within a
    // bounded span of it.
    try {
        const int start = loan->GetStartMonth();
        int row = 2;
        for (int month : {start, start + 13, start + 200, -999})
            (void)loan->Calculate(month, row, nullptr, 0);
        (void)loan->Calculate(-1, row, nullptr, 0);
    } catch (const platform::Exception&) {
    }
    return 0;
}
