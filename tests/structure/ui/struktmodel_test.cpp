#include "structure/ui/struktmodel.h"

#include "shell/settings.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "support/testsupport.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

using namespace structure;
using model::TNode;

namespace {

// A cost-centre tree Kostenstellen > Werk > (Halle > Band), Lager, with a
// checked item model over it.
class StruktModelTest : public ::testing::Test {
protected:
    StruktModelTest()
    {
        m_werk = KST().AddChildNode(KST().Root(), QStringLiteral("Werk"));
        m_halle = KST().AddChildNode(m_werk, QStringLiteral("Halle"));
        m_band = KST().AddChildNode(m_halle, QStringLiteral("Band"));
        m_lager = KST().AddChildNode(KST().Root(), QStringLiteral("Lager"));
    }

    TStrukt& KST() { return m_model.Strukt(StructureKind::KST); }

    // The rows of the model in pre-order, indented by depth.
    QStringList Rows(const QModelIndex& parent = {}, int depth = 0) const
    {
        QStringList rows;
        for (int row = 0; row < m_items.rowCount(parent); ++row) {
            const QModelIndex index = m_items.index(row, 0, parent);
            rows << QString(depth, QLatin1Char(' ')) + index.data().toString();
            rows += Rows(index, depth + 1);
        }
        return rows;
    }

