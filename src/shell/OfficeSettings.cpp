/*
 * Keeps the Office display switches and the author name in an INI file: load reads all three at
 * once, and each setter updates its field and rewrites only its own key straight away.
 */
#include "shell/OfficeSettings.h"

#include <QSettings>

namespace {

const QString menuKey = QStringLiteral("System/OfficeMenu");
const QString barKey = QStringLiteral("System/OfficeBar");
const QString authorKey = QStringLiteral("System/Author");

// Values are stored as text, so they are read as trimmed strings: " 1 " gives 1, while an empty or
// non-numeric value takes the fallback.
int readInteger(const QSettings& settings, const QString& key, int fallback)
{
    bool ok = false;
    const int value = settings.value(key).toString().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

OfficeSettings::OfficeSettings(QString configFile)
    : m_file(std::move(configFile))
{
}

void OfficeSettings::load()
{
    const QSettings settings(m_file, QSettings::IniFormat);
    m_menu = readInteger(settings, menuKey, 0);
    // Without a key, the toolbar shows (1) and the menu bar stays hidden (0).
    m_bar = readInteger(settings, barKey, 1);
    m_author = settings.value(authorKey).toString().trimmed();
}

void OfficeSettings::setMenu(int value)
{
    m_menu = value;
    write(menuKey, value);
}

void OfficeSettings::setBar(int value)
{
    m_bar = value;
    write(barKey, value);
}

void OfficeSettings::write(const QString& key, int value)
{
    QSettings settings(m_file, QSettings::IniFormat);
    settings.setValue(key, QString::number(value));
    settings.sync();
}
