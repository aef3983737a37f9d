#pragma once
// The dialog "Einstellungen" (TPropertyDlg): the editor of the project
// settings (TPropertyObject), registered under the tag "TPropertyObject".
//
// Besides the settings object it fills a few values from their own owners and
// writes each back there on OK: the currency table's current currency, the
// recent-file history's depth, the start-up choice in the registry, the
// table colours of the program settings and the logo of the user information.
//
// The settings dialog is where a write protection is lifted, so it stays
// usable on a protected project: only the currency list and "Werte erneut
// berechnen" are disabled there, and OK writes the values back (the change
// watcher never marks a protected project as changed). A password that is
// set must be typed before the protection or the password can be changed.
//
// The write-protection password never leaves the settings object as text:
// the dialog checks what is typed against the stored value (a salted hash,
// or the password itself in settings of the older form) and hands a newly
// taken password to TPropertyObject::SetPassword, which stores its hash.

#include "platform/ui/userwin.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

namespace model {
class TCurrencyTab;
class TRealEdit;
} // namespace model

namespace platform {
class UiServices;
}

namespace shell {

class TFileHistory;
class TProgramSettings;

class TPropertyDlg;
class TPropertyObject;
class TUserInfo;

// What the dialog calls beyond the settings object; every part may be empty.

// The objects the dialog edits besides the settings; null ones are left out.
struct TPropertyDlgContext {
    model::TCurrencyTab* currencyTab = nullptr;
    TUserInfo* userInfo = nullptr;
    // The recent-file history whose depth the dialog shows and sets; without
    // one the spin edit shows 4 and a new depth goes nowhere.
    TFileHistory* history = nullptr;
    // The program settings whose table colours the sample picture shows and
    // sets; without them it shows the default colours and a choice goes
    // nowhere.
    TProgramSettings* program = nullptr;
};

// The registry key of the program's per-user values, below the QSettings of
// organisation "Kelvarion", application "Tivaro Control".
inline const QString kControlRegistryKey = QStringLiteral("Software/Kelvarion/Tivaro/Control");
// Its value "Select By Start": 3 asks at start (also when missing), 2 does
// not; the start-up choice keeps 0 and 1 as well.
inline const QString kSelectByStartValue = QStringLiteral("Select By Start");

class TPropertyDlg : public platform::ui::TUserWin {
    Q_OBJECT

public:
    // Password button states.
    static constexpr int kPasswordSet = 0;  // "Kennwort löschen"
    static constexpr int kPasswordNone = 1; // "Kennwort übernehmen"

    TPropertyDlg(TPropertyObject& settings, TPropertyDlgContext context, QWidget* parent = nullptr);
    ~TPropertyDlg() override;

    // Modal; true on OK.
    bool Execute();

    // The currency list, for the currency change's dialogs.
    QComboBox* CurrencyList() const { return m_currencyList; }
    // The list back at the currency table's current currency.
    void ShowCurrentCurrency();
    // The name of the currency that was current when the dialog opened.
    const QString& OpenedCurrency() const { return m_openedCurrency; }

    int PasswordState() const { return m_passwordState; }
    // The sample picture's colours as Windows colour values.
    std::int32_t SampleColor(int which) const { return m_colors[which]; }

signals:
    // Another currency than the one current at opening was chosen in the
    // list: the currency change ("Währungsumstellung") either makes it
    // current or puts the list back (ShowCurrentCurrency). Without a
    // receiver OK makes the chosen currency current.
    void currencyChosen(TPropertyDlg& dialog);
    // "Werte erneut berechnen": the conversion of the values ("Werte wandeln").
    void convertValuesRequested(TPropertyDlg& dialog);
    // OK switched the protection on: the project is saved before it applies.
    void saveRequested();
    // The dialog was cancelled; the currency list's text for status panel 10.
    void currencyStatus(const QString& text);

protected:
    void done(int result) override;
    void showEvent(QShowEvent* e) override;
    // The colour dialog; nullopt when cancelled.
    virtual std::optional<QColor> ChooseColorValue(const QColor& initial, const QString& title);

private:
    void BuildGeneralPage(QWidget* page);
    void BuildCalculationPage(QWidget* page);
    void BuildCurrencyPage(QWidget* page);
    void BuildProtectionPage(QWidget* page);
    void BuildOtherPage(QWidget* page);
    void BuildPreviewPage(QWidget* page);
    void BuildHiddenPages();

