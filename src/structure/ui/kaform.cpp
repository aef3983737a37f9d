/*
 * Runs the dialog that edits one account: its fields, its formula or time dynamics, its payment
 * split and its stock article. On opening it copies the account's value into m_value. The
 * sub-dialogs and the share edits change that copy, while name, number, attribute and check marks
 * stay in their widgets until OK. OK then merges both into one value and hands it to the account's
 * Apply, so Cancel has nothing to undo. The stock list and the notes belong to the plan model;
 * they are opened on first need, noted in two flags, and closed by the destructor.
 */
#include "structure/ui/kaform.h"

#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/currency.h"
#include "model/ui/realedit.h"
#include "model/ui/zdform.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/cubeitems.h"
#include "structure/globalparams.h"
#include "structure/kalist.h"
#include "structure/notes.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/stock.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <numeric>

namespace structure {

namespace {

// Doubles as the caption while no article is set and as the fallback when the set one can't be
// shown.
const QString kNoArticle = QStringLiteral("Artikel auswählen oder erfassen...");

// The highest scroll position: the six edits then show the offsets 19..24.
constexpr int kLastScroll = kKAPaymentShares - TKAForm::kVisibleShares;

} // namespace

// Write permission and account kind are read once and hold for the dialog's whole life. The
// controls must exist before FillFromContents, which writes to nearly all of them.
TKAForm::TKAForm(TKAInhalt& contents, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TKAForm")), m_contents(contents),
      m_editable(contents.Watcher().IsWriteAllowed()), m_kind(contents.GetKAArt()), m_value(contents.Values())
{
    setObjectName(QStringLiteral("KAForm"));
    BuildControls();
    FillFromContents();
    FinishSetup();
}

TKAForm::~TKAForm()
{
    // Nothing may escape a destructor: a table error is told to the user.
    try {
        // Both flags are set only after the load or the selection succeeded, so a list or note
        // this dialog never got hold of is left alone.
        if (m_stockLoaded)
            m_contents.Model().RHBList().ClearArticles(m_editable);
        if (m_notesOpened)
            m_contents.Model().StruktNotes().CloseNote();
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

void TKAForm::BuildControls()
{
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("NameEdit"));
    auto* nameLabel = new QLabel(QStringLiteral("&Bezeichnung :"), this);
    nameLabel->setBuddy(m_name);
    m_number = new model::TIntEdit(this);
    m_number->setObjectName(QStringLiteral("NrEdit"));
    // The edit works with int, so the limits are set by hand to the 16-bit range, -32768 to 32767.
    m_number->SetMin(std::numeric_limits<std::int16_t>::min());
    m_number->SetMax(std::numeric_limits<std::int16_t>::max());
    m_number->setMaximumWidth(110);
    auto* numberLabel = new QLabel(QStringLiteral("Konten - &Nr :"), this);
    numberLabel->setBuddy(m_number);

    // Both calls create the group box and the panel that the layout below takes in, so they have
    // to come first.
    BuildOptions();
    BuildPaymentPanel();

    auto* head = new QGridLayout;
    head->addWidget(nameLabel, 0, 0);
    head->addWidget(m_name, 0, 1, 1, 2);
    head->addWidget(numberLabel, 1, 0);
    head->addWidget(m_number, 1, 1);
    head->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(m_options);
    layout->addWidget(m_periodPanel);
    // BuildButtons appends its row through layout(), so the outer layout must be installed on the
    // dialog by now.
    BuildButtons();
    // Ties the window to its size hint: when FillFromContents hides the payment panel, the dialog
    // gets smaller by itself.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_name->setMinimumWidth(300);

    connect(m_formulaButton, &QPushButton::clicked, this, &TKAForm::F_T_BtnClick);
    connect(m_notesButton, &QToolButton::clicked, this, &TKAForm::NotesClick);
    connect(m_okButton, &QPushButton::clicked, this, &TKAForm::btnOKClick);
}

// " Optionen "
void TKAForm::BuildOptions()
{
    m_options = new QGroupBox(QStringLiteral(" Optionen "), this);
    m_options->setObjectName(QStringLiteral("gboOptions"));
    m_attrib = new QComboBox(m_options);
    m_attrib->setObjectName(QStringLiteral("cboAttrib"));
    // The position in this list is the stored attribute itself, 0 to 2. Reordering the entries
    // would change the meaning of saved accounts.
    m_attrib->addItems({QStringLiteral("ohne BAB-Berechnung"), QStringLiteral("materialbezogen"),
                        QStringLiteral("fertigungsbezogen")});
    m_attribLabel = new QLabel(QStringLiteral("Konten&attribut :"), m_options);
    m_attribLabel->setBuddy(m_attrib);
    m_priceIndex = new QCheckBox(QStringLiteral("&Preissteigerung verwenden"), m_options);
    m_priceIndex->setObjectName(QStringLiteral("PreisNdxCheck"));
    m_normal = new QRadioButton(QStringLiteral("keine Rückstellungen oder Lagerbestände"), m_options);
    m_normal->setObjectName(QStringLiteral("rboNormal"));
    m_provisions = new QRadioButton(QStringLiteral("in Rückstellungen buchen"), m_options);
    m_provisions->setObjectName(QStringLiteral("rboRueckstell"));
    m_stock = new QRadioButton(QStringLiteral("auf Lagerbestände R, H und B zurückgreifen :"), m_options);
    m_stock->setObjectName(QStringLiteral("rboLager"));
    auto* radios = new QButtonGroup(this);
    for (QRadioButton* radio : {m_normal, m_provisions, m_stock})
        radios->addButton(radio);
    m_stockButton = new QPushButton(kNoArticle, m_options);
    m_stockButton->setObjectName(QStringLiteral("btnLager"));
    // Otherwise Enter in a field could press this button instead of OK.
    m_stockButton->setAutoDefault(false);

    auto* options = new QGridLayout(m_options);
    options->addWidget(m_attribLabel, 0, 0);
    options->addWidget(m_attrib, 0, 1);
    options->addWidget(m_priceIndex, 1, 0, 1, 2);
    options->addWidget(m_normal, 2, 0, 1, 2);
    options->addWidget(m_provisions, 3, 0, 1, 2);
    options->addWidget(m_stock, 4, 0, 1, 2);
    auto* stockRow = new QHBoxLayout;
    stockRow->addSpacing(20);
    stockRow->addWidget(m_stockButton, 1);
    options->addLayout(stockRow, 5, 0, 1, 2);
    options->setColumnStretch(1, 1);

    // Changing the choice toggles two buttons, the one going off and the one coming on. Reacting
    // only to the latter runs rboClick once per change.
    for (QRadioButton* radio : {m_normal, m_provisions, m_stock})
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                rboClick();
        });
    connect(m_stockButton, &QPushButton::clicked, this, &TKAForm::btnLagerClick);
}

// "Zahlung erfolgt zu ... % in Periode:"
void TKAForm::BuildPaymentPanel()
{
    m_periodPanel = new QFrame(this);
    m_periodPanel->setObjectName(QStringLiteral("pnlPeriod"));
    // The member is held under a more general type; the cast is valid because the object was
    // created as a QFrame just above.
    static_cast<QFrame*>(m_periodPanel)->setFrameShape(QFrame::StyledPanel);
    auto* shares = new QGridLayout(m_periodPanel);
    shares->addWidget(new QLabel(QStringLiteral("Zahlung erfolgt zu ... % in Periode:"), m_periodPanel), 0, 0, 1,
                      kVisibleShares);
    // The tag ties a column together: label, edit and array slot share it. It is a place on
    // screen, not a period; the period offset is the tag plus the first offset shown.
    for (int tag = 0; tag < kVisibleShares; ++tag) {
        auto* panel = new QLabel(m_periodPanel);
        panel->setObjectName(QStringLiteral("pnlPcnt%1").arg(tag + 1));
        panel->setAlignment(Qt::AlignCenter);
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Raised);
        m_sharePanels[std::size_t(tag)] = panel;
        auto* edit = new model::TIntEdit(m_periodPanel);
        edit->setObjectName(QStringLiteral("edtPcnt%1").arg(tag + 1));
        edit->SetMin(0);
        edit->SetMax(100);
        edit->setAlignment(Qt::AlignRight);
        edit->setMaximumWidth(64);
        panel->setMaximumWidth(64);
        m_shareEdits[std::size_t(tag)] = edit;
        shares->addWidget(panel, 1, tag);
        shares->addWidget(edit, 2, tag);
        // The tag is captured by value, since the loop variable is gone when the signal arrives.
        connect(edit, &model::TIntEdit::left, this, [this, tag] { edtPcntExit(tag); });
    }
    m_scroll = new QScrollBar(Qt::Horizontal, m_periodPanel);
    m_scroll->setObjectName(QStringLiteral("scrPcnt"));
    // The scroll value is the offset shown in the leftmost edit. A page step moves by a full set
    // of edits, so no offset is skipped.
    m_scroll->setRange(0, kLastScroll);
    m_scroll->setPageStep(kVisibleShares);
    shares->addWidget(m_scroll, 3, 0, 1, kVisibleShares);
    auto* totalRow = new QHBoxLayout;
    totalRow->addStretch(1);
    totalRow->addWidget(new QLabel(QStringLiteral("Insgesamt Verteilt :"), m_periodPanel));
    m_total = new QLabel(m_periodPanel);
    m_total->setObjectName(QStringLiteral("lblGesamt"));
    m_total->setMinimumWidth(50);
    m_total->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totalRow->addWidget(m_total);
    shares->addLayout(totalRow, 4, 0, 1, kVisibleShares);
    connect(m_scroll, &QScrollBar::valueChanged, this, &TKAForm::scrPcntChange);
}

