#pragma once
// The workstation as a client of the scanner: hands one patient to it as a
// DATA_PATIENT_OUT message on a connection of its own. Every send runs on a
// short-lived thread of its own (SendPatientThread), so a scanner that is
// switched off never holds the caller; connecting is bounded in time.
// Nothing is read back and no failure is shown: the outcome goes only to
// the completion function, on the sending thread. The owner's thread calls
// Send; destruction waits for the sends still running.

#include "devicelink/DeviceMessage.h"
#include "devicelink/ScannerState.h"

#include <array>
#include <chrono>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

// Header (2, MSG_DATA, DATA_PATIENT_OUT, 0, 55) followed by the 47-byte
// patient payload.
std::array<uint8_t, kPatientMessageLength> BuildPatientMessage(const PatientInfo& patient);

// Connects to `address` within `connectTimeout`, sends the message and
// closes. True when the whole message was handed to the network.
bool SendPatientMessage(const ScannerAddress& address, const PatientInfo& patient,
                        std::chrono::milliseconds connectTimeout);

class CDeviceClient {
public:
    // A scanner that does not answer within this time counts as switched off.
    static constexpr std::chrono::milliseconds kConnectTimeout{3000};

    CDeviceClient() = default;
    ~CDeviceClient();
    CDeviceClient(const CDeviceClient&) = delete;
    CDeviceClient& operator=(const CDeviceClient&) = delete;

    // Starts SendPatientThread for `patient` to the scanner address as it is
    // now (g_addrScanner). `done`, when given, runs on that thread with the
    // outcome.
    void Send(const PatientInfo& patient, std::function<void(bool)> done = {});

private:
    struct Worker {
        std::thread thread;
        bool bFinished = false;
    };
    void SendPatientThread(Worker* worker, ScannerAddress address, PatientInfo patient,
                           std::function<void(bool)> done);
    void JoinFinished();

    std::mutex m_mutex;
    std::list<Worker> m_workers;
};
