/*
 * Drives the settings dialog through its widgets and checks what reaches the objects behind it:
 * the project settings, user info, currencies, file history, program colours and the start-up
 * choice in the registry. The fixture owns these objects and hands them to the dialog, partly
 * through a context of pointers. A test sets values and handlers, calls Open(), works the controls
 * by object name and ends with OK or Cancel; handlers must be set before Open(), which connects
 * them. Changes are then read from the owners, from the watcher's flags or from a saved section
 * compared byte for byte.
 */
#include "shell/ui/propertydlg.h"

#include "calc/kumufeld.h"
#include "model/currency.h"
#include "model/passwordhash.h"
#include "model/ui/realedit.h"
#include "platform/binarystream.h"
#include "platform/scriptedui.h"
#include "shell/programsettings.h"
#include "shell/recentfiles.h"
#include "shell/settings.h"
#include "shell/watchit.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace shell;

namespace {

// Gives the object's whole saved state as bytes. Comparing two such results shows that no stored
// value changed, without asking for each setting.
QByteArray Section(const model::TOptionObject& object)
{
    QByteArray bytes;
    {
        platform::BinaryWriter writer(bytes);
        object.SaveToFile(writer);
    }
    return bytes;
}

// Offsets in a settings section: the tag block, then the payload.
constexpr int kWritableOffset = 256 + 2;
// The password block starts with a length byte at offset 273, and its characters follow from 274
// on. One test reads a password from here, another puts one in.
constexpr int kPasswordOffset = 256 + 17;

class PropertyDlgTest : public ::testing::Test {
protected:
    PropertyDlgTest()
    {
        QStandardPaths::setTestModeEnabled(true);
        // The start-up choice goes to a registry of the test's own.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_registryFolder.path());
        // A path set here applies to QSettings objects created afterwards, so this has to come
        // before a dialog or a helper opens the registry.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_registryFolder.path());
        platform::ui::TUserWin::SetAssistantEnabled(false);
        // Gives two currencies with DM at index 1 as the current one and the euro at index 0. The
        // currency tests rely on this order.
        m_currencies.SetEuroDefaults();
        m_context.currencyTab = &m_currencies;
        m_context.userInfo = &m_userInfo;
        m_history = std::make_unique<TFileHistory>();
        m_history->SetDepth(6);
        m_context.history = m_history.get();
        m_context.program = &m_program;
        // Filling the tables above may already have marked the project as changed. The tests
        // compare the flags with exact values, so each starts from zero.
        testsupport::ClearWatchFlags(m_watcher);
    }
    ~PropertyDlgTest() override
    {
        // The dialog goes first. The history and the strings its signal handlers write to are
        // declared after m_dialog and would otherwise be destroyed before it.
        m_dialog.reset();
        platform::ui::TUserWin::SetAssistantEnabled(true);
    }

    // The dialog with the colour dialog answered by the test.
    class TColorPickingDlg : public TPropertyDlg {
    public:
        explicit TColorPickingDlg(PropertyDlgTest& test)
            : TPropertyDlg(test.m_settings, test.m_context), m_test(test)
        {
        }

    protected:
        // Takes the place of the modal colour dialog, so clicking a colour does not block the
        // test. The returned optional holds a value in every case; an invalid m_nextColor, which
        // is also its initial state, stands for a cancelled choice. The title is noted even then.
        std::optional<QColor> ChooseColorValue(const QColor&, const QString& title) override
        {
            m_test.m_colorTitles << title;
            return m_test.m_nextColor;
        }

    private:
        PropertyDlgTest& m_test;
    };

