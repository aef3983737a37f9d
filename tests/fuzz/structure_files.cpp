// Loads arbitrary bytes as a parameter table file, as "UNITS.LST" and as
// "KTGRP.GRP", then works on what was loaded: moves the stored counters of
// parameters, columns and groups as node contents do, releases every cell
// formula (moving use counts), swaps parameters, saves and loads again. Only
// the program's own exceptions may come out.
#include "platform/errors.h"
#include "model/horizon.h"
#include "structure/counters.h"
#include "structure/ktgroups.h"
#include "structure/paramlist.h"
#include "structure/units.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    shell::TWatchIt watcher;
    const model::TTime time(watcher);
    structure::TKTParamList table(watcher, time);
    try {
        table.LoadFromBytes(bytes);
        const QByteArray saved = table.SaveToBytes();
        if (structure::TParam* param = table.GetParam(0)) {
            param->SetUsedCells(structure::MovedCount(param->GetUsedCells(), +1));
            param->ChangeUseCount(+1);
        }
        if (structure::TProperty* column = table.GetProperty(0))
            column->usedCells = structure::MovedCount(column->usedCells, +1);
        table.ExchangeParams(0, table.Count() - 1);
        for (int row = 0; row < table.Count(); ++row)
            for (int column = 0; column < table.GetPropertyCount(); ++column)
                if (structure::TTabObject* cell = table.PeekCell(row, column))
                    cell->SetFormula(model::TSourceRec{});
        structure::TKTParamList again(watcher, time);
        again.LoadFromBytes(saved);
        (void)again.DeleteParam(0);
        (void)again.SaveToBytes();
    } catch (const platform::Exception&) {
    }

    structure::TUnitList units;
    try {
        units.LoadFromBytes(bytes);
        units.AddUnit(QStringLiteral("kg"));
        (void)units.SaveToBytes();
    } catch (const platform::Exception&) {
    }

    structure::TKTGroupes groups(watcher);
    groups.SetParamList(&table);
    try {
        groups.LoadFromBytes(bytes);
        for (int i = 0; i < groups.Count(); ++i)
            groups.GetGroupe(i)->ChangeUseCount(+1);
        if (structure::TKTGroupe* group = groups.GetGroupe(0))
            group->SetParam(table.GetParam(0));
        (void)groups.SaveToBytes();
        (void)groups.DeleteGroupe(0);
    } catch (const platform::Exception&) {
    }
    return 0;
}
