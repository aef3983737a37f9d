/*
 * Shows the items of one kind held by a TVorgabenDB in a list and lets the user add, delete, edit
 * and assign variants to them, above a warning that slides in and then blinks. ShowListDialog sets
 * the kind, runs the dialog and afterwards saves or frees the items, depending on whether the
 * dialog noted a change. Row i of the list stands for Items()[i], so additions and deletions are
 * made in both at the same position. One timer drives the warning, stepping m_warningState from
 * sliding to blinking. RegisterFinanceDialogs registers the editors.
 */
#include "finance/ui/vorgabendlg.h"

#include "calc/ui/variform.h"
#include "calc/vari.h"
#include "finance/foerder.h"
#include "finance/kkkredit.h"
#include "finance/ui/abudlg.h"
#include "finance/ui/beitragdlg.h"
#include "finance/ui/fmbedlg.h"
#include "finance/ui/foerderdlg.h"
#include "finance/ui/kkkreditdlg.h"
#include "finance/ui/kreditdlg.h"
#include "finance/vorgabendb.h"
#include "model/horizon.h"
#include "platform/numberformat.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace finance {

namespace {

// Pixels moved per tick of kSlideMs. At 6 pixels every 65 ms the picture covers 300 pixels in 50
// ticks, about 3.3 seconds.
constexpr int kSlideStep = 6;
constexpr int kShownMs = 2500;
constexpr int kHiddenMs = 500;
constexpr int kSlideMs = 65;
// Picture and text inside their strip: the picture's resting place, the gap
// to the text, the margin above both.
constexpr int kWarningLeft = 4;
constexpr int kWarningGap = 5;
constexpr int kWarningTop = 2;

} // namespace

TfrmVDB::TfrmVDB(TVorgabenDB& db, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmVDB")), m_db(db),
      m_writeAllowed(db.Model().Watcher().IsWriteAllowed())
{
    setObjectName(QStringLiteral("frmVDB"));
    setWindowTitle(QStringLiteral("Liste"));
    setMinimumSize(603, 317);
    const int kind = db.GetKind();
    const QString title = TVorgabenDB::ListTitle(kind);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lvwList"));
    m_list->setRootIsDecorated(false);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHeaderLabels({QStringLiteral("Bezeichnung"), QStringLiteral("Betrag"), QStringLiteral("Datum"),
                             QStringLiteral("Varianten")});
    m_list->headerItem()->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    m_list->setColumnWidth(0, 200);
    m_list->setColumnWidth(1, 90);
    m_list->setColumnWidth(2, 90);
    m_list->setColumnWidth(3, 98);

    m_new = platform::ui::MakeButton(QStringLiteral("&Neu..."), "btnNew", this);
    m_delete = platform::ui::MakeButton(QStringLiteral("Löschen"), "btnDelete", this);
    m_edit = platform::ui::MakeButton(QStringLiteral("&Ändern..."), "btnEdit", this);
    m_variants = platform::ui::MakeButton(QStringLiteral("Varianten..."), "btnVari", this);
    auto* close = new QPushButton(QStringLiteral("Schließen"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    auto* help = platform::ui::MakeButton(QStringLiteral("Hilfe"), "btnHelp", this);

    // The warning: picture and label move freely within their strip.
    m_warningArea = new QWidget(this);
    m_warningArea->setObjectName(QStringLiteral("pnlWarning"));
    m_warningArea->setMinimumHeight(44);
    m_image = new QLabel(m_warningArea);
    m_image->setObjectName(QStringLiteral("Image"));
    m_image->setFixedSize(50, 40);
    m_image->setAlignment(Qt::AlignCenter);
    m_image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(36, 36));
    m_warning = new QLabel(m_warningArea);
    m_warning->setObjectName(QStringLiteral("lblWarning"));
    m_warning->setText(QStringLiteral("ACHTUNG! Hier erfaßte # dürfen nicht gleichzeitig auch in der Anfangsbilanz "
                                      "erfaßt werden!")
                           .replace(QLatin1Char('#'), title.mid(1)));
    m_warning->setWordWrap(true);
    m_warning->setAlignment(Qt::AlignCenter);
    QFont bold = m_warning->font();
    bold.setBold(true);
    m_warning->setFont(bold);
    // The text keeps the width of its strip beside the picture, and the
    // strip the height of the lines that makes, so nothing of it is cut.
    m_warningArea->setMinimumWidth(m_image->width() + kWarningGap + 240);
    m_warningArea->installEventFilter(this);
    QPalette red = m_warning->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    m_warning->setPalette(red);
    m_warning->installEventFilter(this);
    // Hidden until the first tick, because the position depends on the strip's width and the
    // layout has not set that yet.
    m_image->hide();
    m_warning->hide();
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer"));
    m_timer->setInterval(kSlideMs);
    connect(m_timer, &QTimer::timeout, this, &TfrmVDB::TimerTick);

    auto* side = new QVBoxLayout;
    side->addWidget(m_new);
    side->addWidget(m_delete);
    side->addWidget(m_edit);
    side->addWidget(m_variants);
    side->addStretch(1);
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(side);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_warningArea, 1);
    bottom->addWidget(close);
    bottom->addWidget(help);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_new, &QPushButton::clicked, this, &TfrmVDB::NewClick);
    connect(m_delete, &QPushButton::clicked, this, &TfrmVDB::DeleteClick);
    connect(m_edit, &QPushButton::clicked, this, &TfrmVDB::EditClick);
    connect(m_variants, &QPushButton::clicked, this, &TfrmVDB::VariantsClick);
    // On a write-protected project a double click still shows the item, in
    // a dialog whose OK is disabled.
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, &TfrmVDB::EditClick);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &TfrmVDB::UpdateButtons);

    FinishSetup();
    SetCaption(GetCaptionText() + title);
    SetEditable(m_writeAllowed);

    // The rows must keep the order of Items(), as the click handlers use a row's index to find its
    // item.
    for (const auto& item : m_db.LoadItems(false)) {
        auto* row = new QTreeWidgetItem(m_list);
        FillRow(row, *item);
    }
    UpdateButtons();
    m_timer->start();
}