    void Fill();
    void FillCurrencyList();
    void CurrencyChosen();
    void CurrencyTableClick();
    void ConvertValuesClick();
    void UpdateConvertButton();
    void FactorCheckClick();
    void NotesEditorClick();
    void EditorPathClick();
    void ChooseColor(int which);
    void PasswordButtonClick();
    void UpdateProtection();
    // Whether the typed text is the working password; nullopt while that
    // needs a check against the stored hash that has not run yet.
    std::optional<bool> KnownMatch(const QString& typed) const;
    void CheckTypedPassword();
    void OkClick();
    bool CommitFocusedField();
    void WriteBack();
    void WriteStartChoice();

    TPropertyObject& m_settings;
    TPropertyDlgContext m_context;
    bool m_editable = true;

    // The working password: the stored value while m_workingIsStored, else
    // the text taken with "Kennwort übernehmen" (empty: none).
    QString m_workingPassword;
    bool m_workingIsStored = true;
    int m_passwordState = kPasswordNone;
    // The last check against the stored value: each costs a hash.
    QString m_checkedText;
    bool m_checkedResult = false;
    bool m_checkedValid = false;
    class QTimer* m_checkTimer = nullptr;

    QString m_openedCurrency;
    bool m_fillingCurrencies = false;
    std::int32_t m_colors[3] = {};

    QTabWidget* m_pages = nullptr;
    // "Allgemein"
    QCheckBox* m_statusLineCheck = nullptr;
    QCheckBox* m_assistantCheck = nullptr;
    QCheckBox* m_compressCheck = nullptr;
    QCheckBox* m_startDialogCheck = nullptr;
    QSpinBox* m_historySpin = nullptr;
    QComboBox* m_decimalsBox = nullptr;
    // "Berechnungen"
    QRadioButton* m_newTablesRadio = nullptr;
    QRadioButton* m_updateTablesRadio = nullptr;
    QCheckBox* m_factorCheck = nullptr;
    QLabel* m_factorOne = nullptr;
    QLineEdit* m_factorTextEdit = nullptr;
    QLabel* m_factorSymbol = nullptr;
    QLabel* m_factorEquals = nullptr;
    model::TRealEdit* m_factorEdit = nullptr;
    QLabel* m_factorValueSymbol = nullptr;
    QCheckBox* m_suppressZeroCheck = nullptr;
    // "Währung"
    QComboBox* m_currencyList = nullptr;
    QPushButton* m_currencyTableButton = nullptr;
    QPushButton* m_convertButton = nullptr;
    // "Schreibschutz"
    QCheckBox* m_protectCheck = nullptr;
    QLineEdit* m_passwordEdit = nullptr;
    QLineEdit* m_repeatEdit = nullptr;
    QPushButton* m_passwordButton = nullptr;
    QLabel* m_protectInfo = nullptr;
    // "Sonstiges"
    QRadioButton* m_ownCalculatorRadio = nullptr;
    QRadioButton* m_systemCalculatorRadio = nullptr;
    QRadioButton* m_ownNotesRadio = nullptr;
    QRadioButton* m_externNotesRadio = nullptr;
    QLineEdit* m_editorEdit = nullptr;
    QPushButton* m_editorButton = nullptr;
    QComboBox* m_extensionBox = nullptr;
    // "Druckvorschau"
    QWidget* m_sample = nullptr;
    // Hidden pages.
    QComboBox* m_insertModeBox = nullptr;
    QSpinBox* m_undoSpin = nullptr;
    QLineEdit* m_logoEdit = nullptr;

    QPushButton* m_okButton = nullptr;
};

// Registers the dialog as the editor of TPropertyObject. Each opening takes
// the current model's currency table and user information (none without a
// model), the program's recent-file history and the program settings that
// programSettings answers (none without it); connect, when given, takes each
// opened dialog's requests (saveRequested, currencyStatus) to the program's
// window.
void RegisterPropertyDlg(platform::UiServices& ui, std::function<TProgramSettings*()> programSettings = {},
                         std::function<void(TPropertyDlg&)> connect = {});

} // namespace shell
