#pragma once
// The report view's "save as PDF" command (button 1240): a save dialog in
// the storage folder, the page of the current form written as a PDF on a
// worker thread behind the busy dialog, and a message in the current
// language when that fails. A picture above CPictureSizeCheck::kMaxPixels
// is refused before it is decoded, and nothing is written. UI thread only.

#include "reports/FormSnapshot.h"
#include "reports/pdf/PdfDocument.h"

#include <QString>
#include <optional>

class QWidget;

class CPdfExportCommand {
public:
    // Asks for the file and writes it; no result when the user cancels.
    static std::optional<PdfOutcome> Run(QWidget* parent, const FormSnapshot& form);

    // The chosen name with ".pdf" appended unless it already ends in it (in
    // any case).
    static QString WithPdfSuffix(const QString& chosen);
};
