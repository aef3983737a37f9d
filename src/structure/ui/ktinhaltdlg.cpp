/*
 * Edits one cost unit: its number, its group and the cells the base dialog manages. The
 * constructor fills the widgets from the contents and the project's group table; Apply reads them
 * back into a copy of the stored values and passes that on. There are no handlers of its own, as
 * number and group do not depend on each other.
 */
#include "structure/ui/inhaltdlg.h"

#include "model/ui/realedit.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/kainhalt.h"
#include "structure/ktgroups.h"
#include "structure/ktinhalt.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace structure {

TfrmKTInhalt::TfrmKTInhalt(QWidget* parent, TKTInhalt& contents, bool typesMode)
    : TfrmTabInhalt(parent, contents, StructureKind::KT, QStringLiteral("TfrmKTInhalt"), typesMode), m_kt(contents)
{
    setObjectName(QStringLiteral("frmKTInhalt"));
    setWindowTitle(QStringLiteral("Kostenträger definieren"));

    m_nr = new model::TIntEdit(this);
    m_nr->setObjectName(QStringLiteral("edtKTNr"));
    auto* nrLabel = new QLabel(QStringLiteral("KT-Nr :"), this);
    nrLabel->setBuddy(m_nr);
    m_group = new QComboBox(this);
    m_group->setObjectName(QStringLiteral("cboKTGroupe"));
    auto* groupLabel = new QLabel(QStringLiteral("zugeordnete Kostenträger&gruppe :"), this);
    groupLabel->setBuddy(m_group);

    QGridLayout* fields = Fields();
    fields->addWidget(nrLabel, 1, 0);
    fields->addWidget(m_nr, 1, 1);
    fields->addWidget(groupLabel, 1, 2, Qt::AlignRight);
    fields->addWidget(m_group, 1, 3);

    // Filling.
    NameEdit()->setText(contents.Node() ? contents.Node()->GetCaption() : QString());
    m_nr->SetValue(m_kt.GetNr());
    const bool leaf = !IsBranch();
    TPlanModel& model = contents.Model();
    const TKTGroupes& groups = model.KTGroups();
    // Entries follow the order of the group table, so a box index is also a table index. Apply
    // depends on this when it turns the choice back into a group id; sorting or filtering the box
    // would assign wrong groups.
    for (int i = 0; i < groups.Count(); ++i)
        m_group->addItem(groups.GetGroupe(i)->GetName());
    m_group->setCurrentIndex(groups.IndexOfId(m_kt.GetGroupeId()));

    FillFromContents();
    const bool editable = Editable();
    // Enabled by the presence of a kKADirect account, whether or not the project may be edited.
    BookButton()->setEnabled(leaf && model.Accounts().GetCount(kKADirect) > 0);
    const TParamList& params = model.KTParams();
    ConfigButton()->setEnabled(leaf && editable && params.Count() > 0 && params.GetPropertyCount() > 0);
    m_nr->setReadOnly(!editable);
    m_group->setEnabled(leaf && editable);

    FinishSetup();
}

TfrmKTInhalt::~TfrmKTInhalt() = default;

// Gives true only after the contents accepted the value; each failure is false, with the input
// still in the fields.
bool TfrmKTInhalt::Apply()
{
    if (!Editable())
        return false;
    std::int32_t number = 0;
    if (!ReadNumber(m_nr, number))
        return false;
    // A copy of the stored values: for a branch, or when the box index yields no group, the stored
    // group id stays in it.
    TKTInhalt::TValue value = m_kt.Values();
    value.name = NameEdit()->text();
    value.number = number;
    if (!IsBranch())
        if (const TKTGroupe* group = m_kt.Model().KTGroups().GetGroupe(m_group->currentIndex()))
            value.groupId = group->GetId();
    value.cells = CellValues();
    try {
        const auto result = m_kt.Apply(value);
        // A message means the value was refused. The group box gets the focus if the group is at
        // fault, otherwise the number field does.
        if (!result.message.isEmpty()) {
            platform::ShowError(result.message);
            (result.field == TKTField::Group ? static_cast<QWidget*>(m_group) : m_nr)->setFocus();
            return false;
        }
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return false;
    }
    return true;
}

} // namespace structure
