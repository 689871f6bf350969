#pragma once
// Hands a patient to the scanner and says in the status bar whether the
// data got there, naming the address tried. The send runs off the UI
// thread (CDeviceClient); its outcome comes back through a hand-off. UI
// thread only.

#include "devicelink/DeviceClient.h"
#include "ui/UiHandOff.h"

class CPatientSender {
public:
    // To the scanner address as it is now.
    void Send(const PatientInfo& patient);

private:
    // Outlives the client, whose sends still running report through it.
    CUiHandOff m_handOff;
    CDeviceClient m_client;
};
