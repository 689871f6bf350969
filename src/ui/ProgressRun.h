#pragma once
// Long work off the UI thread behind a busy dialog: the window keeps
// painting, and the hand-offs of other threads keep arriving, but it takes
// no input until the work ends. UI thread only.

#include <QString>
#include <functional>

class QWidget;

// Runs `work` on a worker thread behind a modal progress dialog without a
// cancel button and returns its result; an exception from the work is a
// false result.
bool RunWithProgress(QWidget* parent, const QString& label, const std::function<bool()>& work);