TfrmVDB::~TfrmVDB() = default;

void TfrmVDB::FillRow(QTreeWidgetItem* row, TVorgabenObject& item)
{
    row->setText(0, item.GetName());
    QString amount = platform::FormatNumber(item.GetAmount(), 2);
    if (item.GetKind() == TFoerder::kKind && item.GetUnit() == TFoerder::kUnitPercent)
        amount += QStringLiteral(" %");
    row->setText(1, amount);
    row->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    row->setText(2, m_db.Model().Time().MonthToText(item.GetStartMonth(), false));
    calc::TVariArray variants{};
    for (int slot = 0; slot < TVorgabenObject::kVariantCount; ++slot)
        variants[std::size_t(slot)] = item.GetVariants()[std::size_t(slot)];
    row->setText(3, m_db.Model().Vari().GetSetNames(variants));
    // An item read from a file that breaks one of its rules stands out until
    // its dialog corrects it.
    const QString broken = item.BrokenRule();
    // Set for a valid item too, since EditClick refills the same row and a corrected item must
    // lose its red text and tooltip.
    for (int column = 0; column < m_list->columnCount(); ++column) {
        row->setForeground(column, broken.isEmpty() ? m_list->palette().brush(QPalette::Text) : QBrush(Qt::red));
        row->setToolTip(column, broken);
    }
}

int TfrmVDB::SelectedIndex() const
{
    QTreeWidgetItem* current = m_list->currentItem();
    // In Qt the current item need not be selected, so both are tested; -1 tells the handlers there
    // is nothing to act on.
    if (!current || !current->isSelected())
        return -1;
    return m_list->indexOfTopLevelItem(current);
}

