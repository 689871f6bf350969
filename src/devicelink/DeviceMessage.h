#pragma once
// The bytes exchanged with the scanner: the 8-byte header of every message,
// the patient information payload and the DICOM patient block. Pure
// functions without I/O; decoders take a pointer and a length and never read
// beyond it. Text fields are ANSI bytes on the wire and UTF-8 in the program.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Header byte 0 of stream messages.
constexpr uint8_t STREAM_PRINT = 1;
constexpr uint8_t STREAM_IMAGE = 2;
constexpr uint8_t STREAM_DICOM = 3;
// Header byte 1.
constexpr uint8_t MSG_STREAM = 0;
constexpr uint8_t MSG_DATA = 1;
// Header byte 2 of data messages.
constexpr uint8_t DATA_ASCAN = 6;
constexpr uint8_t DATA_IOL = 10;
constexpr uint8_t DATA_PATIENT_IN = 11;
constexpr uint8_t DATA_PATIENT_OUT = 12;
// Header byte 2 of image streams; any other value is a B-scan image.
constexpr uint8_t IMAGE_ASCAN = 6;
// Eye byte of image streams and biometry bodies.
constexpr uint8_t EYE_LEFT = 0x00;
constexpr uint8_t EYE_RIGHT = 0xFF;

constexpr size_t kHeaderSize = 8;
constexpr size_t kPatientPayloadSize = 47;
constexpr size_t kAScanPayloadSize = 313;
constexpr size_t kIolPayloadSize = 261;
constexpr size_t kDicomPatientBlockSize = 48;
constexpr uint32_t kPatientMessageLength = kHeaderSize + kPatientPayloadSize;
constexpr uint32_t kAScanMessageLength = kHeaderSize + kAScanPayloadSize;
constexpr uint32_t kIolMessageLength = kHeaderSize + kIolPayloadSize;

struct DeviceMessageHeader {
    uint8_t nStreamKind = 0;
    uint8_t nClass = 0;
    uint8_t nSubtype = 0;
    uint8_t nEye = 0;
    // Bytes of the whole message, header included.
    uint32_t nTotalLength = 0;
};

// False when fewer than 8 bytes are given.
bool DecodeHeader(const uint8_t* data, size_t len, DeviceMessageHeader& header);
std::array<uint8_t, kHeaderSize> EncodeHeader(const DeviceMessageHeader& header);

// The fixed-point quantity of the biometry bodies: thousandths with a half
// unit of bias away from zero, so 12345 decodes to 12.3455.
float DecodeThousandths(int32_t value);
// Signed 32-bit little-endian value at data[offset]; the caller checks bounds.
int32_t ReadInt32Le(const uint8_t* data, size_t offset);

// Patient information in the program's text. Sex is "0" (male) or "1"
// (female) once decoded; the encoder sends whatever text it is given.
struct PatientInfo {
    std::string strName;
    std::string strSex;
    std::string strAge;
    std::string strID;
    bool operator==(const PatientInfo&) const = default;
};

// "男" or "M" is male ("0"); any other text, empty included, is female ("1").
std::string SexCodeOfWord(const std::string& word);

// The four texts as they stand in a payload that may be shorter than 47
// bytes (the missing bytes read as zeros).
PatientInfo DecodePatientPayload(const uint8_t* data, size_t len);
// A payload received from the scanner: as above, with the sex word mapped to
// "0" or "1".
PatientInfo DecodePatientInfo(const uint8_t* data, size_t len);
// Each field converted to ANSI and cut, at a character boundary, to the
// field width less one byte; the rest of the payload is zero.
std::array<uint8_t, kPatientPayloadSize> EncodePatientInfo(const PatientInfo& patient);

// ANSI text of `utf8` that fits `size - 1` bytes without splitting a
// character.
std::string AnsiFieldText(const std::string& utf8, size_t size);

// The block that precedes the file of a DICOM hand-over. Texts stay ANSI:
// they go into the DICOM parameter block as they are.
struct DicomPatientBlock {
    char szPatientID[18] = {};
    char szPatientName[26] = {};
    uint8_t nAge = 0;
    // 0 male, any other value female.
    uint8_t nSex = 0;
    uint8_t reserved[2] = {};
};
static_assert(sizeof(DicomPatientBlock) == kDicomPatientBlockSize);

std::optional<DicomPatientBlock> DecodeDicomPatientBlock(const uint8_t* data, size_t len);
std::array<uint8_t, kDicomPatientBlockSize> EncodeDicomPatientBlock(const DicomPatientBlock& block);
// A block from program text, for senders of DICOM hand-overs.
DicomPatientBlock MakeDicomPatientBlock(const std::string& id, const std::string& name, uint8_t age,
                                        bool male);
