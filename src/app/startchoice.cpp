/*
 * Settles what happens at a start without a project, in the steps setters, SetRegistryKey, Execute
 * and destruction. SetRegistryKey fills m_ask and m_choice from the registry, Execute either
 * answers from them or runs TStartItForm and updates them, and the destructor writes m_choice
 * back. The form knows nothing of the registry: Prepare sets it up for the offered choices, and
 * Execute reads the checked button and the check box after it has closed.
 */
#include "app/startchoice.h"

#include "platform/mnemonics.h"
#include "platform/uiservices.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>

namespace app {

namespace {

const QString kSelectByStart = QStringLiteral("Select By Start");

QSettings Registry()
{
    // QSettings cannot be copied; returning the temporary itself builds it directly in the
    // caller's variable.
    return QSettings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
}

// A key "opens" when it holds a value or a subkey; it is never made here.
bool KeyExists(QSettings& registry, const QString& key)
{
    // endGroup has to follow on the same object, because the callers go on using it with full
    // paths from ValuePath; an open group would be put in front of those paths as well.
    registry.beginGroup(key);
    const bool exists = !registry.childKeys().isEmpty() || !registry.childGroups().isEmpty();
    registry.endGroup();
    return exists;
}

QString ValuePath(const QString& key)
{
    // For the key "A" this gives "A/Select By Start"; QSettings takes the slash as the border
    // between key and value name.
    return key + QLatin1Char('/') + kSelectByStart;
}

constexpr int kShortLastFile = 29;

} // namespace

// ---------------------------------------------------------------- TStartIt

TStartIt::TStartIt() = default;

TStartIt::~TStartIt()
{
    // Without a key there is no place to write to. KeyExists is asked again because setValue would
    // create a missing key. After a cancelled dialog m_choice is unchanged, so the value read at
    // the start is written back.
    if (!m_keyGiven)
        return;
    QSettings registry = Registry();
    if (KeyExists(registry, m_registryKey)) {
        registry.setValue(ValuePath(m_registryKey), m_choice);
        registry.sync();
    }
}

void TStartIt::SetRegistryKey(const QString& key)
{
    if (m_keyGiven)
        return;
    // Set before the key is looked up, so a key that does not exist also uses up the one chance;
    // m_ask and m_choice then keep their starting values and the dialog comes.
    m_keyGiven = true;
    m_registryKey = key;
    QSettings registry = Registry();
    if (!KeyExists(registry, key))
        return;
    bool ok = false;
    const int choice = registry.value(ValuePath(key)).toInt(&ok);
    // A missing value or a text that is no number leaves ok false. A number outside 0 to 3, such
    // as 5, is treated the same way: it is replaced by 3 and the dialog comes.
    if (ok && choice >= kStartExisting && choice <= kStartAsk) {
        m_choice = choice;
        m_ask = choice == kStartAsk;
    } else {
        m_ask = true;
        m_choice = kStartAsk;
        registry.setValue(ValuePath(key), kStartAsk);
        registry.sync();
    }
}

// A stored 0 or 2 is returned without a dialog, a stored 1 only while the bit kOfferLast is set,
// and a 3 leads to the dialog because SetRegistryKey sets m_ask with it.
int TStartIt::Execute()
{
    // A stored "last" with no last file to open falls back to the dialog.
    if (!m_ask && (m_choice != kStartLast || (m_offered & kOfferLast)))
        return m_choice;

    TStartItForm form(QApplication::activeWindow());
    form.Prepare(m_productWord, m_suffix, m_lastFile, m_offered);
    const int result = m_runner ? m_runner(form) : form.exec();
    // Leaves before m_ask and m_choice are touched, so cancelling does not change what is
    // remembered.
    if (result != QDialog::Accepted)
        return kStartNew;
    const int answer = form.CheckedChoice();
    m_ask = !form.DontShowAgain();
    // Without the check mark "ask" is stored, whatever was stored before. Example: 1 is stored but
    // the last file is gone; the user picks a new project and leaves the box empty, so 2 is
    // returned and 3 goes to the registry.
    m_choice = form.DontShowAgain() ? answer : kStartAsk;
    return answer;
}

// ---------------------------------------------------------------- TStartItForm

TStartItForm::TStartItForm(QWidget* parent) : platform::ui::TUserWin(parent, QStringLiteral("TStartItForm"))
{
    setWindowTitle(QStringLiteral("Willkommen zu"));
    auto* layout = new QVBoxLayout(this);

    auto* group = new QGroupBox(QStringLiteral(" Was möchten Sie tun? "), this);
    group->setObjectName(QStringLiteral("GroupBox1"));
    auto* grid = new QGridLayout(group);
    grid->setHorizontalSpacing(12);
    const QStyle::StandardPixmap pictures[] = {QStyle::SP_DirOpenIcon, QStyle::SP_BrowserReload,
                                               QStyle::SP_FileIcon};
    m_old = new QRadioButton(QStringLiteral("&Vorhandenes # - Projekt öffnen"), group);
    m_old->setObjectName(QStringLiteral("OldRadio"));
    m_last = new QRadioButton(QStringLiteral("&Zuletzt bearbeitetes # - Projekt öffnen"), group);
    m_last->setObjectName(QStringLiteral("LastRadio"));
    m_new = new QRadioButton(QStringLiteral("&Neues # - Projekt erstellen"), group);
    m_new->setObjectName(QStringLiteral("NewRadio"));
    QRadioButton* radios[] = {m_old, m_last, m_new};
    for (int i = 0; i < 3; ++i) {
        auto* picture = new QLabel(group);
        picture->setPixmap(style()->standardIcon(pictures[i]).pixmap(32, 32));
        grid->addWidget(picture, i, 0);
        grid->addWidget(radios[i], i, 1);
        // QRadioButton has no signal for a double click, so eventFilter picks the event up.
        radios[i]->installEventFilter(this);
    }
    grid->setColumnStretch(1, 1);
    layout->addWidget(group);

    m_show = new QCheckBox(QStringLiteral("Diesen Bildschirm zukünftig nicht mehr &anzeigen"), this);
    m_show->setObjectName(QStringLiteral("ShowCheck"));
    layout->addWidget(m_show);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &TStartItForm::OkClick);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The signal clicked comes from the user's action and not from setChecked; with toggled, the
    // preselection in Prepare would already close the dialog.
    connect(m_last, &QRadioButton::clicked, this, &TStartItForm::OkClick);
    layout->addWidget(buttons);

