#pragma once
// The order an examination is made for, as the hospital's worklist gives it:
// what every DICOM object of the case carries so that the archive files it
// with the request. A plain value; texts are UTF-8, names in the DICOM
// person-name form ("FAMILY^GIVEN").

#include <string>

struct DicomOrder {
    std::string strStudyUid;
    std::string strAccessionNumber;
    std::string strRequestedProcedureId;
    std::string strRequestedProcedureDescription;
    std::string strScheduledStepId;
    std::string strScheduledStepDescription;
    std::string strReferringPhysician;
    // The patient as the worklist names them; the objects take these values
    // over what the scanner typed.
    std::string strPatientName;
    std::string strPatientID;
    // "YYYYMMDD" or empty.
    std::string strBirthDate;
    // "M", "F", "O" or empty.
    std::string strSex;

    // No order: the objects go as the scanner describes them.
    bool Empty() const {
        return strStudyUid.empty() && strAccessionNumber.empty() &&
               strRequestedProcedureId.empty() && strScheduledStepId.empty();
    }
    bool operator==(const DicomOrder&) const = default;
};
