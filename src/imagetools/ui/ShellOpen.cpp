/*
 * Open hands the path to the function stored by SetOpener or, when that is empty, to Qt's desktop
 * services as a file URL.
 */
#include "imagetools/ui/ShellOpen.h"

#include <QDesktopServices>
#include <QUrl>

namespace {

CShellOpen::Opener& InstalledOpener() {
    static CShellOpen::Opener opener;
    return opener;
}

} // namespace

bool CShellOpen::Open(const QString& path) {
    if (const Opener& opener = InstalledOpener()) {
        return opener(path);
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void CShellOpen::SetOpener(Opener opener) {
    InstalledOpener() = std::move(opener);
}
