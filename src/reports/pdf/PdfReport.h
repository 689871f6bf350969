#pragma once
// The report of one form as a one-page A4 PDF: one page builder per report
// kind over shared steps (header, patient fields, footer, rules, save).
// Reads only the snapshot and the files it names. Any thread.

#include "reports/FormSnapshot.h"
#include "reports/pdf/PdfDocument.h"

#include <string>

class CPdfReport {
public:
    // Writes the page of the snapshot's kind to `path` (UTF-8), replacing a
    // previous file only once the new one is complete. Kinds other than 1,
    // 2, 5, 7 and 8 write nothing and give PdfResult::UnknownKind.
    static PdfOutcome ExportPdf(const FormSnapshot& form, const std::string& path);
};
