// The account dialog driven through its controls by TKAInhalt::Edit: titles
// and options by kind, the formula and time-dynamics dialog, the payment
// split, the stock article and its use count, the number's range, Cancel
// and a write-protected project.

#include "structure/ui/kaform.h"

#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/currency.h"
#include "model/horizon.h"
#include "model/ui/formulapanel.h"
#include "model/ui/realedit.h"
#include "model/ui/zdform.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/kalist.h"
#include "structure/stock.h"
#include "structure/structuretest.h"
#include "structure/ui/rhbdlg.h"

#include "model/ui/uitest.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

using namespace structure;
using namespace structuretest;
using uitest::Child;

namespace {

// Branches of the default accounts tree, by node id.
constexpr std::int32_t kDirectRevenue = 12;
constexpr std::int32_t kDirectCosts = 13;
constexpr std::int32_t kStructureRevenue = 15;
constexpr std::int32_t kStructureCosts = 16;
constexpr std::int32_t kNeutralIncome = 18;
constexpr std::int32_t kNeutralExpenses = 19;

class KAFormTest : public ModelFixture {
protected:
    KAFormTest()
    {
        uitest::UseTestFolders();
        m_model.Time().SetPeriodCount(5);
        RegisterKAForm(m_ui.ui());
        RegisterRHBDlg(m_ui.ui());
    }

    model::TNode* AddAccount(std::int32_t branch, const QString& name)
    {
        return KA().AddChildNode(KA().FindNodeById(branch), name);
    }
    std::unique_ptr<TKAInhalt> Contents(model::TNode* node) { return std::make_unique<TKAInhalt>(m_model, node); }

    // TKAInhalt::Edit with the dialog driven by act.
    bool Edit(model::TNode* node, std::function<void(QWidget&)> act)
    {
        WhenShown(std::move(act));
        testsupport::ClearWatchFlags(Watcher());
        return Contents(node)->Edit();
    }
    static void WhenShown(std::function<void(QWidget&)> act)
    {
        uitest::WhenModal([act](QWidget& window) {
            uitest::ShowActive(window);
            act(window);
        });
    }
    // Clicks near the left edge, where a radio button or a check box has its
    // mark.
    static void Press(QWidget& dialog, const char* name)
    {
        auto* button = Child<QAbstractButton>(dialog, name);
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    // Presses a button that opens a dialog of its own, and waits until the
    // dialog is back on top, with its buttons enabled again.
    static void PressAndReturn(QWidget& dialog, const char* name)
    {
        Press(dialog, name);
        // The window manager's part: the dialog is active again.
        uitest::ShowActive(dialog);
        EXPECT_TRUE(QTest::qWaitFor([&] { return Child<QPushButton>(dialog, "btnCancel")->isEnabled(); }));
    }
    // Types the text into the field and leaves it.
    static void Type(QWidget& dialog, const char* field, const QString& text)
    {
        auto* edit = Child<QLineEdit>(dialog, field);
        edit->setFocus();
        edit->clear();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, Qt::Key_Tab);
    }

    // An article of the stock list, written, with the list unloaded again.
    std::int32_t Article(const QString& name)
    {
        m_ui->inputs = {name};
        TRHBList& list = m_model.RHBList();
        list.LoadFromTable();
        EXPECT_TRUE(list.NewArticle());
        list.ConfirmEdits();
        const std::int32_t id = list.GetArticleId(list.Count() - 1);
        list.ClearArticles(false);
        return id;
    }
    int Users(std::int32_t article)
    {
        TRHBList& list = m_model.RHBList();
        list.LoadFromTable();
        const int users = list.FindArticleById(article)->GetUsers();
        list.ClearArticles(false);
        return users;
    }
    // An account that draws on the article.
    model::TNode* StockAccount(std::int32_t article)
    {
        model::TNode* node = AddAccount(kDirectCosts, QStringLiteral("Mehl"));
        auto contents = Contents(node);
        contents->SetUsesStock(true);
        contents->SetStockArticle(article);
        contents->Commit();
        m_model.Accounts().TakeFlags(*contents);
        return node;
    }

