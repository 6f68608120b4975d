/*
 * Loads Qt's Russian texts and installs them in the application, which must already exist because
 * it becomes the translator's parent.
 */
#include "QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace app {

QString qtTranslationsFolder() { return QLibraryInfo::path(QLibraryInfo::TranslationsPath); }

QTranslator* installQtTranslations(const QString& folder)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_ru"), folder)
        || !QCoreApplication::installTranslator(translator)) {
        // Deleted at once, or it would stay with the application unused.
        delete translator;
        return nullptr;
    }
    return translator;
}

}
