/*
 * Moves the unsaved case's picture files to a holding folder and back, switching the receiver's
 * target folder with them. Park remembers the folder and whether the receiver was redirected;
 * Unpark uses both and then resets them, so a second call redirects nothing.
 */
#include "reports/ui/ArrivalParking.h"

#include "casestore/CaseFolders.h"
#include "devicelink/PrintReceiver.h"

#include <filesystem>

void CArrivalParking::Park(CPrintReceiver* receiver, const std::string& caseImageDir) {
    m_strParkedIn = ArrivalFolder();
    std::error_code ec;
    std::filesystem::create_directories(m_strParkedIn, ec);
    // The receiver first: a picture finishing during the move follows.
    m_bReceiverParked = receiver && receiver->GetReceptionSettings().strImageFolder == caseImageDir;
    if (m_bReceiverParked) {
        receiver->RedirectImages(caseImageDir, m_strParkedIn);
    }
    MovePictures(caseImageDir, m_strParkedIn);
}

bool CArrivalParking::Unpark(CPrintReceiver* receiver, const std::string& caseImageDir) {
    // Without a Park before it, the current arrival folder is looked through instead, which picks
    // up pictures left by an earlier run.
    const std::string parked = m_strParkedIn.empty() ? ArrivalFolder() : m_strParkedIn;
    if (m_bReceiverParked && receiver) {
        receiver->RedirectImages(parked, caseImageDir);
    }
    m_bReceiverParked = false;
    m_strParkedIn.clear();
    std::error_code ec;
    // A missing or unreadable folder sets ec and counts as having nothing to move.
    if (std::filesystem::is_empty(parked, ec) || ec) {
        return false;
    }
    // A picture still being treated there is moved once it is done.
    auto move = [parked, caseImageDir] { MovePictures(parked, caseImageDir); };
    if (receiver) {
        receiver->MoveWhenIdle(move, caseImageDir);
    } else {
        move();
    }
    return true;
}
