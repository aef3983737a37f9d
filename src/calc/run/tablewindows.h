#pragma once
// The table-window role of the structure (structure::ITableWindows): the
// node tables and free tables that the structure and the lists build are
// shown in new windows of the report registry under the window numbers 17
// and 18 (TCalcTable::ShowFreeTable). The windows come from the registry's
// window factory; without one nothing can be shown (CanShowTables is false)
// and a table handed over goes unshown.
//
// The project owns one and registers it on its model for as long as both
// live.

#include "structure/roles.h"

namespace calc {

class TCalcTable;

class TTableWindows : public structure::ITableWindows {
public:
    explicit TTableWindows(TCalcTable& registry);
    ~TTableWindows() override;

    // The registry has a window factory.
    bool CanShowTables() const override;
    // A new window of that number (17 or 18) titled with the title and
    // showing the table, fitted to its cells.
    void ShowTable(int windowKind, const QString& title, std::unique_ptr<TKumuFeld> table) override;
    void ShowTableWithGroupTitles(int windowKind, const QString& title, std::unique_ptr<TKumuFeld> table,
                                  const std::vector<TTitleObject>& groupTitles) override;

private:
    TCalcTable& m_registry;
};

} // namespace calc
