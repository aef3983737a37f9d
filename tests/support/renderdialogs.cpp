// Renders the program's dialogs and windows to PNG files, one per entry of
// the table in Entries(), so that they can be looked at without a display:
//
//     renderdialogs <output folder> [name ...]
//
// Without names every entry is rendered. Each picture is the window's client
// area under a plain title bar with its caption (the offscreen platform draws
// no frame); a shaped window keeps only its shape.
//
// Adding a dialog is one line in the table:
//     {"kennwortabfrage", Make<shell::TCheckPWDlg>()},
// or, for a dialog that needs arguments or a set-up,
//     {"name", [] { return Window(std::make_unique<TSomeDlg>(arg)); }},
// where a set-up that must live as long as the window (a planning horizon,
// a model) is handed over with Keeping(context, widget).

#include "balance/bilanz.h"
#include "balance/bilanzoptions.h"
#include "balance/bilanzpos.h"
#include "balance/bilvalues.h"
#include "balance/lageroptions.h"
#include "balance/liquiditaet.h"
#include "balance/ui/bilanzdlg.h"
#include "balance/ui/biloptionsdlg.h"
#include "balance/ui/bilvaluesdlg.h"
#include "balance/ui/optionsdlgs.h"
#include "balance/ui/perioddlgs.h"
#include "calc/baboptions.h"
#include "calc/chartfeed.h"
#include "output/spooler.h"
#include "output/ui/inspector.h"
#include "output/ui/pagesetupdlg.h"
#include "output/ui/printpreviewform.h"
#include "output/ui/spoolerform.h"
#include "finance/aburuntest.h"
#include "finance/abubau.h"
#include "finance/ui/abubaudlg.h"
#include "finance/ui/abudlg.h"
#include "finance/ui/abuexportdlg.h"
#include "finance/ui/abuimportdlg.h"
#include "finance/ui/abugroupdlg.h"
#include "finance/ui/anlagendlg.h"
#include "calc/babcube.h"
#include "calc/cubetestmodel.h"
#include "calc/run/calctable.h"
#include "calc/run/keyfigures.h"
#include "calc/run/kzlst.h"
#include "calc/run/project.h"
#include "calc/tabledrilldown.h"
#include "calc/ui/babktcube.h"
#include "calc/ui/drilldowndlg.h"
#include "calc/ui/kumuform.h"
#include "calc/ui/kumugrid.h"
#include "calc/ui/kzdlg.h"
#include "calc/ui/seldialogs.h"
#include "finance/beitrag.h"
#include "finance/fmbeproperties.h"
#include "finance/foerder.h"
#include "finance/kkkredit.h"
#include "finance/kredit.h"
#include "finance/ui/beitragdlg.h"
#include "finance/ui/fmbedlg.h"
#include "finance/ui/foerderdlg.h"
#include "finance/ui/kkkreditdlg.h"
#include "finance/ui/kreditdlg.h"
#include "finance/ui/vorgabendlg.h"
#include "finance/vorgabendb.h"
#include "calc/ui/tableform.h"
#include "platform/db/database.h"
#include "shell/container.h"
#include "shell/ui/containerform.h"
#include "calc/kumufeld.h"
#include "calc/ui/baboptionsdlg.h"
#include "calc/ui/drilldownoptdlg.h"
#include "calc/drilldown.h"
#include "calc/ui/rowruledlg.h"
#include "calc/ui/copyvari.h"
#include "calc/ui/variform.h"
#include "calc/vari.h"
#include "companions/calcdone/endcalc.h"
#include "companions/noticebox/noticeform.h"
#include "model/currency.h"
#include "output/ui/chartdialogs.h"
#include "output/ui/chartwindow.h"
#include "model/horizon.h"
#include "model/kalkkost.h"
#include "model/timedynamics.h"
#include "model/ui/calculator.h"
#include "model/ui/currencyform.h"
#include "model/ui/formulapanel.h"
#include "model/ui/kalkkostdlg.h"
#include "model/ui/preisratedlg.h"
#include "model/ui/timeform.h"
#include "model/ui/zdform.h"
#include "output/ui/htmlexportdlg.h"
#include "platform/scriptedui.h"
#include "shell/assistanttexts.h"
#include "shell/checklist.h"
#include "shell/settings.h"
#include "app/aboutbox.h"
#include "platform/ui/assistant.h"
#include "shell/ui/checklistwin.h"
#include "shell/currencychange.h"
#include "shell/ui/currencydlgs.h"
#include "platform/ui/helpwindow.h"
#include "app/mainform.h"
#include "app/navbar.h"
#include "shell/ui/passworddlg.h"
#include "shell/ui/projectfiledlg.h"
#include "shell/ui/propertydlg.h"
#include "shell/ui/rtfeditor.h"
#include "app/startchoice.h"
#include "platform/ui/userwin.h"
#include "shell/watchit.h"
#include "structure/ktgroups.h"
#include "structure/paramlist.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/nodepicker.h"
#include "structure/notes.h"
#include "structure/paramaccess.h"
#include "structure/planmodel.h"
#include "structure/stock.h"
#include "structure/nodedata.h"
#include "structure/strukt.h"
#include "structure/units.h"
#include "structure/ui/bookkadlg.h"
#include "structure/ui/globalparamsdlg.h"
#include "structure/ui/inhaltdlg.h"
#include "structure/ui/kaform.h"
#include "structure/ui/ktgroupdlg.h"
#include "structure/ui/notesform.h"
#include "structure/ui/paramdlg.h"
#include "structure/ui/paramtabdlg.h"
#include "structure/ui/picklists.h"
#include "structure/ui/rhbdlg.h"
#include "structure/ui/struktform.h"
#include "platform/ui/owntreeview.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVBoxLayout>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using WindowPtr = std::unique_ptr<QWidget>;
using Factory = std::function<WindowPtr()>;

// One row of the table in Entries(). main compares name with the command-line arguments and also
// uses it as the file name of the picture, so two rows with the same name would write the same
// PNG, the later over the earlier.
struct Entry {
    // Read as Latin-1 in main, both for the comparison and for the path, so keep to plain ASCII
    // letters, digits and underscores that a file name may hold.
    const char* name;
    // Runs only when main has chosen the entry, so building the table makes no window. The result
    // is used without a null check: a factory has to return a window.
    Factory make;
};

// Holds a set-up for as long as the window lives.
class Keeper : public QObject {
public:
    // The context comes in as shared_ptr<void>: the type is forgotten but the deleter of the real
    // set-up type stays with the pointer, so one Keeper class serves every set-up struct. As a
    // child of the window, the Keeper is deleted by the window's base-class destructor, that is
    // after the window's own destructor has run and could still use the set-up.
    Keeper(std::shared_ptr<void> context, QObject* parent) : QObject(parent), m_context(std::move(context)) {}

private:
    // Not read anywhere; holding the reference is its whole purpose.
    std::shared_ptr<void> m_context;
};

// Ties the life of a set-up to a window. The factory's own shared_ptr goes away when the factory
// returns, and from then on the Keeper's copy is what keeps the references and pointers inside the
// window valid.
template <class W>
WindowPtr Keeping(std::shared_ptr<void> context, std::unique_ptr<W> widget)
{
    // The plain new is no leak: the window is the parent and deletes the Keeper with itself.
    new Keeper(std::move(context), widget.get());
    // Ownership passes on as a QWidget pointer. Deleting through it is correct because QWidget has
    // a virtual destructor, so the destructor of W still runs.
    return WindowPtr(widget.release());
}

// For a window that needs nothing outside itself once it is set up. If it keeps a reference or
// pointer to a local object of the factory, Keeping has to be used instead, because locals are
// gone before main shows the window.
template <class W>
WindowPtr Window(std::unique_ptr<W> widget)
{
    // Changes the static type of the owner and nothing else; the window itself stays where it is.
    return WindowPtr(widget.release());
}

// A window made with the given constructor arguments.
template <class W, class... Args>
Factory Make(Args... args)
{
    // The arguments are captured by value because the factory sits in a static table and runs long
    // after Make has returned. They reach the constructor as const lvalues, so W cannot take one
    // by non-const reference or as a move-only value.
    return [=] { return WindowPtr(new W(args...)); };
}

// The dialog base with the controls most dialogs have.
class TSampleDlg : public platform::ui::TUserWin {
public:
    // Built without a parent, like the other windows here, so that the unique_ptr in main is its
    // single owner. FinishSetup is the last call, when the controls, their object names and the
    // size are in place.
    TSampleDlg() : TUserWin(nullptr, QStringLiteral("TSampleDlg"))
    {
        setWindowTitle(QStringLiteral("Beispieldialog"));
        auto* layout = new QVBoxLayout(this);
        auto* form = new QFormLayout;
        auto* name = new QLineEdit(QStringLiteral("Fertigung"), this);
        name->setObjectName(QStringLiteral("edtName"));
        form->addRow(QStringLiteral("&Bezeichnung :"), name);
        auto* number = new QLineEdit(QStringLiteral("4711"), this);
        number->setObjectName(QStringLiteral("edtNr"));
        form->addRow(QStringLiteral("KST-&Nr :"), number);
        layout->addLayout(form);
        // The stretch takes up spare height between the fields and the buttons, so the button row
        // stays at the lower edge.
        layout->addStretch();
        // The roles decide which signal of the box a button raises: AcceptRole leads to accepted
        // and RejectRole to rejected, which the two connects below turn into the dialog's results.
        auto* box = new QDialogButtonBox(this);
        box->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setObjectName(QStringLiteral("btnOK"));
        box->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
            ->setObjectName(QStringLiteral("btnCancel"));
        box->addButton(QStringLiteral("&Hilfe"), QDialogButtonBox::HelpRole)->setObjectName(QStringLiteral("btnHelp"));
        connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
        layout->addWidget(box);
        resize(320, 150);
        FinishSetup();
    }
};

// The same sample dialog in its write-protected state, so that the two pictures can be compared
// control by control.
WindowPtr ReadOnlySample()
{
    auto dialog = std::make_unique<TSampleDlg>();
    // Switched after the constructor, hence after FinishSetup, when the controls it concerns
    // exist.
    dialog->SetEditable(false);
    return dialog;
}

// Shows the assistant panel alone, although main switches the assistant off for the dialogs
// themselves.
WindowPtr AssistantPanel()
{
    // Static because the panel is built on this object and is still in use after the function has
    // returned; it lasts for the rest of the run.
    static platform::ui::TAssi assi;
    auto panel = std::make_unique<platform::ui::TfrmAssi>(assi, nullptr);
    // The text is RTF source, not plain text: \'e4 is the escape for the byte E4, the letter ä in
    // the ANSI code page, and \par ends a paragraph. The doubled backslashes are C++ escapes for
    // single ones.
    panel->SetText("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs18 {\\b Zeitvorgaben}\\par "
                   "Hier legen Sie den Planungszeitraum fest: das erste Gesch\\'e4ftsjahr, die Zahl "
                   "der Jahre und die Unterteilung der Perioden.\\par "
                   "Mit {\\i Strg+Umschalt} und einem Klick auf den Stift stellen Sie den "
                   "Standardtext wieder her.}");
    return panel;
}

// Asks for a topic although nothing here has given the window a help page, so the picture shows
// what the window does in that case.
WindowPtr HelpWithoutPage()
{
    auto window = std::make_unique<platform::ui::THelpWindow>();
    window->ShowTopic(QStringLiteral("zeitvorgaben"));
    return window;
}

// The time-dynamics dialog on a linear course from 100 to -60, on its first
// page or its second.
struct ZDSetup {
    // The order of the members is the order of construction: time is built on the watcher and zd
    // takes its length from time. Destruction runs backwards, so the watcher is the last to go.
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    model::TZD zd{time.GetPeriodCount()};
};

// page counts from 0. Everything the form points to lies in the shared set-up, which stays at one
// address while the window lives.
WindowPtr TimeDynamics(int page)
{
    auto setup = std::make_shared<ZDSetup>();
    model::TZD& zd = setup->zd;
    // The course is described by its two ends: 100 at the start and -60 at period 4, a fall of 160
    // in all that crosses zero on the way, so the picture has positive and negative values.
    zd.SetValue1(100);
    zd.SetPeriod2(4);
    zd.SetValue2(-60);
    zd.SetCurveType(model::kZDLinear);
    auto form = std::make_unique<model::TZDForm>(setup->time);
    form->SetCaption(QStringLiteral("Zeitdynamik"));
    form->SetParamList({{1, QStringLiteral("GP : "), QStringLiteral("Satz"), 4}});
    // The form gets a pointer to the curve inside the set-up, not to a local, which is why the
    // form is returned through Keeping.
    form->SetZD(&zd);
    form->SetZDMode(true);
    // The tab widget is found by its object name. If it is not found, the form stays on the page
    // it opened with and no error is reported, so a renamed control shows up as two equal
    // pictures.
    if (auto* pages = form->findChild<QTabWidget*>(QStringLiteral("pcoMain")))
        pages->setCurrentIndex(page);
    return Keeping(setup, std::move(form));
}

// The formula is handed to the parser directly, without key presses, so the picture does not
// depend on the keyboard or the focus.
WindowPtr Calculator()
{
    auto calculator = std::make_unique<model::TfrmCalculater>(nullptr, true);
    calculator->Parser()->SetFormula(QStringLiteral("2^10"));
    return calculator;
}

WindowPtr RichTextEditor()
{
    auto editor = std::make_unique<shell::TREMainForm>(true, nullptr, QStringList{});
    // Clears a maximised or full-screen state first; in such a state the size set in the next line
    // would not be the one shown.
    editor->setWindowState(Qt::WindowNoState);
    editor->resize(760, 420);
    // RTF again: \qc centres the heading, \b and \b0 switch bold on and off, and \pard resets the
    // paragraph so that the text after it is no longer centred.
    editor->SetRichText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\qc\\b Projektnotizen\\b0\\par\\pard Text\\par}");
    return editor;
}

