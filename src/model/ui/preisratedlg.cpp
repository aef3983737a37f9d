#include "model/ui/preisratedlg.h"

#include "platform/uiservices.h"

#include <QApplication>

namespace model {

TfrmPreis::TfrmPreis(QWidget* parent) : TZDForm(parent, QStringLiteral("TfrmPreis"))
{
    setObjectName(QStringLiteral("frmPreis"));
}

bool EditPreisRate(TPreisRateEditRequest& request, QWidget* parent)
{
    TfrmPreis form(parent);
    form.SetCaption(request.caption);
    form.SetPages(request.pageMask);
    form.SetZD(request.index);
    form.SetZDMode(request.zdMode);
    form.SetWriteAllowed(request.writeAllowed);
    if (form.exec() != QDialog::Accepted || !form.EditedZD())
        return false;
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
