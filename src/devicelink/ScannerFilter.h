#pragma once
// The scanners the receiver takes connections from: config.ini [Network]
// AllowedScanners, addresses ("192.168.0.251") and subnets ("192.168.0.0/24")
// separated by commas, semicolons or blanks. An empty list lets every peer in.
// An entry that is neither matches nothing, so a mistyped list keeps peers out
// rather than letting every one in. Immutable once parsed.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class CScannerFilter {
public:
    // Lets every peer in.
    CScannerFilter() = default;
    static CScannerFilter Parse(const std::string& text);

    bool Allows(const std::array<uint8_t, 4>& address) const;
    // True when a list was given (even one without a readable entry).
    bool Restricts() const { return m_bRestricts; }
    // The entries that are neither an address nor a subnet.
    const std::vector<std::string>& Unreadable() const { return m_unreadable; }

private:
    struct Subnet {
        uint32_t nAddress = 0;
        uint32_t nMask = 0;
    };
    bool m_bRestricts = false;
    std::vector<Subnet> m_subnets;
    std::vector<std::string> m_unreadable;
};