// The variants dialog: "Ist" and "Plan" with the deviation in percent, in
// calculation mode, or the choice of an item's variants.
struct VariSetup {
    // Watcher, time and variants are declared in the order in which they depend on each other, so
    // that the variants are destroyed before the objects they were built on.
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    calc::TVari vari{QString(), watcher, time}; // touches no files
};

// One window in two uses. calcMode true shows the choice of variants for a calculation; false
// shows the choice for an item, which needs a set of its own besides the shared variants.
WindowPtr VariForm(bool calcMode)
{
    auto setup = std::make_shared<VariSetup>();
    setup->vari.SetCalcSet(0x23);
    auto form = std::make_unique<calc::TVariForm>();
    form->SetCalcMode(calcMode);
    form->SetVari(setup->vari);
    // Only the choice for an item has a variant set to show. Of its five flags the first is on, so
    // the picture has one ticked variant beside unticked ones.
    if (!calcMode)
        form->SetVariantSet({true, false, false, false, false});
    return Keeping(setup, std::move(form));
}

struct TimeSetup {
    // The smallest planning horizon: a time needs a watcher, and the watcher has to be there first
    // and go last. TimeForm shows it with its defaults; HtmlExportDialog changes it.
    shell::TWatchIt watcher;
    model::TTime time{watcher};
};

// Shows a horizon nobody has edited, so the picture carries the defaults of TTime.
WindowPtr TimeForm()
{
    auto setup = std::make_shared<TimeSetup>();
    return Keeping(setup, std::make_unique<model::TTimeForm>(setup->time));
}

// The HTML export settings of a project of 24 months, or of one table with
// its columns.
WindowPtr HtmlExportDialog(bool project)
{
    // Made in both cases, though the dialog for a single table gets no pointer to it. That leaves
    // one return at the end for both variants.
    auto setup = std::make_shared<TimeSetup>();
    setup->time.SetPeriodType(3);
    // Set after the period type, so the count of 24 stands whatever the change of the type did to
    // it.
    setup->time.SetPeriodCount(24);
    // The two uses differ in the first argument, 30 for a project and 9 for a table, and in the
    // pointer to the time, which is null for a table. Both are chosen from the same flag so that
    // they cannot disagree.
    auto dialog = std::make_unique<output::THTMLExportDlg>(project ? 30 : 9, calc::TTableColors{},
                                                           project ? &setup->time : nullptr);
    if (!project) {
        for (const char* title : {"Ist", "Plan", "Abweichung"}) {
            // The list widget passed to the constructor takes the item in and owns it, so the
            // pointer needs no delete.
            auto* item = new QListWidgetItem(QString::fromLatin1(title), dialog->Columns());
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            // The flag alone does not make a check box appear: a list item shows one once its
            // check state has been set.
            item->setCheckState(Qt::Checked);
        }
    }
    return Keeping(setup, std::move(dialog));
}

// The set-up struct is local because no other window needs it. The table is declared after the
// watcher it is built on.
WindowPtr CurrencyForm()
{
    struct CurrencySetup {
        shell::TWatchIt watcher;
        model::TCurrencyTab table{watcher};
    };
    auto setup = std::make_shared<CurrencySetup>();
    setup->table.SetEuroDefaults();
    // Added after the defaults, as a further row of the table. The rate is francs per euro,
    // 6.55957 FRF for 1 EUR, written as long double so that no digits are lost on the way in.
    setup->table.AddCurrency(QStringLiteral("FRF"), 6.55957L);
    auto form = std::make_unique<model::TCurrencyForm>();
    form->SetData(setup->table);
    return Keeping(setup, std::move(form));
}

// The shared data of both pages of the dialog. kalkKost is built on the watcher and on the time,
// so it is declared last and destroyed first.
struct KalkKostSetup {
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    model::TKalkKost kalkKost{watcher, time};
};

// page 0 is the entry for depreciation and page 1 the one for interest; both entries build a
// set-up of their own, so neither sees changes of the other.
WindowPtr KalkKostDialog(int page)
{
    auto setup = std::make_shared<KalkKostSetup>();
    auto dialog = std::make_unique<model::TKalkKostDlg>(setup->kalkKost);
    if (auto* pages = dialog->findChild<QTabWidget*>(QStringLiteral("PageControl")))
        pages->setCurrentIndex(page);
    return Keeping(setup, std::move(dialog));
}

// The rate refers to the watcher and the time declared above it; changing the order of the three
// would build it on objects that do not exist yet.
struct PreisSetup {
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    model::TPreisRate rate{watcher, time};
};

WindowPtr PreisDialog()
{
    auto setup = std::make_shared<PreisSetup>();
    auto form = std::make_unique<model::TfrmPreis>(setup->time);
    form->SetCaption(QStringLiteral("Preissteigerung"));
    form->SetPages(1);
    // The address of the index inside the rate. It stays valid because the rate is part of the
    // shared set-up and is not moved after this point.
    form->SetZD(&setup->rate.GetIndex());
    form->SetZDMode(true);
    return Keeping(setup, std::move(form));
}

// The parameter list is built on watcher and time. The groups are built on the watcher alone and
// learn of the list later through SetParamList.
struct KTGroupSetup {
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    structure::TKTParamList params{watcher, time};
    structure::TKTGroupes groups{watcher};
};

// Gives the groups a parameter list and then makes one group the way the program does, by asking
// the user for its name, with the scripted UI in the user's place.
WindowPtr KTGroupesDialog()
{
    auto setup = std::make_shared<KTGroupSetup>();
    for (const char* name : {"Menge", "Fläche"}) {
        auto param = setup->params.NewParam();
        // The literals hold UTF-8, so names with umlauts go through fromUtf8; fromLatin1 would
        // turn the ä of "Fläche" into two wrong characters.
        param->SetName(QString::fromUtf8(name));
        setup->params.AddParam(std::move(param));
    }
    setup->groups.SetParamList(&setup->params);
    // The cast relies on main having installed a ScriptedUi before the first factory runs. The
    // assignment replaces the queue of inputs, so nothing left over from an earlier entry can
    // answer the question that NewGroupe asks.
    static_cast<platform::ScriptedUi&>(platform::Ui()).inputs = {QStringLiteral("Gruppe A")};
    QString name;
    // Has to follow the scripted input above: the answer must be waiting when the question comes.
    setup->groups.NewGroupe(name);
    return Keeping(setup, std::make_unique<structure::TfrmKTGroupes>(setup->groups));
}

// The settings dialog with a filled currency table and an empty user record. The context struct
// keeps both alive, because the dialog gets their addresses.
WindowPtr PropertyDialog()
{
    struct Context {
        shell::TWatchIt watcher;
        shell::TPropertyObject settings{watcher};
        model::TCurrencyTab currencies{watcher};
        shell::TUserInfo userInfo{watcher};
    };
    auto context = std::make_shared<Context>();
    // Fills the table before the dialog is built, so the currencies are there when the constructor
    // looks at them.
    context->currencies.SetEuroDefaults();
    return Keeping(context, std::make_unique<shell::TPropertyDlg>(
                                context->settings,
                                shell::TPropertyDlgContext{&context->currencies, &context->userInfo, nullptr}));
}

// The options are built on watcher and time and so come last. The pages of the query dialog need
// more objects and have a set-up of their own in DrillDownQueryDialog.
struct DrillDownSetup {
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    calc::TDrillDown options{watcher, time};
};

WindowPtr DrillDownOptionsDialog()
{
    auto setup = std::make_shared<DrillDownSetup>();
    return Keeping(setup, std::make_unique<calc::TfrmDrillDown>(setup->options));
}

// Shows options that have just been constructed, without a project and without a file.
WindowPtr BABOptionsDialog()
{
    struct BABSetup {
        shell::TWatchIt watcher;
        calc::TBABOptions options{watcher};
    };
    auto setup = std::make_shared<BABSetup>();
    return Keeping(setup, std::make_unique<calc::TfrmBABOptions>(setup->options));
}

WindowPtr RowRuleDialog()
{
    // Declared as a shared_ptr so that the dialog can use the raw pointer while the Keeper holds
    // the table. Row and column numbers start at 1 for the contents; column 0 takes the row
    // captions.
    std::shared_ptr<calc::TKumuFeld> table = calc::TKumuFeld::CreateSize(3, 3);
    table->SetText(1, 0, QStringLiteral("Umsatz [T€]"));
    table->SetText(2, 0, QStringLiteral("Kosten"));
    table->SetText(3, 0, QStringLiteral("Ergebnis"));
    auto dialog = std::make_unique<calc::TfrmTabCalc>();
    // Row 3 is the last of the three rows, "Ergebnis", so there are two rows above it that a rule
    // can refer to.
    dialog->SetRow(3);
    dialog->SetKumuFeld(table.get());
    return Keeping(table, std::move(dialog));
}

// The path is a sample text. Nothing here creates the file, so the picture does not depend on the
// disk.
WindowPtr StartChoiceDialog()
{
    auto form = std::make_unique<app::TStartItForm>();
    form->Prepare(QStringLiteral("Tivaro"), QStringLiteral("Control"),
                  QStringLiteral("/home/anna/controlling/planung 2025.tvr"), app::kOfferAll);
    return form;
}

// Builds a list with two levels and the states open, partly done and done, so that one picture
// shows the different marks.
WindowPtr CheckListWindow()
{
    auto list = std::make_shared<shell::TCheckList>();
    list->AddEntry(0, QStringLiteral("Planungszeitraum festlegen"), shell::kCheckDone);
    list->AddEntry(0, QStringLiteral("Kostenstellen anlegen"));
    // The first argument names the entry above: 0 for the top level, 2 for the second entry,
    // "Kostenstellen anlegen". The parent therefore has to be added before its sub-entries.
    list->AddEntry(2, QStringLiteral("Hilfskostenstellen"), shell::kCheckDone);
    list->AddEntry(2, QStringLiteral("Hauptkostenstellen"), shell::kCheckPartly);
    list->AddEntry(0, QStringLiteral("Kostenarten zuordnen"));
    // Runs when the last entry is in, since a state that depends on sub-entries can be worked out
    // only over the finished list.
    list->RecalcStates(nullptr);
    auto form = std::make_unique<shell::TCheckForm>();
    // The form works on the list itself, not on a copy made here, so the list goes to the Keeper.
    form->Attach(*list);
    return Keeping(list, std::move(form));
}

// Draws the bar with one of its groups open; the table uses it with group 1 and group 3.
WindowPtr NavigationBar(int group)
{
    // Made without a parent, so that the unique_ptr is the single owner; with a parent the bar
    // would have two.
    std::unique_ptr<app::TOutlook> bar(app::MakeMainNavigationBar(nullptr));
    bar->resize(110, 420);
    bar->SetActiveTab(group);
    return bar;
}

// The complete main window on an empty temporary folder, which serves both as the program folder
// and as the root of its temporary files. Nothing of an installed program is read or changed.
WindowPtr MainWindow()
{
    auto folder = std::make_shared<QTemporaryDir>();
    app::TMainFormOptions options;
    options.appPath = folder->path();
    options.tempRoot = folder->path();
    // A splash window would be a second window of its own and has no place in the picture.
    options.splash = false;
    auto form = std::make_unique<app::TMainForm>(options);
    form->resize(1200, 760);
    // QTemporaryDir deletes its folder when it is destroyed. Under the Keeper that happens after
    // the destructor of the form, which can still close and remove its own files there.
    return Keeping(folder, std::move(form));
}

// The open and save dialogs on a folder with one project file that carries a
// comment, which the open dialog shows and the save dialog edits.
WindowPtr ProjectFileDialog(shell::TOpenSave::Kind kind)
{
    // The folder is declared first and therefore removed last, after the owner object whose file
    // lies in it.
    struct Setup {
        QTemporaryDir folder;
        shell::TOpenSave owner;
    };
    auto setup = std::make_shared<Setup>();
    const QString path = setup->folder.filePath(QStringLiteral("Planung 2024.tvr"));
    QFile file(path);
    // Some bytes to stand for the archive. The file has to be closed before WriteTrailer opens the
    // same path, or the bytes could still be in the buffer.
    if (file.open(QIODevice::WriteOnly)) {
        file.write("ARCHIV");
        file.close();
    }
    // Must be set before WriteTrailer, which gets nothing but the path and so takes the comment
    // from the owner.
    setup->owner.projectComment = {QStringLiteral("Planung 2024"), QStringLiteral("Werk Nord, Stand Mai")};
    setup->owner.WriteTrailer(path);
    setup->owner.filter = shell::kProjectFilter;
    // The dialog learns through the owner which file is meant, so the file name and the filter are
    // set before it is built.
    setup->owner.fileName = path;
    return Keeping(setup, std::make_unique<shell::TProjectFileDialog>(setup->owner, kind, nullptr, 1024));
}

// --- editing the model

WindowPtr StructureWindow()
{
    // The folder is declared before the model because the model works in it: the model is
    // destroyed first, the folder deleted afterwards.
    struct Context {
        QTemporaryDir folder;
        std::unique_ptr<structure::TPlanModel> model;
    };
    auto context = std::make_shared<Context>();
    context->model = std::make_unique<structure::TPlanModel>(context->folder.path());
    structure::TStrukt& kst = context->model->Strukt(structure::StructureKind::KST);
    model::TNode* werk = kst.AddChildNode(kst.Root(), QStringLiteral("Werk"));
    // Builds "Halle" below "Werk" and marks it in the same step, so that the picture shows a
    // marked node beside unmarked ones. "Lager" is added at the top level, next to "Werk".
    kst.ClickMark(kst.AddChildNode(werk, QStringLiteral("Halle")), false);
    kst.AddChildNode(werk, QStringLiteral("Band"));
    kst.AddChildNode(kst.Root(), QStringLiteral("Lager"));
    return Keeping(context, std::make_unique<structure::TStruktForm>(nullptr, kst));
}