// The button row with the formula and notes buttons in front.
void TKAForm::BuildButtons()
{
    m_formulaButton = new QPushButton(this);
    m_formulaButton->setObjectName(QStringLiteral("F_T_Btn"));
    m_formulaButton->setAutoDefault(false);
    m_notesButton = new QToolButton(this);
    m_notesButton->setObjectName(QStringLiteral("spbEdit"));
    m_notesButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    m_notesButton->setToolTip(QStringLiteral("Anmerkungen zur Kostenart eingeben"));
    m_noteSign = new QLabel(this);
    m_noteSign->setObjectName(QStringLiteral("postimg"));
    m_noteSign->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    m_noteSign->setToolTip(QStringLiteral("Zu dieser Kostenart gibt es Anmerkungen."));

    const TButtonRow buttons = MakeButtonRow();
    m_okButton = buttons.ok;
    // Inserting at 0, 1 and 2 puts the three in front of what the row already holds, in this
    // order.
    buttons.layout->insertWidget(0, m_formulaButton);
    buttons.layout->insertWidget(1, m_notesButton);
    buttons.layout->insertWidget(2, m_noteSign);
    // Relies on BuildControls having installed a QVBoxLayout; with another layout type the cast
    // would be invalid.
    static_cast<QVBoxLayout*>(layout())->addLayout(buttons.layout);
}

