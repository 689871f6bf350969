#pragma once
// Runs LibreOffice headless to convert documents. Every run gets its own
// profile and output folder (a run on a shared profile hands its job to
// another instance and exits), is bounded by a timeout and by a stop
// request, either of which kills its whole process group, and counts as
// done only when the output file is there. Blocking; any thread. Paths are
// UTF-8.

#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

class CDocConverter {
public:
    enum class Status {
        Ok,
        NotInstalled, // no soffice on PATH
        StartFailed,  // no work folder, or the process could not be started
        TimedOut,     // killed at the deadline
        NoOutput,     // ended without writing a usable file
        WriteFailed,  // the result could not be moved to its place
        Cancelled,    // stopped on request; nothing was written
    };

    static constexpr std::chrono::seconds kDefaultTimeout{120};

    // A stop requested through `stop` ends a running conversion within a
    // few tens of milliseconds.
    explicit CDocConverter(std::chrono::milliseconds timeout = kDefaultTimeout,
                           std::stop_token stop = {});

    // The soffice program on PATH; empty when there is none.
    static std::string FindOffice();

    // Converts input to the format of a --convert-to argument ("doc:MS Word
    // 97", "pdf", "txt:Text (encoded):UTF8", ...) and puts the result at
    // target through a new temporary file of a unique name beside it,
    // flushed before it is renamed over the target: an existing file is
    // replaced only by a complete one, and no link beside it is followed.
    Status Convert(const std::filesystem::path& input, const std::string& format,
                   const std::filesystem::path& target) const;

    // Converts several inputs in one run into outDir, each named after its
    // input with the format's extension. Ok only when every output exists.
    Status ConvertAll(const std::vector<std::filesystem::path>& inputs, const std::string& format,
                      const std::filesystem::path& outDir) const;

private:
    // One soffice run in a fresh work folder; outputs land in outDir.
    Status Run(const std::vector<std::filesystem::path>& inputs, const std::string& format,
               const std::filesystem::path& workDir, const std::filesystem::path& outDir) const;

    std::chrono::milliseconds m_timeout;
    std::stop_token m_stop;
};

// The extension of a --convert-to format: the text before the first colon.
std::string ConvertedExtension(const std::string& format);
