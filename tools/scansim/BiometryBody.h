#pragma once
// A-scan and IOL bodies as the scanner builds them, from settings given as
// "key value..." lines in a file or as options of the same names. Unknown
// keys and malformed values are errors (returned false with a message).

#include <cstdint>
#include <map>
#include <string>
#include <vector>

using BiometrySettings = std::map<std::string, std::string>;

// Thousandths of a quantity, rounded to the nearest: the scanner's own
// fixed-point encoding.
int32_t EncodeThousandths(double value);

// Reads a settings file: one "key value..." per line, '#' starts a comment.
bool ReadSettingsFile(const std::string& path, BiometrySettings& settings, std::string& error);

// True when `key` is a setting of the A-scan (or IOL) body.
bool IsAScanKey(const std::string& key);
bool IsIolKey(const std::string& key);

// Missing settings take plausible values of a normal adult eye; the A-scan
// S.D. and AVG rows default to the statistics of the ten measurement rows.
bool BuildAScanBody(const BiometrySettings& settings, uint8_t eye, std::vector<uint8_t>& body,
                    std::string& error);
bool BuildIolBody(const BiometrySettings& settings, uint8_t eye, std::vector<uint8_t>& body,
                  std::string& error);
