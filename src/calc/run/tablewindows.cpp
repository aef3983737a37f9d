/*
 * Hands the structure's tables on to the report registry, which puts them in windows; the class
 * keeps no state of its own beyond the registry reference.
 */
#include "calc/run/tablewindows.h"

#include "calc/kumufeld.h"
#include "calc/run/calctable.h"
#include "calc/run/reportwindows.h"

namespace calc {

// The registry must outlive this object, which holds it by reference.
TTableWindows::TTableWindows(TCalcTable& registry) : m_registry(registry) {}

TTableWindows::~TTableWindows() = default;

bool TTableWindows::CanShowTables() const { return m_registry.WindowFactory() != nullptr; }

void TTableWindows::ShowTable(int windowKind, const QString& title, std::unique_ptr<TKumuFeld> table)
{
    m_registry.ShowFreeTable(windowKind, title, std::move(table));
}

void TTableWindows::ShowTableWithGroupTitles(int windowKind, const QString& title, std::unique_ptr<TKumuFeld> table,
                                             const std::vector<TTitleObject>& groupTitles)
{
    m_registry.ShowFreeTable(windowKind, title, std::move(table), groupTitles);
}

} // namespace calc