    setMinimumWidth(380);
    FinishSetup();
}

TStartItForm::~TStartItForm() = default;

// Moves the cut from the last slash to the left, one folder at a time, while "..." plus the rest
// stays below 29 characters. Example: "C:/Projekte/Wasserwerk/Nord/Plan.abc" has 36 characters and
// slashes at 2, 11, 22 and 27. A cut at 22 gives 17 characters, one at 11 gives 28, one at 2 would
// give 37, so the caption is ".../Wasserwerk/Nord/Plan.abc".
QString TStartItForm::LastFileCaption(const QString& lastFile)
{
    if (lastFile.size() < kShortLastFile)
        return lastFile;
    // Folders go whole, from the left: a cut through a folder's name leaves
    // a name that exists nowhere. The file's own name always stays.
    const QString ellipsis = QStringLiteral("...");
    qsizetype cut = lastFile.lastIndexOf(QLatin1Char('/'));
    // No slash, or just one at the very start, leaves no folder to drop, so even a long name is
    // returned whole. It also keeps cut - 1 from becoming -1, which lastIndexOf takes as a search
    // from the end of the string.
    if (cut <= 0)
        return lastFile;
    for (qsizetype before = lastFile.lastIndexOf(QLatin1Char('/'), cut - 1); before > 0;
         before = lastFile.lastIndexOf(QLatin1Char('/'), cut - 1)) {
        if (ellipsis.size() + lastFile.size() - before >= kShortLastFile)
            break;
        cut = before;
    }
    return ellipsis + lastFile.mid(cut);
}

