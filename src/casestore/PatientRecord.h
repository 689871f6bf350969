#pragma once
// One case as the database holds it: the PatientUsers row and the biometry
// blocks of both eyes. Plain value; texts are UTF-8.

#include "biometry/BiometryRecord.h"

#include <array>
#include <cstdint>
#include <string>

struct PatientRecord {
    std::int32_t nUltraID = 0; // case number
    std::int32_t nPatientAge = 0;
    std::string strWardID;
    std::string strAreaID;
    std::string strBedID;
    // Patient ID; the last column of the table (added after the others).
    std::string strID;
    std::string strPatientName;
    std::string strPatientSex;
    std::string strCheckPos;
    std::string strCheckDate;
    std::string strDiagDoctor;
    std::string strUltraSeen;
    std::string strDiagResult;
    std::string strIolCalL; // "%.2f" axial length text, or empty
    std::string strIolCalR;
    std::string strRepType; // report kind code "1", "2", "5", "7" or "8"
    std::array<std::string, 6> strImgPath;
    AScanRecord aScanLeft;
    AScanRecord aScanRight;
    IolRecord iolLeft;
    IolRecord iolRight;
};