// A flat pick list with four names, enough to show the list, the search field and a selected line
// together.
WindowPtr ListSearchDialog()
{
    auto dialog = std::make_unique<structure::TfrmListSearch>();
    dialog->SetCaption(QStringLiteral("Parameter auswählen"));
    dialog->SetItems({QStringLiteral("Menge"), QString::fromUtf8("Fläche"), QStringLiteral("Mitarbeiter"),
                      QStringLiteral("Maschinenstunden")});
    // Follows SetItems, since an index can select a line only when the lines are there.
    dialog->SetSelectedIndex(1);
    return Window(std::move(dialog));
}

// The tree is passed as a flat list of captions with levels. An entry belongs to the nearest
// earlier one with a smaller level: "Dreherei" with level 2 lies below "Fertigung" with level 1,
// and that below "Kostenstellen" with level 0. Reordering the rows changes the tree.
WindowPtr SearchInTreeDialog()
{
    auto dialog = std::make_unique<structure::TSearchInTree>(true);
    dialog->SetCaption(QStringLiteral("Kostenstelle auswählen"));
    std::vector<structure::TTreePickEntry> entries;
    const std::pair<const char*, int> nodes[] = {{"Kostenstellen", 0}, {"Fertigung", 1}, {"Dreherei", 2}, {"Montage", 2},
                                                 {"Verwaltung", 1},    {"Buchhaltung", 2}, {"Vertrieb", 1}};
    for (const auto& [text, level] : nodes)
        entries.push_back(structure::TTreePickEntry{QString::fromUtf8(text), level});
    dialog->SetEntries(entries);
    dialog->AddNoneEntry();
    // Opens the branches that exist at this moment, so it has to come after the entries; otherwise
    // the picture would show closed top nodes.
    dialog->TreeView()->expandAll();
    dialog->SelectPosition(4);
    return Window(std::move(dialog));
}

// The notes belong to a node of a structure, so the model, the node and the selection of that node
// come before the text.
WindowPtr NotesWindow()
{
    struct Setup {
        QTemporaryDir folder;
        structure::TPlanModel model{folder.path()};
    };
    auto setup = std::make_shared<Setup>();
    structure::TStrukt& kst = setup->model.Strukt(structure::StructureKind::KST);
    model::TNode* node = kst.AddChildNode(kst.Root(), QStringLiteral("Fertigung"));
    structure::TStruktInfo& notes = setup->model.StruktNotes();
    // Selects the node that the note lines are for. Setting the lines first would leave open which
    // node they belong to.
    notes.SelectNode(structure::StructureKind::KST, node);
    // The empty string in the middle is a blank line between two paragraphs of the note.
    notes.SetNoteLines({QStringLiteral("Schichtbetrieb ab März."), QString(),
                        QStringLiteral("Mieten mit der Verwaltung abstimmen.")});
    return Keeping(setup, std::make_unique<structure::TfrmStruktInfo>(notes));
}

// Shared by the table dialog and by the dialog of a single parameter. units is used by the second
// alone and stays empty.
struct ParamTableSetup {
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    structure::TKTParamList table{watcher, time};
    structure::TUnitList units;
};
// Returns a table with three rows and two columns: one column a new table has from the start, as
// the access to cell (0, 0) shows, and the added column "Winter".
std::shared_ptr<ParamTableSetup> ParamTable()
{
    auto setup = std::make_shared<ParamTableSetup>();
    // Pairs of name and unit. The last parameter has an empty unit, so the picture also shows a
    // row without one.
    const char* rows[][2] = {{"Produktionsmenge", "Stück/Monat"}, {"Fläche", "m²"}, {"Mitarbeiter", ""}};
    for (auto& row : rows) {
        auto param = setup->table.NewParam();
        param->SetName(QString::fromUtf8(row[0]));
        param->SetUnitName(QString::fromUtf8(row[1]));
        // The list takes ownership here and param is empty afterwards, which is why name and unit
        // are set first.
        setup->table.AddParam(std::move(param));
    }
    // Marks one cell as empty, so that the picture shows an empty cell beside cells with a value.
    setup->table.GetCell(0, 0)->SetCellEmpty(0);
    setup->table.AddColumn(QStringLiteral("Winter"));
    return setup;
}
// The same data in both modes; typesMode alone decides which of the two views of the table is
// drawn.
WindowPtr ParamTableDialog(bool typesMode)
{
    auto setup = ParamTable();
    auto dialog = std::make_unique<structure::TfrmVorgTab>(false, typesMode);
    dialog->SetList(setup->table);
    return Keeping(setup, std::move(dialog));
}
// Edits the first parameter in place: the dialog gets a reference into the table, so the whole
// table has to live as long as the dialog.
WindowPtr ParamDialog()
{
    auto setup = ParamTable();
    return Keeping(setup, std::make_unique<structure::TfrmKTParam>(*setup->table.GetParam(0), setup->units, false));
}

// list holds a pointer into the model of the same object and param is filled from that model. A
// copy would still point into the original, so the set-up is made once by make_shared and passed
// around by pointer.
struct GlobalParamsSetup {
    testsupport::TempFolder folder;
    structure::TPlanModel model{folder.Path()};
    structure::TGlobalParamsEditRequest list{&model.GlobalParams(), false};
    structure::TGlobalParamEditRequest param;
    // The requests need parameters that exist, so the body first fills the model and then
    // completes the request for the single parameter.
    GlobalParamsSetup()
    {
        const char* rows[][3] = {{"Inflationsrate", "Infl", "%"}, {"Gesamtleistung", "GL", "Stk"},
                                 {"Umsatz je Stück", "U/Stk", "EUR"}};
        for (const auto& row : rows) {
            auto p = std::make_unique<structure::TGlobalParam>(model.GlobalParams());
            p->SetName(QString::fromUtf8(row[0]));
            p->SetShortName(QString::fromUtf8(row[1]));
            p->SetUnitName(QString::fromUtf8(row[2]));
            // p is empty after this call, so the line after it takes the unit from the row and not
            // from the parameter.
            model.GlobalParams().AddParam(std::move(p));
            model.Units().AddUnit(QString::fromUtf8(row[2]));
        }
        param.param = model.GlobalParams().GetParam(1);
        // The request carries the texts beside the pointer. They are read from the same parameter,
        // so the fields of the dialog and the object agree when it opens.
        param.name = param.param->GetName();
        param.shortName = param.param->GetShortName();
        param.unitName = param.param->GetUnitName();
        // Taken after the loop, when the units of the three rows have been added; taken earlier,
        // the selection of units would be incomplete.
        param.units = model.Units().Units();
    }
};
// The list of parameters, with the request that was pointed at the model in the set-up.
WindowPtr GlobalParamsDialog()
{
    auto setup = std::make_shared<GlobalParamsSetup>();
    return Keeping(setup, std::make_unique<structure::TfrmGlobalParams>(setup->list));
}
// Uses the other request of the same set-up, the one for a single parameter. The dialog's
// reference goes to the member, not to a local.
WindowPtr GlobalParamDialog()
{
    auto setup = std::make_shared<GlobalParamsSetup>();
    return Keeping(setup, std::make_unique<structure::TfrmGlobalParam>(setup->param));
}

// contents is declared last because it is built on the model: it is destroyed first, then the
// model, then the folder.
struct InhaltSetup {
    testsupport::TempFolder folder;
    structure::TPlanModel model{folder.Path()};
    std::unique_ptr<structure::TTabInhalt> contents;
};
// 0 a cost-centre leaf with cells, 1 the cost-centre root, 2 a cost-unit leaf.
WindowPtr InhaltDialog(int which)
{
    using namespace structure;
    // The cost centre, its parameter and the used cell are set up for every value of which,
    // including the cost unit, which then simply adds its own node to the same model.
    auto setup = std::make_shared<InhaltSetup>();
    TPlanModel& m = setup->model;
    TStrukt& kst = m.Strukt(StructureKind::KST);
    model::TNode* leaf = kst.AddChildNode(kst.Root(), QStringLiteral("Dreherei"));
    auto p = m.KSTParams().NewParam();
    p->SetName(QString::fromUtf8("Fläche"));
    p->SetUnitName(QString::fromUtf8("m²"));
    m.KSTParams().AddParam(std::move(p));
    {
        // A short-lived contents object that edits the leaf. Commit writes the cell to the model,
        // and the scope ends before the dialog gets a contents object of its own, so that one
        // starts from the stored state.
        TKSTInhalt c(m, leaf);
        c.SetCellUsed(0, 0, true);
        c.Commit();
    }
    if (which == 2) {
        TStrukt& kt = m.Strukt(StructureKind::KT);
        auto contents = std::make_unique<TKTInhalt>(m, kt.AddChildNode(kt.Root(), QStringLiteral("Stuhl")));
        // The dialog gets a reference to the contents object before the pointer moves into the
        // set-up. That is sound: moving a unique_ptr changes the owner, while the object keeps its
        // address.
        auto dialog = std::make_unique<TfrmKTInhalt>(nullptr, *contents);
        setup->contents = std::move(contents);
        return Keeping(setup, std::move(dialog));
    }
    // 0 takes the leaf; what is left at this point takes the root, since 2 has returned above. The
    // root shows the view of a node that has others below it.
    auto contents = std::make_unique<TKSTInhalt>(m, which == 0 ? leaf : kst.Root());
    auto dialog = std::make_unique<TfrmKSTInhalt>(nullptr, *contents);
    setup->contents = std::move(contents);
    return Keeping(setup, std::move(dialog));
}
// The configuration dialog of a cost centre. It is given kind, name and items one by one and gets
// no contents object.
WindowPtr ConfigInhaltDialog()
{
    auto setup = std::make_shared<InhaltSetup>();
    for (const char* name : {"Fläche", "Mitarbeiter"}) {
        auto p = setup->model.KSTParams().NewParam();
        p->SetName(QString::fromUtf8(name));
        setup->model.KSTParams().AddParam(std::move(p));
    }
    auto dialog = std::make_unique<structure::TfrmConfigKST>();
    dialog->SetKind(structure::StructureKind::KST);
    dialog->SetNodeName(QStringLiteral("Dreherei"));
    // Two items, matching the two parameters above in number. The second one names just its first
    // field, so the rest of it keeps the default.
    dialog->SetItems({{true, false}, {true}});
    return Keeping(setup, std::move(dialog));
}

// The booking dialog for a cost unit or a cost centre. costUnit picks the tree, the contents class
// and the caption, and the three choices have to agree.
WindowPtr BookKADialog(bool costUnit)
{
    auto setup = std::make_shared<InhaltSetup>();
    structure::TPlanModel& m = setup->model;
    structure::TStrukt& accounts = m.Strukt(structure::StructureKind::KA);
    // A new model already has these two branches. They are searched by caption, so the texts here
    // must match the captions exactly, including the slash.
    for (const char* branchName : {"direkte Kosten/Erlöse", "Strukturkosten/-erlöse"}) {
        model::TNode* branch = nullptr;
        for (int i = 0; i < accounts.Root()->ChildCount(); ++i)
            if (accounts.Root()->GetChild(i)->GetCaption() == QString::fromUtf8(branchName))
                branch = accounts.Root()->GetChild(i);
        // With no match branch stays null and the condition skips the loop: the dialog would then
        // appear without these accounts, and no error is raised. The accounts go below the child
        // "Kosten", so the number of children this loop counts over does not change.
        for (int i = 0; branch && i < branch->ChildCount(); ++i)
            if (branch->GetChild(i)->GetCaption() == QStringLiteral("Kosten"))
                for (const char* name : {"Material", "Fertigungslöhne", "Energie"})
                    accounts.AddChildNode(branch->GetChild(i), QString::fromUtf8(name));
    }
    structure::TStrukt& tree = m.Strukt(costUnit ? structure::StructureKind::KT : structure::StructureKind::KST);
    model::TNode* leaf = tree.AddChildNode(tree.Root(), costUnit ? QStringLiteral("Stuhl") : QStringLiteral("Dreherei"));
    // The set-up holds the contents through the base class, which lets both kinds share one
    // dialog.
    if (costUnit)
        setup->contents = std::make_unique<structure::TKTInhalt>(m, leaf);
    else
        setup->contents = std::make_unique<structure::TKSTInhalt>(m, leaf);
    auto dialog = std::make_unique<structure::TfrmBookKA>(
        nullptr, *setup->contents,
        costUnit ? QStringLiteral("Kostenträger \"Stuhl\" bebuchen") : QStringLiteral("Kostenstelle \"Dreherei\" bebuchen"));
    dialog->SetApportionmentVisible(true);
    // Comes after the apportionment has been switched on, so that the list is filled with the
    // final settings.
    dialog->FillForNode();
    return Keeping(setup, std::move(dialog));
}

// The account dialog of a new direct-cost account, or of a neutral expense
// account with its payment split.
WindowPtr AccountDialog(bool neutral)
{
    // Destroyed from the bottom up: contents, model, folder. The contents refer to the model, and
    // the model works in the folder.
    struct Setup {
        QTemporaryDir folder;
        std::unique_ptr<structure::TPlanModel> model;
        std::unique_ptr<structure::TKAInhalt> contents;
    };
    auto setup = std::make_shared<Setup>();
    setup->model = std::make_unique<structure::TPlanModel>(setup->folder.path());
    structure::TStrukt& tree = setup->model->Strukt(structure::StructureKind::KA);
    // The parent is found by its fixed number in a new model, 19 for the neutral account and 13
    // for the direct costs. The result goes on unchecked, so both numbers have to exist in the
    // model that TPlanModel creates.
    model::TNode* node = tree.AddChildNode(tree.FindNodeById(neutral ? 19 : 13),
                                           neutral ? QStringLiteral("Spenden") : QStringLiteral("Mehl"));
    setup->contents = std::make_unique<structure::TKAInhalt>(*setup->model, node);
    return Keeping(setup, std::make_unique<structure::TKAForm>(*setup->contents));
}

