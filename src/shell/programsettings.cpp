/*
 * Loads and stores the three table colours as integers; both directions build their paths through
 * ColorKey, so they use the same entries.
 */
#include "shell/programsettings.h"

#include <QSettings>

namespace shell {

namespace {

QString ColorKey(const char* name)
{
    return QLatin1String(kColorsRegistryKey) + QLatin1Char('/') + QLatin1String(name);
}

} // namespace

void TProgramSettings::ReadFrom(const QSettings& registry)
{
    bool okFixed = false, okResult = false, okNeg = false;
    const int fixed = registry.value(ColorKey("Fixed")).toInt(&okFixed);
    const int result = registry.value(ColorKey("Result")).toInt(&okResult);
    const int neg = registry.value(ColorKey("Neg")).toInt(&okNeg);
    // The colours count only as a set: if one value is missing or not a number, all three take the
    // defaults.
    m_tableColors = okFixed && okResult && okNeg ? calc::TTableColors{fixed, result, neg} : calc::TTableColors();
}

void TProgramSettings::WriteTo(QSettings& registry) const
{
    registry.setValue(ColorKey("Fixed"), int(m_tableColors.fixed));
    registry.setValue(ColorKey("Result"), int(m_tableColors.result));
    registry.setValue(ColorKey("Neg"), int(m_tableColors.negative));
}

} // namespace shell