    testsupport::TempFolder m_folder;
    TPlanModel m_model{m_folder.Path()};
    TNode* m_werk = nullptr;
    TNode* m_halle = nullptr;
    TNode* m_band = nullptr;
    TNode* m_lager = nullptr;
    TStruktModel m_items{KST(), TStruktModel::Images | TStruktModel::Marks};
    QAbstractItemModelTester m_tester{&m_items, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(StruktModelTest, ShowsTheTreeWithoutCopyingIt)
{
    EXPECT_EQ(Rows(), (QStringList{"Kostenstellen", " Werk", "  Halle", "   Band", " Lager"}));
    const QModelIndex halle = m_items.IndexOf(m_halle);
    EXPECT_EQ(m_items.NodeOf(halle), m_halle);
    EXPECT_EQ(halle.parent(), m_items.IndexOf(m_werk));
    EXPECT_EQ(m_items.IndexOfId(NodeDataOf(m_lager)->GetId()), m_items.IndexOf(m_lager));
    EXPECT_EQ(halle.data(TStruktModel::kIdRole).toInt(), NodeDataOf(m_halle)->GetId());
    // Marks show on leaves only, and are no user check box.
    EXPECT_FALSE(halle.data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(m_items.IndexOf(m_band).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_FALSE(m_items.flags(m_items.IndexOf(m_band)) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(m_items.flags(halle) & Qt::ItemIsEditable);
}

// Every edit arrives as its own begin/end pair (the tester checks each), and
// indexes of nodes the edit leaves alone stay where they point.
TEST_F(StruktModelTest, FollowsEveryEditNodeByNode)
{
    const QPersistentModelIndex lager(m_items.IndexOf(m_lager));
    const QPersistentModelIndex band(m_items.IndexOf(m_band));
    QSignalSpy resets(&m_items, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&m_items, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m_items, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&m_items, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&m_items, &QAbstractItemModel::dataChanged);

    TNode* neu = KST().AddChildNode(m_lager, QStringLiteral("Neu"));
    ASSERT_NE(neu, nullptr);
    EXPECT_EQ(inserted.count(), 1);
    // The parent turned from a marked leaf into a folder.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(m_items.NodeOf(changed.last().at(0).value<QModelIndex>()), m_lager);

    ASSERT_TRUE(KST().CopyNode(m_halle));
    TNode* copy = KST().PasteNode(m_lager);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(inserted.count(), 3); // the copy of Halle, then of Band below it

    ASSERT_NE(KST().MoveNode(m_halle, m_lager), nullptr);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(band.data().toString(), "Band"); // moved along, the same node
    EXPECT_EQ(m_items.NodeOf(band), m_band);

    KST().ClickMark(neu, false);
    EXPECT_EQ(m_items.IndexOf(neu).data(Qt::CheckStateRole).toInt(), Qt::Checked);

    ASSERT_TRUE(KST().DeleteSubtree(copy));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(Rows(), (QStringList{"Kostenstellen", " Werk", " Lager", "  Neu", "  Halle", "   Band"}));

    KST().NotifyNodeChanged(m_werk);
    EXPECT_EQ(m_items.NodeOf(changed.last().at(0).value<QModelIndex>()), m_werk);
    EXPECT_EQ(lager.data().toString(), "Lager");
    EXPECT_EQ(resets.count(), 0);

    // A replaced tree is a reset.
    KST().SaveToProject();
    KST().LoadFromProject();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_FALSE(lager.isValid());
    EXPECT_EQ(Rows(), (QStringList{"Kostenstellen", " Werk", " Lager", "  Neu", "  Halle", "   Band"}));
    KST().ClearTree();
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(Rows(), (QStringList{"Kostenstellen"}));
}

TEST_F(StruktModelTest, TheImageFollowsTheExpandedFlag)
{
    const QModelIndex werk = m_items.IndexOf(m_werk);
    QSignalSpy changed(&m_items, &QAbstractItemModel::dataChanged);
    KST().SetNodeExpanded(m_werk, false);
    ASSERT_EQ(changed.count(), 1);
    const QIcon closed = werk.data(Qt::DecorationRole).value<QIcon>();
    KST().SetNodeExpanded(m_werk, false); // no change, no signal
    EXPECT_EQ(changed.count(), 1);
    KST().SetNodeExpanded(m_werk, true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_NE(werk.data(Qt::DecorationRole).value<QIcon>().cacheKey(), closed.cacheKey());
}

// A sorted insert mode puts a new node among its siblings, and the model
// announces the row where it lands.
TEST_F(StruktModelTest, SortedInsertsLandOnTheAnnouncedRow)
{
    m_model.PropertyObject().SetInsertMode(shell::kInsertSorted);
    TNode* a = KST().AddChildNode(KST().Root(), QStringLiteral("Anlage"));
    EXPECT_EQ(a->GetIndex(), 0);
    EXPECT_EQ(Rows(), (QStringList{"Kostenstellen", " Anlage", " Werk", "  Halle", "   Band", " Lager"}));
    m_model.PropertyObject().SetInsertMode(shell::kInsertBefore);
    ASSERT_NE(KST().MoveNode(m_band, m_lager), nullptr);
    EXPECT_EQ(Rows(), (QStringList{"Kostenstellen", " Anlage", " Werk", "  Halle", " Lager", "  Band"}));
}

// Rows of a subclass's own among the nodes: a clip-board row at the top and
// two notes under Halle, ahead of its child, that follow the tree's edits.
class TNotedItems : public TStruktModel {
public:
    using TStruktModel::TStruktModel;
    using TStruktModel::InsertExtraRows;
    using TStruktModel::RemoveExtraRows;
    using TStruktModel::ExtraRowsChanged;
    QStringList notes;
    QString top = QStringLiteral("Ablage");

protected:
    QVariant ExtraData(const TNode* parent, int row, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::EditRole)
            return {};
        return parent ? notes.value(row) : top;
    }
    Qt::ItemFlags ExtraFlags(const TNode* parent, int row) const override
    {
        return TStruktModel::ExtraFlags(parent, row) | Qt::ItemIsEditable;
    }
    bool SetExtraData(const TNode* parent, int row, const QVariant& value) override
    {
        if (!parent || value.toString().isEmpty())
            return false;
        notes[row] = value.toString();
        return true;
    }
};

TEST_F(StruktModelTest, ExtraRowsStandAmongTheNodesAndFollowTheirEdits)
{
    TNotedItems items(KST(), TStruktModel::Captions);
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    const auto rows = [&items] {
        QStringList shown;
        std::function<void(const QModelIndex&, int)> walk = [&](const QModelIndex& parent, int depth) {
            for (int row = 0; row < items.rowCount(parent); ++row) {
                const QModelIndex index = items.index(row, 0, parent);
                shown << QString(depth, QLatin1Char(' ')) + index.data().toString();
                walk(index, depth + 1);
            }
        };
        walk({}, 0);
        return shown;
    };
    items.InsertExtraRows(nullptr, 0, 1);
    items.InsertExtraRows(m_halle, 0, 2, [&] { items.notes = {QStringLiteral("a"), QStringLiteral("b")}; });
    EXPECT_EQ(rows(), (QStringList{"Ablage", "Kostenstellen", " Werk", "  Halle", "   a", "   b", "   Band", " Lager"}));
    const TNode* parent = nullptr;
    int row = -1;
    const QModelIndex b = items.ExtraIndex(m_halle, 1);
    ASSERT_TRUE(items.IsExtraRow(b, &parent, &row));
    EXPECT_EQ(parent, m_halle);
    EXPECT_EQ(row, 1);
    EXPECT_EQ(items.NodeOf(b), nullptr);
    EXPECT_EQ(b.parent(), items.IndexOf(m_halle));
    EXPECT_EQ(items.IndexOf(m_band).row(), 2);
    EXPECT_FALSE(items.IsExtraRow(items.IndexOf(m_band)));

    // A caption typed for an extra row is the subclass's to take.
    EXPECT_TRUE(items.setData(b, QStringLiteral("c")));
    EXPECT_FALSE(items.setData(b, QString()));
    EXPECT_EQ(b.data().toString(), "c");

    // Nodes inserted, moved and removed land behind the extra rows.
    const QPersistentModelIndex kept(b);
    TNode* neu = KST().AddChildNode(m_halle, QStringLiteral("Neu"));
    ASSERT_NE(neu, nullptr);
    ASSERT_NE(KST().MoveNode(m_halle, m_lager), nullptr);
    EXPECT_EQ(rows(), (QStringList{"Ablage", "Kostenstellen", " Werk", " Lager", "  Halle", "   a", "   c", "   Band",
                                   "   Neu"}));
    EXPECT_EQ(kept.parent(), items.IndexOf(m_halle));
    ASSERT_TRUE(KST().DeleteSubtree(neu));
    items.RemoveExtraRows(m_halle, 0, 1, [&] { items.notes.removeFirst(); });
    EXPECT_EQ(kept.row(), 0);
    EXPECT_EQ(rows(), (QStringList{"Ablage", "Kostenstellen", " Werk", " Lager", "  Halle", "   c", "   Band"}));

    // A node that goes takes its extra rows along; a replaced tree drops
    // those under nodes and keeps the top ones.
    ASSERT_TRUE(KST().DeleteSubtree(m_halle));
    EXPECT_FALSE(kept.isValid());
    EXPECT_EQ(rows(), (QStringList{"Ablage", "Kostenstellen", " Werk", " Lager"}));
    items.InsertExtraRows(m_werk, 0, 1);
    KST().SaveToProject();
    KST().LoadFromProject();
    EXPECT_EQ(rows(), (QStringList{"Ablage", "Kostenstellen", " Werk", " Lager"}));
    EXPECT_EQ(items.ExtraRowCount(nullptr), 1);
}

} // namespace
