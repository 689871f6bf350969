#pragma once
// DCMTK's worklist peer for the tests, on 127.0.0.1, and the worklist
// folder it serves, made with dump2dcm. Needs LOOPBACK_BIND (the path of
// the loopback_bind library) defined by the test program.

#include "dicom/DicomPeers.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dicomtest {

// DCMTK's wlmscpfs serving the worklist folder `folder` (one subfolder per
// called AE title, each with a "lockfile" and its .wl files), writing every
// request it receives into `requests`. It cannot be told an address to
// listen on: a preloaded library of the tests binds it to 127.0.0.1.
class CWorklistScp {
public:
    bool Start(const std::filesystem::path& folder, const std::filesystem::path& requests,
               const std::vector<std::string>& options = {}) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_nPort = FreeLoopbackPort();
            std::vector<std::string> args{"wlmscpfs",       "--single-process", "-csk",
                                          "-dfp",           folder.string(),    "-rfp",
                                          requests.string()};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back(std::to_string(m_nPort));
            m_process = std::make_unique<CChildProcess>();
            if (!m_process->Start(args, {std::string("LD_PRELOAD=") + LOOPBACK_BIND})) {
                return false;
            }
            auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < end && m_process->Running()) {
                if (ProcessListensOn(m_process->Pid(), m_nPort)) {
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            m_process->Stop();
        }
        return false;
    }
    std::string Peer() const { return "127.0.0.1:" + std::to_string(m_nPort); }

private:
    uint16_t m_nPort = 0;
    std::unique_ptr<CChildProcess> m_process;
};

// Writes one worklist file `name`.wl into `folder` from the lines of a
// dcmdump text (values in the bytes of their character set) through
// dump2dcm; the folder gets its "lockfile".
inline bool WriteWorklistFile(const std::filesystem::path& folder, const std::string& name,
                              const std::vector<std::string>& dumpLines) {
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "lockfile").close();
    const std::filesystem::path dump = folder / (name + ".dump");
    {
        std::ofstream out(dump, std::ios::binary);
        for (const std::string& line : dumpLines) {
            out << line << "\n";
        }
    }
    CChildProcess tool;
    if (!tool.Start({"dump2dcm", "-g", dump.string(), (folder / (name + ".wl")).string()})) {
        return false;
    }
    const bool made = tool.Finish(std::chrono::seconds(20)) == 0;
    std::filesystem::remove(dump);
    return made;
}

} // namespace dicomtest
