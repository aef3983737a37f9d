/*
 * Keeps the access code of the types mode in the user's settings and checks typed codes against
 * it. TypesModeCodeMatches gets its hash from TypesModeCodeHash, which reads the settings anew on
 * each call, so a code stored by SetTypesModeCode holds for the next check without a restart.
 */
#include "structure/paramaccess.h"

#include "model/passwordhash.h"

#include <QSettings>

namespace structure {

namespace {

const QString kGroup = QStringLiteral("Software/Kelvarion/Tivaro/Control/Parameters");
const QString kCodeValue = QStringLiteral("TypesModeCode");

QSettings UserSettings()
{
    return QSettings(QSettings::UserScope, QStringLiteral("Kelvarion"), QStringLiteral("Tivaro Control"));
}

QString DefaultHash()
{
    // Hashing is slow by design; the default's hash is made once.
    static const QString hash = model::HashPassword(kDefaultTypesModeCode);
    return hash;
}

} // namespace

QString TypesModeCodeHash()
{
    QSettings settings = UserSettings();
    settings.beginGroup(kGroup);
    const QVariant value = settings.value(kCodeValue);
    const QString stored = value.canConvert<QString>() ? value.toString() : QString();
    return model::IsPasswordHash(stored) ? stored : DefaultHash();
}

bool TypesModeCodeMatches(const QString& typed)
{
    return model::PasswordMatches(typed, TypesModeCodeHash());
}

bool SetTypesModeCode(const QString& code)
{
    QSettings settings = UserSettings();
    settings.beginGroup(kGroup);
    if (code.isEmpty())
        settings.remove(kCodeValue);
    else
        settings.setValue(kCodeValue, model::HashPassword(code));
    settings.endGroup();
    // setValue and remove may only change QSettings' cache, so the status tells of a failed write
    // only after this sync.
    settings.sync();
    return settings.status() == QSettings::NoError;
}

} // namespace structure
