/*
 * Turns the configured list into masked subnets once, in Parse, and tests each peer against them
 * in Allows. A single address is kept as a 32-bit subnet, so one comparison serves both forms.
 */
#include "devicelink/ScannerFilter.h"

#include "devicelink/ScannerState.h"

#include <charconv>

namespace {

uint32_t HostOrder(const std::array<uint8_t, 4>& address) {
    return uint32_t{address[0]} << 24 | uint32_t{address[1]} << 16 | uint32_t{address[2]} << 8 |
           address[3];
}

} // namespace

CScannerFilter CScannerFilter::Parse(const std::string& text) {
    CScannerFilter filter;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(",; \t", at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string entry = text.substr(at, end - at);
        at = end + 1;
        if (entry.empty()) {
            continue;
        }
        // Set before the entry is read, so a list of nothing but unreadable entries still
        // restricts.
        filter.m_bRestricts = true;
        std::string address = entry;
        int bits = 32;
        if (size_t slash = entry.find('/'); slash != std::string::npos) {
            address = entry.substr(0, slash);
            const char* first = entry.data() + slash + 1;
            const char* last = entry.data() + entry.size();
            auto [next, error] = std::from_chars(first, last, bits);
            if (first == last || error != std::errc() || next != last || bits < 0 || bits > 32) {
                filter.m_unreadable.push_back(entry);
                continue;
            }
        }
        auto parsed = ParseDottedAddress(address);
        if (!parsed) {
            filter.m_unreadable.push_back(entry);
            continue;
        }
        uint32_t mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
        filter.m_subnets.push_back({HostOrder(*parsed) & mask, mask});
    }
    return filter;
}

bool CScannerFilter::Allows(const std::array<uint8_t, 4>& address) const {
    if (!m_bRestricts) {
        return true;
    }
    uint32_t value = HostOrder(address);
    for (const Subnet& subnet : m_subnets) {
        if ((value & subnet.nMask) == subnet.nAddress) {
            return true;
        }
    }
    return false;
}
