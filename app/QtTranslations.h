#pragma once

#include <QString>

class QTranslator;

namespace app {

/// The folder in which Qt keeps its own translations.
QString qtTranslationsFolder();

/// Installs Qt's own Russian texts from folder (qtbase_ru.qm, which Debian ships in
/// qt6-translations-l10n), so that what Qt itself shows in the window, the fields' context menu
/// among it, speaks the window's language whatever the system's. Where they are missing, Qt keeps
/// its English texts. Returns the translator, which the application owns and its deletion
/// removes, or null when there is none.
QTranslator* installQtTranslations(const QString& folder = qtTranslationsFolder());

}