    // Replaces the dialog of an earlier call. Widget pointers taken from that one are invalid
    // afterwards, so a test has to fetch them again after each Open().
    TPropertyDlg& Open()
    {
        m_dialog = std::make_unique<TColorPickingDlg>(*this);
        // Takes the section at the moment of the signal, not after the dialog has closed. This
        // shows what a save started by the signal would write.
        QObject::connect(m_dialog.get(), &TPropertyDlg::saveRequested, [this] {
            m_savedSection = Section(m_settings);
            ++m_saves;
        });
        QObject::connect(m_dialog.get(), &TPropertyDlg::currencyStatus, [this](const QString& text) { m_status = text; });
        // Connected only if the test supplied a handler, because the dialog behaves differently
        // without a receiver: OK then switches the currency itself, and the button for converting
        // values stays disabled.
        if (m_onCurrencyChosen)
            QObject::connect(m_dialog.get(), &TPropertyDlg::currencyChosen, m_onCurrencyChosen);
        if (m_onConvertValues)
            QObject::connect(m_dialog.get(), &TPropertyDlg::convertValuesRequested, m_onConvertValues);
        m_dialog->show();
        return *m_dialog;
    }

    template <class T>
    T* Get(const char* name)
    {
        // A wrong name is reported together with the name. The check is an EXPECT because the
        // ASSERT macros can be used only in functions that return void.
        T* child = m_dialog->findChild<T*>(QLatin1String(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Near the left edge: a check box reacts only on its box and text, which
    // may be narrower than the layout made it.
    void Click(const char* name)
    {
        auto* button = Get<QAbstractButton>(name);
        // The point is 8 pixels from the left, or the middle if the button is narrower than 16: a
        // width of 100 gives 8, a width of 10 gives 5.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(std::min(8, button->width() / 2), button->height() / 2));
    }
    // Replaces the old text key by key, so the edit signals each change and applies its input
    // rules as with a real user. Setting the text directly would skip both the single steps and
    // the validator.
    void Type(const char* name, const QString& text)
    {
        auto* edit = Get<QLineEdit>(name);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }
    QString Text(const char* name) { return Get<QLabel>(name)->text(); }
    bool Enabled(const char* name) { return Get<QWidget>(name)->isEnabled(); }

    // Opens the registry anew for each call and gives an invalid value if the key is missing,
    // which the tests use to tell "never stored" from a stored number.
    QVariant StoredStartChoice()
    {
        return QSettings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"))
            .value(kControlRegistryKey + QStringLiteral("/Select By Start"));
    }
    // An invalid value removes the key, so a row of a table can also ask for the state before the
    // first choice.
    void StoreStartChoice(const QVariant& value)
    {
        QSettings registry(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
        const QString key = kControlRegistryKey + QStringLiteral("/Select By Start");
        if (value.isValid())
            registry.setValue(key, value);
        else
            registry.remove(key);
    }

    QTemporaryDir m_registryFolder;
    platform::ScriptedUiGuard m_ui;
    // Declared before the settings, the user info and the currencies that are given it, so it is
    // built before them and destroyed after them.
    TWatchIt m_watcher;
    TPropertyObject m_settings{m_watcher};
    TUserInfo m_userInfo{m_watcher};
    model::TCurrencyTab m_currencies{m_watcher};
    TProgramSettings m_program;
    TPropertyDlgContext m_context;
    std::unique_ptr<TPropertyDlg> m_dialog;

    std::unique_ptr<TFileHistory> m_history;
    std::function<void(TPropertyDlg&)> m_onCurrencyChosen;
    std::function<void(TPropertyDlg&)> m_onConvertValues;
    int m_saves = 0;
    QByteArray m_savedSection;
    QString m_status;
    QStringList m_colorTitles;
    QColor m_nextColor;
};

// Changes something on several pages and expects each value at its own owner after one OK. Values
// the visible pages do not offer must come through unchanged.
TEST_F(PropertyDlgTest, OkWritesEveryPageBackToItsOwner)
{
    // The insert mode, the undo count and the logo are not touched in the dialog below. They get
    // values of their own here so that a reset to defaults on OK would be noticed.
    m_settings.SetInsertMode(kInsertBefore);
    m_settings.SetUndoCount(7);
    m_userInfo.SetLogoFile(QStringLiteral("logo.bmp"));
    testsupport::ClearWatchFlags(m_watcher);
    TPropertyDlg& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Einstellungen"));
    auto* pages = Get<QTabWidget>("PageControl");
    EXPECT_EQ(pages->currentIndex(), 0);
    // The two pages exist in the dialog but their tabs are hidden, so their controls can still be
    // found by name.
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(Get<QWidget>("tsStrukturfenster"))));
    EXPECT_FALSE(pages->isTabVisible(pages->indexOf(Get<QWidget>("tsBenutzerInfo"))));
    EXPECT_EQ(Get<QSpinBox>("spnHistory")->value(), 6);
    EXPECT_EQ(Get<QComboBox>("cboDecimals")->currentText(), QStringLiteral("2"));
    EXPECT_TRUE(Get<QCheckBox>("chkStartDialog")->isChecked()) << "no stored choice counts as asking";

    Click("chkStatusLine");
    Click("chkAssistant");
    // The index in this list is the number of decimals itself, so index 4 must arrive as 4.
    Get<QComboBox>("cboDecimals")->setCurrentIndex(4);
    Get<QSpinBox>("spnHistory")->setValue(9);
    Click("chkStartDialog");
    Click("rbUpdateTables");
    // The choice of updating tables does not open the factor field; the check box for the factor
    // does, in the next step.
    EXPECT_FALSE(Enabled("edtFactorValue"));
    Click("chkFactor");
    EXPECT_TRUE(Enabled("edtFactorValue"));
    EXPECT_EQ(Text("lblFactorSymbol"), QStringLiteral("DM"));
    Type("edtFactorText", QStringLiteral("M"));
    Type("edtFactorValue", QStringLiteral("1000000"));
    Click("chkSuppressZero");
    Click("rbCalcOwn");
    EXPECT_FALSE(Enabled("edtEditor"));
    Click("rbNotesExtern");
    Type("edtEditor", QStringLiteral("/usr/bin/notizen"));
    // Typed with a dot on purpose: the settings are expected to keep the extension as "odt".
    Get<QComboBox>("cboExtension")->setEditText(QStringLiteral(".odt"));
    // The sample's parts: the first column, the third row, a negative number.
    auto* sample = Get<QWidget>("imgSample");
    m_nextColor = QColor(0x11, 0x22, 0x33);
    // The three sample clicks hit different parts, and the dialog's titles, noted in order, tell
    // which part it took each point for: names at (10, 10), result rows at (100, 50), negative
    // numbers at (80, 30).
    QTest::mouseClick(sample, Qt::LeftButton, {}, QPoint(10, 10));
    m_nextColor = QColor(0x44, 0x55, 0x66);
    QTest::mouseClick(sample, Qt::LeftButton, {}, QPoint(100, 50));
    m_nextColor = QColor();
    Click("btnColorNeg"); // cancelled
    m_nextColor = QColor(0x77, 0x88, 0x99);
    QTest::mouseClick(sample, Qt::LeftButton, {}, QPoint(80, 30));
    // Four titles for three colours, since the cancelled choice asked as well.
    EXPECT_EQ(m_colorTitles, (QStringList{QStringLiteral("Farbe Zeilen- und Spaltennamen"),
                                          QStringLiteral("Farbe von Ergebniszeilen"),
                                          QStringLiteral("Farbe der negativen Zahlen"),
                                          QStringLiteral("Farbe der negativen Zahlen")}));

    Click("btnOK");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(m_ui->messages.empty());
    EXPECT_FALSE(m_settings.IsStatusLine());
    EXPECT_FALSE(m_settings.IsAssistant());
    EXPECT_EQ(m_settings.GetDecimals(), 4);
    EXPECT_EQ(m_history->Depth(), 9);
    EXPECT_EQ(StoredStartChoice().toInt(), 2);
    EXPECT_TRUE(m_settings.IsUpdateTables());
    EXPECT_TRUE(m_settings.IsFactorOutput());
    EXPECT_EQ(m_settings.GetFactorText(), QStringLiteral("M"));
    EXPECT_EQ(m_settings.GetOutputFactor(), Extended(1000000));
    EXPECT_FALSE(m_settings.IsSuppressZeroRows());
    EXPECT_TRUE(m_settings.IsOwnCalculator());
    EXPECT_FALSE(m_settings.IsOwnNotesEditor());
    EXPECT_EQ(m_settings.GetExternalEditor(), QStringLiteral("/usr/bin/notizen"));
    EXPECT_EQ(m_settings.GetNotesExtension(), QStringLiteral("odt"));
    // The colours are kept with red in the lowest byte, so red 0x11, green 0x22, blue 0x33 becomes
    // 0x332211. The third value is that of the last click; the cancelled choice before it left no
    // trace.
    EXPECT_EQ(m_program.TableColors(), (calc::TTableColors{0x332211, 0x665544, 0x998877}));
    // What the hidden pages and the protection page hold stays.
    EXPECT_EQ(m_settings.GetInsertMode(), kInsertBefore);
    EXPECT_EQ(m_settings.GetUndoCount(), 7);
    EXPECT_EQ(m_userInfo.GetLogoFile(), QStringLiteral("logo.bmp"));
    EXPECT_TRUE(m_settings.IsWritable());
    EXPECT_FALSE(m_settings.HasPassword());
    EXPECT_EQ(m_currencies.GetCurrent(), 1);
    EXPECT_EQ(m_watcher.Flags(), TWatchIt::kNeedsRecalc | TWatchIt::kDataChanged);
    // The dialog asks for a save only when the protection is switched on, which did not happen
    // here.
    EXPECT_EQ(m_saves, 0);
}

// The settings, the logo and the currency of one OK are one change; an OK
// that changes nothing marks nothing.
TEST_F(PropertyDlgTest, OneOkIsOneChange)
{
    // The flags alone would not show whether they were set once or several times, so the spies
    // count the signals.
    QSignalSpy status(&m_watcher, &TWatchIt::statusChanged);
    QSignalSpy recalcs(&m_watcher, &TWatchIt::recalcRequired);
    Open();
    Click("btnOK");
    ASSERT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(status.count(), 0);
    EXPECT_EQ(m_watcher.Flags(), 0);

    Open();
    Get<QComboBox>("cboDecimals")->setCurrentIndex(3);
    Get<QLineEdit>("edtLogo")->setText(QStringLiteral("logo.bmp"));
    // Index 0 is the euro, while DM at index 1 was current, so this is a real change and also
    // needs a recalculation.
    Get<QComboBox>("cboCurrency")->setCurrentIndex(0);
    Click("btnOK");
    ASSERT_EQ(m_dialog->result(), QDialog::Accepted);
    EXPECT_EQ(m_settings.GetDecimals(), 3);
    EXPECT_EQ(m_userInfo.GetLogoFile(), QStringLiteral("logo.bmp"));
    EXPECT_EQ(m_currencies.GetCurrent(), 0);
    // Three owners changed, yet the status is signalled once.
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(recalcs.count(), 1);
    EXPECT_EQ(m_watcher.Flags(), TWatchIt::kNeedsRecalc | TWatchIt::kDataChanged);
    EXPECT_TRUE(m_ui->messages.empty());
}

TEST_F(PropertyDlgTest, CancelWritesNothingAndShowsTheCurrency)
{
    const QByteArray before = Section(m_settings);
    Open();
    Click("chkStatusLine");
    Click("chkFactor");
    Type("edtFactorValue", QStringLiteral("5"));
    Click("chkWriteProtect");
    Get<QSpinBox>("spnHistory")->setValue(1);
    Click("chkStartDialog");
    m_nextColor = Qt::red;
    Click("btnColorFixed");
    Click("btnCancel");
    EXPECT_EQ(m_dialog->result(), QDialog::Rejected);
    // The comparison covers the settings in the section. History depth, start-up choice and
    // colours live elsewhere and are checked one by one below.
    EXPECT_EQ(Section(m_settings), before);
    EXPECT_EQ(m_history->Depth(), 6);
    EXPECT_FALSE(StoredStartChoice().isValid());
    EXPECT_EQ(m_program.TableColors(), calc::TTableColors());
    // Cancel still sends the symbol of the current currency, so that a status display matches the
    // currency really in force.
    EXPECT_EQ(m_status, QStringLiteral("DM"));
    EXPECT_EQ(m_watcher.Flags(), 0);
    // The protection was ticked before Cancel, but the question about it belongs to OK and must
    // not appear.
    EXPECT_TRUE(m_ui->messages.empty());
}

TEST_F(PropertyDlgTest, AFactorOfZeroIsRefusedAndNothingIsWritten)
{
    const QByteArray before = Section(m_settings);
    Open();
    Click("chkStatusLine");
    Click("chkFactor");
    Type("edtFactorValue", QStringLiteral("0"));
    // Goes back to the first page, so that the check below proves the dialog itself turned to the
    // page with the wrong value.
    Get<QTabWidget>("PageControl")->setCurrentIndex(0);
    Click("btnOK");
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(m_ui->MessageTexts(), QStringList{QStringLiteral("Der Faktor muss eine Zahl ungleich 0 sein.")});
    EXPECT_EQ(Get<QTabWidget>("PageControl")->currentWidget(), Get<QWidget>("tsBerechnungen"));
    // The status line was changed on another page with a valid value. It is not written either, so
    // the factor has to be checked before the first value is stored.
    EXPECT_EQ(Section(m_settings), before);
}

// Switching the protection on asks first; Cancel keeps the dialog and
// applies nothing, OK saves the project at once with the new protection and
// the password's hash.
TEST_F(PropertyDlgTest, ANewPasswordAndTheProtectionAreSavedAtOnce)
{
    Open();
    EXPECT_EQ(m_dialog->PasswordState(), TPropertyDlg::kPasswordNone);
    EXPECT_EQ(Get<QPushButton>("btnPassword")->text(), QStringLiteral("Kennwort übernehmen"));
    EXPECT_FALSE(Enabled("edtPasswordRepeat"));
    EXPECT_EQ(Text("lblProtectInfo"), QStringLiteral("Schreibschutz nicht aktiv"));

    Type("edtPassword", QStringLiteral("abc"));
    EXPECT_TRUE(Enabled("edtPasswordRepeat"));
    // The password field holds "abc" and the repetition is still empty, so the button stays
    // disabled until both are equal.
    EXPECT_FALSE(Enabled("btnPassword")) << "the repetition differs";
    Type("edtPasswordRepeat", QStringLiteral("abc"));
    EXPECT_TRUE(Enabled("btnPassword"));
    Click("btnPassword");
    EXPECT_EQ(m_dialog->PasswordState(), TPropertyDlg::kPasswordSet);
    EXPECT_EQ(Get<QPushButton>("btnPassword")->text(), QStringLiteral("Kennwort löschen"));
    EXPECT_FALSE(Enabled("edtPasswordRepeat"));
    EXPECT_EQ(Text("lblProtectInfo"), QStringLiteral("Schreibschutz nicht aktiv, Passwort vergeben"));
    EXPECT_TRUE(Enabled("chkCompress"));
    Click("chkWriteProtect");
    // Compression can be chosen only while the protection is off; the box is enabled just before
    // the click and disabled right after it.
    EXPECT_FALSE(Enabled("chkCompress"));
    EXPECT_EQ(Text("lblProtectInfo"), QStringLiteral("Schreibschutz mit Passwort aktiv"));

    // Taken after the password was applied in the dialog and just before OK, so the later
    // comparison shows what the cancelled OK did.
    const QByteArray before = Section(m_settings);
    // Answers the next message box with Cancel. The second OK has no queued answer and goes on
    // with the scripted default.
    m_ui->answers.push_back(platform::MbCancel);
    Click("btnOK");
    // An ASSERT, because the lines below read the first message by index.
    ASSERT_EQ(m_ui->messages.size(), 1u);
    EXPECT_EQ(m_ui->messages[0].kind, platform::MsgKind::Information);
    EXPECT_EQ(m_ui->messages[0].buttons, platform::MbOk | platform::MbCancel);
    EXPECT_EQ(m_ui->messages[0].text,
              QStringLiteral("Sie haben das Projekt mit einem Schreibschutz versehen.\nEs wird jetzt gespeichert, "
                             "da ein speichern mit Schreibschutz nicht mehr möglich ist."));
    EXPECT_TRUE(m_dialog->isVisible());
    EXPECT_EQ(Section(m_settings), before);
    EXPECT_EQ(m_saves, 0);

    Click("btnOK");
    EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
    ASSERT_EQ(m_saves, 1);
    // The byte is already 0 in the section taken when the save was requested. The settings must
    // therefore be written before the signal is sent; otherwise the saved project would still be
    // open for writing.
    EXPECT_EQ(m_savedSection.at(kWritableOffset), 0) << "the saved file is already protected";
    // Reads the length byte at 273 and that many characters from 274 on. The cast to an unsigned
    // byte keeps lengths above 127 from turning negative.
    const QString stored = QString::fromLatin1(
        m_savedSection.mid(kPasswordOffset + 1, std::uint8_t(m_savedSection.at(kPasswordOffset))));
    EXPECT_TRUE(model::IsPasswordHash(stored));
    EXPECT_TRUE(model::PasswordMatches(QStringLiteral("abc"), stored));
    EXPECT_FALSE(m_settings.IsWritable());
}

// A stored password, as a hash or in the older form, must be typed before
// the protection or the password can be changed; the dialog is then usable
// on a protected project, where only the currency is kept from the user.
TEST_F(PropertyDlgTest, AStoredPasswordMustBeTypedToLiftTheProtection)
{
    // Both forms run through the same steps, because a project with an old plain password must
    // behave like one with a hash.
    for (const bool olderForm : {false, true}) {
        SCOPED_TRACE(olderForm ? "older form" : "hash");
        m_settings.SetWritable(false);
        m_settings.SetPassword(QStringLiteral("geheim"));
        if (olderForm) {
            // Setting a password does not produce the older form, so the plain text is put into a
            // saved section in place of the 256 bytes from offset 273 on, and the section is
            // loaded again.
            QByteArray section = Section(m_settings);
            section.replace(kPasswordOffset, 256, testsupport::ShortStringBlock("geheim"));
            platform::BinaryReader reader(section);
            ASSERT_TRUE(m_settings.LoadFromFile(reader));
            ASSERT_EQ(m_settings.GetStoredPassword(), QStringLiteral("geheim"));
        }
        const QString stored = m_settings.GetStoredPassword();
        testsupport::ClearWatchFlags(m_watcher);
        // Marks the project as protected for the rest of the program. The dialog shows this in its
        // title and disables the currency controls, but leaves OK enabled so that the protection
        // can be lifted.
        m_watcher.SetWriteAllowed(false);
        Open();
        EXPECT_EQ(m_dialog->windowTitle(), QStringLiteral("!  -  Einstellungen  -  !"));
        EXPECT_FALSE(Enabled("cboCurrency"));
        EXPECT_FALSE(Enabled("btnConvertValues"));
        EXPECT_TRUE(Enabled("btnOK"));
        EXPECT_TRUE(Get<QCheckBox>("chkWriteProtect")->isChecked());
        EXPECT_EQ(Text("lblProtectInfo"), QStringLiteral("Schreibschutz mit Passwort aktiv"));
        EXPECT_FALSE(Enabled("chkWriteProtect"));
        EXPECT_FALSE(Enabled("btnPassword"));
        // The check against the stored value runs when the typing pauses.
        Type("edtPassword", QStringLiteral("gehei"));
        // A fixed wait, since the box is disabled before the check as well. Polling for "disabled"
        // would succeed at once and prove nothing about the wrong password.
        QTest::qWait(500);
        EXPECT_FALSE(Enabled("chkWriteProtect"));
        // In the older form the stored value is the password itself, so typing it has to work;
        // only a hash must be refused as input.
        if (!olderForm) {
            Get<QLineEdit>("edtPassword")->setText(stored);
            QTest::qWait(500);
            EXPECT_FALSE(Enabled("chkWriteProtect")) << "the stored hash is no password";
        }
        Type("edtPassword", QStringLiteral("geheim"));
        // Polls until the delayed check has run, up to the macro's time limit, and goes on as soon
        // as the box is enabled.
        QTRY_VERIFY(Enabled("chkWriteProtect"));
        EXPECT_TRUE(Enabled("btnPassword"));
        Click("chkWriteProtect");
        EXPECT_TRUE(Enabled("chkCompress"));
        Click("btnOK");
        EXPECT_EQ(m_dialog->result(), QDialog::Accepted);
        // Lifting the protection needs no question and no immediate save, unlike switching it on.
        EXPECT_TRUE(m_ui->messages.empty());
        EXPECT_TRUE(m_settings.IsWritable());
        // The password was typed only to unlock the controls. Hashing it again on OK would change
        // the stored value, and in the older form would replace the plain text.
        EXPECT_EQ(m_settings.GetStoredPassword(), stored) << "an unchanged password keeps its value";
        // The watcher was blocked by the test, not by the dialog, so the test has to release it
        // before the next opening and the next round.
        m_watcher.SetWriteAllowed(true);

        // "Kennwort löschen" removes it.
        Open();
        // The password is asked for at each opening, even though the project is no longer
        // protected; without it the button for removing it stays disabled.
        Type("edtPassword", QStringLiteral("geheim"));
        QTRY_VERIFY(Enabled("btnPassword"));
        Click("btnPassword");
        EXPECT_EQ(Get<QLineEdit>("edtPassword")->text(), QString());
        EXPECT_EQ(Get<QPushButton>("btnPassword")->text(), QStringLiteral("Kennwort übernehmen"));
        EXPECT_EQ(Text("lblProtectInfo"), QStringLiteral("Schreibschutz nicht aktiv"));
        Click("btnOK");
        EXPECT_FALSE(m_settings.HasPassword());
    }
}

// "Auswahldialog bei TIVARO Start anzeigen" against "Select By Start".
TEST_F(PropertyDlgTest, TheStartUpChoiceFollowsTheRegistry)
{
    struct Case {
        QVariant stored;
        bool shown;
        bool toggle;
        QVariant after;
    };
    // Missing and unreadable values count as showing the dialog and are written back as 3.
    // Switching it off stores 2, switching it on stores 3. A stored 1 left alone stays 1 and is
    // not turned into 2, although both leave the box unticked.
    const Case cases[] = {
        {QVariant(), true, false, 3},
        {QVariant(), true, true, 2},
        {3, true, true, 2},
        {QStringLiteral("kaputt"), true, false, 3},
        {1, false, false, 1},
        {0, false, true, 3},
        {2, false, false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString() + (c.toggle ? " umgeschaltet" : ""));
        StoreStartChoice(c.stored);
        Open();
        EXPECT_EQ(Get<QCheckBox>("chkStartDialog")->isChecked(), c.shown);
        if (c.toggle)
            Click("chkStartDialog");
        Click("btnOK");
        // Compared as text, since a value read back from a settings file may come as a string
        // while the table holds numbers.
        EXPECT_EQ(StoredStartChoice().toString(), c.after.toString());
    }
}

TEST_F(PropertyDlgTest, ChoosingAnotherCurrency)
{
    Open();
    auto* list = Get<QComboBox>("cboCurrency");
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->currentText(), QStringLiteral("DM"));
    EXPECT_EQ(m_dialog->OpenedCurrency(), QStringLiteral("DM"));

    // The currency change's dialog decides; here it puts the list back.
    int asked = 0;
    // Stands in for a currency change that the user gives up. It is set before the next Open(),
    // which connects it.
    m_onCurrencyChosen = [&](TPropertyDlg& dialog) {
        ++asked;
        dialog.ShowCurrentCurrency();
    };
    Open();
    // Open() has replaced the dialog, so the list of the earlier one no longer exists.
    list = Get<QComboBox>("cboCurrency");
    list->setCurrentIndex(0);
    // Putting the list back to DM changes its selection again, but must not ask a second time.
    EXPECT_EQ(asked, 1);
    // The handler runs inside setCurrentIndex, so the list already shows DM when that call
    // returns.
    EXPECT_EQ(list->currentText(), QStringLiteral("DM"));
    Click("btnOK");
    EXPECT_EQ(m_currencies.GetCurrent(), 1);

    // Without it OK makes the chosen currency current.
    m_onCurrencyChosen = nullptr;
    Open();
    Get<QComboBox>("cboCurrency")->setCurrentIndex(0);
    Click("btnOK");
    EXPECT_EQ(m_currencies.GetCurrent(), 0);
    EXPECT_EQ(m_currencies.Symbol(), model::kEuroSign);

    // Nothing converts the values: the button stays off.
    EXPECT_FALSE(Enabled("btnConvertValues"));
    int converted = 0;
    m_onConvertValues = [&](TPropertyDlg&) { ++converted; };
    Open();
    Click("btnConvertValues");
    EXPECT_EQ(converted, 1);
    // With no currencies left the button is disabled even though a handler is connected.
    m_currencies.Clear();
    Open();
    EXPECT_FALSE(Enabled("btnConvertValues"));
}

// A typed extension joins the list for the next opening while the program
// runs; the editor's path and extension are usable only with "Extern".
TEST_F(PropertyDlgTest, ATypedNotesExtensionIsOfferedNextTime)
{
    Open();
    EXPECT_TRUE(Get<QRadioButton>("rbNotesOwn")->isChecked());
    EXPECT_FALSE(Enabled("cboExtension"));
    Click("rbNotesExtern");
    EXPECT_TRUE(Enabled("cboExtension"));
    // Set as free text, not picked from the list, which is what makes the dialog remember a new
    // entry.
    Get<QComboBox>("cboExtension")->setEditText(QStringLiteral("odt"));
    Click("btnOK");

    Open();
    auto* box = Get<QComboBox>("cboExtension");
    // Four entries come with the dialog and the typed one is added at the end, so it is found at
    // index 4. The dialog was built anew, so the entry must be kept outside the dialog object.
    EXPECT_EQ(box->count(), 5);
    EXPECT_EQ(box->currentIndex(), 4);
    EXPECT_EQ(box->currentText(), QStringLiteral("odt"));
    EXPECT_TRUE(Get<QRadioButton>("rbNotesExtern")->isChecked());
    EXPECT_TRUE(Enabled("edtEditor"));

    // The program file comes from a file dialog.
    m_ui->fileNames.push_back(QStringLiteral("/opt/notizen/bin/notizen"));
    // The name queued above answers the file dialog that this button opens, and the dialog puts it
    // into the edit as it is.
    Click("btnEditor");
    EXPECT_EQ(Get<QLineEdit>("edtEditor")->text(), QStringLiteral("/opt/notizen/bin/notizen"));
}

TEST_F(PropertyDlgTest, EditOpensTheRegisteredDialog)
{
    // Here the settings open the dialog themselves through the registered one. m_dialog stays
    // empty, so the helpers that work on it cannot be used and the widgets are looked up directly.
    RegisterPropertyDlg(m_ui.ui());
    // Queued before Edit(), which blocks until the dialog closes. The handler runs in the dialog's
    // event loop and closes it with OK.
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TPropertyDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QComboBox*>(QStringLiteral("cboDecimals"))->setCurrentIndex(0);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnOK")), Qt::LeftButton);
    });
    // Edit() reports an accepted dialog with true, and the new number of decimals has already
    // reached the settings by then.
    EXPECT_TRUE(m_settings.Edit());
    EXPECT_EQ(m_settings.GetDecimals(), 0);
}

} // namespace
