#include "reports/ui/PatientDataHold.h"

bool CPatientDataHold::Keep(const PatientInfo& patient, bool evenIfFree) {
    if (!m_bHolding && !evenIfFree) {
        return false;
    }
    m_waiting = patient;
    return true;
}

bool CPatientDataHold::IsOtherPatient(const PatientInfo& shown, const PatientInfo& arriving) {
    if (!shown.strID.empty() && !arriving.strID.empty()) {
        return shown.strID != arriving.strID;
    }
    return !shown.strName.empty() && !arriving.strName.empty() && shown.strName != arriving.strName;
}

std::optional<PatientInfo> CPatientDataHold::Take() {
    std::optional<PatientInfo> waiting;
    waiting.swap(m_waiting);
    return waiting;
}
