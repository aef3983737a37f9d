#pragma once
// The end of a dialog that edits one value (see model/edit.h): the answer of
// the object's Apply decides whether the dialog closes. A broken rule is shown
// and the dialog stays open at the field it names; a refusal (the watcher has
// warned) keeps it open too; a taken value closes it with OK.

#include "platform/uiservices.h"

#include <QDialog>

namespace model {

template <class Result, class ShowField>
bool CloseOnApplied(QDialog& dialog, const Result& result, ShowField showField)
{
    if (!result.message.isEmpty()) {
        platform::ShowError(result.message);
        showField(result.field);
        return false;
    }
    if (result.Ok())
        dialog.accept();
    return result.Ok();
}

} // namespace model