    platform::ScriptedUiGuard m_ui;
};

TEST_F(KAFormTest, TitleAndOptionsFollowTheKind)
{
    struct Case {
        std::int32_t branch;
        const char* title;
        bool radios; // the three choices of stock and provisions
        bool payment;
    };
    const Case cases[] = {
        {kDirectRevenue, "direkte Erlöse definieren", false, false},
        {kDirectCosts, "direkte Kosten definieren", true, false},
        {kStructureRevenue, "Strukturerlöse definieren", false, false},
        {kStructureCosts, "Strukturkosten definieren", true, false},
        {kNeutralIncome, "a.o. Erträge definieren", false, true},
        {kNeutralExpenses, "a.o. Aufwendungen definieren", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto contents = Contents(AddAccount(c.branch, QStringLiteral("Konto")));
        TKAForm form(*contents);
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.title));
        EXPECT_EQ(Child<QRadioButton>(form, "rboLager")->isEnabled(), c.radios);
        EXPECT_EQ(Child<QWidget>(form, "pnlPeriod")->isVisibleTo(&form), c.payment);
        EXPECT_EQ(Child<QComboBox>(form, "cboAttrib")->isEnabled(), !c.payment);
        EXPECT_EQ(Child<QComboBox>(form, "cboAttrib")->itemText(0),
                  c.branch == kDirectCosts || c.branch == kDirectRevenue ? QStringLiteral("ohne Kostenträgerrechnung")
                                                                         : QStringLiteral("ohne BAB-Berechnung"));
    }
    // A neutral expense account may book provisions, never stock.
    auto expenses = Contents(AddAccount(kNeutralExpenses, QStringLiteral("Spende")));
    TKAForm form(*expenses);
    EXPECT_TRUE(Child<QRadioButton>(form, "rboRueckstell")->isEnabled());
    EXPECT_FALSE(Child<QRadioButton>(form, "rboLager")->isEnabled());

    // An apportionment key has neither number nor options.
    TKAInhalt key(m_model, nullptr);
    TKAForm keyForm(key);
    EXPECT_EQ(keyForm.windowTitle(), QStringLiteral("Umlageschlüssel definieren"));
    EXPECT_FALSE(Child<QWidget>(keyForm, "NrEdit")->isEnabled());
    EXPECT_FALSE(Child<QWidget>(keyForm, "gboOptions")->isEnabled());
}

TEST_F(KAFormTest, ProvisionsTurnOffFormulaAndStock)
{
    auto contents = Contents(AddAccount(kStructureCosts, QStringLiteral("Wartung")));
    TKAForm form(*contents);
    uitest::ShowActive(form);
    auto* formula = Child<QPushButton>(form, "F_T_Btn");
    auto* stock = Child<QPushButton>(form, "btnLager");
    EXPECT_TRUE(formula->isEnabled());
    EXPECT_FALSE(stock->isEnabled());
    Press(form, "rboLager");
    EXPECT_TRUE(stock->isEnabled());
    EXPECT_EQ(stock->text(), QStringLiteral("Artikel auswählen oder erfassen..."));
    Press(form, "rboRueckstell");
    EXPECT_FALSE(formula->isEnabled());
    EXPECT_FALSE(stock->isEnabled());
}

