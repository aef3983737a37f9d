// Reading a tree from arbitrary bytes either succeeds or raises the input/output
// error; a tree that was read writes itself, clones and renumbers.
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/errors.h"

#include <cstddef>
#include <cstdint>

namespace {

// Feeds arbitrary bytes to the tree reader, with a node payload of one long string, so the node
// data itself also comes from the input. Once a tree is read, it is saved, searched, cloned,
// renumbered and loses its first node, in that order on the same object.
class FuzzObject : public model::TNodeObject {
public:
    explicit FuzzObject(platform::BinaryReader& file) : m_text(file.ReadLongString()) {}
    explicit FuzzObject(QString text) : m_text(std::move(text)) {}
    std::unique_ptr<model::TNodeObject> Clone() const override { return std::make_unique<FuzzObject>(m_text); }
    void SaveToFile(platform::BinaryWriter& file) const override { file.WriteLongString(m_text); }

private:
    QString m_text;
};

class FuzzTree : public model::TTree {
public:
    model::TTreeClass TreeClass() const override { return &model::CreateEmptyTree<FuzzTree>; }
    model::TNodeObjectClass NodeObjectClass() const override
    {
        return &model::CreateNodeObjectFromFile<FuzzObject>;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FuzzTree tree;
    try {
        platform::BinaryReader reader(bytes);
        // Only the input/output error counts as a refusal; another exception, or one thrown by the
        // steps after this block, escapes and ends the run.
        tree.ReadFromFile(reader);
    } catch (const platform::EInOutError&) {
        return 0;
    }
    QByteArray out;
    platform::BinaryWriter writer(out);
    tree.SaveToFile(writer);
    // Goes past both ends: with 3 nodes it asks for -1 to 4.
    for (std::int32_t n = -1; n <= tree.GetCount() + 1; ++n)
        tree.FindNode(n);
    // With nothing visible this asks for index -1.
    tree.GetVisibleNode(tree.GetVisibleCount() - 1);
    // The copy stays alive while the original is renumbered and cut, and is destroyed before it.
    std::unique_ptr<model::TTree> copy = tree.Clone();
    tree.Renumber();
    if (tree.GetFirst())
        tree.DeleteNode(tree.GetFirst());
    return 0;
}
