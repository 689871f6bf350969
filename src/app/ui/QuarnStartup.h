#pragma once
// Start-up of the workstation: single instance, screen check, program
// folder, language, the main window with its four views. UI thread only;
// needs a QApplication.

#include <QSize>
#include <QString>
#include <memory>
#include <string>

class CInstanceLock;
class CMainFrame;
class QLocalServer;

struct StartupOptions {
    QString commandLine;    // the whole command line, for "-silence"
    QSize screen;           // the screen's size in pixels
    std::string lockFolder; // empty: the user's runtime folder
};

class CQuarnStartup {
public:
    // SecondInstance: another instance runs; it was asked to bring its
    // window to the front (from the tray too). LockFailed: the
    // single-instance lock could not be taken at all; the reason went to
    // standard error and a message box.
    enum class Result { Started, SecondInstance, ScreenTooSmall, LockFailed };

    CQuarnStartup();
    ~CQuarnStartup();

    Result Run(const StartupOptions& options);

    // The main window after a successful start.
    CMainFrame* MainFrame() const { return m_pFrame.get(); }
    // Destroys the main window and its views (the report view then stops
    // the receiver and writes the scanner's address back).
    void Shutdown();

private:
    std::unique_ptr<CInstanceLock> m_pLock;
    std::unique_ptr<CMainFrame> m_pFrame;
    // Where a second start knocks: a local socket beside the lock file.
    std::unique_ptr<QLocalServer> m_pWake;
};
