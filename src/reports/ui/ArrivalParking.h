#pragma once
// Keeps the unsaved case's pictures out of the way while the case store
// changes under it (a restore, emptying the store): they wait in the
// store's Incoming folder, as do the pictures that arrive meanwhile, and
// move into the unsaved case's folder once the store has settled, whatever
// number the case has then. UI thread only.

#include <string>

class CPrintReceiver;

class CArrivalParking {
public:
    // Before the store changes: the pictures in `caseImageDir` move to the
    // Incoming folder, and the receiver, when it writes into `caseImageDir`,
    // writes there instead (a picture in hand follows once whole).
    void Park(CPrintReceiver* receiver, const std::string& caseImageDir);
    // After the store changed, and at every preparation of the case
    // folders: what waits in the Incoming folder (also after a crash) moves
    // into `caseImageDir`, never replacing a picture, and a parked receiver
    // writes there again. Returns whether any picture moved.
    bool Unpark(CPrintReceiver* receiver, const std::string& caseImageDir);

private:
    // The Incoming folder while parked (the store may move meanwhile).
    std::string m_strParkedIn;
    bool m_bReceiverParked = false;
};
