#pragma once
// The print and preview commands of the report view. A command draws one
// page from a snapshot taken when it starts: the report of the snapshot's
// kind, or a picture the scanner sent to be printed. It says how the job
// ended, and only a job the printer took counts as printed. UI thread only.

#include "reports/FormSnapshot.h"

#include <string>

class QWidget;

class CReportPrintJob {
public:
    enum class Outcome {
        Printed,         // the job reached the printer (or the chosen file)
        Cancelled,       // the dialog or the preview was closed
        NoPrinter,       // no printer is installed
        Refused,         // the printer or the spooler refused the job
        UnreadableImage, // the print page could not be decoded
        PreviewFailed,   // the preview could not start
    };

    // With an empty printImagePath: the report, on the printer chosen in the
    // print dialog. Otherwise that picture, read once, on the default
    // printer without a dialog.
    static Outcome Print(const FormSnapshot& snapshot, const std::string& printImagePath,
                         QWidget* parent);
    // The preview of the report, its tool bar in the current language;
    // Printed when the user printed from it.
    static Outcome Preview(const FormSnapshot& snapshot, QWidget* parent);

    // Tells the user how a command ended: the status bar for a printed job,
    // a message box for a failure, nothing for a cancel.
    static void Tell(Outcome outcome, QWidget* parent);
};
