#pragma once
// Holds the scanner's patient data while the report view asks a question
// about the unsaved case (New's store question, or what to do with a case
// that another patient's data would relabel). The data of the next patient
// must not relabel the case the question is about: they wait here (the
// receiver is not held, it only hands them over) and reach the form once the
// question is answered. The newest data win. UI thread only.

#include "devicelink/DeviceMessage.h"

#include <optional>

class CPatientDataHold {
public:
    // Patient data wait while a scope stands. Scopes do not nest.
    class Scope {
    public:
        explicit Scope(CPatientDataHold& hold) : m_hold(hold) { m_hold.m_bHolding = true; }
        ~Scope() { m_hold.m_bHolding = false; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CPatientDataHold& m_hold;
    };

    bool IsHolding() const { return m_bHolding; }

    // Keeps `patient` when a hold stands (or always, with `evenIfFree`) and
    // says so; otherwise the caller shows it as usual.
    bool Keep(const PatientInfo& patient, bool evenIfFree = false);
    bool HasWaiting() const { return m_waiting.has_value(); }

    // The data that arrived during the hold, once; afterwards none wait.
    std::optional<PatientInfo> Take();

    // Whether `arriving` names another patient than `shown`: another ID when
    // both have one, else another name when both have one. Data without
    // either name the same patient (they only complete the form).
    static bool IsOtherPatient(const PatientInfo& shown, const PatientInfo& arriving);

private:
    bool m_bHolding = false;
    std::optional<PatientInfo> m_waiting;
};
