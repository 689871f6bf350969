#pragma once
// Decoding the A-scan and IOL bodies of the device's data messages into
// biometry records. Pure functions without I/O; decoders never read beyond
// the given length.

#include "biometry/BiometryRecord.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The longest image path, in ANSI bytes, that the record keeps.
constexpr size_t kMaxAScanImagePath = 258;

enum class ImagePathResult { Kept, TooLong };

// Decodes an A-scan body and sets the valid flag; empty when fewer than 313
// bytes are given. The image path (program text) is kept when its ANSI form
// has at most 258 bytes; otherwise the record's path stays empty and
// `pathResult` says so, for the caller to show ImagePathTooLongText.
std::optional<AScanRecord> DecodeAScanPayload(const uint8_t* body, size_t len,
                                              const std::string& imagePath,
                                              ImagePathResult* pathResult = nullptr);
// Decodes an IOL body and sets the valid flag; empty when fewer than 261
// bytes are given.
std::optional<IolRecord> DecodeIolPayload(const uint8_t* body, size_t len);

// The message shown for a refused A-scan image path, in the language of
// index `language`; empty when that selects no text.
std::string ImagePathTooLongText(const std::string& imagePath, int language);
