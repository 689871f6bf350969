#include "reports/ui/FormRecord.h"

#include "casestore/NeutralValues.h"
#include "devicelink/ScannerState.h"
#include "reports/CaseRecord.h"
#include "reports/DocumentImageFiles.h"
#include "reports/ReportKind.h"
#include "reports/ui/ReportForm.h"

#include <QPlainTextEdit>

int StoredSlotCount(int kind) {
    switch (kind) {
    case REPORT_SINGLE_B:
        return 1;
    case REPORT_DOUBLE_B:
    case REPORT_A_TYPE:
        return 2;
    case REPORT_ALL_IMAGES:
        return 4;
    default:
        return 0;
    }
}

std::optional<PatientRecord> RecordFromForm(const CReportForm& form, int kind, int caseNumber,
                                            const CDocumentImageFiles& docImages,
                                            const std::string& caseImageDir,
                                            const CurrentBiometry& biometry) {
    using Field = CReportForm::Field;
    auto text = [&](Field field) { return form.FieldText(field).toStdString(); };
    PatientRecord record;
    record.nUltraID = caseNumber;
    record.nPatientAge = ParseAgeText(text(Field::Age));
    record.strWardID = text(Field::Inpatient);
    record.strAreaID = text(Field::Ward);
    record.strBedID = text(Field::Bed);
    record.strID = text(Field::ID);
    record.strPatientName = text(Field::Name);
    // One stored value whatever the language shown.
    record.strPatientSex =
        StoredSexText(form.SexIndex() == 0 ? PatientSex::Male : PatientSex::Female);
    const EyeSide eye = EyeOfText(text(Field::Eye));
    record.strCheckPos = eye == EyeSide::Unknown ? text(Field::Eye) : StoredEyeText(eye);
    record.strCheckDate = text(Field::ExamTime);
    record.strDiagDoctor = text(Field::Doctor);
    if (QPlainTextEdit* findings = form.FindingsEdit()) {
        record.strUltraSeen = findings->toPlainText().toStdString();
    }
    if (QPlainTextEdit* diagnosis = form.DiagnosisEdit()) {
        record.strDiagResult = diagnosis->toPlainText().toStdString();
    }
    record.strRepType = std::to_string(kind);
    for (int n = 1; n <= StoredSlotCount(kind); ++n) {
        // A picture of an opened document lives in a temporary file: the
        // case keeps a copy of its own, or is not saved.
        auto kept = docImages.KeepForCase(form.SlotImage(n).toStdString(), caseImageDir);
        if (!kept) {
            return std::nullopt;
        }
        record.strImgPath[static_cast<size_t>(n - 1)] = *kept;
    }

    if (kind == REPORT_A_TYPE) {
        record.aScanLeft = biometry.aScanLeft;
        record.aScanRight = biometry.aScanRight;
        record.iolLeft = biometry.iolLeft;
        record.iolRight = biometry.iolRight;
        auto axial = [](const AScanRecord& aScan, const IolRecord& iol) {
            // Row 11 is the average, column 4 the axial length.
            return aScan.bValid ? AScanAxialLengthText(aScan.fRows[11][4], iol.bValid ? iol.fAL : 0)
                                : std::string();
        };
        record.strIolCalL = axial(biometry.aScanLeft, biometry.iolLeft);
        record.strIolCalR = axial(biometry.aScanRight, biometry.iolRight);
    } else if (kind == REPORT_IOL) {
        record.iolLeft = biometry.iolLeft;
        record.iolRight = biometry.iolRight;
        auto axial = [](const IolRecord& iol) {
            return iol.bValid ? IolAxialLengthText(iol.fAL) : std::string();
        };
        record.strIolCalL = axial(biometry.iolLeft);
        record.strIolCalR = axial(biometry.iolRight);
    }
    return record;
}
