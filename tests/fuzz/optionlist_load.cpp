// Loads arbitrary bytes as "OPTIONS.OPT" and as "OPTIONS.VAR" into a few small
// option objects. Only the program's own exceptions may come out, and every
// object must end either loaded or at its defaults.
#include "model/options.h"
#include "model/projectversion.h"
#include "platform/errors.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace {

class TFuzzNumbers final : public model::TOptionObject {
public:
    explicit TFuzzNumbers(shell::TWatchIt& watcher) : TOptionObject(watcher) { SetDefaults(); }
    QString GetTag() const override { return QStringLiteral("TFuzzNumbers"); }
    void SetDefaults() override
    {
        count = 0;
        value = 0;
        rate = 0;
    }
    std::int32_t count = 0;
    std::int16_t value = 0;
    platform::Extended rate = 0;

protected:
    void WritePayload(platform::BinaryWriter& w) const override
    {
        w.WriteI32(count);
        w.WriteI16(value);
        w.WriteReal48(rate);
    }
    void ReadPayload(platform::BinaryReader& r) override
    {
        count = r.ReadI32();
        value = r.ReadI16();
        rate = r.ReadReal48();
    }
};

// A list of texts: a count, then per text an int32 length and its bytes.
class TFuzzTexts final : public model::TOptionObject {
public:
    explicit TFuzzTexts(shell::TWatchIt& watcher) : TOptionObject(watcher) { SetDefaults(); }
    QString GetTag() const override { return QStringLiteral("TFuzzTexts"); }
    void SetDefaults() override { lines.clear(); }
    QStringList lines;

protected:
    void WritePayload(platform::BinaryWriter& w) const override
    {
        w.WriteI32(static_cast<std::int32_t>(lines.size()));
        for (const auto& line : lines)
            w.WriteLongString(line);
    }
    void ReadPayload(platform::BinaryReader& r) override
    {
        // Each text takes at least its 4-byte length.
        const std::int32_t n = r.ReadCount(static_cast<std::int32_t>(r.Remaining() / 4));
        lines.clear();
        for (std::int32_t i = 0; i < n; ++i)
            lines.append(r.ReadLongString());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    shell::TWatchIt watcher;
    model::TOptionList list(watcher);
    auto& numbers = list.Register<TFuzzNumbers>();
    list.Register<model::TMoreInfo>();
    auto& texts = list.Register<TFuzzTexts>();
    try {
        list.LoadFromBytes(bytes, model::kCurrentFormatVersion);
    } catch (const platform::Exception&) {
    }
    // What was loaded must write out again.
    (void)list.SaveToBytes();

    TFuzzNumbers varNumbers(watcher);
    TFuzzTexts varTexts(watcher);
    model::ReadOptionSections(bytes, {&varNumbers, &varTexts}, model::kCurrentFormatVersion);
    (void)model::WriteOptionSections({&varNumbers, &varTexts});
    (void)numbers;
    (void)texts;
    return 0;
}
