#include "reports/ui/PatientDataHold.h"

bool CPatientDataHold::Keep(const PatientInfo& patient) {
    if (!m_bHolding) {
        return false;
    }
    m_waiting = patient;
    return true;
}

std::optional<PatientInfo> CPatientDataHold::Take() {
    std::optional<PatientInfo> waiting;
    waiting.swap(m_waiting);
    return waiting;
}
