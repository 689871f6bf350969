#pragma once
// A CUPS scheduler of the test's own: it listens only on a socket in the
// test's folder, has its own configuration, spool and state, and one raw
// queue whose backend copies each job into a file in that folder. Clients
// of this process reach it and nothing else: no printer of the machine is
// ever seen or used. Needs root (cupsd drops to lp) and the cups package.

#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cups/cups.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace printtest {

// Points this process's CUPS client at a scheduler socket; a path where no
// scheduler listens means "no printer installed".
inline void UseCupsServer(const std::string& socket) {
    setenv("CUPS_SERVER", socket.c_str(), 1);
    // Forget the server and connection the client library cached.
    cupsSetServer(nullptr);
}

class CPrivateCups {
public:
    static constexpr const char* kQueue = "velmora-test";

    CPrivateCups() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "velmora-cups-XXXXXX").string();
        if (char* made = mkdtemp(pattern.data())) {
            m_dir = made;
        }
    }
    ~CPrivateCups() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(10000);
        }
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
    }
    CPrivateCups(const CPrivateCups&) = delete;
    CPrivateCups& operator=(const CPrivateCups&) = delete;

    static bool Available() {
        return geteuid() == 0 && std::filesystem::exists("/usr/sbin/cupsd") &&
               std::filesystem::exists("/usr/sbin/lpadmin");
    }

    std::string Socket() const { return (m_dir / "cups.sock").string(); }
    std::filesystem::path OutDir() const { return m_dir / "out"; }

    // Starts the scheduler and waits for its socket.
    bool Start() {
        namespace fs = std::filesystem;
        std::error_code ec;
        for (const char* sub :
             {"root", "spool", "cache", "state", "log", "tmp", "bin/backend", "out"}) {
            fs::create_directories(m_dir / sub, ec);
        }
        // The backend runs as lp: it must reach the output folder.
        fs::permissions(m_dir,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        ec);
        fs::permissions(m_dir / "out", fs::perms::all, ec);
        fs::permissions(m_dir / "tmp", fs::perms::all | fs::perms::sticky_bit, ec);
        for (const char* sub : {"cgi-bin", "daemon", "driver", "filter", "monitor", "notifier"}) {
            fs::create_directory_symlink(fs::path("/usr/lib/cups") / sub, m_dir / "bin" / sub, ec);
        }
        const fs::path backend = m_dir / "bin/backend/capture";
        Write(backend,
              "#!/bin/sh\n"
              "[ $# -eq 0 ] && { echo 'file capture \"Unknown\" \"Test capture\"'; exit 0; }\n"
              "out=\"${DEVICE_URI#capture:}\"\n"
              "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out/job-$1.part\"\n"
              "chmod 644 \"$out/job-$1.part\" && mv \"$out/job-$1.part\" \"$out/job-$1.pdf\"\n");
        fs::permissions(backend,
                        fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec,
                        ec);
        const std::string d = m_dir.string();
        Write(m_dir / "root/cupsd.conf",
              "Listen " + Socket() +
                  "\nLogLevel warn\nWebInterface No\nBrowsing No\nDefaultAuthType None\n"
                  "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                  "<Location /admin>\nOrder allow,deny\nAllow all\n</Location>\n"
                  "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n");
        Write(m_dir / "root/cups-files.conf",
              "ServerRoot " + d + "/root\nRequestRoot " + d + "/spool\nCacheDir " + d +
                  "/cache\nStateDir " + d + "/state\nTempDir " + d + "/tmp\nServerBin " + d +
                  "/bin\nDataDir /usr/share/cups\nErrorLog " + d + "/log/error_log\nAccessLog " +
                  d + "/log/access_log\nPageLog " + d +
                  "/log/page_log\nFileDevice Yes\nSystemGroup root\n");
        m_process.start(QStringLiteral("/usr/sbin/cupsd"),
                        {QStringLiteral("-f"), QStringLiteral("-c"),
                         QString::fromStdString(d + "/root/cupsd.conf"), QStringLiteral("-s"),
                         QString::fromStdString(d + "/root/cups-files.conf")});
        if (!m_process.waitForStarted(10000)) {
            return false;
        }
        return testsupport::WaitUntil([&] { return fs::exists(Socket()); });
    }

    // Adds the raw capture queue as the default destination.
    bool AddQueue() {
        return Admin({"-p", kQueue, "-E", "-v", "capture:" + OutDir().string(), "-m", "raw"}) &&
               Admin({"-d", kQueue});
    }

    // The queue stops accepting jobs.
    bool RejectJobs() { return Tool("/usr/sbin/cupsreject", {kQueue}); }

    // The captured jobs, complete ones only.
    std::vector<std::filesystem::path> Jobs() const {
        std::vector<std::filesystem::path> jobs;
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(OutDir(), ec)) {
            if (entry.path().extension() == ".pdf") {
                jobs.push_back(entry.path());
            }
        }
        return jobs;
    }

private:
    static void Write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path) << text;
    }

    bool Admin(const std::vector<std::string>& arguments) {
        return Tool("/usr/sbin/lpadmin", arguments);
    }

    bool Tool(const char* program, const std::vector<std::string>& arguments) {
        QStringList list;
        for (const std::string& a : arguments) {
            list << QString::fromStdString(a);
        }
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CUPS_SERVER"), QString::fromStdString(Socket()));
        tool.setProcessEnvironment(env);
        tool.start(QString::fromLatin1(program), list);
        return tool.waitForFinished(30000) && tool.exitStatus() == QProcess::NormalExit &&
               tool.exitCode() == 0;
    }

    std::filesystem::path m_dir;
    QProcess m_process;
};

} // namespace printtest
