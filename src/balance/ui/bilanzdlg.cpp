/*
 * Shows the opening balance as a two-sided form and edits a working copy of it. The constructor
 * takes the balance's values into m_value, typing and the line buttons change that copy,
 * UpdateTotals derives the totals from it, and OkClick hands it to TBilanz::Apply. One binding
 * table ties the twelve entry fields to the copy, and its positions also serve as the fields' tags
 * and as the indexes of the layout builders. Buttons and fields are found again by object name, so
 * the builders have to run before anything is connected. Printing uses the shown texts and the
 * working copy, so it includes changes not yet applied.
 */
#include "balance/ui/bilanzdlg.h"

#include "balance/bilanz.h"
#include "balance/bilanzoptions.h"
#include "balance/ui/biloptionsdlg.h"
#include "balance/ui/bilvaluesdlg.h"
#include "balance/ui/optionsdlgs.h"
#include "balance/ui/perioddlgs.h"
#include "calc/calcform.h"
#include "calc/run/project.h"
#include "model/horizon.h"
#include "model/numberentry.h"
#include "model/ui/realedit.h"
#include "platform/numberformat.h"
#include "platform/ui/xprint.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/planmodel.h"
#include "structure/stock.h"

#include <QApplication>
#include <QDate>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <functional>

namespace balance {

namespace {

// One of the twelve fields: its line's id and where the dialog's value
// keeps its opening value.
struct TFieldBinding {
    // Becomes the field's object name, by which FieldOfLine and the printing find the widget
    // again.
    const char* name;
    int id;
    // A function rather than a pointer to member, because some values lie one level deeper, such
    // as v.finanz.value. The reference points into the TBilanzValues passed in and is valid as
    // long as that object lives.
    Extended& (*value)(TBilanzValues&);
};

// The twelve fields by their tag.
const std::vector<TFieldBinding>& Bindings()
{
    using V = TBilanzValues;
    // The order is part of the contract: a row's position is the field's tag and also the index
    // that BuildAktiva and BuildPassiva use. A new field belongs at the end; inserting a row
    // further up would shift the later fields to other captions.
    static const std::vector<TFieldBinding> bindings = {
        {"edtAV_II", kIdFinanzanlagen, [](V& v) -> Extended& { return v.finanz.value; }},
        {"ForderEdit", kIdForderungen, [](V& v) -> Extended& { return v.forderungen; }},
        {"WertEdit", kIdWertpapiere, [](V& v) -> Extended& { return v.wertpapiere; }},
        {"GuthabenEdit", kIdGuthaben, [](V& v) -> Extended& { return v.guthaben; }},
        {"KapitalEdit", kIdGezeichnetesKapital, [](V& v) -> Extended& { return v.gezeichnetesKapital.value; }},
        {"KapitalREdit", kIdAllgRuecklage, [](V& v) -> Extended& { return v.allgRuecklage.value; }},
        {"GewinnREdit", kIdGewinnruecklagen, [](V& v) -> Extended& { return v.gewinnruecklagen; }},
        {"GewinnVEdit", kIdGewinnvortrag, [](V& v) -> Extended& { return v.gewinnvortrag; }},
        {"JahrEdit", kIdJahresueberschuss, [](V& v) -> Extended& { return v.jahresueberschuss; }},
        {"RueckEdit", kIdRueckstellungen, [](V& v) -> Extended& { return v.rueckstellungen.value; }},
        {"VBKLieferEdit", kIdLieferungen, [](V& v) -> Extended& { return v.lieferungen; }},
        {"edtLager", kIdErzeugnisse, [](V& v) -> Extended& { return v.lager.value; }},
    };
    return bindings;
}

QPushButton* DotsButton(const char* name, QWidget* parent)
{
    auto* button = new QPushButton(QStringLiteral("···"), parent);
    button->setObjectName(QLatin1String(name));
    // Push buttons in a dialog are auto-default unless told otherwise; with the focus on this one,
    // Enter would then press it instead of the default button.
    button->setAutoDefault(false);
    button->setMaximumWidth(36);
    return button;
}

calc::TProject* ProjectOf(TBilanz& balance)
{
    // Casting the address gives null, not an exception, when the model is not a project;
    // CalcButtonClick then does nothing.
    return dynamic_cast<calc::TProject*>(&balance.Model());
}

} // namespace

// The steps depend on each other: the fields must exist before the two sides are laid out, the
// sides before ConnectLineButtons looks up their buttons and before ShowVersionButtons uses the
// two it hides, and the total labels before ShowValues fills them. m_value is a copy, so closing
// the dialog without OK drops what was typed.
TfrmBilanz::TfrmBilanz(TBilanz& balance, QWidget* parent)
    : platform::ui::TUserWin(parent, QStringLiteral("TfrmBilanz")), m_balance(balance), m_value(balance.Values()),
      m_writeAllowed(balance.Watcher().IsWriteAllowed())
{
    setObjectName(QStringLiteral("frmBilanz"));
    structure::TPlanModel& model = balance.Model();
    setWindowTitle(QStringLiteral("Anfangsbilanz per ") +
                   model.Time().MonthToText(model.Time().GetBeginMonth(), false));
    const QString unit = QStringLiteral(" [") + model.CurrencyUnit() + QStringLiteral("] ");

    std::vector<model::TRealEdit*> fields;
    for (std::size_t tag = 0; tag < Bindings().size(); ++tag) {
        auto* field = new model::TRealEdit(this);
        field->setObjectName(QLatin1String(Bindings()[tag].name));
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setMinimumWidth(130);
        // Leads from the field that sent a signal back to its row in Bindings(); FieldChanged
        // ignores a field without an entry here.
        m_tags[field] = int(tag);
        fields.push_back(field);
        // Only what the user types or leaves enters the value, never what
        // the program shows.
        connect(field, &QLineEdit::textEdited, this, [this, field] { FieldChanged(field); });
        connect(field, &model::TIntEdit::left, this, [this, field] { FieldChanged(field); });
        // A refused text gives back the value the typed digits replaced.
        connect(field, &model::TIntEdit::restored, this, [this, field] { FieldChanged(field); });
        connect(field, &model::TRealEdit::calculated, this, [this, field] { FieldChanged(field); });
    }

    auto* sides = new QHBoxLayout;
    sides->addWidget(BuildAktiva(fields, unit), 1);
    sides->addWidget(BuildPassiva(fields, unit), 1);
    QGroupBox* options = BuildOptionen();

    // "Drucken" keeps its size on the left; the free space stays between.
    auto* printHost = new QWidget(this);
    auto* print = new QPushButton(QStringLiteral("Drucken"), printHost);
    print->setObjectName(QStringLiteral("btnPrint"));
    print->setAutoDefault(false);
    auto* printLayout = new QHBoxLayout(printHost);
    printLayout->setContentsMargins(0, 0, 0, 0);
    printLayout->addWidget(print);
    printLayout->addStretch(1);
    const TButtonRow buttons = MakeButtonRow(QStringLiteral("OK"), QStringLiteral("btnHelp"), printHost);
    m_ok = buttons.ok;

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sides, 1);
    layout->addWidget(options);
    layout->addLayout(buttons.layout);

