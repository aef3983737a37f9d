/*
 * Supplies the default behaviour of a node's contents object: a Cell made on first demand, change
 * bits gathered until Commit, and neutral hooks for derived classes. Commit turns the gathered
 * bits into one change kind and hands StoreEdits to the watcher as the action to run. SetCell is
 * where an old Cell is released, and the destructor goes through it too.
 */
#include "structure/inhalt.h"

#include "shell/watchit.h"

namespace structure {

TInhalt::~TInhalt()
{
    SetCell(nullptr);
}

std::unique_ptr<model::TAleaObject> TInhalt::CreateDataObject() const
{
    return m_cell ? m_cell->Create() : nullptr;
}

void TInhalt::Assign(TInhalt*)
{
    Commit();
}

void TInhalt::Delete() {}

std::unique_ptr<model::TAleaObject> TInhalt::DataClass() const
{
    return std::make_unique<model::TAleaObject>();
}

bool TInhalt::Commit()
{
    const std::uint8_t bits = m_changeBits & (kChangeRecalc | kChangeData);
    // Cleared before StoreEdits can run, so bits set from inside it wait for the next Commit.
    m_changeBits = 0;
    if (bits == 0) {
        // Nothing to mark, but a protected project takes nothing all the same.
        if (m_watcher.IsWriteAllowed())
            StoreEdits();
        return false;
    }
    const shell::ChangeKind kind = bits == kChangeData    ? shell::ChangeKind::DataOnly
                                   : bits == kChangeRecalc ? shell::ChangeKind::RecalcOnly
                                                           : shell::ChangeKind::DataAndRecalc;
    m_watcher.Change([this] { StoreEdits(); }, kind);
    return false;
}

void TInhalt::StoreEdits() {}

void TInhalt::Update(int) {}

TInhalt::TOwnValues TInhalt::OwnValues() const
{
    return {};
}

model::TAleaObject* TInhalt::GetCell()
{
    if (!m_cell) {
        // Made here, so the contents object frees it: owned under the protocol.
        std::unique_ptr<model::TAleaObject> cell = DataClass();
        if (cell) {
            cell->SetOwned(true);
            m_cell = cell.release();
        }
    }
    return m_cell;
}

void TInhalt::SetCell(model::TAleaObject* cell)
{
    // Without this test, setting the same cell again could free the object m_cell still points to.
    if (cell == m_cell)
        return;
    if (m_cell)
        m_cell->FreeIfOwned();
    m_cell = cell;
}

void TInhalt::MarkChanged(std::uint8_t bits)
{
    m_changeBits |= bits & (kChangeRecalc | kChangeData);
}

} // namespace structure