// The stock dialog over two articles, plain or in pick mode on the first.
WindowPtr StockDialog(bool pick)
{
    // The request lies beside the model because the dialog refers to the request, and the request
    // points to the stock list in the model.
    struct Setup {
        QTemporaryDir folder;
        std::unique_ptr<structure::TPlanModel> model;
        structure::TRHBEditRequest request;
    };
    auto setup = std::make_shared<Setup>();
    setup->model = std::make_unique<structure::TPlanModel>(setup->folder.path());
    structure::TRHBList& list = setup->model->RHBList();
    // Two answers for the two NewArticle calls below, used in this order: "Weizenmehl" names the
    // first article and "Zucker" the second. A third article would need a third answer.
    static_cast<platform::ScriptedUi&>(platform::Ui()).inputs = {QStringLiteral("Weizenmehl"), QStringLiteral("Zucker")};
    list.NewArticle();
    list.NewArticle();
    // Closes the edits that the two new articles opened, so the dialog starts on a list with no
    // change pending.
    list.ConfirmEdits();
    setup->request.list = &list;
    setup->request.pickMode = pick;
    // Set in both modes; it names the first article, the one the pick mode starts on.
    setup->request.currentArticleId = list.GetArticleId(0);
    return Keeping(setup, std::make_unique<structure::TfrmRHB>(setup->request));
}

// The request is held in a shared_ptr as the context of the dialog, so it is there as long as the
// dialog can ask for it.
WindowPtr CopyVariDialog()
{
    auto request = std::make_shared<calc::TVariCopyRequest>();
    request->names = {QStringLiteral("Ist"), QStringLiteral("Szenario hoch")};
    // Goes in pairs with names: "Ist" has position 0 and "Szenario hoch" position 2. Both lists
    // need the same length. The current variant "Plan" is named separately.
    request->entryPositions = {0, 2};
    request->currentName = QStringLiteral("Plan");
    // Both ends count, so this gives five captions, 2024 to 2028.
    for (int year = 2024; year <= 2028; ++year)
        request->periodCaptions << QString::number(year);
    auto dialog = std::make_unique<calc::TfrmCopyVari>();
    dialog->SetRequest(*request);
    return Keeping(request, std::move(dialog));
}

// --- result windows

WindowPtr KumuFormWindow()
{
    // A result table with sub-rows, a folded row, a total row, group titles and a marked row, so
    // that one picture covers the ways a grid line can look.
    auto t = std::make_unique<calc::TKumuFeld>();
    for (const char* n : {"Jan", "Feb", "Mär", "Apr"})
        t->AddColumn(0, QString::fromUtf8(n), true);
    // The number is the row above in the tree, counted from 1, with 0 for the top level: "Inland"
    // and "Ausland" lie below row 1, "Rohstoffe" below row 4. A row must be added after the row it
    // names.
    for (auto [p, n] : {std::pair{0, "Umsatz"}, {1, "Inland"}, {1, "Ausland"}, {0, "Material"}, {4, "Rohstoffe"},
                        {0, "Kosten"}, {0, "Ergebnis"}})
        t->AddRow(p, QString::fromUtf8(n));
    // One value per row, and they add up: 600 + 400 = 1000 for the sales, and 1000 - 300 - 750.5 =
    // -50.5 for the result. The number of values has to match the seven rows added above.
    const double v[] = {1000, 600, 400, 300, 300, -750.5, -50.5};
    // Rows and columns start at 1 because index 0 holds the titles. The values are multiplied by
    // the column number, so column 3 shows 3000 for the sales and -151.5 for the result, and the
    // sums hold in each column.
    for (int c = 1; c <= 4; ++c)
        for (int r = 1; r <= 7; ++r)
            t->SetValue(r, c, v[r - 1] * c);
    t->SetTotalRow(7, true);
    // Folds "Material", so its sub-row "Rohstoffe" is hidden and the picture shows the sign of a
    // closed row.
    t->GetRowNode(4)->SetExpanded(false);
    auto form = std::make_unique<calc::TKumuForm>();
    form->SetCaption(QStringLiteral("Ergebnisrechnung"));
    // The grid takes the table over and t is empty from here on, so everything set through t has
    // to come before this line.
    form->Grid()->GiveFeld(std::move(t));
    form->Grid()->SetGroupTitles(true);
    // The title spans columns 1 to 3; the next one covers column 4 alone. The two ranges meet
    // without a gap or an overlap.
    form->Grid()->AddGroupTitle(1, 3, QStringLiteral("1. Quartal"));
    form->Grid()->AddGroupTitle(4, 4, QStringLiteral("2. Quartal"));
    form->Grid()->SetMarked(3, true);
    // Last of the grid calls, so the widths are measured with the final texts and titles.
    form->Grid()->AutoSizeCells();
    return Window(std::move(form));
}

// The result window as a free table with two years of two variants each.
WindowPtr TableWindow()
{
    shell::TWatchIt watcher;
    const model::TTime time(watcher);
    auto w = std::make_unique<calc::TTableForm>(calc::kFreeTableNumber, nullptr, calc::TTableForm::FrameOf(time));
    auto t = std::make_unique<calc::TKumuFeld>();
    for (const char* c : {"Ist", "Plan", "Ist", "Plan"})
        t->AddColumn(0, QString::fromUtf8(c), true);
    const char* rows[] = {"BETRIEBSERGEBNIS", "Umsatzerlöse", "Betriebsaufwand"};
    for (int r = 0; r < 3; ++r) {
        t->AddRow(0, QString::fromUtf8(rows[r]));
        // For the first row and column 4 this gives 1000 + 54 = 1054. The third row is lowered by
        // 5000, so its first column shows 3000 + 13.5 - 5000 = -1986.5 and the picture has
        // negative numbers too.
        for (int c = 1; c <= 4; ++c)
            t->SetValue(r + 1, c, 1000.0 * (r + 1) + c * 13.5 - (r == 2 ? 5000 : 0));
    }
    w->Grid()->GiveFeld(std::move(t));
    w->SetGroupTitles(true);
    // Two years over two columns each: 1 and 2 are "Ist" and "Plan" of 2002, 3 and 4 those of
    // 2003. The ranges must follow the order in which the columns were added.
    w->AddGroupTitle(1, 2, QStringLiteral("2002"));
    w->AddGroupTitle(3, 4, QStringLiteral("2003"));
    w->SetCaption(QStringLiteral("Betriebsergebnis"));
    w->Grid()->AutoSizeCells();
    return Window(std::move(w));
}

WindowPtr TabRowsDialog()
{
    // Two columns and twelve rows: the column count comes first, as the loop over rows 1 to 12
    // shows.
    std::shared_ptr<calc::TKumuFeld> table = calc::TKumuFeld::CreateSize(2, 12);
    for (int r = 1; r <= 12; ++r)
        table->SetText(r, 0, QStringLiteral("Zeile %1").arg(r));
    auto dialog = std::make_unique<calc::TfrmTabRows>();
    // A raw pointer to the table, which stays valid through the shared_ptr that is handed to
    // Keeping.
    dialog->SetTable(table.get());
    return Keeping(table, std::move(dialog));
}

// Two containers, the first of them the default one, so the picture shows both kinds of line.
WindowPtr ContainerWindow()
{
    auto list = std::make_shared<shell::TContainerList>();
    // The new container is made and named the default in one step; the list keeps owning it.
    list->SetDefaultContainer(list->NewContainer(QStringLiteral("Tabellen")));
    list->NewContainer(QStringLiteral("Alte Berichte"));
    auto form = std::make_unique<shell::TContainerForm>();
    form->Attach(list.get());
    return Keeping(list, std::move(form));
}

// page 0 is the entry for the evaluations and page 1 the one for SQL. The drill-down has no
// calculated data behind it, so the dialog shows its empty state.
WindowPtr DrillDownQueryDialog(int page)
{
    struct TDrillSetup {
        shell::TWatchIt watcher;
        model::TTime time{watcher};
        calc::TVari vari{QString(), watcher, time};
        calc::TDrillDown store{watcher, time};
        // Built on the two objects declared just above it, so it has to stay the last member.
        calc::TTableDrillDown drill{vari, store};
    };
    auto setup = std::make_shared<TDrillSetup>();
    auto dialog = std::make_unique<calc::TfrmDD>(setup->drill);
    dialog->findChild<QTabWidget*>(QStringLiteral("PageControl"))->setCurrentIndex(page);
    return Keeping(setup, std::move(dialog));
}

// kz is a plain pointer to a key figure that the project owns; it is valid as long as project is.
struct KZSetup {
    QTemporaryDir folder;
    std::unique_ptr<calc::TProject> project;
    calc::TKZ* kz = nullptr;
};

// A project with one product and one key figure. The three entries for key figures each call this
// for a fresh project, so no dialog sees what another one changed.
std::shared_ptr<KZSetup> MakeKZSetup()
{
    auto s = std::make_shared<KZSetup>();
    s->project = calc::CreateModelObjects(s->folder.path());
    auto& kt = s->project->Strukt(structure::StructureKind::KT);
    // The inner call returns the new node "Produkte", which is the parent for "Produkt A" in the
    // outer one.
    kt.AddChildNode(kt.AddChildNode(kt.Root(), QStringLiteral("Produkte")), QStringLiteral("Produkt A"));
    const QString lst = s->folder.path() + QStringLiteral("/KZ.LST");
    QFile f(lst);
    if (f.open(QIODevice::WriteOnly))
        f.write(calc::MakeKZListBytes());
    // Closed before the name is announced, so that a reader finds the whole file and not a part
    // still in the buffer.
    f.close();
    // The name is kept outside the project, as a setting for the whole process. It points into the
    // folder of this set-up; the next call replaces it with the path in its own folder.
    calc::SetKZListFileName(lst);
    s->kz = s->project->KeyFigures().NewKeyFigure();
    s->kz->SetName(QStringLiteral("Umsatzrendite"));
    s->kz->SetUnit(QStringLiteral("%"));
    return s;
}

// registry is built on the model and structure on the time, so both stand below what they need.
// The cubes refer to structure and the windows to registry, which is why the context has to
// outlive the window.
struct CubeWindowContext {
    QTemporaryDir folder;
    shell::TWatchIt watcher;
    model::TTime time{watcher};
    std::unique_ptr<structure::TPlanModel> model;
    std::unique_ptr<calc::TCalcTable> registry;
    cubetest::Structure structure{time};
};

std::shared_ptr<CubeWindowContext> NewCubeWindowContext()
{
    auto c = std::make_shared<CubeWindowContext>();
    // Three periods, the same number as the values in the series that the two cube windows book.
    c->time.SetPeriodCount(3);
    c->model = std::make_unique<structure::TPlanModel>(c->folder.path());
    // Can be set only here: the structure is constructed together with the context, before the
    // model exists.
    c->structure.base = &c->model->TvrBase();
    c->registry = std::make_unique<calc::TCalcTable>(*c->model);
    return c;
}

// A cost distribution sheet with a few bookings, carried through to the allocation. The order is
// fixed: cost centres, bookings, allocation, and then the cube goes to the window.
WindowPtr BABCubeWindow()
{
    auto c = NewCubeWindowContext();
    cubetest::Structure& s = c->structure;
    auto bab = std::make_unique<calc::TBABCube>(s);
    for (model::TNode* n : {s.building, s.workshop, s.production, s.sales})
        bab->AddCostCentreElement(n);
    s.options[s.building] = 1;
    // Shortens the calls below to node, kind of account, position, values and flags, and puts them
    // in the order that Book expects. The series is built anew for each booking.
    auto book = [&](model::TNode* n, int kind, int pos, const cubetest::V& v, int flags) {
        const model::TRealList series = cubetest::Series(v);
        bab->Book(n, 0, &series, flags, kind, pos);
    };
    // The first two bookings go to the same cost centre and account position and differ in the
    // flag: 120 per period are booked as allocated, 50 are not.
    book(s.building, calc::kAccountStructure, 0, {120, 120, 120}, calc::kBookAllocated);
    book(s.building, calc::kAccountStructure, 0, {50, 50, 50}, 0);
    book(s.building, calc::kAccountStructure, 1, {60, 60, 60}, calc::kBookAllocated);
    book(s.production, calc::kAccountStructure, 2, {1200.5, 900, 0}, 0);
    book(s.workshop, calc::kAccountDirect, 0, {10, 0, 0}, 0);
    book(s.production, calc::kAccountDirect, 0, {30, 60, 0}, 0);
    // Has to follow the last booking, since it distributes what has been booked, and to precede
    // SetCube, which takes the cube away from here.
    bab->Allocate(nullptr);
    auto w = std::make_unique<calc::TfrmBABCube>(*c->registry);
    w->SetCube(std::move(bab));
    w->SetCaption(QStringLiteral("BAB"));
    w->ShowFitted();
    return Keeping(c, std::move(w));
}

