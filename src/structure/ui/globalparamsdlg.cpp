/*
 * Two dialogs over the global parameters of the plan model, with the functions that open them by
 * editor kind. The list dialog keeps no copy: its item model reads the parameter list itself, and
 * handlers that add, delete or move a parameter change the list first, then reset the model, then
 * select a line again. Button states are derived afresh from selection, write permission and use
 * count. The dialog for a single parameter works on the request passed to it: the time-dynamics
 * form and the fields write into that request, and OK has the parameter check or apply it.
 */
#include "structure/ui/globalparamsdlg.h"

#include "model/ui/zdform.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/nodereports.h"
#include "structure/planmodel.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

namespace structure {

// The lines of "Globale Parameter": name, short name and unit of each
// parameter, read from the list as it stands. The list changes under the
// dialog's own handlers only, which reset the model afterwards.
class TGlobalParamListModel : public QAbstractTableModel {
public:
    TGlobalParamListModel(TGlobalParamList& list, QObject* parent) : QAbstractTableModel(parent), m_list(list) {}

    // A valid parent stands for a line, and lines have no children. Without the 0 the tree view
    // would take the whole list to be repeated below each parameter.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_list.Count(); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 3; }

    // The parameter is looked up anew at each call, so a changed name shows as soon as the view
    // asks again. A row without a parameter gives an empty value.
    QVariant data(const QModelIndex& index, int role) const override
    {
        const TGlobalParam* param = m_list.GetParam(index.row());
        if (!param || role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        case 0: return param->GetName();
        case 1: return param->GetShortName();
        case 2: return param->GetUnitName();
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case 0: return QStringLiteral("Bezeichnung");
        case 1: return QStringLiteral("Abkürzung");
        case 2: return QStringLiteral("Einheit");
        default: return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // ItemIsEditable is left out, so a cell cannot be typed into; changes go through the
        // dialogs.
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    void Reset()
    {
        // The pair encloses nothing because the list has already changed when this is called. The
        // reset makes the view drop its current line and selection without a selection signal, so
        // callers follow it with Select.
        beginResetModel();
        endResetModel();
    }

private:
    // Not owned. The list must outlive the model, which lives as long as the dialog that is its
    // parent.
    TGlobalParamList& m_list;
};

namespace {

// A small table: the picture of "Parameter".
QIcon TableIcon()
{
    QPixmap pixmap(18, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0, 0, 128));
    painter.setBrush(Qt::white);
    painter.drawRect(1, 1, 15, 13);
    // The title bar covers y 2 to 4, so the column lines start at 5, and the lines at y 8 and 11
    // divide the rest into three rows.
    painter.fillRect(2, 2, 14, 3, QColor(0, 0, 128));
    for (int y : {8, 11})
        painter.drawLine(2, y, 15, y);
    for (int x : {6, 11})
        painter.drawLine(x, 5, x, 13);
    return QIcon(pixmap);
}

// A rising curve over two axes: the picture of btnFT.
QIcon CurveIcon()
{
    QPixmap pixmap(22, 18);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::black);
    painter.drawLine(QPointF(3, 2), QPointF(3, 15));
    painter.drawLine(QPointF(3, 15), QPointF(20, 15));
    painter.setPen(QPen(Qt::red, 1.5));
    // Pixmap y grows downwards, so the curve rises while y falls from 13 to 3.
    const QPointF curve[] = {{4, 13}, {8, 12}, {12, 9}, {16, 6}, {19, 3}};
    painter.drawPolyline(curve, 5);
    return QIcon(pixmap);
}

} // namespace

// ------------------------------------------------------------ TfrmGlobalParams

TfrmGlobalParams::TfrmGlobalParams(TGlobalParamsEditRequest& request, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmGlobalParams")), m_request(request)
{
    setObjectName(QStringLiteral("frmGlobalParams"));
    setWindowTitle(QStringLiteral("Globale Parameter"));
    setProperty("helpContext", kHelpContext);

    m_model = new TGlobalParamListModel(*m_request.list, this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("lvwParams"));
    // setModel creates the selection model the connections below attach to. Setting another model
    // later would replace it and leave them on the old one.
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setItemsExpandable(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->header()->setStretchLastSection(true);
    m_list->header()->setSectionsMovable(false);
    const int widths[] = {178, 80, 80};
    for (int column = 0; column < 3; ++column)
        m_list->header()->resizeSection(column, widths[column]);
    // Room for the three columns, 178 + 80 + 80 = 338 pixels, plus the frame on both sides and 4
    // pixels to spare.
    m_list->setMinimumSize(178 + 80 + 80 + 2 * m_list->frameWidth() + 4, 200);

    m_newButton = platform::ui::MakeButton(QStringLiteral("&Neuer Parameter"), "btnNew", this);
    m_deleteButton = platform::ui::MakeButton(QStringLiteral("Parameter &löschen"), "btnDelete", this);
    m_defineButton = platform::ui::MakeButton(QStringLiteral("Parameter &definieren..."), "btnDefine", this);
    m_upButton = platform::ui::MakeButton(QString(), "bbnUp", this);
    m_upButton->setIcon(style()->standardIcon(QStyle::SP_ArrowUp));
    m_downButton = platform::ui::MakeButton(QString(), "bbnDown", this);
    m_downButton->setIcon(style()->standardIcon(QStyle::SP_ArrowDown));
    m_paramTabButton = platform::ui::MakeButton(QStringLiteral("Parameter"), "bbnParamTab", this);
    m_paramTabButton->setIcon(TableIcon());
    m_paramTabButton->setToolTip(QStringLiteral("Tabelle für Parameter erzeugen"));
    m_closeButton = platform::ui::MakeButton(QStringLiteral("Schließen"), "btnClose", this);
    m_closeButton->setDefault(true);
    QPushButton* helpButton = platform::ui::MakeButton(QStringLiteral("&Hilfe"), "btnHelp", this);

    auto* moves = new QHBoxLayout;
    moves->addWidget(m_upButton);
    moves->addWidget(m_downButton);
    moves->addStretch(1);
    auto* commands = new QVBoxLayout;
    commands->addWidget(m_newButton);
    commands->addWidget(m_deleteButton);
    commands->addWidget(m_defineButton);
    commands->addLayout(moves);
    commands->addStretch(1);
    commands->addWidget(m_paramTabButton);
    auto* top = new QHBoxLayout;
    top->addWidget(m_list, 1);
    top->addLayout(commands);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(m_closeButton);
    bottom->addWidget(helpButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(bottom);

    setTabOrder(m_list, m_newButton);
    setTabOrder(m_newButton, m_deleteButton);
    setTabOrder(m_deleteButton, m_defineButton);
    setTabOrder(m_defineButton, m_upButton);
    setTabOrder(m_upButton, m_downButton);
    setTabOrder(m_downButton, m_paramTabButton);
    setTabOrder(m_paramTabButton, m_closeButton);
    setTabOrder(m_closeButton, helpButton);

    // A click moves the current line before it selects it: both count.
    connect(m_list->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { UpdateButtons(); });
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { UpdateButtons(); });
    // DefineClick works on the selected line, not on the index sent with the signal; the first
    // press of the double click has already selected it.
    connect(m_list, &QTreeView::doubleClicked, this, [this] { DefineClick(); });
    connect(m_newButton, &QPushButton::clicked, this, &TfrmGlobalParams::NewClick);
    connect(m_deleteButton, &QPushButton::clicked, this, &TfrmGlobalParams::DeleteClick);
    connect(m_defineButton, &QPushButton::clicked, this, &TfrmGlobalParams::DefineClick);
    connect(m_upButton, &QPushButton::clicked, this, [this] { Move(-1); });
    connect(m_downButton, &QPushButton::clicked, this, [this] { Move(1); });
    connect(m_paramTabButton, &QPushButton::clicked, this, &TfrmGlobalParams::ParamTabClick);
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);

    // For an empty list row 0 is out of range and Select clears the selection instead, so no
    // special case is needed here.
    Select(0);
    FinishSetup();
    // Comes after FinishSetup so that the states computed here are the last ones set before the
    // dialog opens.
    UpdateButtons();
}

TfrmGlobalParams::~TfrmGlobalParams() = default;

int TfrmGlobalParams::Selected() const
{
    // Being current is not enough: Ctrl+click takes the selection off a line but leaves it
    // current. Such a line counts as none, and the buttons that need a parameter go grey.
    const QModelIndex current = m_list->currentIndex();
    return current.isValid() && m_list->selectionModel()->isRowSelected(current.row()) ? current.row() : -1;
}

void TfrmGlobalParams::Select(int row)
{
    if (row < 0 || row >= m_model->rowCount()) {
        m_list->selectionModel()->clear();
    } else {
        const QModelIndex index = m_model->index(row, 0);
        // ClearAndSelect with Rows makes the line both current and selected, the two conditions
        // Selected() tests.
        m_list->selectionModel()->setCurrentIndex(
            index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        m_list->scrollTo(index);
    }
    // Needed besides the signals: after a model reset the selection is already empty, so clear()
    // has nothing to change and sends none, for instance when the last parameter was deleted.
    UpdateButtons();
}

bool TfrmGlobalParams::event(QEvent* e)
{
    const bool handled = platform::ui::TUserWin::event(e);
    // The base gives the buttons back the state they had when a nested
    // dialog took the focus; what that dialog changed decides now.
    if (e->type() == QEvent::WindowActivate)
        UpdateButtons();
    return handled;
}

void TfrmGlobalParams::UpdateButtons()
{
    const bool editable = m_request.list->Model().Watcher().IsWriteAllowed();
    const TGlobalParamList& list = *m_request.list;
    const int row = Selected();
    const TGlobalParam* param = list.GetParam(row);
    m_newButton->setEnabled(editable);
    // A parameter still in use cannot be deleted; its use count must have dropped to 0.
    m_deleteButton->setEnabled(editable && param && param->GetUseCount() == 0);
    m_defineButton->setEnabled(param != nullptr);
    // With three parameters, row 0 can only go down (0 < 2) and row 2 can only go up, since 2 < 2
    // fails.
    m_upButton->setEnabled(editable && param && row > 0);
    m_downButton->setEnabled(editable && param && row < list.Count() - 1);
    m_paramTabButton->setEnabled(list.Count() > 0 && CanShowTables());
}

void TfrmGlobalParams::NewClick()
{
    // Asked again at the click, because the button shows the permission as it was at the last
    // UpdateButtons.
    if (!m_request.list->Model().Watcher().IsWriteAllowed())
        return;
    TGlobalParam* param = m_request.list->NewParamByDialog();
    if (!param)
        return;
    // The reset must come before Select, which checks the row against the model and would lose its
    // selection to a later reset. IndexOf finds the new line wherever the list has put it.
    m_model->Reset();
    Select(m_request.list->IndexOf(param));
}

void TfrmGlobalParams::DeleteClick()
{
    const int row = Selected();
    // The row may be -1 here. DeleteParam decides, and on a refusal the model and the selection
    // stay as they are.
    if (!m_request.list->DeleteParam(row)) {
        UpdateButtons();
        return;
    }
    m_model->Reset();
    // The selection stays at the same row, where the next parameter has moved up. Deleting row 2
    // of three leaves a count of 2 and selects min(2, 1) = 1; deleting the sole parameter gives
    // min(0, -1) = -1, which clears the selection.
    Select(std::min(row, m_request.list->Count() - 1));
}

void TfrmGlobalParams::DefineClick()
{
    const int row = Selected();
    TGlobalParam* param = m_request.list->GetParam(row);
    if (!param)
        return;
    // Just this line's texts can differ after the edit, so the three cells are repainted without a
    // reset and the selection survives.
    if (param->Edit())
        emit m_model->dataChanged(m_model->index(row, 0), m_model->index(row, 2));
    // Also runs after a cancelled edit, so the buttons follow whatever changed while the nested
    // dialog was open.
    UpdateButtons();
}

void TfrmGlobalParams::Move(int delta)
{
    const int row = Selected();
    const int target = row + delta;
    TGlobalParamList& list = *m_request.list;
    if (!list.Model().Watcher().IsWriteAllowed() || !list.GetParam(row) || !list.GetParam(target))
        return;
    list.ExchangeParams(row, target);
    m_model->Reset();
    // The selection follows the moved parameter, so repeated clicks carry the same one further.
    Select(target);
}

void TfrmGlobalParams::ParamTabClick()
{
    if (m_request.list->Count() == 0 || !CanShowTables())
        return;
    // No table is opened from here. The flag stays in the request for the opener, and it is what
    // tells this way of closing from the plain close button, which accepts as well.
    m_request.showTable = true;
    accept();
}

// ------------------------------------------------------------ TfrmGlobalParam

TfrmGlobalParam::TfrmGlobalParam(TGlobalParamEditRequest& request, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmGlobalParam")), m_request(request)
{
    setObjectName(QStringLiteral("frmGlobalParam"));
    setWindowTitle(QStringLiteral("Globalen Parameter definieren"));
    // Read once to enable the fields. FTClick and OkClick ask IsEditable() again before they write
    // anything.
    const bool editable = OpenProjectWriteAllowed();

    m_nameEdit = new QLineEdit(request.name, this);
    m_nameEdit->setObjectName(QStringLiteral("edtName"));
    m_shortNameEdit = new QLineEdit(request.shortName, this);
    m_shortNameEdit->setObjectName(QStringLiteral("edtShortName"));
    m_unitBox = new QComboBox(this);
    m_unitBox->setObjectName(QStringLiteral("cboUnitName"));
    m_unitBox->setEditable(true);
    // A typed unit stays in the edit field and is not added to the list on Enter; OkClick reads it
    // with currentText().
    m_unitBox->setInsertPolicy(QComboBox::NoInsert);
    m_unitBox->addItems(request.units);
    // Unit texts compare without regard to case, as in the unit list.
    if (!request.unitName.isEmpty() && m_unitBox->findText(request.unitName, Qt::MatchFixedString) < 0)
        m_unitBox->addItem(request.unitName);
    // Sets the text as the parameter spells it: if the list has "KG" and the parameter "kg",
    // nothing is added above and the field still shows "kg". For an empty unit it also clears the
    // first entry, which addItems had made current.
    m_unitBox->setCurrentText(request.unitName);
    m_ftButton = platform::ui::MakeButton(QString(), "btnFT", this);
    m_ftButton->setIcon(CurveIcon());
    m_ftButton->setIconSize(QSize(22, 18));
    m_ftButton->setToolTip(QStringLiteral("Zeitdynamik und Rechenvorschrift"));

    auto* nameLabel = new QLabel(QStringLiteral("Bezeichnung :"), this);
    nameLabel->setObjectName(QStringLiteral("lblName"));
    nameLabel->setBuddy(m_nameEdit);
    auto* shortNameLabel = new QLabel(QStringLiteral("Abkürzung :"), this);
    shortNameLabel->setObjectName(QStringLiteral("lblShortName"));
    shortNameLabel->setBuddy(m_shortNameEdit);
    auto* unitLabel = new QLabel(QStringLiteral("Einheit :"), this);
    unitLabel->setObjectName(QStringLiteral("lblUnitName"));
    unitLabel->setBuddy(m_unitBox);

    const TButtonRow buttons = MakeButtonRow();
    m_okButton = buttons.ok;

    auto* fields = new QGridLayout;
    fields->addWidget(nameLabel, 0, 0);
    fields->addWidget(m_nameEdit, 0, 1, 1, 2);
    fields->addWidget(shortNameLabel, 1, 0);
    fields->addWidget(m_shortNameEdit, 1, 1);
    fields->addWidget(unitLabel, 2, 0);
    fields->addWidget(m_unitBox, 2, 1);
    fields->addWidget(m_ftButton, 1, 2, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
    fields->setColumnStretch(1, 1);
    fields->setColumnMinimumWidth(1, 160);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons.layout);
    setMinimumWidth(360);

    // m_ftButton is missing here on purpose of use: without permission the time dynamics can still
    // be looked at, and FTClick then drops the result.
    for (QWidget* field : std::initializer_list<QWidget*>{m_okButton, m_nameEdit, m_shortNameEdit, m_unitBox, nameLabel,
                                                          shortNameLabel, unitLabel})
        field->setEnabled(editable);

    setTabOrder(m_nameEdit, m_shortNameEdit);
    setTabOrder(m_shortNameEdit, m_unitBox);
    setTabOrder(m_unitBox, m_ftButton);
    setTabOrder(m_ftButton, m_okButton);
    setTabOrder(m_okButton, buttons.cancel);
    setTabOrder(buttons.cancel, buttons.help);

    connect(m_ftButton, &QPushButton::clicked, this, &TfrmGlobalParam::FTClick);
    connect(m_okButton, &QPushButton::clicked, this, &TfrmGlobalParam::OkClick);

    FinishSetup();
}

TfrmGlobalParam::~TfrmGlobalParam() = default;

void TfrmGlobalParam::FTClick()
{
    model::TZDForm form(m_request.param->GetOwner()->Model().Time(), this);
    // The caption takes the name as typed so far, which may differ from the one in the request.
    form.SetCaption(m_nameEdit->text());
    form.SetParamList(m_request.operands);
    form.SetZD(&m_request.zd);
    form.SetZDMode(m_request.mode == TGlobalParam::kModeZD);
    form.SetSourceRec(m_request.formula);
    form.SetRuleEnabled(true);
    // An accepted form is discarded as well when the project may not be written.
    if (form.exec() != QDialog::Accepted || !IsEditable())
        return;
    // Without an edited time dynamics the request keeps the one it has. Here and below just the
    // request is written; the parameter itself is left alone until OkClick.
    if (form.EditedZD())
        m_request.zd = *form.EditedZD();
    model::AssignSourceRec(form.GetSourceRec(), m_request.formula);
    m_request.mode = form.IsZDMode() ? TGlobalParam::kModeZD : TGlobalParam::kModeFormula;
}

void TfrmGlobalParam::OkClick()
{
    if (!IsEditable())
        return;
    // A reference, not a copy: the texts land in the request itself, beside what FTClick has
    // stored there.
    TGlobalParam::TValue& value = m_request;
    value.name = m_nameEdit->text();
    value.shortName = m_shortNameEdit->text();
    value.unitName = m_unitBox->currentText();
    // A new parameter is only checked, with the values left in the request; an existing one takes
    // them over at once.
    const auto result = m_request.newParam ? m_request.param->Check(value) : m_request.param->Apply(value);
    // A non-empty message means the value was refused. The focus goes to the field at fault, or to
    // btnFT when it is none of the three input fields, and the dialog stays open. The request then
    // holds the refused texts until the next OK overwrites them.
    if (!result.message.isEmpty()) {
        platform::ShowError(result.message);
        (result.field == TGlobalParamField::Name        ? m_nameEdit
         : result.field == TGlobalParamField::ShortName ? m_shortNameEdit
         : result.field == TGlobalParamField::UnitName  ? static_cast<QWidget*>(m_unitBox)
                                                        : m_ftButton)
            ->setFocus();
        return;
    }
    accept();
}

// ------------------------------------------------------------ registration

void RegisterGlobalParamsDlg(platform::UiServices& ui)
{
    // The active window becomes the parent, so a dialog opened from another one stacks on top of
    // it. exec() blocks, which lets the dialog live on the stack and refer to the caller's
    // request.
    ui.RegisterEditor(kGlobalParamsEditorKind, [](TGlobalParamsEditRequest& request) {
        TfrmGlobalParams dialog(request, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
    // After false the request may still carry values from FTClick or from a refused OK, so the
    // opener must use it only after true.
    ui.RegisterEditor(kGlobalParamEditorKind, [](TGlobalParamEditRequest& request) {
        TfrmGlobalParam dialog(request, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace structure
