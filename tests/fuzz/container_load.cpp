// Reads arbitrary bytes as a container file "*.con" into a store that holds
// one container "Alt" (the default) with one object. A read that fails must
// leave it so; a file that loads is saved and read again and must come back
// with the same containers and bytes. Only the program's own exceptions may
// come out.
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "shell/container.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

// An object class with a field of its own after the base record.
class TFuzzNote : public shell::TContainerObject {
public:
    void ReadFromFile(platform::BinaryReader& file) override
    {
        TContainerObject::ReadFromFile(file);
        m_extra = file.ReadLongString();
    }
    QString GetTag() const override { return QStringLiteral("TFuzzNote"); }
    void SaveToFile(platform::BinaryWriter& file) const override
    {
        TContainerObject::SaveToFile(file);
        file.WriteLongString(m_extra);
    }
    void Restore() override {}

private:
    QString m_extra;
};

bool HoldsTheSeed(const shell::TContainerList& list)
{
    return list.Count() == 1 && list.GetContainer(0)->Name() == QStringLiteral("Alt")
           && list.DefaultContainer() == list.GetContainer(0) && list.GetContainer(0)->Count() == 1;
}

shell::TContainerList& Store()
{
    static shell::TContainerList list;
    static QObject source;
    // A file read before may have left one container of another name: that
    // is no seed either.
    if (!HoldsTheSeed(list)) {
        list.ClearAll();
        list.SetDefaultContainer(list.NewContainer(QStringLiteral("Alt")));
        list.AddObject(nullptr, shell::ContainerObjectClass<TFuzzNote>(), QStringLiteral("x"), &source);
    }
    return list;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static bool registered = [] {
        Store().RegisterObjectClass(shell::ContainerObjectClass<TFuzzNote>());
        Store().RegisterObjectClass({});
        return true;
    }();
    (void)registered;
    shell::TContainerList& list = Store();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        list.LoadFromBytes(bytes);
    } catch (const platform::Exception&) {
        if (!HoldsTheSeed(list))
            std::abort();
        return 0;
    }
    const QByteArray saved = list.SaveToBytes();
    const int count = list.Count();
    list.LoadFromBytes(saved);
    if (list.Count() != count || list.SaveToBytes() != saved)
        std::abort();
    return 0;
}