// The cube of the cost units, shown without an allocation of the structural costs. Two of the five
// elements get bookings, so the picture has filled and empty lines.
WindowPtr KTCubeWindow()
{
    auto c = NewCubeWindowContext();
    cubetest::Structure& s = c->structure;
    auto kt = std::make_unique<calc::TKTCube>(s);
    // The elements have to be in the cube before the bookings below name them.
    for (model::TNode* n : {s.top, s.products, s.a, s.b, s.c})
        kt->AddCostUnitElement(n);
    const model::TRealList amounts = cubetest::Series({10, 20, 30});
    const model::TRealList more = cubetest::Series({1500, 1250.25, 990});
    const model::TRealList weight = cubetest::Series({1, 1, 1});
    // Product a gets 10, 20 and 30 as a direct account, product c gets 1500, 1250.25 and 990 as a
    // structural one, so both kinds of account and a value with decimals appear.
    kt->Book(s.a, 2, &amounts, 0, calc::kAccountDirect, 0);
    kt->Book(s.c, 3, &more, 0, calc::kAccountStructure, 2);
    kt->AddToKTNodeAndAncestors(s.a, 2, &weight);
    auto w = std::make_unique<calc::TfrmKTCube>(*c->registry);
    w->SetCube(std::move(kt));
    w->SetCaption(QStringLiteral("Kostenträger ohne Strukturkostenumlage"));
    w->ShowFitted();
    return Keeping(c, std::move(w));
}

// The same window narrowed by the user: its page panels wrap.
WindowPtr KTCubeWindowNarrow()
{
    WindowPtr w = KTCubeWindow();
    // The height stays as ShowFitted chose it; only the width is cut, which forces the panels to
    // wrap.
    w->resize(300, w->height());
    // Lets the resize and the new layout take effect before the window goes on to main.
    QApplication::processEvents();
    return w;
}

// The opening balance's dialogs on a project of twelve yearly periods with a
// few values, so that the rows and totals show numbers.
model::TRealList Rising12()
{
    // Twelve values from 1000 in the first period to 12000 in the last, so that each column of a
    // picture can be told apart.
    model::TRealList series(12);
    for (int i = 0; i < 12; ++i)
        series.SetItem(i, 1000 * (i + 1));
    return series;
}

// Rising releases that stop where the provisions of 8000 run out.
model::TRealList ReleasesWithinTheStand()
{
    model::TRealList series(12);
    // The sum is 1000 + 2000 + 3000 + 2000 = 8000, exactly the provisions of the opening balance.
    // They stand at 7000, 5000, 2000 and 0 after the four periods, and the other eight periods get
    // no release. Changing one of the numbers means changing the stand in BalanceSetup as well.
    const double releases[] = {1000, 2000, 3000, 2000};
    for (int i = 0; i < 4; ++i)
        series.SetItem(i, releases[i]);
    return series;
}

// One set-up for all dialogs of the opening balance. Amounts that occur both in the balance and in
// an options object are written twice and have to be kept equal by hand: 8000, 50000, 1200 and
// 7000.
struct BalanceSetup {
    testsupport::TempFolder folder;
    std::unique_ptr<calc::TProject> project = calc::CreateModelObjects(folder.Path(), 12);
    // Twelve periods, like the project and the series; the dialogs lay these lists out against the
    // time of the project.
    balance::TBilValues values{12};
    // Needs the time of the project and is therefore made in the constructor body. Declared after
    // project, it is destroyed before it.
    std::unique_ptr<balance::TUVLagerOptions> lager;
    // Starts from 8000, the same amount as the provisions in the opening balance, with the
    // releases that use up just this sum.
    balance::TRSOptions rs{8000, {0, -1, 0, -1}, 0.05L, ReleasesWithinTheStand(), model::TRealList(12),
                           model::TRealList(12), model::TRealList(12)};
    balance::TEKKapitalRuecklagenOptions kr{Rising12(), model::TRealList(12), 3000};
    // 50000 is the subscribed capital that the constructor body writes into the balance.
    balance::TEKGKOptions gk{Rising12(), 50000};
    balance::TUVOptions uv{{0.25L, -1, 0, -1}};
    BalanceSetup()
    {
        // A copy of the balance's value is changed field by field and goes back with one Apply, so
        // the balance takes the amounts as one change and not one after the other.
        balance::TBilanz::TValue opening = project->Bilanz().Values();
        opening.guthaben = 25000;
        opening.gezeichnetesKapital.value = 50000;
        opening.sachanlagen[1] = 40000;
        opening.rueckstellungen.value = 8000;
        opening.kreditinstitute[1] = 7000;
        opening.lager.value = 1200;
        project->Bilanz().Apply(opening);
        model::TRealList series(12);
        for (int i = 0; i < 12; ++i)
            series.SetItem(i, 1000 * (i + 1));
        // The first line has a series and an amount, the second has a null series and zero, so the
        // dialog shows a filled and an empty line.
        values.Add(0, QStringLiteral("Tilgungen"), &series, 12000);
        values.Add(1, QStringLiteral("Zinsen"), nullptr, 0);
        lager = std::make_unique<balance::TUVLagerOptions>(project->Time());
        // The same 1200 as the stock in the opening balance above.
        lager->SetValue(1200);
        lager->SetZugang(series);
        auto loan = std::make_unique<balance::TKreditObject>(project.get());
        loan->SetName(QStringLiteral("Darlehen Sparkasse"));
        loan->SetBetrag(10000);
        // The remaining debt of 7000 is the amount that the balance shows under the banks; the
        // loan was 10000 at first.
        loan->SetRestschuld(7000);
        // The list takes the loan over, and loan is empty afterwards. This is the list that the
        // entry for the values of the opening balance displays.
        project->Bilanz().Options().List(balance::TBilanzListKind::Kredit).Add(std::move(loan));
    }
};

// The entries pass their own name, and the chain below looks for it. A name that matches none of
// the comparisons falls through to the last line and gets the liquidity dialog, so a mistyped name
// gives a wrong picture and not an error.
WindowPtr BalanceDialog(const QString& which)
{
    auto s = std::make_shared<BalanceSetup>();
    // The dialogs are opened for editing; false would be the read-only view.
    const bool write = true;
    if (which == QStringLiteral("anfangsbilanz"))
        return Keeping(s, std::make_unique<balance::TfrmBilanz>(s->project->Bilanz()));
    if (which == QStringLiteral("werte_anfangsbilanz")) {
        auto dialog = std::make_unique<balance::TfrmBilOptions>(*s->project);
        dialog->SetItems(s->project->Bilanz().Options());
        // Switches to the loans after SetItems has filled the dialog, so the picture shows the one
        // list that holds an entry.
        dialog->findChild<QComboBox*>(QStringLiteral("cboParam"))->setCurrentIndex(balance::TfrmBilOptions::kKredit);
        return Keeping(s, std::move(dialog));
    }
    if (which == QStringLiteral("periodenwerte"))
        return Keeping(s, std::make_unique<balance::TBilOptForm>(s->values, s->project->Time(), write));
    if (which == QStringLiteral("erzeugnisse"))
        return Keeping(s, std::make_unique<balance::TfrmUVLager>(*s->lager, write));
    if (which == QStringLiteral("rueckstellungen"))
        return Keeping(s, std::make_unique<balance::TfrmRS>(s->rs, s->project->Time(), write));
    if (which == QStringLiteral("allgemeine_ruecklage"))
        return Keeping(s, std::make_unique<balance::TKapitalRuecklagenDlg>(s->kr, s->project->Time(), write));
    if (which == QStringLiteral("gezeichnetes_kapital"))
        return Keeping(s, std::make_unique<balance::TGezeichnetesKapitalDlg>(s->gk, s->project->Time(), write));
    if (which == QStringLiteral("zinsen_umlaufvermoegen"))
        return Keeping(s, std::make_unique<balance::TfrmUVOptions>(s->uv, *s->project, write));
    // The liquidity dialog, reached by the one entry that has no comparison above.
    return Keeping(s, std::make_unique<balance::TfrmLiqui>(s->project->LiquiOptions(), s->project->Time(), write));
}

// A project in DM with money parameters of every kind; the settings dialog
// has the euro chosen.
struct CurrencySetup {
    // The dialogs declared below refer to project and progress, so they stand after them and are
    // destroyed before them.
    testsupport::TempFolder folder;
    std::unique_ptr<calc::TProject> project = calc::CreateModelObjects(folder.Path());
    std::unique_ptr<shell::TPropertyDlg> settings;
    shell::TCalcCurrencyDlg progress;
    std::unique_ptr<shell::TCurrencyChangeListDlg> list;
    CurrencySetup()
    {
        project->CurrencyTab().SetEuroDefaults(); // DM current
        // AddParam returns a pointer to the parameter that the list now owns, so it can be named
        // after it has been added.
        const auto add = [](structure::TParamList& params, const char* name, const char* unit) {
            structure::TParam* p = params.AddParam(params.NewParam());
            p->SetName(QString::fromUtf8(name));
            p->SetUnitName(QString::fromUtf8(unit));
        };
        // The units cover the cases of a conversion: DM in the numerator ("DM/h"), DM in the
        // denominator ("Stück/DM") and no currency at all ("m²", "km"). A price in DM per piece
        // and a number of pieces per DM change in opposite directions.
        add(project->KSTParams(), "Stundensatz", "DM/h");
        add(project->KSTParams(), "Fläche", "m²");
        add(project->KTParams(), "Materialkosten je Stück", "DM/Stück");
        add(project->KTParams(), "Menge je Mark", "Stück/DM");
        add(project->KTParams(), "Strecke", "km");
        auto rent = std::make_unique<structure::TGlobalParam>(project->GlobalParams());
        rent->SetName(QStringLiteral("Miete Verwaltungsgebäude"));
        rent->SetUnitName(QStringLiteral("DM"));
        project->GlobalParams().AddParam(std::move(rent));
        shell::TPropertyDlgContext context;
        context.currencyTab = &project->CurrencyTab();
        settings = std::make_unique<shell::TPropertyDlg>(project->PropertyObject(), context);
        // Chooses the euro in the dialog only. The currency table of the project still has DM as
        // the current one, which is the state in which the change of currency is offered.
        settings->CurrencyList()->setCurrentIndex(shell::CurrencyIndex(project->CurrencyTab(), model::kEuroSign));
        list = std::make_unique<shell::TCurrencyChangeListDlg>(progress);
    }
};

// The warning that comes before a conversion. It works on the hidden list dialog and the settings
// dialog of the set-up, neither of which is shown.
WindowPtr CurrencyWarningDialog()
{
    auto setup = std::make_shared<CurrencySetup>();
    auto dialog = std::make_unique<shell::TCalcNewCurrencyDlg>(*setup->list);
    dialog->ShowFor(*setup->settings);
    return Keeping(setup, std::move(dialog));
}

WindowPtr CurrencyListDialog()
{
    auto setup = std::make_shared<CurrencySetup>();
    auto change = std::make_unique<shell::TCurrencyChange>(*setup->project);
    // Prepared while DM is still the current currency; the table is switched to the euro in the
    // line after it.
    change->Prepare(QStringLiteral("DM"), model::kEuroSign);
    setup->project->CurrencyTab().SetCurrent(shell::CurrencyIndex(setup->project->CurrencyTab(), model::kEuroSign));
    // A list dialog of its own, not the one in the set-up: the window has to be handed to main,
    // and the set-up would otherwise own it as well.
    auto dialog = std::make_unique<shell::TCurrencyChangeListDlg>(setup->progress);
    // The dialog takes over the prepared change, while the settings dialog is lent as a plain
    // pointer and stays with the set-up.
    dialog->ShowFor(std::move(change), true, setup->settings.get());
    return Keeping(setup, std::move(dialog));
}

// The choice of where the values are converted from, on the same set-up as the warning.
WindowPtr CurrencySourceDialog()
{
    auto setup = std::make_shared<CurrencySetup>();
    auto dialog = std::make_unique<shell::TCurrencyChangeDlg>(*setup->list);
    dialog->ShowFor(*setup->settings);
    return Keeping(setup, std::move(dialog));
}

WindowPtr CurrencyProgressDialog()
{
    auto dialog = std::make_unique<shell::TCalcCurrencyDlg>();
    // Starts the bar with the maximum of a complete conversion; the four phases that follow move
    // the display on without converting a value.
    dialog->Start(shell::TCurrencyChange::kFullMaximum);
    for (const char* phase : {"Kostenstellen - Parameter", "Kostenträger - Parameter", "Globale Parameter", "Lager"})
        dialog->Phase(QString::fromUtf8(phase));
    QApplication::restoreOverrideCursor(); // Start shows the wait cursor; a picture needs none
    return Window(std::move(dialog));
}

// A chart window as the table windows feed it, with a title and a text
// field drawn over it.
std::unique_ptr<output::TfrmMultiGrafik> FedChartWindow()
{
    auto window = std::make_unique<output::TfrmMultiGrafik>(nullptr);
    // Three series with four values each and four captions for the periods. The number of values
    // in a series has to match the captions.
    window->Feed(calc::TChartFeed{{{QStringLiteral("Umsatzerlöse"), {120, 135, 150, 170}},
                                   {QStringLiteral("Materialaufwand"), {60, 64, 70, 76}},
                                   {QStringLiteral("Personalaufwand"), {40, 42, 44, 46}}},
                                  {QStringLiteral("2024"), QStringLiteral("2025"), QStringLiteral("2026"),
                                   QStringLiteral("2027")}});
    return window;
}

