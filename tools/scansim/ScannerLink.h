#pragma once
// The simulator's side of the TCP link: sending one message per connection
// as the scanner does, and listening as the scanner for what a workstation
// sends back. Failures come back as false with a message.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Connects to host:port, sends `message` and shuts its sending side. Then
// waits (at most `waitSeconds`) for the workstation to close the connection,
// so that on return the message has normally been handled; a reset instead
// of that close is a failure.
// A non-empty `from` is the local address to send from, so that one machine
// can play scanners at several loopback addresses.
bool SendMessage(const std::string& host, uint16_t port, const std::string& from,
                 const std::vector<uint8_t>& message, int waitSeconds, std::string& error);

// Accepts connections on host:port and hands each message's bytes (header
// and body as announced, at most 64 KiB of body) to `onMessage`, until it has
// seen `count` messages (0: for ever). `onListening` gets the bound port.
bool ListenAsScanner(const std::string& host, uint16_t port, int count,
                     const std::function<void(uint16_t)>& onListening,
                     const std::function<void(const std::vector<uint8_t>&)>& onMessage,
                     std::string& error);
