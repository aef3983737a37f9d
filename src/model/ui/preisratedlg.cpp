/*
 * Runs the price index dialog for an edit request, carrying the request's settings into the form
 * and the confirmed index back into the request.
 */
#include "model/ui/preisratedlg.h"

#include "platform/uiservices.h"

#include <QApplication>

namespace model {

TfrmPreis::TfrmPreis(const TTime& horizon, QWidget* parent) : TZDForm(horizon, parent, QStringLiteral("TfrmPreis"))
{
    setObjectName(QStringLiteral("frmPreis"));
}

bool EditPreisRate(TPreisRateEditRequest& request, QWidget* parent)
{
    TfrmPreis form(*request.horizon, parent);
    form.SetCaption(request.caption);
    form.SetPages(request.pageMask);
    form.SetZD(request.index);
    form.SetZDMode(request.zdMode);
    form.SetWriteAllowed(request.writeAllowed);
    // Cancelling, or a form without an edited index, leaves request.result untouched.
    if (form.exec() != QDialog::Accepted || !form.EditedZD())
        return false;
    // The form is local and ends with this call, so the caller gets a clone.
    request.result = form.EditedZD()->Clone();
    return true;
}

void RegisterPreisRateDlg(platform::UiServices& ui)
{
    ui.RegisterEditor(kPreisRateEditorKind, [](TPreisRateEditRequest& request) {
        return EditPreisRate(request, QApplication::activeWindow());
    });
}

} // namespace model
