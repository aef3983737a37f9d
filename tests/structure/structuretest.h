#pragma once
// What the structure tests share: a whole model in a folder of its own,
// formula texts that name items by handle, series read back as plain
// numbers, and fakes of the roles a calculation asks the model for.

#include "calc/calcform.h"
#include "calc/calcresults.h"
#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/handles.h"
#include "model/reallist.h"
#include "model/sourcerec.h"
#include "model/timedynamics.h"
#include "model/tree.h"
#include "shell/watchit.h"
#include "structure/kstinhalt.h"
#include "structure/nodedata.h"
#include "structure/planmodel.h"
#include "structure/roles.h"
#include "structure/tabinhalt.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace structuretest {

using V = std::vector<double>;

inline model::TSourceRec Formula(const QString& text)
{
    model::TSourceRec record;
    record.formula = text;
    return record;
}

// A reference to an item in a formula: "#" + its handle + "#".
inline QString Ref(const model::THandleObject* item)
{
    return QLatin1Char('#') + QString::number(item->Handle()) + QLatin1Char('#');
}

// The same, read in the current period.
inline QString RefT(const model::THandleObject* item)
{
    return Ref(item) + QStringLiteral("(T)");
}

inline V Values(const model::TRealList* list)
{
    V values;
    if (list)
        for (int i = 0; i < list->Count(); ++i)
            values.push_back(double(list->GetItem(i)));
    return values;
}

// The series stored in a cube at the coordinate; empty when none is.
inline V Stored(model::TAlea& cube, std::initializer_list<std::int32_t> coordinate)
{
    model::TAleaObjectRef cell(cube.GetObject(coordinate, false));
    const auto* list = dynamic_cast<const model::TAleaRealList*>(cell.get());
    return list ? Values(&list->Values()) : V{};
}

// Stores a series in a cube at the coordinate.
inline void Store(model::TAlea& cube, std::initializer_list<std::int32_t> coordinate, const V& values)
{
    model::TRealList list(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        list.SetItem(int(i), values[i]);
    const model::TAleaRealList cell(list);
    cube.SetObject(coordinate, &cell);
}

// A time course of as many periods as values.
inline model::TZD TimeCourse(const V& values)
{
    model::TZD zd(int(values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        zd.Values().SetItem(int(i), values[i]);
    return zd;
}

// The child of a node with the text, or nullptr.
inline model::TNode* ChildNamed(model::TNode* parent, const QString& text)
{
    for (int i = 0; parent && i < parent->ChildCount(); ++i)
        if (parent->GetChild(i)->GetCaption() == text)
            return parent->GetChild(i);
    return nullptr;
}

inline std::int32_t IdOf(const model::TNode* node)
{
    return structure::NodeDataOf(node)->GetId();
}

// A node of a cost-centre or cost-unit leaf uses the parameter's cell with
// its own time course.
inline void UseOwnValues(structure::TTabInhalt& contents, int row, int column, const V& values)
{
    contents.SetCellUsed(row, column, true);
    structure::TTabItem* item = contents.GetItem(row, column);
    item->SetModeLocal(true);
    item->SetZDMode(true);
    item->SetGlobal(false);
    item->SetZD(std::make_unique<model::TZD>(TimeCourse(values)));
}

// Result tables of a run without any table: the structure only passes them
// on to the roles, and the model's own posting finds nothing to book into.
inline calc::TCalcResults* ResultTables()
{
    static calc::TCalcResults tables;
    return &tables;
}

// ------------------------------------------------------------ fakes of roles

// An asset register without assets: the imputed costs stay zero; it writes
// down the cost centres it booked.
struct TNoAssets : structure::IAssetBooking {
    std::vector<std::int32_t> booked;
    void BookCostCentre(structure::TKSTInhalt& contents, calc::TCalcResults*, model::TRealList&,
                        model::TRealList&) override
    {
        booked.push_back(contents.GetId());
    }
};

// The list and the distribution of direct costs: writes down what it is
// asked, with the id of the contents and the position of the form.
struct TDirectCostsLog : structure::IDirectCosts {
    std::vector<std::string> log;
    void Clear() override { log.push_back("clear"); }
    void Distribute(structure::TKSTInhalt& contents, calc::TCalcForm* form, calc::TCalcResults*) override
    {
        log.push_back("distribute " + std::to_string(contents.GetId()) + " at "
                      + (form ? std::to_string(form->Position()) : std::string("no form")));
    }
};

// ------------------------------------------------------------ the fixture

// A whole model in a folder of its own, current while the test runs, with
// two periods of a horizon unless the test says otherwise.
class ModelFixture : public ::testing::Test {
protected:
    ModelFixture() : m_model(m_folder.Path())
    {
        testsupport::ClearWatchFlags(m_model.Watcher());
    }

    // The model's change watcher and edit permission.
    shell::TWatchIt& Watcher() { return m_model.Watcher(); }

    structure::TStrukt& KST() { return m_model.Strukt(structure::StructureKind::KST); }
    structure::TStrukt& KA() { return m_model.Strukt(structure::StructureKind::KA); }
    structure::TStrukt& KT() { return m_model.Strukt(structure::StructureKind::KT); }

    // A new parameter with the name (and category) appended to the table.
    static structure::TParam* AddParam(structure::TParamList& table, const QString& name, int category = 0)
    {
        auto param = table.NewParam();
        param->SetName(name);
        param->SetCategory(category);
        return table.AddParam(std::move(param));
    }

    // A cell of the table whose value comes from the table's formula.
    static void SetFormulaCell(structure::TParamList& table, int row, const QString& formula, int column = 0)
    {
        structure::TTabObject* cell = table.GetCell(row, column);
        cell->SetCellMode(0);
        cell->SetFormula(Formula(formula));
    }

    testsupport::TempFolder m_folder;
    structure::TPlanModel m_model;
};

} // namespace structuretest
