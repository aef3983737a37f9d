#pragma once
// Copying another variant into the current one ("Variante kopieren"): the
// structure part of TVari's copy, which needs the trees, the parameter
// lists, the account list, the asset register and the transaction database.
//
// The main window's command:
//   calc::CopyVariant(calc::CurrentProject(), -1);
// Position -1 asks with the dialog TfrmCopyVari (TVariCopyRequest through
// platform::Ui().Edit); any other position copies that variant with every
// option on and all periods.
//
// Period modes: 0 all periods (the source's slot folder replaces the current
// one), 1 some periods (the chosen periods of every used local course are
// read from read-only copies of the source's time courses), 2 no period
// (only the statuses and the transaction database's variant columns).

#include "calc/vari.h"

#include <cstdint>
#include <vector>

namespace model {
class TAlea;
}

namespace structure {
class TParamList;
class TPlanModel;
class TStrukt;
} // namespace structure

namespace calc {

class TProject;

// One tree's part of the copy.
struct TVariCopyItems {
    structure::TStrukt* tree = nullptr;
    structure::TParamList* params = nullptr;
    model::TAlea* paramCube = nullptr;
    // Low byte configuration, high byte bookings.
    std::uint16_t options = 0;
    model::TAlea* bookingZDCube = nullptr;
    model::TAlea* paramZDCube = nullptr;
    int accountKind = 0;
    model::TAlea* bookingCube = nullptr;
    int sourceSlot = 0;
    int targetSlot = 0;
    // Mode 1 only: the source's courses and the chosen periods.
    TVariSourceStore* paramSource = nullptr;
    TVariSourceStore* bookingSource = nullptr;
    const std::vector<bool>* periods = nullptr;
};

// For every node in pre-order: the statuses of the parameter cells (and, in
// mode 1, their chosen periods) and of the account bookings of the kind.
void CopyVariantItems(structure::TPlanModel& model, const TVariCopyItems& items);

// True when the variant was copied. Refuses (with a German message) a
// position naming the current variant or no variant, a protected project and
// a running calculation.
bool CopyVariant(TProject& project, int position);
// The copy of a request whose source position is set.
bool CopyVariant(TProject& project, const TVariCopyRequest& request);

} // namespace calc
