/*
 * Keeps at most one Qt translator installed and uses its object name as the record of which
 * translation it is. Follow compares that name, and Installed reports it.
 */
#include "ui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

namespace {

// The installed translator; the application deletes it if it outlives us.
QPointer<QTranslator> g_pTranslator;

QString TranslationName(int language) {
    switch (language) {
    case 0:
        return QStringLiteral("qtbase_zh_CN");
    case 2:
        return QStringLiteral("qtbase_fr");
    default:
        return {};
    }
}

} // namespace

bool CQtTranslation::Follow(int language) {
    const QString name = TranslationName(language);
    if (g_pTranslator && g_pTranslator->objectName() == name) {
        return true;
    }
    // The old translator goes before the new one is loaded, so a failed load leaves none installed
    // and the next Follow tries again.
    if (g_pTranslator) {
        QCoreApplication::removeTranslator(g_pTranslator);
        delete g_pTranslator;
    }
    if (name.isEmpty()) {
        return true;
    }
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(name, QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    // Named only after loading and installing succeeded.
    translator->setObjectName(name);
    g_pTranslator = translator;
    return true;
}

QString CQtTranslation::Installed() {
    return g_pTranslator ? g_pTranslator->objectName() : QString();
}
