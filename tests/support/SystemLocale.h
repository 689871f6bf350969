#pragma once
// The C library's locale of the whole process switched as Qt switches it at
// start-up on a French or Chinese desktop (setlocale(LC_ALL, "")), and put
// back when the object goes. Switch it while no other thread of the test
// formats or parses.

#include <clocale>
#include <string>

namespace testsupport {

class ScopedSystemLocale {
public:
    explicit ScopedSystemLocale(const char* name) : m_old(std::setlocale(LC_ALL, nullptr)) {
        m_bActive = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedSystemLocale() { std::setlocale(LC_ALL, m_old.c_str()); }
    ScopedSystemLocale(const ScopedSystemLocale&) = delete;
    ScopedSystemLocale& operator=(const ScopedSystemLocale&) = delete;

    // False when the system does not have the locale (scripts/install-deps
    // generates the ones the tests use).
    bool Active() const { return m_bActive; }
    // The decimal mark printf uses now: "," under fr_FR.
    static std::string DecimalMark() { return std::localeconv()->decimal_point; }

private:
    std::string m_old;
    bool m_bActive = false;
};

} // namespace testsupport