// The formula dialog decides the time-dynamics flag: set for a neutral
// account, cleared for the others. A neutral account's edited time dynamics
// goes into KAZDCube; another account's rule into the account, with the
// account itself not among the operands.
TEST_F(KAFormTest, ConfirmedFormulaDialogDecidesTheTimeDynamicsFlag)
{
    auto zins = std::make_unique<TGlobalParam>(m_model.GlobalParams());
    zins->SetName(QStringLiteral("Zins"));
    m_model.GlobalParams().AddParam(std::move(zins));
    AddAccount(kStructureCosts, QStringLiteral("Miete"));

    for (const bool neutral : {true, false}) {
        SCOPED_TRACE(neutral ? "neutral" : "structure");
        model::TNode* node = AddAccount(neutral ? kNeutralExpenses : kStructureCosts, QStringLiteral("Konto"));
        {
            auto contents = Contents(node);
            contents->SetZDMode(!neutral);
            contents->Commit();
        }
        QStringList operands;
        const bool ok = Edit(node, [&](QWidget& dialog) {
            WhenShown([&](QWidget& window) {
                auto& zd = dynamic_cast<model::TZDForm&>(window);
                EXPECT_EQ(zd.windowTitle(), model::AppendCurrencyUnit(QStringLiteral("Konto"), m_model.CurrencyUnit()));
                auto* params = Child<QComboBox>(zd, "ParamBox");
                for (int i = 0; i < params->count(); ++i)
                    operands << params->itemText(i);
                if (neutral)
                    Press(zd, "LinearBtn");
                else
                    Child<model::TParser>(zd, "RV_Parser")->SetFormula(QStringLiteral("2*3"));
                Press(zd, "btnOK");
            });
            PressAndReturn(dialog, "F_T_Btn");
            Press(dialog, "btnOK");
        });
        EXPECT_TRUE(ok);
        auto contents = Contents(node);
        EXPECT_EQ(contents->IsZDMode(), neutral);
        const int kind = contents->GetKAArt();
        EXPECT_EQ(m_model.Accounts().IsZDMode(kind, m_model.Accounts().IndexOfAccountId(kind, IdOf(node))), neutral);
        model::TAleaObjectRef cell(m_model.Cube(kKAZDCube).GetObject({IdOf(node)}, false));
        const auto* course = dynamic_cast<const model::TAleaZD*>(cell.get());
        if (neutral) {
            EXPECT_TRUE(operands.isEmpty());
            ASSERT_NE(course, nullptr);
            EXPECT_EQ(course->ZD().GetCurveType(), model::kZDLinear);
        } else {
            EXPECT_EQ(operands, (QStringList{"GP : Zins", "SK : Miete"}));
            EXPECT_EQ(contents->GetFormula().formula, QStringLiteral("2*3"));
        }
        EXPECT_TRUE(Watcher().GetNeedsRecalc());
    }
}

// Entering 60 for offset 0 and then 70 for offset 1 leaves 40 for offset 1;
// the scroll bar shows the later offsets; OK stores the split.
TEST_F(KAFormTest, PaymentSharesNeverPassOneHundred)
{
    model::TNode* node = AddAccount(kNeutralExpenses, QStringLiteral("Spende"));
    EXPECT_TRUE(Edit(node, [](QWidget& dialog) {
        Type(dialog, "edtPcnt1", QStringLiteral("60"));
        Type(dialog, "edtPcnt2", QStringLiteral("70"));
        EXPECT_EQ(Child<QLineEdit>(dialog, "edtPcnt2")->text(), QStringLiteral("40"));
        EXPECT_EQ(Child<QLabel>(dialog, "lblGesamt")->text(), QStringLiteral("100 %"));
        auto* scroll = Child<QScrollBar>(dialog, "scrPcnt");
        EXPECT_EQ(scroll->maximum(), 19);
        EXPECT_EQ(scroll->pageStep(), 6);
        scroll->setValue(19);
        EXPECT_EQ(Child<QLabel>(dialog, "pnlPcnt1")->text(), QStringLiteral("+19"));
        EXPECT_EQ(Child<QLabel>(dialog, "pnlPcnt6")->text(), QStringLiteral("+24"));
        Type(dialog, "edtPcnt6", QStringLiteral("5"));
        EXPECT_EQ(Child<QLineEdit>(dialog, "edtPcnt6")->text(), QStringLiteral("0"));
        Press(dialog, "btnOK");
    }));
    auto contents = Contents(node);
    EXPECT_EQ(contents->GetPaymentShare(0), 60);
    EXPECT_EQ(contents->GetPaymentShare(1), 40);
    EXPECT_EQ(contents->GetPaymentShare(24), 0);
}

