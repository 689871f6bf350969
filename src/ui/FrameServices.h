#pragma once
// What views and their helpers ask of the main window, without knowing the
// window or the program that composes it: the status bar, and handing a case
// to the report view. The main window implements it and registers itself
// while it exists. UI thread only.

class CLabelStatusBar;
class QString;

class IFrameServices {
public:
    virtual ~IFrameServices() = default;

    // The registered main window, or null before it exists and after it went.
    static IFrameServices* Instance();

    // The status bar's message pane.
    virtual void SetStatusText(const QString& text) = 0;
    virtual CLabelStatusBar* StatusBar() const = 0;

    // Brings the report view to the front to open, or to send, a case.
    virtual void RequestOpenCase(int caseNumber) = 0;
    virtual void RequestSendCase(int caseNumber) = 0;

    // The pending requests the report view consumes when it handles them.
    virtual void ClearOpenCasePending() = 0;
    virtual bool IsSendCasePending() const = 0;
    virtual void ClearSendCasePending() = 0;

protected:
    // Makes `frame` the instance; null clears it.
    static void Register(IFrameServices* frame);
};