// Meant for one call per form: the "#" in the button texts is used up by the replacement, so a
// second call with another product word would leave those texts as they are. Execute builds a new
// form each time.
void TStartItForm::Prepare(const QString& productWord, const QString& suffix, const QString& lastFile,
                           int offered)
{
    SetCaption(QStringLiteral("Willkommen zu ") + productWord + QLatin1Char(' ') + suffix);
    m_old->setText(m_old->text().replace(QLatin1Char('#'), productWord));
    m_new->setText(m_new->text().replace(QLatin1Char('#'), productWord));
    if (lastFile.isEmpty()) {
        // Without a last file the caption keeps its own words instead of a
        // gap between "Projekt" and "öffnen".
        m_last->setText(m_last->text().replace(QLatin1Char('#'), productWord));
        m_last->setToolTip(QString());
    } else {
        m_last->setText(QStringLiteral("Projekt ") + platform::EscapeMnemonics(LastFileCaption(lastFile)) + QStringLiteral(" öffnen"));
        m_last->setToolTip(lastFile);
    }

    m_old->setEnabled(offered & kOfferExisting);
    m_last->setEnabled(offered & kOfferLast);
    m_new->setEnabled(offered & kOfferNew);
    // The preselection goes last, existing, new. With no bit set the new project is checked
    // although its button is disabled, so CheckedChoice still has a definite answer.
    if (m_last->isEnabled())
        m_last->setChecked(true);
    else if (m_old->isEnabled())
        m_old->setChecked(true);
    else
        m_new->setChecked(true);
}

int TStartItForm::CheckedChoice() const
{
    if (m_old->isChecked())
        return kStartExisting;
    if (m_last->isChecked())
        return kStartLast;
    return kStartNew;
}

bool TStartItForm::DontShowAgain() const
{
    return m_show->isChecked();
}

void TStartItForm::OkClick()
{
    // m_okDone is not reset, so one form takes one OK. Without it, the second half of a double
    // click on LastRadio could bring the confirmation again.
    if (m_okDone)
        return;
    m_okDone = true;
    if (m_show->isChecked()) {
        // Indexed by CheckedChoice, which returns 0 to 2, so the order of the texts must follow
        // TStartChoice.
        static const char* const kWhat[] = {
            "TIVARO öffnet künftig bei jedem Start den Dialog zum laden eines Projektes.",
            "TIVARO öffnet künftig bei jedem Start das zuletzt bearbeitete Projekt.",
            "TIVARO öffnet künftig bei jedem Start ein neues Projekt.",
        };
        const QString text = QString::fromUtf8(kWhat[CheckedChoice()])
                             + QStringLiteral("\r\nSie können dies jederzeit im Menu Einstellungen -> Register "
                                              "Allgemein ändern.\r\nMöchten Sie das ?");
        // A "No" does not keep the dialog open. It clears the box, and Execute, which reads the
        // box after the dialog has closed, then stores "ask" while still returning the answer.
        if (!platform::Confirm(text))
            m_show->setChecked(false);
    }
    accept();
}

bool TStartItForm::eventFilter(QObject* watched, QEvent* e)
{
    // Comparing watched with the three buttons is what makes the cast below valid. A double click
    // on a disabled button is passed on to the base class.
    if (e->type() == QEvent::MouseButtonDblClick
        && (watched == m_old || watched == m_last || watched == m_new)) {
        auto* radio = static_cast<QRadioButton*>(watched);
        if (radio->isEnabled()) {
            radio->setChecked(true);
            OkClick();
            return true;
        }
    }
    return platform::ui::TUserWin::eventFilter(watched, e);
}

} // namespace app