WindowPtr ChartWindow()
{
    // Returned by its real type and not as WindowPtr, because the chart itself is still to be
    // changed here.
    auto window = FedChartWindow();
    window->resize(586, 375);
    output::TChartPanel* panel = window->Panel();
    panel->Chart().Title().text = {QStringLiteral("Betriebsergebnis")};
    panel->Chart().Title().visible = true;
    panel->Chart().LeftAxis().gridVisible = true;
    // The title and the grid lines were changed directly on the chart, so the buttons of the
    // window have to be brought in line with it.
    window->SyncButtons();
    output::TGraficObjects& objects = panel->Objects();
    // The frame is drawn as with the mouse, from (70, 40) to (210, 80), a field 140 wide and 40
    // high. CreateObject is given no rectangle, so this has to come before it.
    panel->Objects().BeginRubberBand(QPoint(70, 40), 2, 3);
    objects.EndRubberBand(QPoint(210, 80));
    // The cast is valid because the object was ordered as kShape.
    auto* shape = static_cast<output::TShape*>(objects.CreateObject(panel, output::TGraficObject::kShape, 3));
    shape->SetLines({QStringLiteral("Ziel 2027:"), QStringLiteral("Umsatz 170 T€")});
    objects.Select(shape);
    return Window(std::move(window));
}

// Pages 0 to 4 are the inner tabs of the first main page, and 5 stands for the second main page.
WindowPtr ChartOptionsDialog(int page)
{
    // The chart belongs to the window, and the dialog gets a pointer to the chart. The window
    // therefore goes along as the context, though it is not shown.
    auto chart = std::shared_ptr<output::TfrmMultiGrafik>(FedChartWindow().release());
    auto dialog = std::make_unique<output::TfrmGrafOptions>();
    dialog->LoadChart(&chart->Panel()->Chart());
    auto* main = dialog->findChild<QTabWidget*>(QStringLiteral("pcoMain"));
    auto* inner = dialog->findChild<QTabWidget*>(QStringLiteral("pcoDiagramm"));
    if (page < 5)
        inner->setCurrentIndex(page);
    else
        main->setCurrentIndex(1);
    return Keeping(chart, std::move(dialog));
}

// page 0 is the format and page 1 the text. The dialog is filled through its setters alone, so
// there is no chart and nothing to keep alive.
WindowPtr ShapeDialog(int page)
{
    auto dialog = std::make_unique<output::TfrmShape>();
    dialog->SetMode(2);
    dialog->SetBackColor(QColor(255, 255, 200));
    dialog->SetFrameColor(Qt::blue);
    dialog->SetFrameLineStyle(1);
    dialog->SetText({QStringLiteral("Ziel 2027:"), QStringLiteral("Umsatz 170 T€")});
    dialog->findChild<QTabWidget*>(QStringLiteral("pcoShape"))->setCurrentIndex(page);
    return Window(std::move(dialog));
}

// The report windows: a small result table in the preview, the page setup,
// and the spooler with two jobs in a private folder.
struct ReportSetup {
    // The preview dialog refers to the report and to the spooler, so both stay in the set-up. The
    // folder is declared before the spooler and is deleted after it.
    output::TPrintPreview report;
    QTemporaryDir folder;
    output::TSpooler spooler;
};

// Builds the table from cell records, as rows of text: nothing is calculated, and the preview
// draws what stands in the cells.
WindowPtr PrintPreviewWindow()
{
    auto setup = std::make_shared<ReportSetup>();
    std::vector<calc::TPrintRow> rows;
    calc::TPrintRow header;
    // The empty corner cell serves as the pattern for the month titles, which copy its kind and
    // its background and add a text.
    calc::TCellRecord corner;
    corner.CellKind = calc::TCellRecord::ColumnTitle;
    // A light grey; its three colour bytes are equal, so the order of red and blue does not
    // matter.
    corner.Background = 0xC0C0C0;
    header.push_back(corner);
    for (const char* month : {"Jan", "Feb", "Mrz", "Apr"}) {
        calc::TCellRecord cell = corner;
        cell.Text = QString::fromLatin1(month);
        header.push_back(cell);
    }
    rows.push_back(header);
    for (const char* name : {"Umsatz", "Material", "Personal", "Ergebnis"}) {
        calc::TPrintRow row;
        calc::TCellRecord title;
        title.CellKind = calc::TCellRecord::RowTitle;
        title.Text = QString::fromLatin1(name);
        row.push_back(title);
        for (int c = 1; c <= 4; ++c) {
            calc::TCellRecord value;
            // %1 is the place for the number and the rest is fixed text: the columns show
            // 3.250,00, 6.250,00, 9.250,00 and 12.250,00, the same in each row.
            value.Text = QStringLiteral("%1.250,00").arg(c * 3);
            row.push_back(value);
        }
        rows.push_back(row);
    }
    // The rows must be complete by now, header first. The report is finished before the preview
    // window is built on it.
    output::AddResultTable(setup->report, QStringLiteral("Ergebnisrechnung"), rows, calc::TTableColors{});
    setup->report.SetPageSettings(output::DefaultPageSettings());
    auto window = std::make_unique<output::TfrmPrintPreview>(setup->report, &setup->spooler);
    window->resize(900, 700);
    return Keeping(setup, std::move(window));
}

// The inspector is part of the preview window, so a whole preview is built first and the inspector
// is then taken out of it.
WindowPtr InspectorWindow()
{
    auto preview = PrintPreviewWindow();
    // PrintPreviewWindow returns the preview itself behind the general pointer type, which makes
    // the cast valid.
    auto* window = static_cast<output::TfrmPrintPreview*>(preview.get());
    // Opens the inspector as its button does; the pointer is fetched after this.
    window->tobInspectorClick();
    auto* inspector = window->Inspector();
    inspector->SelectObject(3);
    // The picture takes the inspector alone; the preview lives as long.
    inspector->setParent(nullptr, Qt::Tool);
    // The ownership is turned round. The inspector has been taken out of the preview, so that the
    // preview does not delete it too, and now holds the preview as its context. Deleting the
    // inspector ends the preview, and that releases the report set-up.
    return Keeping(std::shared_ptr<QWidget>(std::move(preview)), std::unique_ptr<QWidget>(inspector));
}

// Shows the default page settings, so no report is needed.
WindowPtr PageSetupDialog()
{
    return Window(std::make_unique<output::TfrmPageSetup>(output::DefaultPageSettings()));
}

WindowPtr SpoolerWindow()
{
    auto setup = std::make_shared<ReportSetup>();
    // Points the spooler at the private folder before the first job is added, so no job of the
    // user is listed or changed.
    setup->spooler.SetSpoolDir(setup->folder.path());
    setup->spooler.AddJob(QStringLiteral("0.ber"), 3, QStringLiteral("Ergebnisrechnung 2027"),
                          QStringLiteral("Für die Sitzung des Beirats"));
    setup->spooler.AddJob(QStringLiteral("1.ber"), 12, QStringLiteral("Bilanz"), QString());
    auto window = std::make_unique<output::TfrmSpooler>(setup->spooler);
    // Fills the window from the spooler, so it has to come after the jobs.
    window->Fill();
    return Keeping(setup, std::move(window));
}

// The pickers as they pop up (without their frame's shadow).
WindowPtr ChartTypePicker()
{
    auto picker = std::make_unique<output::TfrmSelect>();
    picker->SetButtonWidth(36);
    picker->SetRows(2);
    // The picture and the hint come from the same index, so they cannot get out of step when a
    // chart type is added.
    for (int type = 0; type < output::TfrmMultiGrafik::kChartTypeCount; ++type)
        picker->AddImage(output::TfrmMultiGrafik::ChartTypeGlyph(type, true),
                         output::TfrmMultiGrafik::ChartTypeHint(type));
    // The buttons are made from the images collected so far, so this call follows the loop.
    picker->BuildButtons(4);
    return Window(std::move(picker));
}

WindowPtr PalettePicker()
{
    // The same picker class as for the chart types, filled with colours by the function that the
    // program itself uses.
    auto picker = std::make_unique<output::TfrmSelect>();
    output::FillPalettePicker(*picker, true);
    picker->BuildButtons(-1);
    return Window(std::move(picker));
}

// The financing dialogs over a fresh project: an item of each kind with a
// few values, shown on one of its pages.
struct FinanceSetup {
    // The item is declared after the project it was made by, so it is destroyed while the project
    // still exists.
    QTemporaryDir folder;
    std::unique_ptr<calc::TProject> project;
    std::unique_ptr<finance::TVorgabenObject> item;
    std::unique_ptr<finance::TKredit> head;
};

// kind selects the table and with it the class of the new item: 0 is TFoerder, 1 TBeitrag, 2
// TKredit and 3 TKKKredit. FinanceItemDialog relies on this when it casts.
std::shared_ptr<FinanceSetup> MakeFinanceSetup(int kind)
{
    auto s = std::make_shared<FinanceSetup>();
    s->project = calc::CreateModelObjects(s->folder.path());
    finance::TVorgabenDB& db = s->project->TransactionDB();
    // Has to come before NewItem, which takes no kind and makes an item of the kind that is set.
    db.SetKind(kind);
    s->item = db.NewItem();
    s->item->SetName(QStringLiteral("Investitionsdarlehen Halle 2"));
    s->item->SetAmount(250000);
    return s;
}

// One function for the dialogs of the four kinds. page is the object name of the tab page to show,
// and followUp matters for loans only.
WindowPtr FinanceItemDialog(int kind, const char* page, bool followUp = false)
{
    auto s = MakeFinanceSetup(kind);
    std::unique_ptr<QDialog> dialog;
    switch (kind) {
    case 0:
        // The casts in this switch are unchecked. They hold because MakeFinanceSetup was called
        // with the same kind.
        dialog = std::make_unique<finance::TfrmFoerder>(static_cast<finance::TFoerder&>(*s->item));
        break;
    case 1:
        dialog = std::make_unique<finance::TfrmBeitrag>(static_cast<finance::TBeitrag&>(*s->item));
        break;
    case 2: {
        auto& loan = static_cast<finance::TKredit&>(*s->item);
        loan.SetLender(QStringLiteral("Volksbank"));
        loan.SetTerm(8);
        if (followUp) {
            // The first loan takes the new one over, and the dialog edits that one through
            // GetNext. The first loan stays in the set-up as its owner and so has to live as long
            // as the dialog.
            loan.SetFollowUp(std::make_unique<finance::TKredit>(loan.Context()));
            loan.GetNext()->SetAmount(0);
            dialog = std::make_unique<finance::TKreditForm>(*loan.GetNext());
        } else {
            dialog = std::make_unique<finance::TKreditForm>(loan);
        }
        break;
    }
    // Reached with kind 3, the current-account credit.
    default:
        dialog = std::make_unique<finance::TfrmKontoKorrent>(static_cast<finance::TKKKredit&>(*s->item));
        break;
    }
    // Both lookups go by object name. If one fails, the dialog stays on the page it opened with,
    // and the picture is still written.
    if (auto* pages = dialog->findChild<QTabWidget*>(QStringLiteral("pcoMain")))
        if (auto* widget = dialog->findChild<QWidget*>(QLatin1String(page)))
            pages->setCurrentWidget(widget);
    return Keeping(s, std::move(dialog));
}

WindowPtr FinanceListDialog()
{
    auto s = MakeFinanceSetup(2);
    finance::TVorgabenDB& db = s->project->TransactionDB();
    // The item moves into the list of the database, and s->item is empty afterwards. It has to be
    // saved before the dialog is built, because the dialog is given the database and not the item.
    db.LoadItems().push_back(std::move(s->item));
    db.SaveItems();
    // The warning slides in on a timer. The loop below raises the timer's signal by hand, so no
    // real time passes; it stops at state 2 or after 200 steps, which keeps it from running on if
    // the state is not reached.
    auto dialog = std::make_unique<finance::TfrmVDB>(db);
    // The warning as it stands once it slid in.
    for (int i = 0; i < 200 && dialog->WarningState() < 2; ++i)
        QMetaObject::invokeMethod(dialog->WarningTimer(), "timeout");
    return Keeping(s, std::move(dialog));
}

WindowPtr FMBEDialog(int page)
{
    // Only the project of this set-up is used; the item that comes with it plays no part in the
    // dialog.
    auto s = MakeFinanceSetup(0);
    auto dialog = std::make_unique<finance::TfrmFMBE>(s->project->FMBEProperties());
    if (auto* pages = dialog->findChild<QTabWidget*>(QStringLiteral("pcoMain")))
        pages->setCurrentIndex(page);
    return Keeping(s, std::move(dialog));
}

// --- fixed assets

struct AssetSetup {
    // werkstatt is the number of the cost centre the group belongs to. The dialogs need it as
    // their context, and it is valid in this project only.
    QTemporaryDir folder;
    std::unique_ptr<calc::TProject> project;
    std::int32_t werkstatt = 0;
};

// A project of three periods with one group, "Maschinen", and the two assets "Fräse" and
// "Drehbank". The dialogs below look for these names in their trees, so a change of a name here
// has to be made there too.
std::shared_ptr<AssetSetup> MakeAssetSetup()
{
    auto s = std::make_shared<AssetSetup>();
    s->project = calc::CreateModelObjects(s->folder.path(), 3);
    structure::TStrukt& kst = s->project->Strukt(structure::StructureKind::KST);
    // The register works with the number of a node and not with its pointer, so the number is read
    // when the node is made.
    s->werkstatt = structure::NodeDataOf(kst.AddChildNode(kst.Root(), QStringLiteral("Werkstatt")))->GetId();
    aburuntest::AddGroup(s->project->AssetRegister(), aburuntest::TGroup(QStringLiteral("Maschinen"), s->werkstatt),
                         {aburuntest::TAsset(QString::fromUtf8("Fräse"), 12000, aburuntest::Month(1, 2002),
                                             aburuntest::Month(3, 2002), 24, {60, 40}),
                          aburuntest::TAsset(QStringLiteral("Drehbank"), 8000, aburuntest::Month(6, 2002),
                                             aburuntest::Month(6, 2002), 60)});
    return s;
}

