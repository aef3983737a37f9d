#pragma once
// TfrmPreis: the dialog "Preissteigerung" over the project's price index, the
// time-dynamics dialog with its time-dynamics page alone. It edits a copy of
// the index; TPreisRate::Edit stores the result when it differs.
//
// RegisterPreisRateDlg installs it as the editor of TPreisRate::Edit
// (kPreisRateEditorKind).

#include "model/preisrate.h"
#include "model/ui/zdform.h"

namespace platform {
class UiServices;
}

namespace model {

class TfrmPreis : public TZDForm {
    Q_OBJECT

public:
    explicit TfrmPreis(const TTime& horizon, QWidget* parent = nullptr);
};

// Shows the dialog as the request asks (caption, pages, mode, the index); on
// OK leaves the edited copy in request.result and answers true.
bool EditPreisRate(TPreisRateEditRequest& request, QWidget* parent = nullptr);

void RegisterPreisRateDlg(platform::UiServices& ui);

} // namespace model