    ConnectLineButtons();
    connect(print, &QPushButton::clicked, this, &TfrmBilanz::PrintClick);
    connect(m_ok, &QPushButton::clicked, this, &TfrmBilanz::OkClick);

    ShowVersionButtons(model.ModelVersion());
    ShowValues();
    // A protected project can still be looked at and printed; OkClick tests the same flag again.
    m_ok->setEnabled(m_writeAllowed);
    FinishSetup();
}

// Creates a label for a calculated amount and enters it in m_totals under its object name.
// UpdateTotals writes through that entry without a null test, so each name it shows has to be
// created here first.
QLabel* TfrmBilanz::Total(const char* name)
{
    auto* label = new QLabel(this);
    label->setObjectName(QLatin1String(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setMinimumWidth(130);
    m_totals[QLatin1String(name)] = label;
    return label;
}

namespace {

QLabel* Caption(const char* caption, bool bold = false)
{
    // Made without a parent: adding the label to the grid of a group box makes the box its parent,
    // which then deletes it.
    auto* label = new QLabel(QString::fromUtf8(caption));
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

// One line of a side: caption, value and the optional "···" button.
void Line(QGridLayout* grid, int& at, QLabel* caption, QWidget* value, QWidget* button = nullptr)
{
    grid->addWidget(caption, at, 0);
    grid->addWidget(value, at, 1);
    if (button)
        grid->addWidget(button, at, 2);
    // The counter belongs to the caller, so calls in sequence fill the rows from top to bottom.
    ++at;
}

} // namespace

// Picks the entry fields by their position in Bindings(): 0 to 3 are edtAV_II, ForderEdit,
// WertEdit and GuthabenEdit, and 11 is edtLager. Positions 4 to 10 go to BuildPassiva.
QGroupBox* TfrmBilanz::BuildAktiva(const std::vector<model::TRealEdit*>& fields, const QString& unit)
{
    m_aktiva = new QGroupBox(QStringLiteral(" AKTIVA") + unit, this);
    m_aktiva->setObjectName(QStringLiteral("rgrAktiva"));
    auto* a = new QGridLayout(m_aktiva);
    int r = 0;
    Line(a, r, Caption("A. Anlagevermögen", true), Total("AVLabel"));
    Line(a, r, Caption("    I. Sachanlagen"), Total("lblAV_I"));
    Line(a, r, Caption("    II. Finanzanlagen"), fields[0], DotsButton("btnAV_II", m_aktiva));
    Line(a, r, Caption("B. Umlaufvermögen", true), Total("UVLabel"));
    Line(a, r, Caption("    I. Vorräte"), Total("lblVorrat"));
    Line(a, r, Caption("        1. Roh-, Hilfs- und Betriebsstoffe"), Total("lblRHB"), DotsButton("btnRHB", m_aktiva));
    Line(a, r, Caption("        2. fertige und unfertige Erzeugnisse"), fields[11], DotsButton("btnLager", m_aktiva));
    Line(a, r, Caption("    II. Forderungen"), fields[1], DotsButton("btnForder_Wert", m_aktiva));
    Line(a, r, Caption("    III. Wertpapiere"), fields[2]);
    Line(a, r, Caption("    IV. Guthaben"), fields[3]);
    auto* uvZins = new QPushButton(QStringLiteral("Kalk. Zinsen für Umlaufvermögen..."), m_aktiva);
    uvZins->setObjectName(QStringLiteral("btnUVZins"));
    uvZins->setAutoDefault(false);
    a->addWidget(uvZins, r++, 0, 1, 3, Qt::AlignLeft);
    // An empty row takes the spare height and so pushes the sum to the lower edge of the box. Here
    // row 11 stretches and the sum stands in row 12; BuildPassiva does the same with its rows 14
    // and 15.
    a->setRowStretch(r++, 1);
    Line(a, r, Caption("Summe Aktiva", true), Total("AktivaLabel"));
    return m_aktiva;
}

QGroupBox* TfrmBilanz::BuildPassiva(const std::vector<model::TRealEdit*>& fields, const QString& unit)
{
    m_passiva = new QGroupBox(QStringLiteral(" PASSIVA") + unit, this);
    m_passiva->setObjectName(QStringLiteral("rgrPassiva"));
    auto* p = new QGridLayout(m_passiva);
    int r = 0;
    // These two are kept as members because ShowVersionButtons shows or hides them by model
    // version.
    m_gkButton = DotsButton("GKButton", m_passiva);
    m_krButton = DotsButton("KRButton", m_passiva);
    Line(p, r, Caption("A. Eigenkapital", true), Total("EigenLabel"));
    Line(p, r, Caption("    I. Gezeichnetes Kapital"), fields[4], m_gkButton);
    Line(p, r, Caption("    II. Zweckgebundene Rücklage"), Total("lblZuschuss"));
    Line(p, r, Caption("    III. Allgemeine Rücklage"), fields[5], m_krButton);
    Line(p, r, Caption("    IV. Gewinnrücklagen"), fields[6]);
    Line(p, r, Caption("    V. Gewinnvortrag/Verlustvortrag"), fields[7]);
    Line(p, r, Caption("    VI. Jahresüberschuss/-fehlbetrag"), fields[8]);
    Line(p, r, Caption("B. Ertragszuschüsse", true), Total("lblErtrag"));
    Line(p, r, Caption("    empfangene Ertragszuschüsse"), Total("lblempfErtrag"));
    Line(p, r, Caption("    Sonderposten für Investzuschüsse"), Total("lblSonderErtrag"));
    Line(p, r, Caption("C. Rückstellungen", true), fields[9], DotsButton("RSButton", m_passiva));
    Line(p, r, Caption("D. Verbindlichkeiten", true), Total("VBKLabel"));
    Line(p, r, Caption("    I. gegenüber Kreditinstituten"), Total("lblVBK"));
    Line(p, r, Caption("    II. aus Lieferungen und Leistungen"), fields[10], DotsButton("VBKButton", m_passiva));
    p->setRowStretch(r++, 1);
    Line(p, r, Caption("Summe Passiva", true), Total("PassivaLabel"));
    return m_passiva;
}

QGroupBox* TfrmBilanz::BuildOptionen()
{
    auto* options = new QGroupBox(QStringLiteral(" Optionen "), this);
    options->setObjectName(QStringLiteral("GroupBox3"));
    auto* calcButton = new QPushButton(QStringLiteral("Werte aus Vorgangsdatenbank aktualisieren"), options);
    calcButton->setObjectName(QStringLiteral("CalcButton"));
    calcButton->setAutoDefault(false);
    auto* manualButton = new QPushButton(QStringLiteral("Werte manuell eingeben..."), options);
    manualButton->setObjectName(QStringLiteral("ManualButton"));
    manualButton->setAutoDefault(false);
    auto* optionsLayout = new QHBoxLayout(options);
    optionsLayout->addWidget(calcButton);
    optionsLayout->addWidget(manualButton);
    optionsLayout->addStretch(1);
    connect(calcButton, &QPushButton::clicked, this, &TfrmBilanz::CalcButtonClick);
    connect(manualButton, &QPushButton::clicked, this, &TfrmBilanz::ManualButtonClick);
    return options;
}

// Finds the buttons by object name, so both sides must be built already, and a renamed button has
// to be renamed here as well. A line's editor gets the working copy, and the totals are worked out
// anew when it reports true.
void TfrmBilanz::ConnectLineButtons()
{
    const auto editLine = [this](const char* button, int id) {
        // The id is captured by value, since the parameter is gone by the time the button is
        // clicked.
        connect(findChild<QPushButton*>(QLatin1String(button)), &QPushButton::clicked, this, [this, id] {
            if (m_balance.EditLine(id, m_value))
                UpdateTotals();
        });
    };
    editLine("btnAV_II", kIdFinanzanlagen);
    editLine("btnLager", kIdErzeugnisse);
    editLine("btnForder_Wert", kIdForderungen);
    editLine("btnUVZins", kIdUV);
    editLine("GKButton", kIdGezeichnetesKapital);
    editLine("KRButton", kIdAllgRuecklage);
    editLine("RSButton", kIdRueckstellungen);
    editLine("VBKButton", kIdKreditinstituteManual);
    // The stock articles are the stock list's own: its dialog applies them.
    connect(findChild<QPushButton*>(QStringLiteral("btnRHB")), &QPushButton::clicked, this, [this] {
        if (m_balance.RHBList().EditArticles(true, -1) == 1)
            UpdateTotals();
    });
}

// Gives OkClick the widget to focus when a rule is broken. kIdUV has no entry field, so its button
// stands in; a line without a field, such as kIdKreditinstituteManual, gives null and the focus
// stays where it is.
QWidget* TfrmBilanz::FieldOfLine(int id) const
{
    if (id == kIdUV)
        return findChild<QWidget*>(QStringLiteral("btnUVZins"));
    for (const TFieldBinding& binding : Bindings())
        if (binding.id == id)
            return findChild<QWidget*>(QLatin1String(binding.name));
    return nullptr;
}

// Version 5 shows the button of the general reserve but not that of the subscribed capital; from
// version 6 on both are visible, below 5 neither.
void TfrmBilanz::ShowVersionButtons(int modelVersion)
{
    m_krButton->setVisible(modelVersion >= 5);
    m_gkButton->setVisible(modelVersion >= 6);
}

void TfrmBilanz::ShowValues()
{
    for (const auto& [field, tag] : m_tags)
        field->SetValue(Bindings()[std::size_t(tag)].value(m_value));
    UpdateTotals();
}

void TfrmBilanz::FieldChanged(model::TRealEdit* field)
{
    // The permission is asked once, on OK: on a protected project the
    // fields only show.
    const auto tag = m_tags.find(field);
    if (!m_writeAllowed || tag == m_tags.end())
        return;
    // While typing a half number ("-") nothing is taken yet.
    const QString typed = field->text();
    // An empty field counts as 0, while a text that cannot be read as a number gives no value and
    // leaves the working copy as it was.
    const std::optional<Extended> value =
        typed.trimmed().isEmpty() ? std::optional<Extended>(0) : model::ReadRealText(typed, field->Decimals());
    if (!value)
        return;
    // With two decimals, a stored 1234.567 shows as 1234.57. Leaving the field reads 1234.57 back,
    // which equals the rounded stored value, so 1234.567 is kept; typing 1234.5 differs and
    // replaces it.
    Extended& bound = Bindings()[std::size_t(tag->second)].value(m_value);
    // A field that shows what it showed keeps the digits its display rounds.
    if (*value == model::RoundToDecimals(bound, field->Decimals()))
        return;
    bound = *value;
    UpdateTotals();
}

void TfrmBilanz::UpdateTotals()
{
    const TBilanzValues& v = m_value;
    // Read from the balance and not from the working copy, because the stock dialog stores its
    // articles itself. Asking again on each call lets a change of the articles show at once.
    const Extended rhb = m_balance.GetRHB();
    // Thousands separators and 2 decimals, negative totals in red.
    const auto show = [this](const char* name, Extended value) {
        QLabel* label = m_totals[QLatin1String(name)];
        label->setText(platform::FormatNumber(value, 2, true));
        // Black is set explicitly too, so that a total which was negative loses its red once it
        // rises to zero or above.
        label->setStyleSheet(value < 0 ? QStringLiteral("color: red;") : QStringLiteral("color: black;"));
    };
    show("AktivaLabel", v.AktivaSum(rhb));
    show("AVLabel", v.Anlagevermoegen());
    // Tangible assets have no sum of their own here: they are what the fixed assets leave after
    // the financial assets. Fixed assets of 1000 with 200 financial show 800. The grants received
    // below are derived the same way, as the grants less the special item for investment grants.
    show("lblAV_I", v.Anlagevermoegen() - v.finanz.value);
    show("UVLabel", v.Umlaufvermoegen(rhb));
    show("lblVorrat", v.Vorraete(rhb));
    show("lblRHB", rhb);
    show("PassivaLabel", v.PassivaSum());
    show("EigenLabel", v.Eigenkapital());
    show("lblZuschuss", v.ZweckRuecklage());
    show("lblErtrag", v.Ertragszuschuesse());
    show("lblempfErtrag", v.Ertragszuschuesse() - v.SonderpostenInvest());
    show("lblSonderErtrag", v.SonderpostenInvest());
    show("VBKLabel", v.Verbindlichkeiten());
    show("lblVBK", v.kreditinstitute[0] + v.kreditinstitute[1]);
}

void TfrmBilanz::CalcButtonClick()
{
    calc::TProject* project = ProjectOf(m_balance);
    if (!project)
        return;
    // Ctrl held during the click selects the other path: the values are compared with the asset
    // register and the transactions and the outcome is shown as text, while the working copy is
    // not passed along. A plain click updates the working copy instead.
    const bool reconcile = QApplication::keyboardModifiers().testFlag(Qt::ControlModifier);
    if (!reconcile) {
        m_balance.UpdateFromData(m_value, project->AssetRegister(), project->TransactionDB());
        UpdateTotals();
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Declared outside the try block because the text is shown after it, when the progress form
    // has already been destroyed and the normal cursor is back.
    TReconciliation sums;
    try {
        calc::TBarForm bar;
        bar.SetCaption(QStringLiteral("Berechne..."));
        bar.SetMessage(QStringLiteral("Anfangsbilanz."));
        bar.SetMax(90);
        bar.Show();
        sums = Reconcile(m_balance, project->AssetRegister(), project->TransactionDB());
    } catch (...) {
        // Qt keeps override cursors on a stack, so the one set above needs its own restore on this
        // path too; otherwise the wait cursor would stay after an exception.
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    platform::ShowInfo(sums.Text());
}

void TfrmBilanz::ManualButtonClick()
{
    TfrmBilOptions dialog(m_balance.Model(), this);
    dialog.SetItems(m_balance.Options());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Reached after an accepted dialog; a cancelled one leaves the working copy and the totals
    // alone. The items come from the balance's options, so they have to be copied into m_value to
    // count in the totals.
    m_balance.TakeOverItems(m_value);
    UpdateTotals();
}

// Closes the dialog in a fixed order: the focused field gives up its text, the two sides are
// compared, and then Apply checks and stores the working copy. A failure at one of these steps
// leaves the dialog open with the values entered so far.
void TfrmBilanz::OkClick()
{
    if (!m_writeAllowed)
        return;
    // Enter closes while a field still has the focus: what it holds counts.
    if (auto* field = qobject_cast<model::TIntEdit*>(focusWidget()); field && !field->isReadOnly())
        if (!field->LeaveField())
            return;
    UpdateTotals();
    // Compares the sums as shown, so differences that two decimals hide do not count: 1000.001 and
    // 1000.004 both show 1000.00 and pass, whereas 1000.00 against 1000.01 asks the user. An
    // unbalanced sheet may still be taken over if the user confirms.
    if (m_totals[QStringLiteral("AktivaLabel")]->text() != m_totals[QStringLiteral("PassivaLabel")]->text() &&
        !platform::Confirm(QStringLiteral("Die Anfangsbilanz ist nicht ausgeglichen.\rSoll sie trotzdem übernommen werden?"))) {
        findChild<QWidget*>(QStringLiteral("edtAV_II"))->setFocus();
        return;
    }
    // Three outcomes: a message names a broken rule and the focus moves to its line, a refusal
    // without a message just keeps the dialog open, and anything else closes it as accepted.
    const TBilanz::TResult result = m_balance.Apply(m_value);
    if (!result.message.isEmpty()) {
        platform::ShowError(result.message);
        if (QWidget* field = FieldOfLine(result.field.id))
            field->setFocus();
        return;
    }
    if (result.refused)
        return;
    accept();
}

QString TfrmBilanz::PrintTitle() const
{
    // The main window carries the open project's file (its window file
    // path); the dialog may sit on another window in between.
    QString projectFile;
    // Climbs from the parent and stops at the first window that carries a path.
    for (const QWidget* widget = parentWidget(); widget && projectFile.isEmpty(); widget = widget->parentWidget())
        projectFile = widget->window()->windowFilePath();
    if (projectFile.isEmpty()) {
        // Needed when the dialog has no parent or none of its ancestors has a path; the first
        // other top-level window with one is taken. If there is none either, the title begins with
        // " : ".
        for (const QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget != this && !widget->windowFilePath().isEmpty()) {
                projectFile = widget->windowFilePath();
                break;
            }
        }
    }
    return QFileInfo(projectFile).fileName() + QStringLiteral(" : ") + windowTitle() + QStringLiteral(" in ") +
           m_balance.Model().CurrencyUnit();
}

// Draws one landscape page: a centred title, both sides of the balance as two columns with a line
// between them, and a footer. The helper lambdas measure text with the canvas's current font, so
// font() has to be called before each measurement.
void TfrmBilanz::PrintClick()
{
    platform::ui::TXPrint printer(this);
    printer.SetPrinterIndex(-1);
    printer.SetOrientation(platform::ui::xpoLandscape);
    printer.SetScaling(platform::ui::pscMetric10);
    printer.SetTitle(windowTitle());
    printer.BeginDoc();
    QPainter* canvas = printer.Canvas();
    // Turns centimetres into hundredths of a centimetre, 13.5 into 1350. Adding 0.5 before the cut
    // to int rounds correctly for positive values, and the positions here are positive.
    const auto cm = [](double value) { return int(value * 100 + 0.5); };
    const auto font = [&](int size, bool bold) {
        QFont f(QStringLiteral("Arial"));
        f.setPointSize(size);
        f.setBold(bold);
        canvas->setFont(f);
    };
    canvas->setPen(Qt::black);
    const auto textAt = [&](double x, double y, const QString& text) {
        // QPainter takes the y of a point as the text's baseline; adding the ascent makes y the
        // upper edge, so texts of different sizes given the same y start at the same height.
        canvas->drawText(QPoint(cm(x), cm(y) + canvas->fontMetrics().ascent()), text);
    };
    const auto amountAt = [&](double right, double y, const QString& text) {
        // Right-aligned: the text starts its own width to the left of the given edge.
        canvas->drawText(QPoint(cm(right) - canvas->fontMetrics().horizontalAdvance(text),
                                cm(y) + canvas->fontMetrics().ascent()),
                         text);
    };
    const auto shown = [this](const char* name) -> QString {
        // Looks among the totals first and then among the entry fields. Asking for a field's name
        // this way leaves a null entry in m_totals, so code that walks the map has to expect
        // nulls.
        if (QLabel* label = m_totals[QLatin1String(name)])
            return label->text();
        auto* field = findChild<model::TRealEdit*>(QLatin1String(name));
        return field ? field->text() : QString();
    };
    font(16, true);
    const QString title = PrintTitle();
    canvas->drawText(QPoint(printer.PageWidth() / 2 - canvas->fontMetrics().horizontalAdvance(title) / 2,
                            cm(3.5) + canvas->fontMetrics().ascent()),
                     title);

    // One printed line, with y in centimetres from the top. The font size also stands for the
    // level: draw indents sizes 12 and 11 and leaves 14 and 16 at the margin.
    struct TLine {
        double y;
        int size;
        bool bold;
        const char* number;
        const char* text;
        QString amount;
    };
    const auto number = [](Extended value) { return platform::FormatNumber(value, 2, true); };
    const TBilanzValues& v = m_value;
    const std::vector<TLine> left = {
        {5.0, 16, true, "", "AKTIVA", shown("AktivaLabel")},
        {6.5, 14, true, "A.", "Anlagevermögen", shown("AVLabel")},
        {7.2, 12, false, "I.", "Sachanlagen", shown("lblAV_I")},
        {7.9, 12, false, "II.", "Finanzanlagen", shown("edtAV_II")},
        {8.9, 14, true, "B.", "Umlaufvermögen", shown("UVLabel")},
        {9.6, 12, false, "I.", "Vorräte", shown("lblVorrat")},
        {10.2, 11, false, "1.", "Roh-, Hilfs- und Betriebsstoffe", shown("lblRHB")},
        {10.7, 11, false, "2.", "fertige und unfertige Erzeugnisse", shown("edtLager")},
        {11.4, 12, false, "II.", "Forderungen", shown("ForderEdit")},
        {12.1, 12, false, "III.", "Wertpapiere", shown("WertEdit")},
        {12.8, 12, false, "IV.", "Guthaben", shown("GuthabenEdit")},
    };
    // This side is grouped differently from the form. Profit carried forward and annual result
    // share one line, so 300 and -50 print as 250, and the grants are split into three lines.
    // These amounts have no label of their own and are worked out from m_value.
    const std::vector<TLine> right = {
        {5.0, 16, true, "", "PASSIVA", shown("PassivaLabel")},
        {6.5, 14, true, "A.", "Eigenkapital", shown("EigenLabel")},
        {7.2, 12, false, "I.", "Gezeichnetes Kapital", shown("KapitalEdit")},
        {7.9, 12, false, "II.", "Zweckgebunde Rücklage", shown("lblZuschuss")},
        {8.6, 12, false, "III.", "Allegemeine Rücklage", shown("KapitalREdit")},
        {9.3, 12, false, "IV.", "Gewinnrücklagen", shown("GewinnREdit")},
        {10.0, 12, false, "V.", "Gewinn- /Verlustvortrag", number(v.gewinnvortrag + v.jahresueberschuss)},
        {11.0, 14, true, "B.", "Ertragszuschüsse", shown("lblErtrag")},
        {11.7, 12, false, "I.", "Beiträge", number(v.beitraege[0] + v.beitraege[1])},
        {12.4, 12, false, "II.", "Fördermittel", number(v.foerdermittel[0] + v.foerdermittel[1])},
        {13.1, 12, false, "III.", "Sonderposten", number(v.SonderpostenInvest())},
        {14.1, 14, true, "C.", "Rückstellungen", shown("RueckEdit")},
        {14.8, 14, true, "D.", "Verbindlichkeiten", shown("VBKLabel")},
        {15.5, 12, false, "I.", "gegenüber Kreditinstituten", shown("lblVBK")},
        {16.2, 12, false, "II.", "aus Lieferungen und Leistungen", shown("VBKLieferEdit")},
    };
    const auto draw = [&](const std::vector<TLine>& lines, double x0, double amountRight) {
        for (const TLine& line : lines) {
            font(line.size, line.bold);
            // For a column starting at 2, a size 14 line has its number at 2 and its text at 3, a
            // size 12 line at 3 and 4, and a size 11 line at 4 and 4.4.
            const double step = line.size >= 14 ? 0 : line.size == 12 ? 1 : 2;
            textAt(x0 + step, line.y, QString::fromUtf8(line.number));
            textAt(x0 + step + (line.size == 11 ? 0.4 : 1), line.y, QString::fromUtf8(line.text));
            amountAt(amountRight, line.y, line.amount);
        }
    };
    draw(left, 2, 13.5);
    draw(right, 15.5, 27);
    font(12, false);
    canvas->setPen(QPen(Qt::black, 3));
    // Stands between the left amounts, which end at 13.5, and the right column, which starts at
    // 15.5. It reaches below the lowest line at 16.2; its end depends on the height of the
    // 12-point font set just before.
    canvas->drawLine(cm(14), cm(5), cm(14), cm(16.8) + canvas->fontMetrics().height());
    canvas->setPen(Qt::black);
    font(8, false);
    // Measured with the 8-point font set above, so that the footer's lower edge lies one
    // centimetre above the page end.
    const int footerY = printer.PageHeight() - canvas->fontMetrics().height() - cm(1);
    const QString first = QStringLiteral("TIVARO");
    int x = cm(2);
    canvas->drawText(QPoint(x, footerY + canvas->fontMetrics().ascent()), first);
    x += canvas->fontMetrics().horizontalAdvance(first);
    // Raised by 8 units, 0.08 cm, as a superscript. x moves on by the width of each part, so the
    // three pieces join into one line.
    canvas->drawText(QPoint(x, footerY + canvas->fontMetrics().ascent() - 8), QStringLiteral("®"));
    x += canvas->fontMetrics().horizontalAdvance(QStringLiteral("®"));
    canvas->drawText(QPoint(x, footerY + canvas->fontMetrics().ascent()), QStringLiteral(" Control - Planungsrechnung"));
    const QString date = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    canvas->drawText(QPoint(cm(27) - canvas->fontMetrics().horizontalAdvance(date), footerY + canvas->fontMetrics().ascent()),
                     date);
    printer.EndDoc();
}

// ------------------------------------------------------------ registration

void RegisterBalanceDialogs(platform::UiServices& ui)
{
    RegisterBilValuesDlg(ui);
    RegisterPeriodDialogs(ui);
    RegisterOptionsDialogs(ui);
    // The editor returns true when the dialog was accepted, and by then OkClick has applied the
    // values; an object of another class gives false without opening anything. The active window
    // becomes the parent, from which PrintTitle starts its search for the project file.
    ui.RegisterEditor(QStringLiteral("TBilanz"), [](model::TOptionObject& object) {
        auto* balance = dynamic_cast<TBilanz*>(&object);
        if (!balance)
            return false;
        TfrmBilanz dialog(*balance, QApplication::activeWindow());
        return dialog.exec() == QDialog::Accepted;
    });
}

} // namespace balance
