/*
 * Runs the work on its own thread while a local event loop keeps the UI thread turning; the
 * worker's last act ends that loop.
 */
#include "ui/ProgressRun.h"

#include "ui/UiHandOff.h"

#include <QApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <thread>

bool RunWithProgress(QWidget* parent, const QString& label, const std::function<bool()>& work) {
    QProgressDialog progress(label, QString(), 0, 0, parent);
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setCancelButton(nullptr);
    progress.setMinimumDuration(0);
    progress.setWindowTitle(QApplication::applicationDisplayName());
    progress.setWindowFlags(progress.windowFlags() & ~Qt::WindowCloseButtonHint);
    QEventLoop loop;
    CUiHandOff handOff;
    bool result = false;
    std::thread worker([&] {
        try {
            result = work();
        } catch (...) {
            result = false;
        }
        // Queued to the UI thread, so a quit posted before loop.exec starts still waits for it.
        handOff.Post([&loop] { loop.quit(); });
    });
    progress.show();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The worker uses this function's locals, so it must end before they go.
    worker.join();
    return result;
}
