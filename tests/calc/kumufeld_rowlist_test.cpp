// The table's list of visible rows grows with rows added behind all others
// instead of being made anew; wherever a row lands, the rows the table
// answers are the ones a walk through the tree finds.
#include "calc/kumufeld.h"

#include <gtest/gtest.h>

#include <functional>

using namespace calc;
using model::TNode;

namespace {

// Every row number of the table against the tree's own walk of its visible
// nodes, which keeps no list.
void ExpectRowsAsWalked(const TKumuFeld& table)
{
    const model::TTree& tree = table;
    const int count = tree.GetVisibleCount();
    for (int row = 1; row <= count; ++row)
        ASSERT_EQ(table.GetRowNode(row), tree.GetVisibleNode(row - 1)) << "row " << row;
    EXPECT_EQ(table.GetRowNode(count + 1), nullptr);
}

} // namespace

TEST(KumuFeldRowList, RowsAddedWhileTheListIsCurrent)
{
    // Each case builds on A (a1 under it) and B, nodes 1 to 3 (AddRow names
    // its parent by node number), with every row looked up
    // after every step, so that each AddRow meets a current list.
    struct Case {
        const char* name;
        std::function<void(TKumuFeld&)> steps;
    };
    const Case cases[] = {
        {"behind everything, at each depth",
         [](TKumuFeld& t) {
             t.AddRow(3, "b1"); // under B (node 3), the last row
             ExpectRowsAsWalked(t);
             t.AddRow(4, "b11");
             ExpectRowsAsWalked(t);
             t.AddRow(3, "b2"); // under B again, behind b1's subtree
             ExpectRowsAsWalked(t);
             t.AddRow(0, "C");
         }},
        {"under a collapsed last row", [](TKumuFeld& t) {
             t.GetRowNode(3)->SetExpanded(false);
             ExpectRowsAsWalked(t);
             t.AddRow(3, "b1"); // hidden
             ExpectRowsAsWalked(t);
             t.AddRow(4, "b11"); // hidden below a hidden row
             ExpectRowsAsWalked(t);
             t.AddRow(0, "C");
         }},
        {"under a row in the middle", [](TKumuFeld& t) {
             t.AddRow(1, "a2"); // behind a1, before B
             ExpectRowsAsWalked(t);
             t.AddRow(2, "a11");
         }},
        {"first under a parent sorting to the front", [](TKumuFeld& t) {
             t.SetSortMode(TNode::SortFirst);
             t.AddRow(0, "Z"); // before A
             ExpectRowsAsWalked(t);
             t.AddRow(4, "b1"); // B (now node 4) has no other child: behind everything
         }},
        {"behind everything after changes nobody looked up", [](TKumuFeld& t) {
             t.GetRowNode(1)->SetExpanded(false); // a1 goes out of sight
             t.AddRow(0, "C");
             ExpectRowsAsWalked(t);
             model::TTree& tree = t;
             tree.AddNode(tree.GetFirst(), "a2", true, new TRowObject(2, 1.0L, "a2")); // hidden
             t.AddRow(0, "D");
         }},
        {"top level under a collapsed root", [](TKumuFeld& t) {
             t.GetRoot()->SetExpanded(false); // only A's rows show
             ExpectRowsAsWalked(t);
             t.AddRow(0, "C");
             ExpectRowsAsWalked(t);
             t.AddRow(2, "a11"); // under a1, inside the shown part
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = TKumuFeld::CreateSize(2, 0);
        t->AddRow(0, "A");
        t->AddRow(1, "a1");
        t->AddRow(0, "B");
        ExpectRowsAsWalked(*t);
        c.steps(*t);
        ExpectRowsAsWalked(*t);
        // Booking by row number reaches the row the walk names.
        const int last = t->GetVisibleCount();
        t->SetValue(last, 1, 4.5L);
        EXPECT_EQ(static_cast<TRowObject*>(t->GetVisibleNode(last - 1)->GetData())->Cell(1)->GetValue(), 4.5L);
    }
}