// Starts again from the account's stored value, dropping what m_value held. The title and kind
// come first because they reset the radio buttons and may rename an attribute entry, which the
// later steps build on.
void TKAForm::FillFromContents()
{
    m_value = m_contents.Values();
    FillTitleAndKind();
    // An attribute outside the list is shown as the nearest entry: 5 selects entry 2, -1 selects
    // entry 0. OK reads the attribute back from the box, so it passes on the entry shown.
    m_attrib->setCurrentIndex(std::clamp(m_value.attribute, 0, m_attrib->count() - 1));
    m_formulaButton->setText(m_kind == kKANeutral ? QStringLiteral("&Zeitdynamik...")
                                                  : QStringLiteral("&Rechenvorschrift..."));

    // Only a neutral account has a payment split here; the dialog shrinks
    // to what it shows.
    m_periodPanel->setVisible(m_kind == kKANeutral);
    // Setting the scroll bar to the value it already has emits no signal, so the shares are filled
    // in by an explicit call.
    if (m_kind == kKANeutral) {
        m_scroll->setValue(0);
        ShowShares();
    }

    m_name->setText(m_value.name);
    m_number->SetValue(m_value.number);
    m_priceIndex->setChecked(m_value.priceIndex);
    // Provisions win if both flags are set. With neither, the first radio button stays checked, as
    // FillTitleAndKind left it.
    if (m_value.provisions)
        m_provisions->setChecked(true);
    else if (m_value.usesStock)
        m_stock->setChecked(true);
    // A radio button that was already checked sends no toggled signal, so the dependent buttons
    // and the article caption are brought up to date here.
    rboClick();

    m_name->setReadOnly(!m_editable);
    m_number->setReadOnly(!m_editable);
    for (model::TIntEdit* edit : m_shareEdits)
        edit->setReadOnly(!m_editable);

    // An account without a node has nothing to hang notes on: the sign stays hidden and the button
    // disabled. A failed lookup is reported, and the dialog opens without the sign.
    bool hasNote = false;
    try {
        hasNote = m_contents.Node() && m_contents.Model().StruktNotes().HasNote(StructureKind::KA, m_contents.Node());
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
    m_noteSign->setVisible(hasNote);
    m_notesButton->setEnabled(m_contents.Node() != nullptr);
}

// The title and the choices the account's kind allows.
void TKAForm::FillTitleAndKind()
{
    // All three choices start disabled with the plain one checked; each case below enables only
    // what its kind allows. Revenue accounts get none of them enabled.
    m_normal->setChecked(true);
    for (QRadioButton* radio : {m_normal, m_provisions, m_stock})
        radio->setEnabled(false);
    const bool revenue = m_contents.IsErloes();
    const bool costs = !revenue;
    switch (m_kind) {
    case kKAKey:
        SetCaption(QStringLiteral("Umlageschlüssel definieren"));
        // Disabling the group box also disables the controls inside it, so a key account keeps
        // only its name and formula to edit.
        for (QWidget* w : std::initializer_list<QWidget*>{m_number, m_priceIndex, m_options, m_attrib})
            w->setEnabled(false);
        break;
    case kKADirect:
        SetCaption(QStringLiteral("direkte %1 definieren").arg(revenue ? QStringLiteral("Erlöse") : QStringLiteral("Kosten")));
        for (QRadioButton* radio : {m_normal, m_provisions, m_stock})
            radio->setEnabled(costs);
        // Only direct accounts show this wording for entry 0; the stored attribute is 0 either
        // way.
        m_attrib->setItemText(0, QStringLiteral("ohne Kostenträgerrechnung"));
        break;
    case kKAStructure:
        SetCaption(QStringLiteral("Struktur%1 definieren").arg(revenue ? QStringLiteral("erlöse") : QStringLiteral("kosten")));
        for (QRadioButton* radio : {m_normal, m_provisions, m_stock})
            radio->setEnabled(costs);
        break;
    // Neutral accounts land here. The stock choice stays disabled for them, and the attribute
    // can't be changed.
    default:
        SetCaption(QStringLiteral("a.o. %1 definieren")
                       .arg(revenue ? QStringLiteral("Erträge") : QStringLiteral("Aufwendungen")));
        m_normal->setEnabled(costs);
        m_provisions->setEnabled(costs);
        m_attrib->setEnabled(false);
        break;
    }
    m_attribLabel->setEnabled(m_attrib->isEnabled());
}

// Brings the controls in line with the checked choice: provisions switch the formula button off,
// stock switches the article button on. Loading comes before ShowArticle, which can name an
// article only from a loaded list.
void TKAForm::rboClick()
{
    const bool stock = m_stock->isChecked();
    m_stockButton->setEnabled(stock);
    m_formulaButton->setEnabled(!m_provisions->isChecked());
    if (stock)
        LoadStock();
    ShowArticle();
}

// Loads the stock list at most once per dialog. After a failure the flag stays false, so the next
// call tries again; after a success the destructor knows it has to clear the list.
bool TKAForm::LoadStock()
{
    if (m_stockLoaded)
        return true;
    try {
        m_contents.Model().RHBList().LoadFromTable();
        m_stockLoaded = true;
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
    return m_stockLoaded;
}

// The value holds an article's id, not its place, so the id is looked up each time. With no
// article (-1), no loaded list or an id no longer found, the caption falls back to the prompt.
void TKAForm::ShowArticle()
{
    QString caption = kNoArticle;
    if (m_stock->isChecked() && m_stockLoaded && m_value.stockArticle != -1) {
        const TRHBList& list = m_contents.Model().RHBList();
        const int position = list.IndexOfId(m_value.stockArticle);
        if (position >= 0)
            caption = list.GetArticleName(position);
    }
    m_stockButton->setText(caption);
}

void TKAForm::btnLagerClick()
{
    if (!LoadStock())
        return;
    // The result of EditArticles has three cases: below -1 keeps the present article, -1 means
    // none, and 0 or more is a place in the list. A result of 3 is therefore turned into an id
    // before it is stored.
    TRHBList& list = m_contents.Model().RHBList();
    int result = -2;
    try {
        result = list.EditArticles(false, m_value.stockArticle);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        return;
    }
    if (result < -1)
        return;
    m_value.stockArticle = result == -1 ? -1 : list.GetArticleId(result);
    ShowArticle();
}

// Collects what the formula may refer to. Each call takes the list built so far and returns it
// extended, so the parameters come before the accounts. Keys refer only to keys; direct and
// structure accounts use different parameter tables, and neutral accounts get an empty list.
TReferenceList TKAForm::Operands() const
{
    TPlanModel& model = m_contents.Model();
    const TKAList& accounts = model.Accounts();
    const model::TNode* self = m_contents.Node();
    TReferenceList list;
    switch (m_kind) {
    case kKAKey:
        return accounts.GetReferenceList(kKAKey, std::move(list), false, -1, self);
    case kKADirect:
        list = model.GlobalParams().GetReferenceList(-1, std::move(list));
        list = model.KTParams().GetReferenceList(-1, std::move(list));
        return accounts.GetReferenceList(kKADirect, std::move(list), false, -1, self);
    case kKAStructure:
        list = model.GlobalParams().GetReferenceList(-1, std::move(list));
        list = model.KSTParams().GetReferenceList(-1, std::move(list));
        return accounts.GetReferenceList(kKAStructure, std::move(list), false, -1, self);
    default:
        return list;
    }
}

void TKAForm::F_T_BtnClick()
{
    const bool neutral = m_kind == kKANeutral;
    model::TZDForm form(m_contents.Model().Time(), this);
    // The caption uses the name as typed now, which may not have been applied yet.
    form.SetCaption(model::AppendCurrencyUnit(m_name->text(), m_contents.Model().CurrencyUnit()));
    // A neutral account has its time dynamics only, the others their rule.
    form.SetPages(neutral ? 1 : 2);
    form.SetParamList(Operands());
    form.SetZD(&m_value.zd);
    form.SetZDMode(neutral);
    form.SetSourceRec(m_value.formula);
    form.SetRuleEnabled(m_editable);
    form.SetWriteAllowed(m_editable);
    // Cancel, or a dialog without write permission, leaves the formula and the time dynamics in
    // m_value as they were.
    if (form.exec() != QDialog::Accepted || !m_editable)
        return;
    if (!neutral)
        m_value.formula = form.GetSourceRec();
    // A null pointer means there is no edited time dynamics to take over, and the present one
    // stays.
    if (const model::TZD* edited = form.EditedZD())
        m_value.zd = *edited;
    m_value.zdMode = neutral;
}

// Fills the six edits from the scroll position: at scroll value 3, tag 2 shows offset 5 under the
// label "+5". m_shownFirst remembers which offsets the edits now hold, because the scroll bar
// moves on before they are refilled.
void TKAForm::ShowShares()
{
    const int first = m_scroll->value();
    m_shownFirst = first;
    for (int tag = 0; tag < kVisibleShares; ++tag) {
        const int offset = first + tag;
        m_sharePanels[std::size_t(tag)]->setText(offset == 0 ? QStringLiteral("0")
                                                             : QStringLiteral("+%1").arg(offset));
        m_shareEdits[std::size_t(tag)]->SetValue(m_value.payment[std::size_t(offset)]);
    }
    ShowTotal();
}

// The sum covers the whole payment split, including the offsets scrolled out of view.
void TKAForm::ShowTotal()
{
    m_total->setText(QStringLiteral("%1 %").arg(PaymentShareSum(m_value.payment)));
}

void TKAForm::scrPcntChange()
{
    // The scroll bar takes no focus: an edit still being typed in belongs to
    // the offsets shown so far.
    for (int tag = 0; tag < kVisibleShares; ++tag)
        if (m_shareEdits[std::size_t(tag)]->hasFocus())
            edtPcntExit(tag);
    // Must follow the loop. Scrolling from 0 to 6 while tag 2 is being typed in stores the text at
    // offset 2, since m_shownFirst is still 0; refilling first would overwrite the text and move
    // the target to offset 8.
    ShowShares();
}

// Takes one edit's share into m_value. Unreadable text keeps the old share, and the edit is then
// refilled from the stored one, so screen and value agree afterwards.
void TKAForm::edtPcntExit(int tag)
{
    if (!m_editable)
        return;
    model::TIntEdit* edit = m_shareEdits[std::size_t(tag)];
    const auto offset = std::size_t(tag + m_shownFirst);
    int value = m_value.payment[offset];
    try {
        value = edit->GetValue();
    } catch (const platform::Exception&) {
        // The field said so when it was left; the share stays.
    }
    SetPaymentShare(m_value.payment, int(offset), value);
    edit->SetValue(m_value.payment[offset]);
    ShowTotal();
}

// Pressing Enter triggers OK without moving the focus, so a share being typed in has not been left
// yet. This leaves it explicitly; false means the field refused and OK must stop.
bool TKAForm::LeaveFocusedShare()
{
    for (model::TIntEdit* edit : m_shareEdits)
        if (edit->hasFocus() && m_periodPanel->isVisible())
            return edit->LeaveField();
    return true;
}

int TKAForm::ReadNumber() const
{
    try {
        return m_number->GetValue();
    } catch (const platform::Exception&) {
        // Not a whole number: outside every account number, so that the
        // account's own rule says what it must be.
        return std::numeric_limits<int>::min();
    }
}

TKAInhalt::TValue TKAForm::EditedValue(int number) const
{
    // Starting from the copy carries over what has no widget of its own to read: the formula, the
    // time dynamics, the payment split and the stock article.
    TKAInhalt::TValue value = m_value;
    value.name = m_name->text();
    value.number = number;
    // An empty selection has index -1, which is stored as 0.
    value.attribute = std::max(m_attrib->currentIndex(), 0);
    value.priceIndex = m_priceIndex->isChecked();
    value.provisions = m_provisions->isChecked();
    // Only an account that draws on stock holds an article; an article
    // deleted meanwhile is held by nobody.
    value.usesStock = m_stock->isChecked();
    // The id is checked only against a loaded list. If loading failed, the article is kept, as its
    // absence can't be told from a missing list.
    if (!value.usesStock
        || (value.stockArticle != -1 && m_stockLoaded && m_contents.Model().RHBList().IndexOfId(value.stockArticle) < 0))
        value.stockArticle = -1;
    return value;
}

// The focused share is settled first, because EditedValue copies m_value and would miss it. A
// refusal or an exception from Apply returns before accept, so the dialog stays open with
// everything the user entered.
void TKAForm::btnOKClick()
{
    if (!LeaveFocusedShare())
        return;
    if (m_editable) {
        try {
            const auto result = m_contents.Apply(EditedValue(ReadNumber()));
            if (!result.message.isEmpty()) {
                platform::ShowError(result.message);
                // Only a refused number moves the focus; its text is selected so that typing
                // replaces it.
                if (result.field == TKAField::Number) {
                    m_number->setFocus();
                    m_number->selectAll();
                }
                return;
            }
        } catch (const platform::Exception& e) {
            platform::ShowError(e.Message());
            return;
        }
    } else if (m_kind >= kKADirect && m_kind <= kKANeutral) {
        // Nothing may change; the account's list entry still learns its
        // flags, so that the two agree.
        m_contents.Model().Accounts().TakeFlags(m_contents);
    }
    accept();
}

void TKAForm::NotesClick()
{
    if (!m_contents.Node())
        return;
    try {
        TStruktInfo& notes = m_contents.Model().StruktNotes();
        notes.SelectNode(StructureKind::KA, m_contents.Node());
        // Set once the node is selected but before the window opens, so the destructor closes the
        // note even if showing it fails.
        m_notesOpened = true;
        notes.ShowWindow();
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

// Installs the dialog as the editor for this kind of contents. The editor answers true only after
// an accepted OK. As a local object, the dialog is destroyed, and its stock list and note closed,
// before the caller gets the answer.
void RegisterKAForm(platform::UiServices& ui)
{
    ui.RegisterEditor(kKAFormEditorKind, [](TKAInhalt& contents) {
        TKAForm dialog(contents, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace structure
