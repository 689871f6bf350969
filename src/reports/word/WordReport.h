#pragma once
// The Word document of each report kind (1, 2, 5, 7, 8), built with
// CWordOffice from a form snapshot and saved as a Word 97 .doc. Blocking
// (LibreOffice takes seconds): call it off the UI thread. Paths are UTF-8.

#include "reports/FormSnapshot.h"
#include "reports/word/WordOffice.h"

#include <string>

// Builds the document of the snapshot's kind into word's current document;
// false for a kind without a Word document.
bool BuildWordReport(CWordOffice& word, const FormSnapshot& snapshot);

// Creates the document, builds the snapshot's kind and saves it at path. False when the
// kind has no Word document, or when creating or saving the document failed
// (word.LastError() names the failure then).
bool ExportWordReport(CWordOffice& word, const FormSnapshot& snapshot, const std::string& path);
