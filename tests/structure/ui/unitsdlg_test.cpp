#include "structure/ui/unitsdlg.h"

#include "structure/units.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace structure;

namespace {

QStringList Entries(const QComboBox& box)
{
    QStringList entries;
    for (int i = 0; i < box.count(); ++i)
        entries << box.itemText(i);
    return entries;
}

TEST(UnitBox, ListLearnsShownAndConfirmedUnitsIgnoringCase)
{
    TUnitList units;
    units.AddUnit(QStringLiteral("Stk"));
    units.AddUnit(QStringLiteral("kg"));
    TUnitBox box(units);
    EXPECT_TRUE(box.isEditable());
    EXPECT_EQ(Entries(box), (QStringList{"Stk", "kg"}));

    // A parameter's unit that the list lacks joins it before it is shown; one
    // that differs only in case does not, and keeps its spelling.
    box.SetUnit(QStringLiteral("t"));
    EXPECT_EQ(units.Units(), (QStringList{"Stk", "kg", "t"}));
    EXPECT_EQ(box.currentIndex(), 2);
    box.SetUnit(QStringLiteral("STK"));
    EXPECT_EQ(units.Count(), 3);
    EXPECT_EQ(box.Unit(), QStringLiteral("STK"));
    box.SetUnit(QString());
    EXPECT_EQ(units.Count(), 3);

    // Typed texts join only when confirmed; an empty one never.
    box.lineEdit()->clear();
    QTest::keyClicks(box.lineEdit(), QStringLiteral("m²"));
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(units.Count(), 3);
    EXPECT_EQ(box.CommitUnit(), QStringLiteral("m²"));
    EXPECT_EQ(units.Units().last(), QStringLiteral("m²"));
    EXPECT_EQ(Entries(box).last(), QStringLiteral("m²"));
    box.setEditText(QStringLiteral("KG"));
    box.CommitUnit();
    box.setEditText(QString());
    box.CommitUnit();
    EXPECT_EQ(units.Count(), 4);

    box.lineEdit()->setText(QString(30, QLatin1Char('x')));
    EXPECT_EQ(box.Unit().size(), 20) << "the length of a parameter's unit";
}

} // namespace