WindowPtr AbuDialog()
{
    auto setup = MakeAssetSetup();
    auto dialog = std::make_unique<finance::TfrmAbu>(setup->project->AssetRegister());
    dialog->SetCaption(QStringLiteral("Anlagedaten"));
    // Set before the search below, so that the tree holds the assets of this cost centre when it
    // is searched.
    dialog->SetContext(setup->werkstatt);
    auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("tvwInvName"));
    // Searches from the first row down through all levels and stops at the first exact match. The
    // recursion is needed because the asset lies below its group.
    const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole,
                                                       QString::fromUtf8("Fräse"), 1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
    // No match gives an empty list, and the tree keeps the selection it had.
    if (!found.isEmpty())
        tree->setCurrentIndex(found.first());
    return Keeping(setup, std::move(dialog));
}

// A group that is about to be created: number and default values come from the register, and the
// edit is a value of its own, so the group already stored there stays as it is.
WindowPtr AbuGroupDialog()
{
    std::shared_ptr<AssetSetup> setup = MakeAssetSetup();
    finance::TAbuGroupEdit edit;
    edit.id = setup->project->AssetRegister().GroupCounter();
    edit.contextKst = setup->werkstatt;
    // Takes the defaults for a new group in this cost centre first; the name is set afterwards, or
    // the defaults would replace it.
    edit.value = setup->project->AssetRegister().NewGroupValue(setup->werkstatt);
    edit.value.name = QStringLiteral("Maschinen");
    auto dialog = std::make_unique<finance::TfrmAbuGroupe>(*setup->project);
    dialog->SetGroup(edit);
    return Keeping(setup, std::move(dialog));
}

// "Anlagenbuchhaltung" with a tree node and a list row selected and a page
// shown: the group's pages (node "Maschinen") or the asset's (row "Fräse").
WindowPtr AbuGroupAllocation()
{
    // The window of AbuGroupDialog with another page in front. Its set-up is already attached to
    // the window, so it can be returned as it is.
    WindowPtr window = AbuGroupDialog();
    if (auto* pages = window->findChild<QTabWidget*>(QStringLiteral("pcoMain")))
        if (auto* shown = window->findChild<QWidget*>(QStringLiteral("TabSheet2")))
            pages->setCurrentWidget(shown);
    return window;
}

// Declared ahead because the short form below calls the long one, whose body comes after it.
WindowPtr AnlagenDialog(bool asset, const char* page, int kind);

WindowPtr AnlagenDialog(bool asset, const char* page)
{
    // -1 means that the kind of allocation is left as the dialog shows it for the selected group.
    return AnlagenDialog(asset, page, -1);
}

WindowPtr AnlagenDialog(bool asset, const char* page, int kind)
{
    // The adapters are built on the register of the project, so they are declared after the set-up
    // and destroyed before it.
    struct Context {
        std::shared_ptr<AssetSetup> setup;
        std::unique_ptr<finance::TAssetAdapters> adapters;
    };
    auto context = std::make_shared<Context>();
    context->setup = MakeAssetSetup();
    finance::TAbus& abus = context->setup->project->AssetRegister();
    context->adapters = std::make_unique<finance::TAssetAdapters>(abus, abus.Model());
    // Reads the assets into the adapters; without it the dialog would be built on empty data.
    context->adapters->Load();
    auto dialog = std::make_unique<finance::TAnlagenDlg>(*context->adapters);
    // Selects the first exact match at any depth of a tree and does nothing when there is none.
    auto select = [](QTreeView* tree, const QString& text) {
        const QModelIndexList found = tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                           Qt::MatchExactly | Qt::MatchRecursive);
        if (!found.isEmpty())
            tree->setCurrentIndex(found.first());
    };
    // The group comes first and the asset second, since the list of assets is searched when the
    // selection in the tree already stands.
    select(dialog->findChild<QTreeView*>(QStringLiteral("tvKST")), QStringLiteral("Maschinen"));
    if (asset)
        select(dialog->findChild<QTreeView*>(QStringLiteral("lvAnlagen")), QString::fromUtf8("Fräse"));
    auto* pages = dialog->findChild<QTabWidget*>(QStringLiteral("PageControl"));
    if (auto* shown = dialog->findChild<QWidget*>(QLatin1String(page)))
        pages->setCurrentWidget(shown);
    if (kind >= 0)
        if (auto* box = dialog->findChild<QComboBox*>(QStringLiteral("cbUmlage"))) {
            box->setCurrentIndex(kind);
            // A combo box sends activated when the user picks an entry, not when the program sets
            // the index. The signal is therefore raised by hand, so that what is connected to it
            // runs as after a real choice.
            emit box->activated(kind);
        }
    return Keeping(context, std::move(dialog));
}

// Needs the name of the group and nothing else, so it has no set-up.
WindowPtr AfaChangeDialog()
{
    auto dialog = std::make_unique<finance::TfrmAfaChange>();
    dialog->SetGroupName(QStringLiteral("Maschinen"));
    return Window(std::move(dialog));
}

// The pages of the import in the order in which the wizard reaches them; the later ones are
// reached by going through the earlier ones.
enum class ImportStep { Separator, Assignment, ErrorList };

WindowPtr AbuImportWizard(ImportStep step)
{
    auto setup = MakeAssetSetup();
    // The file name is only a label: the content is passed as text, separated by semicolons, with
    // a header line. After two ordinary rows come an amount of 1e308, a negative amount, a
    // negative useful life and a row without a name, so the import meets unusual input.
    auto wizard = std::make_unique<finance::TAnlagenImportDlg>(
        setup->project->AssetRegister(), QStringLiteral("anlagen.csv"),
        QString::fromUtf8("Name;Betrag;Zugang;ND;Kostenstelle\r\n"
                          "Fräse;12.000,00;1.2002;24;Werkstatt\r\n"
                          "Drehbank;8.000,00;6.2002;60;Werkstatt\r\n"
                          "Presse;1e308;1.2002;60;Werkstatt\r\n"
                          "Stapler;-500;1.2002;60;Werkstatt\r\n"
                          "Regal;100;1.2002;-12;Werkstatt\r\n"
                          ";100;1.2002;12;Werkstatt"));
    // True for both later steps, so the error list also passes through the assignment page and has
    // its first column assigned here.
    if (step != ImportStep::Separator) {
        QMetaObject::invokeMethod(wizard->findChild<QPushButton*>(QStringLiteral("btnNext")), "click");
        // Columns count from 1 in the order of the header line: 1 is "Name", and 2 to 5 follow
        // below with amount, addition, useful life and cost centre.
        wizard->AssignField(1, finance::kImpName);
    }
    if (step == ImportStep::ErrorList) {
        wizard->AssignField(2, finance::kImpInvest);
        wizard->AssignField(3, finance::kImpZugang);
        wizard->AssignField(4, finance::kImpNutzungsdauer);
        wizard->AssignField(5, finance::kImpKostenstelle);
        // Queued before the click, because the question comes up while the click is being handled
        // and has to find its answer waiting.
        static_cast<platform::ScriptedUi&>(platform::Ui()).answers.push_back(platform::MbYes);
        QMetaObject::invokeMethod(wizard->findChild<QPushButton*>(QStringLiteral("btnNext")), "click");
    }
    return Keeping(setup, std::move(wizard));
}

// Fills the tables for assets under construction and opens the window on the register, which is
// where the window finds the entries. The local tables object is not handed over.
WindowPtr AbuBauWindow()
{
    auto setup = MakeAssetSetup();
    finance::TAucTables tables(setup->project->AssetRegister());
    // The number ties the transactions to their item, so the item has to be added first.
    const std::int32_t id = tables.AddItem(QStringLiteral("Halle im Bau"));
    finance::TAucTransaction addition;
    addition.item = id;
    addition.datum = aburuntest::Month(1, 2002);
    addition.datumText = QStringLiteral("1/2002");
    addition.wert = 100000;
    addition.marks = QStringLiteral("Rohbau");
    tables.AddTransaction(addition);
    // Starts as a copy, so the item number and the remark are the same as in the addition. Date,
    // amount and kind are then replaced and the destination is added: of the 100000, 40000 are
    // transferred and 60000 stay under construction.
    finance::TAucTransaction transfer = addition;
    transfer.datum = aburuntest::Month(9, 2002);
    transfer.datumText = QStringLiteral("9/2002");
    transfer.wert = 40000;
    transfer.vorgang = finance::kAucUmbuchung;
    transfer.destId = 1;
    // Cost centre and asset, separated by a backslash, which the C++ literal has to double.
    transfer.destName = QString::fromUtf8("Werkstatt\\Fräse");
    tables.AddTransaction(transfer);
    return Keeping(setup, std::make_unique<finance::TfrmAbuBau>(setup->project->AssetRegister()));
}

// The dialog for one transaction. It is filled from a transaction built here, so no table entry is
// needed.
WindowPtr AbuBauVorgangDialog()
{
    struct Context {
        std::shared_ptr<AssetSetup> setup;
        // The dialog edits this entry through a reference, so it lives in the context. It is
        // declared after the set-up because it refers to the register there.
        std::unique_ptr<finance::TAucEntry> entry;
    };
    auto context = std::make_shared<Context>();
    context->setup = MakeAssetSetup();
    finance::TAucTransaction transfer;
    transfer.datumText = QStringLiteral("9/2002");
    transfer.wert = 40000;
    transfer.vorgang = finance::kAucUmbuchung;
    transfer.destId = 1;
    transfer.destName = QString::fromUtf8("Werkstatt\\Fräse");
    finance::TAbus& abus = context->setup->project->AssetRegister();
    context->entry = std::make_unique<finance::TAucEntry>(abus, transfer);
    auto dialog = std::make_unique<finance::TfrmAbuBauVorgang>(abus, *context->entry);
    return Keeping(context, std::move(dialog));
}

// The export dialog over the two assets of the common set-up; nothing is written until its user
// starts the export.
WindowPtr AbuExportDialog()
{
    auto setup = MakeAssetSetup();
    return Keeping(setup, std::make_unique<finance::TAnlagenExportDlg>(setup->project->AssetRegister()));
}

