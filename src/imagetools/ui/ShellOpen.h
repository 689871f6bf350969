#pragma once
// Opening a file in the desktop's default application for its type, the way
// a double click in the file manager does. Tests install an opener instead,
// so no test starts a viewer. UI thread only.

#include <QString>
#include <functional>

class CShellOpen {
public:
    using Opener = std::function<bool(const QString& path)>;

    // True when the desktop took the request.
    static bool Open(const QString& path);
    // An empty function restores the desktop's opener.
    static void SetOpener(Opener opener);
};
