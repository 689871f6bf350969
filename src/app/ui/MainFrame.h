#pragma once
// The main window: full-screen frame with the tool bar, the status bar, the
// tray icon and the four views. UI thread only. Exactly one exists while the
// program runs; CMainFrame::Instance() finds it, and the views reach it as
// IFrameServices.

#include "ui/FrameServices.h"
#include "ui/SDIFrameWnd.h"

#include <functional>

class CLabelStatusBar;
class CLabelToolBar;
class QMenu;
class QSystemTrayIcon;

class CMainFrame : public CSDIFrameWnd, public IFrameServices {
    Q_OBJECT
public:
    // `commandLine` is the whole command line; "-silence" anywhere in it
    // starts hidden in the tray.
    explicit CMainFrame(const QString& commandLine, QWidget* parent = nullptr);
    ~CMainFrame() override;

    static CMainFrame* Instance();

    // Whether the desktop shows tray icons; tests may replace the probe.
    static std::function<bool()>& TrayAvailable();

    bool m_bSilentStart = false;

    // Binds a tool bar command (1000, 1002, 1007) to the view it brings to
    // the front; its button shows pressed while a view of exactly that class
    // is in front.
    void MapCommandToView(int command, const QMetaObject& viewClass);

    // Tool bar and tray menu commands: 1000, 1002, 1007, 32855, 1016, 32853,
    // 32854.
    void OnCommand(int command);

    // Requests from the case management view; both end in command 1002.
    void RequestOpenCase(int caseNumber) override;
    void RequestSendCase(int caseNumber) override;
    void ClearOpenCasePending() override { m_bOpenCasePending = 0; }
    bool IsSendCasePending() const override { return m_bSendCasePending != 0; }
    void ClearSendCasePending() override { m_bSendCasePending = 0; }

    // Status bar message pane.
    void SetStatusText(const QString& text) override;

    void HideToTray();
    void ShowFromTray();
    // Asks for confirmation, then ends the program.
    void ExitSequence();
    // Ends the program without asking (OK in the confirmation, SIGTERM).
    void ExitConfirmed();

    void LoadTrayMenuTexts();

    CLabelToolBar* ToolBar() const { return m_pToolBar; }
    CLabelStatusBar* StatusBar() const override { return m_pStatusBar; }
    QSystemTrayIcon* TrayIcon() const { return m_pTray; }
    QMenu* TrayMenu() const { return m_menuTray; }
    bool IsTrayIconAdded() const;

protected:
    void OnActiveViewChanged() override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AddTrayIcon();

    std::vector<std::pair<int, const QMetaObject*>> m_viewCommands;
    CLabelToolBar* m_pToolBar;
    CLabelStatusBar* m_pStatusBar;
    QSystemTrayIcon* m_pTray;
    QMenu* m_menuTray;
    bool m_bExiting = false;
};
