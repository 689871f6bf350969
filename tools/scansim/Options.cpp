#include "Options.h"

#include <charconv>

bool COptions::Parse(int argc, char** argv, int first, const std::set<std::string>& flags,
                     std::string& error) {
    for (int i = first; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            std::string key = arg.substr(2);
            if (flags.count(key)) {
                m_flags.insert(key);
            } else if (i + 1 < argc) {
                m_values[key] = argv[++i];
            } else {
                error = "option --" + key + " needs a value";
                return false;
            }
        } else {
            m_positional.push_back(arg);
        }
    }
    return true;
}

std::string COptions::Get(const std::string& key, const std::string& def) const {
    auto it = m_values.find(key);
    return it == m_values.end() ? def : it->second;
}

std::optional<long long> COptions::Number(const std::string& key, long long def, long long min,
                                          long long max, std::string& error) const {
    auto it = m_values.find(key);
    if (it == m_values.end()) {
        return def;
    }
    const std::string& text = it->second;
    long long value = 0;
    int base = 10;
    size_t skip = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        skip = 2;
    }
    auto [end, ec] = std::from_chars(text.data() + skip, text.data() + text.size(), value, base);
    if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max) {
        error = "option --" + key + " wants a number from " + std::to_string(min) + " to " +
                std::to_string(max);
        return std::nullopt;
    }
    return value;
}
