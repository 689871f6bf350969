#pragma once
// The report view's "save report" command: asks for the .doc path, asks
// before replacing a file, writes the Word document of the form on a worker
// thread behind a modal progress dialog (LibreOffice takes seconds, and the
// receiver's calls into the UI must not wait that long) and reports the
// result. The dialog's Cancel, and the command's end with its window, stop
// LibreOffice at once and leave the target as it was. UI thread only; owned
// by the view.

#include "reports/FormSnapshot.h"
#include "ui/UiHandOff.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <stop_token>
#include <thread>

class QProgressDialog;
class QWidget;

class CWordExportCommand : public QObject {
    Q_OBJECT
public:
    explicit CWordExportCommand(QWidget* parent);
    // Stops a running export and waits for its thread (tens of
    // milliseconds: the converter's process group is killed).
    ~CWordExportCommand() override;

    // Runs the command for a snapshot of the current form. Does nothing while
    // an export is still running.
    void Run(const FormSnapshot& snapshot);
    bool IsRunning() const { return m_thread.joinable(); }
    // Stops a running export; Finished(false) follows, without a message.
    void Cancel();

    // The chosen name with ".doc" appended unless it already ends so.
    static QString DocPath(const QString& chosen);

    // How long LibreOffice may take; tests shorten it.
    void SetTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

signals:
    // The export ended, written or not.
    void Finished(bool written);

private:
    struct Outcome;
    // The overwrite question, and the notice when it is declined.
    bool ConfirmOverwrite(const QString& path);
    void ShowNotSaved(const QString& detail);
    void OnDone(const std::shared_ptr<Outcome>& outcome);

    QWidget* m_pParent;
    QProgressDialog* m_pProgress = nullptr;
    QString m_strDocPath;
    std::chrono::milliseconds m_timeout;
    CUiHandOff m_handOff;
    std::stop_source m_stop;
    std::thread m_thread;
};
