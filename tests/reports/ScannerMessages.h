/*
 * Builds scanner messages as byte vectors and pushes them through a plain TCP socket. The A-scan
 * and IOL builders fill a zeroed payload at fixed offsets through the two Put helpers, and a
 * header then goes in front whose length field counts header and payload together. A test hands
 * the finished vector to SendToWorkstation, which opens one connection per call. Calls share no
 * state, so messages can be built and sent in any order.
 */
#pragma once
// Messages as the scanner sends them, for tests that feed the real receiver
// on 127.0.0.1: bodies with chosen values and a one-shot sender.

#include "devicelink/DeviceMessage.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cmath>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace reportstest {

// Stores value times 1000, rounded to the nearest integer, as four bytes with the lowest first:
// 23.456 becomes 23456 = 0x5BA0, so the bytes are A0 5B 00 00. Negative values go through int32_t
// and keep their two's complement bits. The body must already reach offset + 4.
inline void PutThousandths(std::vector<uint8_t>& body, size_t offset, double value) {
    auto raw = static_cast<uint32_t>(static_cast<int32_t>(std::lround(value * 1000)));
    for (size_t i = 0; i < 4; ++i) {
        body[offset + i] = static_cast<uint8_t>(raw >> (8 * i));
    }
}

inline void PutText(std::vector<uint8_t>& body, size_t offset, size_t size,
                    const std::string& ansi) {
    // At most size - 1 bytes are copied, so the last byte of the field keeps the zero the body was
    // filled with. With size 5, "female" is stored as "fema" and a zero. size must be at least 1,
    // or the subtraction wraps.
    std::memcpy(body.data() + offset, ansi.data(), std::min(ansi.size(), size - 1));
}

inline std::vector<uint8_t> WithHeader(uint8_t cls, uint8_t subtype,
                                       const std::vector<uint8_t>& body) {
    auto head = EncodeHeader(
        {STREAM_IMAGE, cls, subtype, 0, static_cast<uint32_t>(kHeaderSize + body.size())});
    std::vector<uint8_t> bytes(head.begin(), head.end());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return bytes;
}

// A stream message (a picture file) of a kind for an eye.
inline std::vector<uint8_t> StreamMessage(uint8_t kind, uint8_t eye,
                                          const std::vector<uint8_t>& file) {
    // The eye travels in the header here, while AScanMessage and IolMessage leave that header
    // field 0 and put the eye in the payload.
    auto head =
        EncodeHeader({kind, MSG_STREAM, 0, eye, static_cast<uint32_t>(kHeaderSize + file.size())});
    std::vector<uint8_t> bytes(kHeaderSize + file.size());
    std::copy(head.begin(), head.end(), bytes.begin());
    std::copy(file.begin(), file.end(), bytes.begin() + kHeaderSize);
    return bytes;
}

// Every value of row r (0-11), column c is base + r + c / 10; the AVG row's
// AL is `averageAL`.
inline std::vector<uint8_t> AScanMessage(uint8_t eye, double base, int8_t eyeType,
                                         double averageAL = 23.456) {
    std::vector<uint8_t> body(kAScanPayloadSize, 0);
    // Ten rows of 20 bytes fill offsets 0 to 199: row 3, column 2 is at 68.
    for (size_t row = 0; row < 10; ++row) {
        for (size_t col = 0; col < 5; ++col) {
            PutThousandths(body, 20 * row + 4 * col, base + row + col / 10.0);
        }
    }
    // Rows 10 and 11 are interleaved by column, eight bytes a pair, so row 11 of column 2 is at
    // 220.
    for (size_t col = 0; col < 5; ++col) {
        PutThousandths(body, 200 + 8 * col, base + 10 + col / 10.0);
        PutThousandths(body, 204 + 8 * col, base + 11 + col / 10.0);
    }
    // Offset 236 is the last column of row 11, so this has to follow the loop, which has just put
    // base + 11.4 there.
    PutThousandths(body, 204 + 8 * 4, averageAL);
    body[241] = eye;
    body[242] = static_cast<uint8_t>(eyeType);
    return WithHeader(MSG_DATA, DATA_ASCAN, body);
}

struct IolValues {
    uint8_t formula1 = 1;
    uint8_t formula2 = 3;
    double constant1 = 118.4;
    double constant2 = 1.75;
    double al = 23.456;
    double k1 = 43.25;
    double k2 = 44.5;
    double dr = 1.0;
    double ac = 3.2;
    std::string name; // ANSI
    std::string sex;
    std::string age;
};

// Power row r (0-8), column c holds 20 + r + c / 10.
inline std::vector<uint8_t> IolMessage(uint8_t eye, const IolValues& v = {}) {
    std::vector<uint8_t> body(kIolPayloadSize, 0);
    for (size_t row = 0; row < 9; ++row) {
        for (size_t col = 0; col < 4; ++col) {
            PutThousandths(body, 16 * row + 4 * col, 20 + row + col / 10.0);
        }
    }
    body[160] = v.formula1;
    body[161] = v.formula2;
    // From here on the four-byte values are not aligned, which works because PutThousandths writes
    // single bytes.
    PutThousandths(body, 162, v.constant1);
    PutThousandths(body, 166, v.constant2);
    PutThousandths(body, 170, v.al);
    PutThousandths(body, 174, v.k1);
    PutThousandths(body, 178, v.k2);
    PutThousandths(body, 182, v.dr);
    PutThousandths(body, 186, v.ac);
    PutText(body, 190, 60, v.name);
    PutText(body, 250, 5, v.sex);
    PutText(body, 255, 5, v.age);
    body[260] = eye;
    return WithHeader(MSG_DATA, DATA_IOL, body);
}

inline std::vector<uint8_t> PatientMessage(const PatientInfo& patient) {
    auto body = EncodePatientInfo(patient);
    return WithHeader(MSG_DATA, DATA_PATIENT_IN, {body.begin(), body.end()});
}

// Connects to 127.0.0.1:port, sends the bytes and closes, as the scanner
// does. False when the connection or the send failed.
inline bool SendToWorkstation(uint16_t port, const std::vector<uint8_t>& bytes) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    size_t done = 0;
    // send may take only part of the bytes, so the loop goes on from what is done. MSG_NOSIGNAL
    // turns a connection closed by the receiver into a failed send instead of a SIGPIPE that would
    // end the test process.
    while (ok && done < bytes.size()) {
        ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    close(fd);
    return ok;
}

} // namespace reportstest
