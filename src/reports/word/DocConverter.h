#pragma once
// Runs LibreOffice headless to convert documents. Every run gets its own
// profile and output folder (a run on a shared profile hands its job to
// another instance and exits), is bounded by a timeout that kills its whole
// process group, and counts as done only when the output file is there.
// Blocking; any thread. Paths are UTF-8.

#include <chrono>
#include <filesystem>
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
    };

    static constexpr std::chrono::seconds kDefaultTimeout{120};

    explicit CDocConverter(std::chrono::milliseconds timeout = kDefaultTimeout);

    // The soffice program on PATH; empty when there is none.
    static std::string FindOffice();

    // Converts input to the format of a --convert-to argument ("doc:MS Word
    // 97", "pdf", "txt:Text (encoded):UTF8", ...) and puts the result at
    // target, replacing a file there only once the new one is complete.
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
};

// The extension of a --convert-to format: the text before the first colon.
std::string ConvertedExtension(const std::string& format);