// Name, number and options reach the account on OK; the name is cut to 50
// characters in the account, the tree keeps it whole. A number beyond an
// int16 is refused and the dialog stays open.
TEST_F(KAFormTest, OkStoresTheFieldsAndRefusesANumberOutOfRange)
{
    model::TNode* node = AddAccount(kDirectCosts, QStringLiteral("Fracht"));
    const QString longName = QStringLiteral("Frachtkosten ") + QString(50, QLatin1Char('x'));
    EXPECT_TRUE(Edit(node, [&](QWidget& dialog) {
        Child<QLineEdit>(dialog, "NameEdit")->setText(longName);
        Press(dialog, "PreisNdxCheck");
        Child<QComboBox>(dialog, "cboAttrib")->setCurrentIndex(2);
        Press(dialog, "rboRueckstell");
        Type(dialog, "NrEdit", QStringLiteral("40000"));
        Press(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        Type(dialog, "NrEdit", QStringLiteral("-4711"));
        Press(dialog, "btnOK");
    }));
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].text,
              QStringLiteral("Die Konten-Nr muss eine ganze Zahl zwischen -32.768 und 32.767 sein."));
    auto contents = Contents(node);
    EXPECT_EQ(contents->GetNr(), -4711);
    EXPECT_EQ(contents->GetName(), longName.left(50));
    EXPECT_EQ(node->GetCaption(), longName);
    EXPECT_EQ(contents->GetAttrib(), 2);
    EXPECT_TRUE(contents->UsesPriceIndex());
    EXPECT_TRUE(contents->BooksProvisions());
    EXPECT_FALSE(contents->UsesStock());
    // The list entry follows the flags and the attribute.
    EXPECT_TRUE(m_model.Accounts().UsesPriceIndex(kKADirect, 0));
    EXPECT_TRUE(m_model.Accounts().IsRueckstellung(kKADirect, 0));
    EXPECT_EQ(m_model.Accounts().GetAttrib(kKADirect, 0), 2);
}