void TfrmVDB::UpdateButtons()
{
    if (SelectedIndex() < 0 && m_list->topLevelItemCount() > 0) {
        // This method is itself the slot for itemSelectionChanged; unblocked, selecting the first
        // row would call it again from within.
        const QSignalBlocker block(m_list);
        m_list->setCurrentItem(m_list->topLevelItem(0));
        m_list->topLevelItem(0)->setSelected(true);
    }
    const bool selected = SelectedIndex() >= 0;
    m_list->setEnabled(selected);
    m_new->setEnabled(m_writeAllowed);
    m_delete->setEnabled(selected && m_writeAllowed);
    m_edit->setEnabled(selected && m_writeAllowed);
    m_variants->setEnabled(selected && m_writeAllowed);
}

void TfrmVDB::NewClick()
{
    if (!m_writeAllowed)
        return;
    std::unique_ptr<TVorgabenObject> item = m_db.NewItem();
    if (!item->Edit())
        return; // its id stays used
    // A new item is new data even when nothing in its dialog changed.
    TVorgabenObject& added = *item;
    // The reference is taken beforehand because the lambda moves the pointer away; the object
    // itself stays where it is on the heap, so added remains usable for FillRow.
    if (!m_db.Model().Watcher().Change([&] { m_db.Items().push_back(std::move(item)); }))
        return;
    m_changed = true;
    auto* row = new QTreeWidgetItem(m_list);
    FillRow(row, added);
    m_list->setCurrentItem(row);
    UpdateButtons();
}

void TfrmVDB::DeleteClick()
{
    const int index = SelectedIndex();
    if (!m_writeAllowed || index < 0)
        return;
    TVorgabenDB::TItems& items = m_db.Items();
    if (!platform::Confirm(QStringLiteral("Soll \"%1\" gelöscht werden?").arg(items[std::size_t(index)]->GetName())))
        return;
    if (!items[std::size_t(index)]->Detach())
        return;
    items.erase(items.begin() + index);
    m_changed = true;
    // takeTopLevelItem only removes the row and hands over its ownership, hence the delete.
    // Without this step every later row would point one item too far.
    delete m_list->takeTopLevelItem(index);
    UpdateButtons();
}

void TfrmVDB::EditClick()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    TVorgabenObject& item = *m_db.Items()[std::size_t(index)];
    // The stored form before and after is compared, so that an OK without any real change does not
    // make ShowListDialog write the table.
    const QByteArray before = item.SaveToBlob();
    if (!item.Edit())
        return;
    if (item.SaveToBlob() != before)
        m_changed = true;
    FillRow(m_list->topLevelItem(index), item);
}

void TfrmVDB::VariantsClick()
{
    const int index = SelectedIndex();
    if (!m_writeAllowed || index < 0)
        return;
    TVorgabenObject& item = *m_db.Items()[std::size_t(index)];
    calc::TVariForm form(this);
    form.SetCalcMode(false);
    form.SetVari(m_db.Model().Vari());
    calc::TVariArray flags{};
    for (int slot = 0; slot < TVorgabenObject::kVariantCount; ++slot)
        flags[std::size_t(slot)] = item.GetVariants()[std::size_t(slot)];
    form.SetVariantSet(flags);
    if (form.exec() != QDialog::Accepted)
        return;
    const calc::TVariArray chosen = form.GetVariantSet();
    TVorgabenObject::TVariants variants{};
    for (int slot = 0; slot < TVorgabenObject::kVariantCount; ++slot)
        variants[std::size_t(slot)] = chosen[std::size_t(slot)];
    // Confirming the same set again is no change: it neither bothers the watcher nor sets
    // m_changed.
    if (variants == item.GetVariants())
        return;
    if (!m_db.Model().Watcher().Change([&] { item.SetVariants(variants); }))
        return;
    m_changed = true;
    FillRow(m_list->topLevelItem(index), item);
}

