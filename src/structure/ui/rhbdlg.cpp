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

TfrmRHB::TfrmRHB(TRHBEditRequest& request, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmRHB")), m_request(request), m_list(*request.list),
      m_editable(request.list->Model().Watcher().IsWriteAllowed())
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
    buttons.layout->insertWidget(2, m_assignButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(articleGroup);
    layout->addWidget(m_values);
    layout->addStretch(1);
    layout->addLayout(buttons.layout);
    setMinimumWidth(560);

    m_okButton->setEnabled(m_editable);
    m_newButton->setEnabled(m_editable);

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
    FinishSetup();
}

TfrmRHB::~TfrmRHB() = default;

int TfrmRHB::EntryOf(int position) const
{
    if (!m_request.pickMode)
        return position;
    return position >= 0 ? position + 1 : 0;
}

int TfrmRHB::PositionOf(int entry) const
{
    if (entry < 0)
        return -1;
    return m_request.pickMode ? entry - 1 : entry;
}

void TfrmRHB::AdditionsClick()
{
    StoreStart();
    TRHB* article = ChosenArticle();
    if (!article)
        return;
    balance::TBilValues values(m_list.Model().Time().GetPeriodCount());
    values.Add(0, article->GetName(), &article->GetAdditions(), article->GetStartStock());
    // The series dialog disables its OK on a protected project itself.
    if (values.Edit() && m_editable && !article->GetAdditions().Equals(values.GetValues(0)))
        article->SetAdditions(*values.GetValues(0));
}

TRHB* TfrmRHB::ChosenArticle() const
{
    return m_list.GetArticle(PositionOf(m_articles->currentIndex()));
}

void TfrmRHB::FillList(int entry)
{
    {
        const QSignalBlocker blocker(m_articles);
        m_articles->clear();
        if (m_request.pickMode)
            m_articles->addItem(kNone);
        for (int i = 0; i < m_list.Count(); ++i)
            m_articles->addItem(m_list.GetArticleName(i));
        m_articles->setCurrentIndex(entry >= 0 && entry < m_articles->count() ? entry : 0);
    }
    ShowChosen();
}

void TfrmRHB::ShowChosen()
{
    m_articles->setEnabled(m_articles->count() > 0);
    const TRHB* article = ChosenArticle();
    m_shown = article ? PositionOf(m_articles->currentIndex()) : -1;
    m_changeButton->setEnabled(m_editable && article);
    m_deleteButton->setEnabled(m_editable && article && article->GetUsers() <= 0);
    m_values->setVisible(article != nullptr);
    if (article)
        m_start->SetValue(article->GetStartStock());
}

void TfrmRHB::StoreStart()
{
    TRHB* article = m_list.GetArticle(m_shown);
    if (!article || !m_editable)
        return;
    const platform::Extended value = m_start->GetValue();
    // The field shows the value rounded: unless that changed, the stored
    // value stays as it is.
    if (value == model::RoundToDecimals(article->GetStartStock(), m_start->Decimals()))
        return;
    try {
        article->SetStartStock(value);
    } catch (const platform::Exception& e) {
        platform::ShowError(e.Message());
        m_start->SetValue(article->GetStartStock());
    }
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
    StoreStart();
    Guarded([this] {
        if (m_list.NewArticle())
            FillList(EntryOf(m_list.Count() - 1));
    });
}

void TfrmRHB::ChangeClick()
{
    const int position = PositionOf(m_articles->currentIndex());
    Guarded([this, position] {
        if (m_list.RenameArticle(position))
            m_articles->setItemText(m_articles->currentIndex(), m_list.GetArticleName(position));
    });
}

void TfrmRHB::DeleteClick()
{
    StoreStart();
    const int position = PositionOf(m_articles->currentIndex());
    Guarded([this, position] {
        if (m_list.DeleteArticle(position))
            FillList(0);
    });
}

void TfrmRHB::TableClick()
{
    StoreStart();
    Guarded([this] { m_list.ShowTable(); });
}

void TfrmRHB::OkClick()
{
    if (!m_list.Model().Watcher().IsWriteAllowed() || !LeaveStart())
        return;
    StoreStart();
    m_request.assign = false;
    accept();
}

void TfrmRHB::AssignClick()
{
    if (!LeaveStart())
        return;
    StoreStart();
    m_request.assign = true;
    m_request.chosenEntry = m_articles->currentIndex();
    accept();
}

void RegisterRHBDlg(platform::UiServices& ui)
{
    ui.RegisterEditor(kRHBEditorKind, [](TRHBEditRequest& request) {
        if (!request.list)
            return false;
        TfrmRHB dialog(request, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace structure