// An account that stops drawing on its article, by " - keiner - " or by
// another choice, releases it; Cancel keeps it.
TEST_F(KAFormTest, AnArticleLeftUnselectedLosesItsUser)
{
    const std::int32_t mehl = Article(QStringLiteral("Weizenmehl"));
    struct Case {
        const char* name;
        std::function<void(QWidget&)> act;
        bool confirmed;
    };
    const Case cases[] = {
        {"none picked",
         [](QWidget& dialog) {
             WhenShown([](QWidget& stock) {
                 Child<QComboBox>(stock, "cboArtikel")->setCurrentIndex(0);
                 Press(stock, "btnZuweisen");
             });
             PressAndReturn(dialog, "btnLager");
             EXPECT_EQ(Child<QPushButton>(dialog, "btnLager")->text(),
                       QStringLiteral("Artikel auswählen oder erfassen..."));
             Press(dialog, "btnOK");
         },
         true},
        {"no stock", [](QWidget& dialog) {
             Press(dialog, "rboNormal");
             Press(dialog, "btnOK");
         },
         true},
        {"cancelled", [](QWidget& dialog) {
             Press(dialog, "rboNormal");
             Press(dialog, "btnCancel");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model::TNode* node = StockAccount(mehl);
        ASSERT_EQ(Users(mehl), 1);
        bool shown = false;
        EXPECT_EQ(Edit(node, [&](QWidget& dialog) {
                      shown = Child<QPushButton>(dialog, "btnLager")->text() == QStringLiteral("Weizenmehl");
                      c.act(dialog);
                  }),
                  c.confirmed);
        EXPECT_TRUE(shown) << "the article's name is the button's caption";
        EXPECT_EQ(Users(mehl), c.confirmed ? 0 : 1);
        EXPECT_EQ(Contents(node)->GetStockArticle(), c.confirmed ? -1 : mehl);
        EXPECT_EQ(m_model.RHBList().Count(), 0) << "the dialog lets go of the articles";
        Contents(node)->Delete();
        ASSERT_EQ(Users(mehl), 0);
    }
}

// Picking an article in the stock dialog makes the account draw on it.
TEST_F(KAFormTest, APickedArticleGainsAUser)
{
    const std::int32_t mehl = Article(QStringLiteral("Weizenmehl"));
    model::TNode* node = AddAccount(kDirectCosts, QStringLiteral("Backwaren"));
    EXPECT_TRUE(Edit(node, [](QWidget& dialog) {
        Press(dialog, "rboLager");
        WhenShown([](QWidget& stock) {
            Child<QComboBox>(stock, "cboArtikel")->setCurrentIndex(1);
            Press(stock, "btnZuweisen");
        });
        PressAndReturn(dialog, "btnLager");
        EXPECT_EQ(Child<QPushButton>(dialog, "btnLager")->text(), QStringLiteral("Weizenmehl"));
        Press(dialog, "btnOK");
    }));
    EXPECT_EQ(Contents(node)->GetStockArticle(), mehl);
    EXPECT_TRUE(Contents(node)->UsesStock());
    EXPECT_TRUE(m_model.Accounts().UsesStock(kKADirect, 0));
    EXPECT_EQ(Users(mehl), 1);
}

// Cancel changes nothing, not even the time dynamics of a neutral account,
// which its contents commit also when cancelled.
TEST_F(KAFormTest, CancelChangesNothing)
{
    for (const std::int32_t branch : {kDirectCosts, kNeutralExpenses}) {
        SCOPED_TRACE(branch);
        model::TNode* node = AddAccount(branch, QStringLiteral("Konto"));
        const QByteArray before = Contents(node)->KAObject()->SaveToBuffer();
        EXPECT_FALSE(Edit(node, [](QWidget& dialog) {
            Child<QLineEdit>(dialog, "NameEdit")->setText(QStringLiteral("Anders"));
            Type(dialog, "NrEdit", QStringLiteral("12"));
            Press(dialog, "PreisNdxCheck");
            if (Child<QWidget>(dialog, "pnlPeriod")->isVisible())
                Type(dialog, "edtPcnt1", QStringLiteral("50"));
            WhenShown([](QWidget& zd) {
                if (Child<QWidget>(zd, "LinearBtn")->isVisible())
                    Press(zd, "LinearBtn");
                else
                    Child<model::TParser>(zd, "RV_Parser")->SetFormula(QStringLiteral("7"));
                Press(zd, "btnOK");
            });
            PressAndReturn(dialog, "F_T_Btn");
            Press(dialog, "btnCancel");
        }));
        EXPECT_EQ(Contents(node)->KAObject()->SaveToBuffer(), before);
        EXPECT_EQ(node->GetCaption(), QStringLiteral("Konto"));
        EXPECT_EQ(model::TAleaObjectRef(m_model.Cube(kKAZDCube).GetObject({IdOf(node)}, false)).get(), nullptr);
        EXPECT_EQ(Watcher().Flags(), 0);
    }
}

// Without edit permission OK writes nothing into the account but hands the
// account's flags to its list entry.
TEST_F(KAFormTest, WriteProtectedOkOnlyCopiesTheFlags)
{
    model::TNode* node = AddAccount(kDirectCosts, QStringLiteral("Energie"));
    {
        auto contents = Contents(node);
        contents->SetUsesPriceIndex(true);
        contents->Commit();
    }
    ASSERT_FALSE(m_model.Accounts().UsesPriceIndex(kKADirect, 0));
    const QByteArray before = Contents(node)->KAObject()->SaveToBuffer();
    Watcher().SetWriteAllowed(false);
    EXPECT_TRUE(Edit(node, [](QWidget& dialog) {
        EXPECT_TRUE(dialog.windowTitle().startsWith(QStringLiteral("!  -  ")));
        EXPECT_TRUE(Child<QLineEdit>(dialog, "NameEdit")->isReadOnly());
        Press(dialog, "PreisNdxCheck");
        Press(dialog, "rboRueckstell");
        Press(dialog, "btnOK");
    }));
    EXPECT_EQ(Contents(node)->KAObject()->SaveToBuffer(), before);
    EXPECT_TRUE(m_model.Accounts().UsesPriceIndex(kKADirect, 0));
    EXPECT_FALSE(m_model.Accounts().IsRueckstellung(kKADirect, 0));
    EXPECT_EQ(Watcher().Flags(), 0);
}

} // namespace
