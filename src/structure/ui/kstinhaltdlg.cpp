/*
 * Runs the dialog for one cost centre node: number, kind and the apportionment that goes with the
 * kind. The apportionment's state lives in m_umlage, not in the widgets. Each handler passes the
 * user's input to it and then calls ShowUmlage, which redraws the label, box, button and target
 * text from it. Apply gathers the fields into one value and hands it to the contents, which may
 * refuse it with a message.
 */
#include "structure/ui/inhaltdlg.h"

#include "model/ui/realedit.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/kainhalt.h"
#include "structure/kstinhalt.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>

namespace structure {

TfrmKSTInhalt::TfrmKSTInhalt(QWidget* parent, TKSTInhalt& contents, bool typesMode)
    : TfrmTabInhalt(parent, contents, StructureKind::KST, QStringLiteral("TfrmKSTInhalt"), typesMode), m_kst(contents)
{
    setObjectName(QStringLiteral("frmKSTInhalt"));
    setWindowTitle(QStringLiteral("Kostenstelle definieren"));

    m_nr = new model::TIntEdit(this);
    m_nr->setObjectName(QStringLiteral("edtNr"));
    auto* nrLabel = new QLabel(QStringLiteral("KST-&Nr :"), this);
    nrLabel->setBuddy(m_nr);

    m_art = new QComboBox(this);
    m_art->setObjectName(QStringLiteral("cboArt"));
    m_art->addItems(KSTKindTexts());
    auto* artLabel = new QLabel(QStringLiteral("&Art der Kostenstelle :"), this);
    artLabel->setBuddy(m_art);

    m_umlageLabel = new QLabel(this);
    m_umlageLabel->setObjectName(QStringLiteral("lblUmlage"));
    m_umlageBox = new QComboBox(this);
    m_umlageBox->setObjectName(QStringLiteral("cboUmlage"));
    m_umlageLabel->setBuddy(m_umlageBox);
    m_umlageButton = new QPushButton(QStringLiteral("···"), this);
    m_umlageButton->setObjectName(QStringLiteral("btnUmlage"));
    m_umlageButton->setAutoDefault(false);
    m_umlageButton->setFixedWidth(32);
    m_paramLabel = new QLabel(this);
    m_paramLabel->setObjectName(QStringLiteral("lblParam"));

    QGridLayout* fields = Fields();
    fields->addWidget(nrLabel, 1, 0);
    fields->addWidget(m_nr, 1, 1);
    fields->addWidget(artLabel, 1, 2, Qt::AlignRight);
    fields->addWidget(m_art, 1, 3);
    fields->addWidget(m_umlageLabel, 2, 0, 1, 4);
    auto* umlageRow = new QHBoxLayout;
    umlageRow->addWidget(m_umlageBox, 1);
    umlageRow->addWidget(m_umlageButton);
    umlageRow->addWidget(m_paramLabel, 1);
    fields->addLayout(umlageRow, 3, 0, 1, 4);

    // Filling.
    NameEdit()->setText(m_kst.GetName());
    m_nr->SetValue(m_kst.GetNr());
    const bool leaf = !IsBranch();
    // Has to exist before ShowUmlage and the handlers run, since they use it without a null check.
    m_umlage = std::make_unique<TUmlageEdit>(contents.Model(), m_kst.GetArt(), m_kst.GetUmlageArt(),
                                             m_kst.GetUmlage(), leaf);
    {
        const QSignalBlocker blocker(m_art);
        // A stored kind beyond the list leaves the box without a selection instead of showing a
        // wrong text: with 4 texts, kind 3 selects the last and kind 4 gives -1. Apply then keeps
        // the stored kind.
        m_art->setCurrentIndex(m_kst.GetArt() < m_art->count() ? m_kst.GetArt() : -1);
    }
    ShowUmlage();

    FillFromContents();
    const bool editable = Editable();
    TPlanModel& model = contents.Model();
    // Booking needs a leaf and at least one account of kKAStructure, but not edit permission,
    // unlike the configuration button below.
    BookButton()->setEnabled(leaf && model.Accounts().GetCount(kKAStructure) > 0);
    const TParamList& params = model.KSTParams();
    ConfigButton()->setEnabled(leaf && editable && params.Count() > 0 && params.GetPropertyCount() > 0);
    m_nr->setReadOnly(!editable);
    m_art->setEnabled(leaf && editable);
    if (!leaf || !editable) {
        m_umlageBox->setEnabled(false);
        m_umlageButton->setEnabled(false);
    }

    // Connected after the filling, so that setting the initial values does not reach the handlers
    // as user input.
    connect(m_art, &QComboBox::currentIndexChanged, this, &TfrmKSTInhalt::cboArtChange);
    connect(m_umlageBox, &QComboBox::currentIndexChanged, this, &TfrmKSTInhalt::cboUmlageChange);
    connect(m_umlageButton, &QPushButton::clicked, this, &TfrmKSTInhalt::btnUmlageClick);

    FinishSetup();
}

TfrmKSTInhalt::~TfrmKSTInhalt() = default;

// Redraws the apportionment widgets from m_umlage. Must run after each change to it, because a new
// kind or selection can alter the choices, the label and what is enabled.
void TfrmKSTInhalt::ShowUmlage()
{
    // Clearing and refilling the box moves its current index. Without the flag and the blocker
    // that would come back through cboUmlageChange and overwrite the selection in m_umlage while
    // it is being shown.
    m_showing = true;
    const QSignalBlocker blocker(m_umlageBox);
    const QStringList choices = m_umlage->Choices();
    m_umlageLabel->setText(m_umlage->ChoiceLabel());
    m_umlageBox->clear();
    m_umlageBox->addItems(choices);
    m_umlageBox->setCurrentIndex(m_umlage->Selection());
    m_umlageBox->setVisible(m_umlage->ChoiceVisible());
    const bool editable = Editable() && !IsBranch();
    m_umlageBox->setEnabled(editable && m_umlage->ChoiceEnabled());
    m_umlageButton->setEnabled(editable && m_umlage->PickEnabled());
    m_paramLabel->setText(m_umlage->TargetText());
    m_showing = false;
}

// The box index is the kind itself; -1 means nothing is chosen and is never passed on, as the cast
// to uint8 would turn it into 255.
void TfrmKSTInhalt::cboArtChange()
{
    if (m_showing || m_art->currentIndex() < 0)
        return;
    m_umlage->SetKind(std::uint8_t(m_art->currentIndex()));
    ShowUmlage();
}

void TfrmKSTInhalt::cboUmlageChange()
{
    if (m_showing)
        return;
    m_umlage->SetSelection(m_umlageBox->currentIndex(), true);
    ShowUmlage();
}

// A pick that returns false leaves the widgets as they are; only a true result needs the redraw.
void TfrmKSTInhalt::btnUmlageClick()
{
    if (!Editable() || IsBranch())
        return;
    if (m_umlage->Pick())
        ShowUmlage();
}

// Asks the box, not the stored contents, so the answer follows a kind chosen but not yet applied.
bool TfrmKSTInhalt::BookingApportionment() const { return m_art->currentIndex() == kKSTMain; }

// Returns true only when the contents took the value; a number that cannot be read, a refusal or
// an exception gives false.
bool TfrmKSTInhalt::Apply()
{
    if (!Editable())
        return false;
    std::int32_t number = 0;
    if (!ReadNumber(m_nr, number))
        return false;
    // Starts from the stored values, so whatever the dialog does not set below goes back
    // unchanged.
    TKSTInhalt::TValue value = m_kst.Values();
    value.name = NameEdit()->text();
    value.number = number;
    value.umlageKind = m_umlage->Record().kind;
    value.umlageTarget = m_umlage->Record().targetId;
    // A branch keeps its stored kind and option; only a leaf can change them here.
    if (!IsBranch()) {
        if (m_art->currentIndex() >= 0)
            value.kind = std::uint8_t(m_art->currentIndex());
        value.option = m_umlage->OptionToStore();
    }
    value.cells = CellValues();
    try {
        const auto result = m_kst.Apply(value);
        if (!result.message.isEmpty()) {
            platform::ShowError(result.message);
            // The focus goes to the field that broke the rule; a field other than kind or number
            // counts as part of the apportionment.
            if (result.field == TKSTField::Kind)
                m_art->setFocus();
            else if (result.field == TKSTField::Number)
                m_nr->setFocus();
            else
                m_umlageBox->setFocus();
            return false;
        }
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return false;
    }
    return true;
}

} // namespace structure
