#pragma once
// Qt's own texts (standard buttons of message boxes, file, print and preview
// dialogs) in the program's language, for the whole application: start-up
// installs the translation of the language read from config.ini and a
// language applied in the settings replaces it. UI thread only; needs a
// QApplication, which owns the installed translator.

#include <QString>

class CQtTranslation {
public:
    // Installs Qt's translation for `language` (0 Chinese, 2 French) in
    // place of the one installed before; English and any other index use
    // Qt's own English texts. False when the language's translation file
    // cannot be loaded (package qt6-translations-l10n missing): Qt then
    // speaks English.
    static bool Follow(int language);

    // The base name of the installed translation ("qtbase_fr"), empty for
    // none.
    static QString Installed();
};
