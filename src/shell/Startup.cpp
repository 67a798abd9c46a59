#include "shell/Startup.h"

#include "resources/Fonts.h"
#include "resources/Pictures.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void Startup::configure(QApplication& app)
{
    // The menu entry's icon, also where the program runs uninstalled.
    QApplication::setWindowIcon(Pictures::program());
    // Without the translation the standard buttons and file dialogs stay in English,
    // which is still usable (scripts/install-deps.sh installs qt6-translations-l10n).
    auto* translation = new QTranslator(&app);
    if (translation->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translation);
    else
        delete translation;
    Fonts::installSubstitutions();
}
