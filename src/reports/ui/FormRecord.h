#pragma once
// A report form's case as the case store keeps it: the patient block, sex
// and eye as one value whatever the language, the texts, the slots' pictures
// and the kind's biometry with its axial-length texts.

#include "casestore/PatientRecord.h"

#include <optional>
#include <string>

class CDocumentImageFiles;
class CReportForm;
struct CurrentBiometry;

// The slots a kind stores and reloads: kind 1 one, kinds 2 and 7 two, kind
// 5 four, kind 8 none.
int StoredSlotCount(int kind);

// The record of `form` (of kind `kind`) under `caseNumber`. A picture of an
// opened document is copied into `caseImageDir`, since its temporary file
// goes when the program ends; nothing when such a copy failed.
std::optional<PatientRecord> RecordFromForm(const CReportForm& form, int kind, int caseNumber,
                                            const CDocumentImageFiles& docImages,
                                            const std::string& caseImageDir,
                                            const CurrentBiometry& biometry);
