#pragma once
// What the scanner link shares between the receiver's accept thread and the
// UI thread: the scanner address, the four current biometry records and the
// eye state. One mutex guards all of it (and the receiver's patient strings,
// through ScannerStateMutex); every accessor copies in or out under it, so
// no caller ever holds a reference into the shared values.

#include "biometry/BiometryRecord.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// An IPv4 address, first byte first, and a port.
struct ScannerAddress {
    std::array<uint8_t, 4> ip{};
    uint16_t port = 0;
    bool operator==(const ScannerAddress&) const = default;
};

// "%d.%d.%d.%d", first byte first.
std::string DottedAddress(const std::array<uint8_t, 4>& ip);
// Strict dotted-decimal IPv4 text; empty for anything else.
std::optional<std::array<uint8_t, 4>> ParseDottedAddress(const std::string& text);

// 192.168.0.251:8866 until the receiver starts.
ScannerAddress GetScannerAddress();
void SetScannerAddress(const ScannerAddress& address);

// g_nEyeState values.
constexpr int kEyeStateLeftOnly = 0;
constexpr int kEyeStateRightOnly = 1;
constexpr int kEyeStateBoth = 2;
constexpr int kEyeStateNone = 3;

// The eye state after a record of one eye arrives.
int NextEyeState(int state, bool rightEye);

struct CurrentBiometry {
    AScanRecord aScanLeft;
    AScanRecord aScanRight;
    IolRecord iolLeft;
    IolRecord iolRight;
    int nEyeState = kEyeStateNone;
    bool operator==(const CurrentBiometry&) const = default;
};

CurrentBiometry GetCurrentBiometry();
// Replaces all four records and the eye state (a new case, an opened case).
void SetCurrentBiometry(const CurrentBiometry& biometry);
void SetEyeState(int state);

// Outcome of taking a received record.
struct BiometryTaken {
    // False when the eye byte is neither EYE_LEFT nor EYE_RIGHT: nothing
    // changed.
    bool bTaken = false;
    int nEyeState = kEyeStateNone;
    // True when the other eye's record of the same kind was invalidated
    // because only this eye now has data.
    bool bOtherEyeCleared = false;
};

// Stores a valid record for its eye, moves the eye state on and, when only
// that eye has data now, invalidates the other eye's record of the same kind.
BiometryTaken TakeAScanRecord(const AScanRecord& record);
BiometryTaken TakeIolRecord(const IolRecord& record);

// The mutex behind all of the above, for state kept elsewhere under the
// same rule. Never held while calling out of the device link.
std::mutex& ScannerStateMutex();
