#pragma once
// The start-up choice (TStartIt) and its welcome dialog (TStartItForm): when
// the program starts without a project file, the user opens an existing
// project, the last one or a new one. The answer can be remembered per user
// in the registry value "Select By Start" below the key given (0 existing,
// 1 last, 2 new, 3 ask; missing or unreadable counts as ask).
//
// How the main window uses it at start-up without a file argument:
//   app::TStartIt start;
//   start.SetLastFile(history.First());
//   start.SetProductWord(QStringLiteral("Tivaro"));
//   start.SetSuffix(QStringLiteral("Control"));
//   start.SetRegistryKey(shell::kHistoryRegistryKey);
//   int offered = app::kOfferExisting | app::kOfferNew;
//   if (!last.isEmpty() && QFileInfo::exists(last)) offered |= app::kOfferLast;
//   start.SetOfferedChoices(offered);
//   switch (start.Execute()) {
//   case app::kStartExisting: the open command; break;
//   case app::kStartLast: add the last file to the history and load it; break;
//   default: the New command, then the settings dialog;
//   }
// and lets `start` go, which writes the choice back.

#include "platform/ui/userwin.h"

#include <QString>

#include <functional>

class QCheckBox;
class QRadioButton;

namespace app {

enum TStartChoice : int {
    kStartExisting = 0,
    kStartLast = 1,
    kStartNew = 2,
    kStartAsk = 3,
};

// Bits of the offered choices.
inline constexpr int kOfferExisting = 1;
inline constexpr int kOfferLast = 2;
inline constexpr int kOfferNew = 4;
inline constexpr int kOfferAll = 7;

class TStartItForm;

class TStartIt {
public:
    TStartIt();
    // Writes the stored choice back under the key given (failure ignored).
    ~TStartIt();
    TStartIt(const TStartIt&) = delete;
    TStartIt& operator=(const TStartIt&) = delete;

    // Only the first key given counts. Reads "Select By Start"; when that
    // cannot be read the dialog is asked for and 3 is written. A key that
    // does not exist is not made.
    void SetRegistryKey(const QString& key);
    void SetProductWord(const QString& word) { m_productWord = word; }
    void SetSuffix(const QString& suffix) { m_suffix = suffix; }
    void SetLastFile(const QString& path) { m_lastFile = path; }
    // Bits kOfferExisting, kOfferLast, kOfferNew; all at creation.
    void SetOfferedChoices(int bits) { m_offered = bits & kOfferAll; }

    // kStartExisting, kStartLast or kStartNew: the stored answer, or the
    // dialog's; a cancelled dialog answers kStartNew and stores nothing. A
    // stored kStartLast while no last file is offered brings the dialog, so
    // a vanished last project is never opened blindly.
    int Execute();

    bool Ask() const { return m_ask; }
    int StoredChoice() const { return m_choice; }

    // Runs the prepared dialog modally; tests put their own in its place.
    using DialogRunner = std::function<int(TStartItForm&)>;
    void SetDialogRunner(DialogRunner runner) { m_runner = std::move(runner); }

private:
    bool m_ask = true;
    int m_choice = kStartAsk;
    QString m_productWord;
    QString m_registryKey;
    QString m_suffix;
    QString m_lastFile;
    int m_offered = kOfferAll;
    bool m_keyGiven = false;
    DialogRunner m_runner;
};

class TStartItForm : public platform::ui::TUserWin {
    Q_OBJECT

public:
    explicit TStartItForm(QWidget* parent = nullptr);
    ~TStartItForm() override;

    // Caption, radio-button texts, the last file's caption or hint, enabled
    // buttons and the checked one.
    void Prepare(const QString& productWord, const QString& suffix, const QString& lastFile, int offered);
    // The checked radio button's choice.
    int CheckedChoice() const;
    bool DontShowAgain() const;

    // The caption of LastRadio for a last file: the whole path when it has
    // fewer than 29 characters, else "..." and as many of its last folders,
    // each whole, as keep it below 29 (the file name always). LastRadio's
    // tip shows the whole path.
    static QString LastFileCaption(const QString& lastFile);

    // OK, also a click on LastRadio and a double click on any radio button:
    // with ShowCheck checked the user confirms that the choice is kept (No
    // unchecks it); then the dialog closes with OK.
    void OkClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QRadioButton* m_old = nullptr;
    QRadioButton* m_last = nullptr;
    QRadioButton* m_new = nullptr;
    QCheckBox* m_show = nullptr;
    // The first click of a double click on LastRadio closes the dialog already.
    bool m_okDone = false;
};

} // namespace app
