#include "casestore/CaseCommands.h"

#include "app/QuarnApp.h"
#include "casestore/CaseFolders.h"
#include "casestore/PatientDB.h"

#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Moves the files below `from` into the same places below `to`; returns
// whether everything moved.
bool MoveTree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::create_directories(to, ec);
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(from, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        entries.push_back(*it);
    }
    if (ec) {
        return false;
    }
    bool all = true;
    for (const auto& entry : entries) {
        fs::path target = to / entry.path().filename();
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            all = MoveTree(entry.path(), target) && all;
            fs::remove(entry.path(), ec);
        } else if (entry.path().extension() == ".part" ||
                   fs::exists(fs::symlink_status(target, ec))) {
            // A picture still arriving stays where its writer finds it.
            all = false;
        } else {
            fs::rename(entry.path(), target, ec);
            all = !ec && all;
        }
    }
    return all;
}

} // namespace

bool DeleteCase(CPatientDB& db, const std::string& caseNumber) {
    if (db.DeletePatient(caseNumber)) {
        return false;
    }
    DeleteCaseFolder(caseNumber);
    return true;
}

bool EmptyCases(CPatientDB& db) {
    db.QueryMaxUltraID();
    const std::string unsaved = g_strCurrentCase;
    if (db.DeleteAll()) {
        return false;
    }
    db.ResetSequence();
    // The pictures already taken for the unsaved case are no stored case's:
    // they stay, in the folder of the number the unsaved case has now.
    EmptyCaseStore(unsaved);
    db.QueryMaxUltraID();
    if (!unsaved.empty() && !g_strCurrentCase.empty() && unsaved != g_strCurrentCase) {
        MoveCaseFolderContents(unsaved, g_strCurrentCase);
    }
    return true;
}

void MoveCaseFolderContents(const std::string& from, const std::string& to) {
    const fs::path source = CaseFolderPath(from);
    std::error_code ec;
    if (!fs::is_directory(source, ec)) {
        return;
    }
    if (MoveTree(source, CaseFolderPath(to))) {
        fs::remove_all(source, ec);
    }
}