void TfrmVDB::PlaceWarning()
{
    // The width ignores where the picture stands at the moment, so the text wraps the same way
    // during the whole slide. A strip of 400 pixels leaves 400 - 4 - 50 - 5 - 4 = 337 for it;
    // while sliding in, the text runs out beyond the right edge.
    const int width =
        std::max(1, m_warningArea->width() - kWarningLeft - m_image->width() - kWarningGap - kWarningLeft);
    const int height = std::max(m_image->height(), m_warning->heightForWidth(width));
    m_warning->setGeometry(m_image->x() + m_image->width() + kWarningGap, kWarningTop, width, height);
    // Raising the minimum can resize the strip and bring eventFilter back here; the height follows
    // from the width alone, so at the same width the second pass sets the same value.
    m_warningArea->setMinimumHeight(height + 2 * kWarningTop);
}

// State 0 places the picture at the right edge, state 1 moves it left until it rests, and state 2
// blinks until the timer is stopped.
void TfrmVDB::TimerTick()
{
    switch (m_warningState) {
    case 0:
        m_timer->setInterval(kSlideMs);
        m_image->move(std::max(kWarningLeft, m_warningArea->width() - m_image->width()), kWarningTop);
        PlaceWarning();
        m_image->show();
        m_warning->show();
        m_warningState = 1;
        break;
    case 1:
        m_image->move(m_image->x() - kSlideStep, kWarningTop);
        // A step need not land exactly on 4, so the picture is set there. On a 400-pixel strip it
        // starts at 350 and after 58 steps is at 2, which becomes 4.
        if (m_image->x() <= kWarningLeft) {
            m_image->move(kWarningLeft, kWarningTop);
            m_timer->setInterval(kShownMs);
            m_warningState = 2;
        }
        PlaceWarning();
        break;
    default: {
        const bool visible = m_warning->isVisible();
        // The interval belongs to the phase that begins now: a visible warning is about to be
        // hidden for 500 ms, a hidden one to be shown for 2500 ms.
        m_timer->setInterval(visible ? kHiddenMs : kShownMs);
        m_image->setVisible(!visible);
        m_warning->setVisible(!visible);
        break;
    }
    }
}

bool TfrmVDB::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_warningArea && event->type() == QEvent::Resize && m_warningState != 0)
        PlaceWarning();
    // A click on the text ends the blinking for good and leaves the warning visible; while it
    // still slides in, clicks have no effect. The event is passed on either way.
    if (watched == m_warning && event->type() == QEvent::MouseButtonPress && m_warningState == 2) {
        m_timer->stop();
        m_image->show();
        m_warning->show();
    }
    return platform::ui::TUserWin::eventFilter(watched, event);
}

bool ShowListDialog(TVorgabenDB& db, int kind, QWidget* parent)
{
    // Must come first: the constructor of TfrmVDB reads the kind for its title and loads the
    // items.
    db.SetKind(kind);
    bool ok = false;
    bool changed = false;
    try {
        // The dialog lives only within this block, so it is gone before the items it refers to are
        // saved or freed.
        TfrmVDB dialog(db, parent);
        ok = dialog.exec() == QDialog::Accepted;
        changed = dialog.ListChanged();
    } catch (...) {
        // An exception from the dialog must not leave the loaded items behind in db, so they are
        // freed before it travels on.
        db.FreeItems();
        throw;
    }
    // A list that nothing changed leaves its table file as it is.
    if (changed && db.Model().Watcher().IsWriteAllowed())
        db.SaveItems();
    else
        db.FreeItems();
    // ok only tells how the dialog was closed; changes are saved even after a cancel, since the
    // handlers have applied them to the items already.
    return ok;
}

void RegisterFinanceDialogs(platform::UiServices& ui)
{
    RegisterFMBEDlg(ui);
    RegisterFoerderDlg(ui);
    RegisterBeitragDlg(ui);
    RegisterKreditDlg(ui);
    RegisterAbuPick(ui);
    ui.RegisterEditor(QStringLiteral("TKKKredit"), [](model::TOptionObject& object) {
        auto* credit = dynamic_cast<TKKKredit*>(&object);
        if (!credit)
            return false;
        // EditItem receives a function that makes the form, so it is EditItem that decides when
        // the form is built.
        return EditItem([credit] {
            return std::unique_ptr<TVorgabenForm>(new TfrmKontoKorrent(*credit, QApplication::activeWindow()));
        });
    });
}

} // namespace finance
