#pragma once
// Command-line options of the scanner simulator: "--key value" pairs, bare
// "--flag" switches and positional arguments, in any order.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class COptions {
public:
    // `flags` names the switches that take no value. False, with a message
    // in `error`, for an option missing its value.
    bool Parse(int argc, char** argv, int first, const std::set<std::string>& flags,
               std::string& error);

    bool Has(const std::string& key) const { return m_values.count(key) > 0; }
    bool Flag(const std::string& key) const { return m_flags.count(key) > 0; }
    std::string Get(const std::string& key, const std::string& def = {}) const;
    // A whole number within [min, max]; empty when missing or malformed
    // (then `error` names the option).
    std::optional<long long> Number(const std::string& key, long long def, long long min,
                                    long long max, std::string& error) const;
    const std::map<std::string, std::string>& Values() const { return m_values; }
    const std::vector<std::string>& Positional() const { return m_positional; }

private:
    std::map<std::string, std::string> m_values;
    std::set<std::string> m_flags;
    std::vector<std::string> m_positional;
};
