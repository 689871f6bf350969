/*
 * Holds the scanner address, the four current records and the eye state in file-local variables
 * that are read and written under one mutex. A received record goes through Take, which stores it,
 * advances the eye state and may invalidate the other eye's record in one locked step; the other
 * setters overwrite values outright.
 */
#include "devicelink/ScannerState.h"

#include "devicelink/DeviceMessage.h"

#include <charconv>
#include <cstdio>

namespace {

// Not recursive: code that holds it through ScannerStateMutex must not call the getters, setters
// or Take functions here, which would lock it a second time.
std::mutex g_stateMutex;
ScannerAddress g_addrScanner{{192, 168, 0, 251}, 8866};
AScanRecord g_AScanLeft;
AScanRecord g_AScanRight;
IolRecord g_IolLeft;
IolRecord g_IolRight;
int g_nEyeState = kEyeStateNone;

template <typename Record> BiometryTaken Take(const Record& record, Record& left, Record& right) {
    BiometryTaken result;
    if (record.nEye != EYE_LEFT && record.nEye != EYE_RIGHT) {
        return result;
    }
    bool rightEye = record.nEye == EYE_RIGHT;
    std::lock_guard lock(g_stateMutex);
    g_nEyeState = NextEyeState(g_nEyeState, rightEye);
    (rightEye ? right : left) = record;
    // From kEyeStateNone a left record gives kEyeStateLeftOnly and zeroes bValid of the right one;
    // a right record after that gives kEyeStateBoth and clears nothing. A-scan and IOL records
    // share the eye state, but only records of the kind received are touched.
    if (g_nEyeState == (rightEye ? kEyeStateRightOnly : kEyeStateLeftOnly)) {
        (rightEye ? left : right).bValid = 0;
        result.bOtherEyeCleared = true;
    }
    result.bTaken = true;
    result.nEyeState = g_nEyeState;
    return result;
}

} // namespace

std::string DottedAddress(const std::array<uint8_t, 4>& ip) {
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", ip[0], ip[1], ip[2], ip[3]);
    return text;
}

std::optional<std::array<uint8_t, 4>> ParseDottedAddress(const std::string& text) {
    std::array<uint8_t, 4> ip{};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    for (size_t i = 0; i < ip.size(); ++i) {
        if (i > 0) {
            if (p == end || *p != '.') {
                return std::nullopt;
            }
            ++p;
        }
        unsigned value = 0;
        auto [next, ec] = std::from_chars(p, end, value);
        // from_chars accepts neither blanks nor a sign for an unsigned value. The length limit
        // refuses "0001", while "007" passes as 7.
        if (ec != std::errc() || next - p > 3 || value > 255) {
            return std::nullopt;
        }
        ip[i] = static_cast<uint8_t>(value);
        p = next;
    }
    if (p != end) {
        return std::nullopt;
    }
    return ip;
}

ScannerAddress GetScannerAddress() {
    std::lock_guard lock(g_stateMutex);
    return g_addrScanner;
}

void SetScannerAddress(const ScannerAddress& address) {
    std::lock_guard lock(g_stateMutex);
    g_addrScanner = address;
}

int NextEyeState(int state, bool rightEye) {
    if (rightEye) {
        return state == kEyeStateNone       ? kEyeStateRightOnly
               : state == kEyeStateLeftOnly ? kEyeStateBoth
                                            : state;
    }
    return state == kEyeStateNone        ? kEyeStateLeftOnly
           : state == kEyeStateRightOnly ? kEyeStateBoth
                                         : state;
}

CurrentBiometry GetCurrentBiometry() {
    std::lock_guard lock(g_stateMutex);
    return {g_AScanLeft, g_AScanRight, g_IolLeft, g_IolRight, g_nEyeState};
}

// All five values change under one lock, so GetCurrentBiometry sees either the old set or the new
// one.
void SetCurrentBiometry(const CurrentBiometry& biometry) {
    std::lock_guard lock(g_stateMutex);
    g_AScanLeft = biometry.aScanLeft;
    g_AScanRight = biometry.aScanRight;
    g_IolLeft = biometry.iolLeft;
    g_IolRight = biometry.iolRight;
    g_nEyeState = biometry.nEyeState;
}

void SetEyeState(int state) {
    std::lock_guard lock(g_stateMutex);
    g_nEyeState = state;
}

BiometryTaken TakeAScanRecord(const AScanRecord& record) {
    return Take(record, g_AScanLeft, g_AScanRight);
}

BiometryTaken TakeIolRecord(const IolRecord& record) {
    return Take(record, g_IolLeft, g_IolRight);
}

std::mutex& ScannerStateMutex() {
    return g_stateMutex;
}
