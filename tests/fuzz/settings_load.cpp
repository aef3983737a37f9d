// Loads arbitrary bytes as the sections of the project settings, the user
// information and the cost-centre sheet option, one after the other as in
// "OPTIONS.VAR". Only the program's own exceptions may come out, and what was
// loaded must write out again.
#include "calc/baboptions.h"
#include "model/projectversion.h"
#include "model/options.h"
#include "model/passwordhash.h"
#include "platform/errors.h"
#include "shell/settings.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    shell::TWatchIt watcher;
    shell::TPropertyObject settings(watcher);
    shell::TUserInfo userInfo(watcher);
    calc::TBABOptions babOptions(watcher);
    try {
        model::ReadOptionSections(bytes, {&settings, &userInfo, &babOptions}, model::kCurrentFormatVersion);
    } catch (const platform::Exception&) {
    }
    // A password of the older form is hashed when written, which takes long
    // on purpose; the fuzzer writes the others only.
    if (!settings.HasPassword() || model::IsPasswordHash(settings.GetStoredPassword()))
        (void)model::WriteOptionSections({&settings, &userInfo, &babOptions});
    else
        (void)model::WriteOptionSections({&userInfo, &babOptions});
    return 0;
}