const std::vector<Entry>& Entries()
{
    // Built once, at the first call, and then shared by the calls in main. The pictures are
    // written in the order of this table. The factories hold plain values or nothing, so a long
    // table costs no windows and no projects until an entry is chosen.
    static const std::vector<Entry> entries = {
        {"userwin", Make<TSampleDlg>()},
        {"userwin_schreibgeschuetzt", ReadOnlySample},
        {"assistent", AssistantPanel},
        {"hilfe_ohne_seite", HelpWithoutPage},
        {"zeitdynamik", [] { return TimeDynamics(0); }},
        {"zeitdynamik_seite2", [] { return TimeDynamics(1); }},
        {"rechner", Calculator},
        {"texteditor", RichTextEditor},
        {"zeitvorgaben", TimeForm},
        {"waehrungstabelle", CurrencyForm},
        {"varianten", [] { return VariForm(true); }},
        {"varianten_auswahl", [] { return VariForm(false); }},
        {"kalkkosten_abschreibungen", [] { return KalkKostDialog(0); }},
        {"kalkkosten_zinsen", [] { return KalkKostDialog(1); }},
        {"preissteigerung", PreisDialog},
        {"kostentraegergruppen", KTGroupesDialog},
        {"einstellungen", PropertyDialog},
        {"vorgaben_kostenstellen", BABOptionsDialog},
        {"optionen_drilldown", DrillDownOptionsDialog},
        {"kumuform", KumuFormWindow},
        {"tabellenfenster", TableWindow},
        {"reihenbezeichnungen", TabRowsDialog},
        {"periodenart",
         [] {
             // The finest kind is set before the chosen one, so that the choice of 1 falls into a
             // range that is already limited to 2.
             auto d = std::make_unique<calc::TfrmSelPeri>();
             d->SetFinestKind(2);
             d->SetPeriodKind(1);
             return Window(std::move(d));
         }},
        {"varianten_einblenden",
         [] {
             // One variant ticked and one not, to show both states of the check box.
             auto d = std::make_unique<calc::TfrmVariCheck>();
             d->AddVariant(QStringLiteral("Plan"), true);
             d->AddVariant(QStringLiteral("Ist"), false);
             return Window(std::move(d));
         }},
        {"container", ContainerWindow},
        {"drilldown_auswertungen", [] { return DrillDownQueryDialog(0); }},
        {"drilldown_sql", [] { return DrillDownQueryDialog(1); }},
        {"kennzahlen",
         [] {
             // The set-up is made inside the factory, so that the project and its temporary folder
             // exist only while this window does.
             auto s = MakeKZSetup();
             return Keeping(s, std::make_unique<calc::TfrmKZList>(s->project->KeyFigures()));
         }},
        {"kennzahl",
         [] {
             auto s = MakeKZSetup();
             return Keeping(s, std::make_unique<calc::TfrmKZ>(*s->kz));
         }},
        {"werte_der_kostentraeger",
         [] {
             auto s = MakeKZSetup();
             return Keeping(s, std::make_unique<calc::TfrmMoreKZ>(s->project->KeyFigures(), false));
         }},
        {"bab_wuerfel", BABCubeWindow},
        {"kostentraeger_wuerfel", KTCubeWindow},
        {"kostentraeger_wuerfel_schmal", KTCubeWindowNarrow},
        {"waehrungsumstellung", CurrencyWarningDialog},
        {"parameterumrechnung", CurrencyListDialog},
        {"werte_wandeln", CurrencySourceDialog},
        {"waehrungsumrechnung", CurrencyProgressDialog},
        {"bearbeitung_von_zeile", RowRuleDialog},
        {"willkommen", StartChoiceDialog},
        {"checkliste", CheckListWindow},
        {"navigationsleiste", [] { return NavigationBar(1); }},
        {"navigationsleiste_kosten", [] { return NavigationBar(3); }},
        {"hauptfenster", MainWindow},
        {"kennwortabfrage", Make<shell::TCheckPWDlg>()},
        {"kennwort_eingeben", [] {
             // The old password is given, which puts the dialog into the state of changing a
             // password and not of setting the first one.
             auto dialog = std::make_unique<shell::TGetPWDlg>();
             dialog->SetOldPassword(QStringLiteral("alt"));
             return Window(std::move(dialog));
         }},
        {"projekt_oeffnen", [] { return ProjectFileDialog(shell::TOpenSave::kOpen); }},
        {"projekt_speichern", [] { return ProjectFileDialog(shell::TOpenSave::kSave); }},
        {"calcdone", [] { return Window(std::make_unique<companions::TfrmEndCalc>(QStringList{QStringLiteral("Planung 2024.tvr")})); }},
        {"noticebox", Make<companions::TForm1>(QStringList{})},
        {"info", [] {
             // The version is a fixed text, so the picture stays the same from one build to the
             // next.
             app::TAboutInfo info;
             info.intVersion = QStringLiteral("4.08.01");
             return Window(std::make_unique<app::TAboutFormDlg>(info, false));
         }},
        {"kostenstellenplan", StructureWindow},
        {"liste_auswaehlen", ListSearchDialog},
        {"eintrag_auswaehlen", SearchInTreeDialog},
        {"auswertungsoptionen", Make<structure::TfrmInhaltData>()},
        {"anmerkungen", NotesWindow},
        {"kostentraegerparameter", [] { return ParamTableDialog(false); }},
        {"kostentraegerparameter_typen", [] { return ParamTableDialog(true); }},
        {"kostentraegerparameter_definieren", ParamDialog},
        {"globale_parameter", GlobalParamsDialog},
        {"globalen_parameter_definieren", GlobalParamDialog},
        {"kostenstelle", [] { return InhaltDialog(0); }},
        {"kostenstelle_knoten", [] { return InhaltDialog(1); }},
        {"kostentraeger", [] { return InhaltDialog(2); }},
        {"konfiguration", ConfigInhaltDialog},
        {"buchen_kostentraeger", [] { return BookKADialog(true); }},
        {"buchen_kostenstelle", [] { return BookKADialog(false); }},
        {"konto_direkte_kosten", [] { return AccountDialog(false); }},
        {"konto_ao_aufwendungen", [] { return AccountDialog(true); }},
        {"lagerhaltung", [] { return StockDialog(false); }},
        {"lagerhaltung_auswahl", [] { return StockDialog(true); }},
        {"variante_kopieren", CopyVariDialog},
        {"html_export", [] { return HtmlExportDialog(true); }},
        {"html_export_tabelle", [] { return HtmlExportDialog(false); }},
        {"html_export_gruppe",
         [] { return Window(std::make_unique<output::THTMLExportGruppeDlg>(QStringLiteral("Zuordnung für Eigene Belegung 1 ändern"))); }},
        {"grafik", ChartWindow},
        {"grafik_bearbeiten_reihen", [] { return ChartOptionsDialog(0); }},
        {"grafik_bearbeiten_achsen", [] { return ChartOptionsDialog(1); }},
        {"grafik_bearbeiten_titel", [] { return ChartOptionsDialog(2); }},
        {"grafik_bearbeiten_legende", [] { return ChartOptionsDialog(3); }},
        {"grafik_bearbeiten_allgemein", [] { return ChartOptionsDialog(4); }},
        {"grafik_bearbeiten_datenreihen", [] { return ChartOptionsDialog(5); }},
        {"objekt_formatieren", [] { return ShapeDialog(0); }},
        {"objekt_formatieren_text", [] { return ShapeDialog(1); }},
        {"auswahl_grafiktyp", ChartTypePicker},
        {"auswahl_farbe", PalettePicker},
        {"druckvorschau", PrintPreviewWindow},
        {"seite_einrichten", PageSetupDialog},
        {"druckvorschaueinstellungen", InspectorWindow},
        {"druckerspooler", SpoolerWindow},
        {"bericht_speichern", Make<output::TfrmSpoolerInfo>()},
        {"finanz_liste", FinanceListDialog},
        {"kontokorrent_daten", [] { return FinanceItemDialog(3, "tbsData"); }},
        {"kontokorrent_umlage", [] { return FinanceItemDialog(3, "tbsUmlage"); }},
        {"foerdermittel_daten", [] { return FinanceItemDialog(0, "tbsData"); }},
        {"foerdermittel_investition", [] { return FinanceItemDialog(0, "tbsInvest"); }},
        {"foerdermittel_optionen", [] { return FinanceItemDialog(0, "tbsOptions"); }},
        {"foerdermittel_umlage", [] { return FinanceItemDialog(0, "tbsUmlage"); }},
        {"beitrag_allgemein", [] { return FinanceItemDialog(1, "tbsGeneral"); }},
        {"beitrag_fest", [] { return FinanceItemDialog(1, "tbsFest"); }},
        {"beitrag_bilanz", [] { return FinanceItemDialog(1, "tbsBilanz"); }},
        {"kredit_allgemein", [] { return FinanceItemDialog(2, "tbsGeneral"); }},
        {"kredit_daten", [] { return FinanceItemDialog(2, "tbsDataAwa"); }},
        {"kredit_termine", [] { return FinanceItemDialog(2, "tbsDateAwa"); }},
        {"kredit_umschuldung", [] { return FinanceItemDialog(2, "tbsUmschuld"); }},
        {"kredit_umlage", [] { return FinanceItemDialog(2, "tbsUmlage"); }},
        {"kredit_folgekredit", [] { return FinanceItemDialog(2, "tbsDataAwa", true); }},
        {"vorgaben_fmbe_foerdermittel", [] { return FMBEDialog(0); }},
        {"vorgaben_fmbe_beitraege", [] { return FMBEDialog(1); }},
        {"anlagendaten", AbuDialog},
        {"anlagengruppe", AbuGroupDialog},
        {"anlagengruppe_umlage", AbuGroupAllocation},
        {"anlagenbuchhaltung_umlage_kt", [] { return AnlagenDialog(false, "tsUmlage", 1); }},
        {"anlagenbuchhaltung_umlage_param", [] { return AnlagenDialog(false, "tsUmlage", 2); }},
        {"anlagenbuchhaltung_gruppe", [] { return AnlagenDialog(false, "tsGruppe"); }},
        {"anlagenbuchhaltung_umlage", [] { return AnlagenDialog(false, "tsUmlage"); }},
        {"anlagenbuchhaltung_zugang", [] { return AnlagenDialog(true, "tsZugang"); }},
        {"anlagenbuchhaltung_abgang", [] { return AnlagenDialog(true, "tsAbschreibung"); }},
        {"nutzungsdauer_geaendert", AfaChangeDialog},
        {"anlagen_export", AbuExportDialog},
        {"anlagen_im_bau", AbuBauWindow},
        {"vorgang_anlagen_im_bau", AbuBauVorgangDialog},
        {"anlagen_import", [] { return AbuImportWizard(ImportStep::Separator); }},
        {"anlagen_import_zuordnung", [] { return AbuImportWizard(ImportStep::Assignment); }},
        {"anlagen_import_fehlerliste", [] { return AbuImportWizard(ImportStep::ErrorList); }},
        {"anfangsbilanz", [] { return BalanceDialog(QStringLiteral("anfangsbilanz")); }},
        {"werte_anfangsbilanz", [] { return BalanceDialog(QStringLiteral("werte_anfangsbilanz")); }},
        {"periodenwerte", [] { return BalanceDialog(QStringLiteral("periodenwerte")); }},
        {"erzeugnisse", [] { return BalanceDialog(QStringLiteral("erzeugnisse")); }},
        {"rueckstellungen", [] { return BalanceDialog(QStringLiteral("rueckstellungen")); }},
        {"allgemeine_ruecklage", [] { return BalanceDialog(QStringLiteral("allgemeine_ruecklage")); }},
        {"gezeichnetes_kapital", [] { return BalanceDialog(QStringLiteral("gezeichnetes_kapital")); }},
        {"zinsen_umlaufvermoegen", [] { return BalanceDialog(QStringLiteral("zinsen_umlaufvermoegen")); }},
        {"liquiditaetsplanung", [] { return BalanceDialog(QStringLiteral("liquiditaetsplanung")); }},
    };
    return entries;
}

// The client area under a title bar with the caption; outside a window's
// shape transparent.
QImage Picture(QWidget& window)
{
    // grab draws the widget into a pixmap and does not need a screen. The format with an alpha
    // channel is required for the transparent pixels below.
    QImage client = window.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Empty for an ordinary window without a shape of its own, and then the loop over the pixels
    // is skipped.
    const QRegion mask = window.mask();
    if (!mask.isEmpty()) {
        for (int y = 0; y < client.height(); ++y)
            for (int x = 0; x < client.width(); ++x)
                if (!mask.contains(QPoint(x, y)))
                    client.setPixel(x, y, qRgba(0, 0, 0, 0));
    }
    // A window without a frame gets no title bar. The test stands after the mask, so a shaped
    // window without a frame still loses the corners outside its shape.
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint))
        return client;

    // The height of the bar in pixels is added to the height of the picture: a client area of 320
    // x 150 gives an image of 320 x 174, with the client drawn from row 24 down.
    const int bar = 24;
    QImage image(client.width(), client.height() + bar, QImage::Format_ARGB32);
    // Fills the whole image, so the grey also shows through where a shaped window was made
    // transparent.
    image.fill(QColor(0xd8, 0xd8, 0xd8));
    QPainter p(&image);
    p.setPen(Qt::black);
    QFont font = window.font();
    font.setBold(true);
    p.setFont(font);
    // Leaves 8 pixels free on both sides: in a picture 320 wide the caption can use 304. The font
    // is the window's own, in bold.
    p.drawText(QRect(8, 0, image.width() - 16, bar), Qt::AlignVCenter | Qt::AlignLeft, window.windowTitle());
    // A text in place of the two buttons that a dialog with context help has at the right edge.
    if (window.windowFlags().testFlag(Qt::WindowContextHelpButtonHint))
        p.drawText(QRect(0, 0, image.width() - 8, bar), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("?  ×"));
    p.drawImage(0, bar, client);
    // Ends the painting before the image leaves the function, so no painter is active on it when
    // it is returned.
    p.end();
    return image;
}

} // namespace

// Returns 0 when all went well, 1 when the folder could not be made, a name was unknown or a
// picture could not be saved, and 2 when the folder argument is missing.
int main(int argc, char** argv)
{
    // Has to be set before the QApplication is constructed, which is when Qt loads its platform
    // plugin. Without it the program would need a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "Aufruf: renderdialogs <Zielordner> [Name ...]\nNamen:");
        // Lists the names from the table itself, so the help text cannot fall behind it. The
        // factories are not run for this.
        for (const Entry& entry : Entries())
            std::fprintf(stderr, " %s", entry.name);
        std::fprintf(stderr, "\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Makes missing parent folders as well and succeeds when the folder is already there.
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "Der Ordner %s kann nicht angelegt werden.\n", argv[1]);
        return 1;
    }
    // Left empty when no name is given, which the loop below takes as a request for the whole
    // table.
    QStringList wanted;
    for (int i = 2; i < argc; ++i)
        wanted << QString::fromLocal8Bit(argv[i]);

    // Nothing of the user's own: scratch data folder, no assistant, answers
    // from a script.
    QTemporaryDir data;
    // Set before the first window is made, so that no dialog can reach the real data folder. data
    // is declared before the loop and lives until the end of main.
    shell::SetUserDataFolder(data.path());
    platform::ui::TUserWin::SetAssistantEnabled(false);
    // Must come before the factories: a message box would wait for a user who is not there, and
    // several factories cast the installed UI to ScriptedUi to queue their answers.
    platform::SetUi(std::make_unique<platform::ScriptedUi>());

    int failures = 0;
    // Reports names that are not in the table and counts them as failures, but goes on, so the
    // names that are correct are still rendered and the exit code shows that something was wrong.
    for (const QString& name : wanted) {
        bool known = false;
        for (const Entry& entry : Entries())
            known = known || name == QLatin1String(entry.name);
        if (!known) {
            std::fprintf(stderr, "Unbekannter Name: %s\n", qPrintable(name));
            ++failures;
        }
    }
    // The outer loop runs over the table and not over the arguments. The pictures therefore come
    // in table order, and a name given twice is rendered once.
    for (const Entry& entry : Entries()) {
        if (!wanted.isEmpty() && !wanted.contains(QLatin1String(entry.name)))
            continue;
        // Builds the window together with its set-up; from here on, one pointer owns both.
        WindowPtr window = entry.make();
        window->show();
        // Lets the events of showing, layout and painting run first, so that the picture has the
        // final sizes.
        QApplication::processEvents();
        const QString path = QDir(folder).filePath(QLatin1String(entry.name) + QStringLiteral(".png"));
        // The path goes to the standard output when the file was written, and errors go to the
        // standard error stream, so a script can read the list of pictures.
        if (Picture(*window).save(path)) {
            std::printf("%s\n", qPrintable(path));
        } else {
            std::fprintf(stderr, "%s konnte nicht geschrieben werden.\n", qPrintable(path));
            ++failures;
        }
        // Destroys the window and, through its Keeper, the set-up with its temporary folder before
        // the next entry is built. Projects do not pile up, and an entry finds no window of an
        // earlier one.
        window.reset();
        // Handles events that closing the window has left in the queue, so they do not reach into
        // the next picture.
        QApplication::processEvents();
    }
    // Takes the scratch folder out of use while it still exists; it is deleted when main returns.
    shell::SetUserDataFolder({});
    return failures == 0 ? 0 : 1;
}
