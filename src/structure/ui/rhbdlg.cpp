/*
 * Edits the stock articles in a working copy, m_value, and hands it to the article list in one
 * piece on OK or "Zuweisen"; cancelling drops the copy. The combo box chooses the article, and
 * m_shown remembers whose opening stock the field holds, which can differ from the combo's choice
 * for a moment. Handlers that move to another article or use the values therefore call StoreStart
 * first, then ShowChosen or FillList brings the controls up to date. In pick mode an extra first
 * entry shifts the combo against the articles, and EntryOf and PositionOf convert between the two.
 */
#include "structure/ui/rhbdlg.h"

#include "balance/bilvalues.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/numberentry.h"
#include "model/ui/realedit.h"
#include "platform/errors.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/nodereports.h"
#include "structure/planmodel.h"
#include "structure/stock.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace structure {

namespace {

// Stands at entry 0 in pick mode only. Entries are told apart by position, not by text, so an
// article of the same name would do no harm.
const QString kNone = QStringLiteral(" - keiner - ");

// Runs a handler; a table error ends it with its message and leaves the
// dialog open.
template <class F>
void Guarded(F&& handler)
{
    try {
        handler();
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
    }
}

} // namespace

// The request's list must not be null, since it is dereferenced here. The request and the list are
// held by reference and have to outlive the dialog.
TfrmRHB::TfrmRHB(TRHBEditRequest& request, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmRHB")), m_request(request), m_list(*request.list),
      m_editable(request.list->Model().Watcher().IsWriteAllowed()), m_value(request.list->Values())
{
    setObjectName(QStringLiteral("frmRHB"));
    setWindowTitle(QStringLiteral("Lagerhaltung Roh-, Hilfs- und Betriebsstoffe"));

    auto* articleGroup = new QGroupBox(QStringLiteral(" Artikel "), this);
    articleGroup->setObjectName(QStringLiteral("gbxArtikel"));
    m_articles = new QComboBox(articleGroup);
    m_articles->setObjectName(QStringLiteral("cboArtikel"));
    m_articles->setMinimumWidth(220);
    m_newButton = platform::ui::MakeButton(QStringLiteral("Neu..."), "btnNeu", articleGroup);
    m_changeButton = platform::ui::MakeButton(QStringLiteral("Ändern..."), "btnAendern", articleGroup);
    m_deleteButton = platform::ui::MakeButton(QStringLiteral("Löschen"), "btnLoeschen", articleGroup);
    auto* articleLayout = new QHBoxLayout(articleGroup);
    articleLayout->addWidget(m_articles, 1);
    articleLayout->addWidget(m_newButton);
    articleLayout->addWidget(m_changeButton);
    articleLayout->addWidget(m_deleteButton);

    m_values = new QGroupBox(QStringLiteral(" Werte "), this);
    m_values->setObjectName(QStringLiteral("gbxWerte"));
    auto* startLabel = new QLabel(QStringLiteral("Anfangsbestand : "), m_values);
    m_start = new model::TRealEdit(m_values);
    m_start->setObjectName(QStringLiteral("edtStart"));
    m_start->SetEnableParser(true);
    m_start->setReadOnly(!m_editable);
    startLabel->setBuddy(m_start);
    auto* unitLabel = new QLabel(m_list.Model().CurrencyUnit(), m_values);
    unitLabel->setObjectName(QStringLiteral("lblWaehrung"));
    m_additionsButton = platform::ui::MakeButton(QStringLiteral("Werte für Zuführung eingeben..."), "btnZufuehrung", m_values);
    auto* valuesLayout = new QHBoxLayout(m_values);
    valuesLayout->addWidget(startLabel);
    valuesLayout->addWidget(m_start, 1);
    valuesLayout->addWidget(unitLabel);
    valuesLayout->addSpacing(12);
    valuesLayout->addWidget(m_additionsButton);

    const TButtonRow buttons = MakeButtonRow();
    m_okButton = buttons.ok;
    m_assignButton = platform::ui::MakeButton(QStringLiteral("Zuweisen"), "btnZuweisen", this);
    m_assignButton->setVisible(m_request.pickMode);
    m_tableButton = platform::ui::MakeButton(QStringLiteral("Tabelle"), "btnTabelle", this);
    m_tableButton->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    m_tableButton->setEnabled(CanShowTables());
    // [Tabelle] ... [Zuweisen] [OK] [Abbrechen] [Hilfe]
    buttons.layout->insertWidget(0, m_tableButton);
    // The index counts the table button just inserted at 0, so the assign button lands behind what
    // was the row's first item.
    buttons.layout->insertWidget(2, m_assignButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(articleGroup);
    layout->addWidget(m_values);
    layout->addStretch(1);
    layout->addLayout(buttons.layout);
    setMinimumWidth(560);

    // Without edit permission OK is disabled, but "Zuweisen" stays usable, because choosing an
    // article does not change the list.
    m_okButton->setEnabled(m_editable);
    m_newButton->setEnabled(m_editable);

    // When this runs the combo already stands on the new article, while m_shown still names the
    // old one. StoreStart must come first to save the field to the old article; after ShowChosen
    // the typed value would be gone.
    connect(m_articles, &QComboBox::currentIndexChanged, this, [this] {
        StoreStart();
        ShowChosen();
    });
    connect(m_start, &model::TIntEdit::left, this, &TfrmRHB::StoreStart);
    connect(m_start, &model::TRealEdit::calculated, this, &TfrmRHB::StoreStart);
    connect(m_newButton, &QPushButton::clicked, this, &TfrmRHB::NewClick);
    connect(m_changeButton, &QPushButton::clicked, this, &TfrmRHB::ChangeClick);
    connect(m_deleteButton, &QPushButton::clicked, this, &TfrmRHB::DeleteClick);
    connect(m_tableButton, &QPushButton::clicked, this, &TfrmRHB::TableClick);
    connect(m_okButton, &QPushButton::clicked, this, &TfrmRHB::OkClick);
    connect(m_assignButton, &QPushButton::clicked, this, &TfrmRHB::AssignClick);
    connect(m_additionsButton, &QPushButton::clicked, this, &TfrmRHB::AdditionsClick);

    // In pick mode the current article is chosen, " - keiner - " for none.
    FillList(m_request.pickMode ? EntryOf(m_list.IndexOfId(m_request.currentArticleId)) : 0);
    // The value lists the articles as the list holds them: positions agree.
    FinishSetup();
}

TfrmRHB::~TfrmRHB() = default;

int TfrmRHB::EntryOf(int position) const
{
    // In pick mode position 2 is entry 3, and -1, no article, is entry 0. Otherwise the two
    // numbers are the same.
    if (!m_request.pickMode)
        return position;
    return position >= 0 ? position + 1 : 0;
}

int TfrmRHB::PositionOf(int entry) const
{
    if (entry < 0)
        return -1;
    // The reverse of EntryOf: in pick mode entry 0 gives -1, which Article answers with null.
    return m_request.pickMode ? entry - 1 : entry;
}

void TfrmRHB::AdditionsClick()
{
    // Saves the field first, so the series dialog gets the opening stock as typed.
    StoreStart();
    TRHBList::TArticleValue* article = ChosenArticle();
    if (!article)
        return;
    balance::TBilValues values(m_list.Model().Time().GetPeriodCount());
    values.Add(0, article->name, &article->additions, article->startStock);
    // The series dialog disables its OK on a protected project itself.
    if (values.Edit() && m_editable)
        article->additions = *values.GetValues(0);
}

TRHBList::TArticleValue* TfrmRHB::Article(int position)
{
    // The pointer leads into the vector and becomes invalid when an article is added or deleted,
    // so it must not be kept across either.
    return position >= 0 && position < int(m_value.articles.size()) ? &m_value.articles[std::size_t(position)]
                                                                     : nullptr;
}

TRHBList::TArticleValue* TfrmRHB::ChosenArticle()
{
    return Article(PositionOf(m_articles->currentIndex()));
}

void TfrmRHB::FillList(int entry)
{
    {
        // Clearing and filling change the current index, which would run StoreStart and ShowChosen
        // on a half-filled box. The signals stay blocked, and ShowChosen is called once at the end
        // instead.
        const QSignalBlocker blocker(m_articles);
        m_articles->clear();
        if (m_request.pickMode)
            m_articles->addItem(kNone);
        for (const TRHBList::TArticleValue& article : m_value.articles)
            m_articles->addItem(article.name);
        // An entry out of range falls back to the first. In an empty box the index stays -1, so no
        // article is chosen.
        m_articles->setCurrentIndex(entry >= 0 && entry < m_articles->count() ? entry : 0);
    }
    ShowChosen();
}

void TfrmRHB::ShowChosen()
{
    m_articles->setEnabled(m_articles->count() > 0);
    const TRHBList::TArticleValue* article = ChosenArticle();
    // From here on the field belongs to this article. With -1, StoreStart does nothing, so a
    // hidden field is not saved anywhere.
    m_shown = article ? PositionOf(m_articles->currentIndex()) : -1;
    const TRHB* stored = article ? m_list.FindArticleById(article->id) : nullptr;
    m_changeButton->setEnabled(m_editable && article);
    // An article that the list does not hold yet has no users to protect and may be deleted; a
    // stored one only while its user count is not above zero.
    m_deleteButton->setEnabled(m_editable && article && (!stored || stored->GetUsers() <= 0));
    m_values->setVisible(article != nullptr);
    if (article)
        m_start->SetValue(article->startStock);
}

void TfrmRHB::StoreStart()
{
    // Takes the article from m_shown and not from the combo, which may already stand on another
    // one.
    TRHBList::TArticleValue* article = Article(m_shown);
    if (!article || !m_editable)
        return;
    // With two decimals, a stored 10.126 is shown as 10.13. Reading back 10.13 equals the rounded
    // stored value, so 10.126 is kept and merely visiting the field loses no digits.
    const platform::Extended value = m_start->GetValue();
    // The field shows the value rounded: unless that changed, the stored
    // value stays as it is.
    if (value == model::RoundToDecimals(article->startStock, m_start->Decimals()))
        return;
    // The stock's own rule, said at once for the field just left.
    TRHBList::TValue changed = m_value;
    // The new value is tried in a copy, so m_value stays untouched if the rule refuses it. Only a
    // complaint about this very field counts here; others are left to Apply.
    changed.articles[std::size_t(m_shown)].startStock = value;
    const auto rule = m_list.Check(changed);
    if (rule.field.what == TRHBField::Start && rule.field.position == m_shown) {
        platform::ShowError(rule.message);
        m_start->SetValue(article->startStock);
        return;
    }
    article->startStock = value;
}

bool TfrmRHB::LeaveStart()
{
    // Enter closes the dialog without leaving the field; what it holds counts.
    if (m_values->isVisible() && m_start->hasFocus())
        return m_start->LeaveField();
    return true;
}

void TfrmRHB::NewClick()
{
    // FillList blocks the combo's signals, so the usual save on a change of article does not
    // happen; the field has to be saved by hand before it.
    StoreStart();
    if (!m_editable)
        return;
    const std::optional<QString> name = m_list.AskName(QStringLiteral("Name des neuen Artikels : "), QString());
    if (!name)
        return;
    m_value.articles.push_back(m_list.NewArticleValue(*name));
    // The new article is the last one. With three articles before, its position is 3, which is
    // entry 4 in pick mode.
    FillList(EntryOf(int(m_value.articles.size()) - 1));
}

void TfrmRHB::ChangeClick()
{
    TRHBList::TArticleValue* article = ChosenArticle();
    if (!m_editable || !article)
        return;
    const std::optional<QString> name = m_list.AskName(QStringLiteral("Neuer Name des Artikels : "), article->name);
    if (!name)
        return;
    article->name = *name;
    // Changing the text leaves the index alone, so the shown article stays and a stock value still
    // being typed is not reset.
    m_articles->setItemText(m_articles->currentIndex(), *name);
}

void TfrmRHB::DeleteClick()
{
    StoreStart();
    const int position = PositionOf(m_articles->currentIndex());
    const TRHBList::TArticleValue* article = Article(position);
    if (!m_editable || !article)
        return;
    // Repeats the condition of the button's state, so a call by another way cannot delete an
    // article in use either.
    if (const TRHB* stored = m_list.FindArticleById(article->id); stored && stored->GetUsers() > 0)
        return;
    if (!platform::Confirm(QStringLiteral("Soll der Artikel >") + article->name
                           + QStringLiteral("< wirklich gelöscht werden?,")))
        return;
    // After the erase the old position would name the following article, and a late StoreStart
    // would write the deleted article's stock into it.
    m_shown = -1;
    m_value.articles.erase(m_value.articles.begin() + position);
    FillList(0);
}

void TfrmRHB::TableClick()
{
    StoreStart();
    // Passes the working copy, so the table includes changes not yet applied.
    Guarded([this] { m_list.ShowTable(m_value); });
}

bool TfrmRHB::ApplyValue()
{
    // Stays false when Apply throws, because Guarded shows the error and returns normally; the
    // dialog then remains open just as after a broken rule.
    bool applied = false;
    Guarded([&] {
        const auto result = m_list.Apply(m_value);
        applied = result.message.isEmpty();
        if (applied)
            return;
        platform::ShowError(result.message);
        // Brings up the article the message is about, and its stock field if that is the cause.
        // For a Delete result, or one without a position, the selection stays where it is.
        if (result.field.what != TRHBField::Delete && result.field.position >= 0) {
            m_articles->setCurrentIndex(EntryOf(result.field.position));
            if (result.field.what == TRHBField::Start)
                m_start->setFocus();
        }
    });
    return applied;
}

void TfrmRHB::OkClick()
{
    if (!m_editable || !LeaveStart())
        return;
    StoreStart();
    if (!ApplyValue())
        return;
    m_request.assign = false;
    accept();
}

void TfrmRHB::AssignClick()
{
    if (!LeaveStart())
        return;
    StoreStart();
    // Without edit permission nothing was changed, and choosing changes
    // nothing.
    if (m_editable && !ApplyValue())
        return;
    m_request.assign = true;
    // This is the combo entry, not an article id or position: in pick mode 0 means no article and
    // 3 the article at position 2. It is set only after a successful Apply, so a refused one
    // leaves the request as it was.
    m_request.chosenEntry = m_articles->currentIndex();
    accept();
}

void RegisterRHBDlg(platform::UiServices& ui)
{
    ui.RegisterEditor(kRHBEditorKind, [](TRHBEditRequest& request) {
        // Checked before the dialog is made, because its constructor dereferences the list.
        if (!request.list)
            return false;
        TfrmRHB dialog(request, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace structure
