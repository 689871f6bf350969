#include "casestore/CaseFolders.h"
#include "casestore/PatientDB.h"

#include "support/TestFiles.h"
#include "support/TestSupport.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

using testsupport::FileTree;
using testsupport::LocalNoon;
using testsupport::ReadFile;
using testsupport::WriteFile;

class CaseFoldersTest : public ::testing::Test {
protected:
    CaseFoldersTest() {
        theApp.m_strStoreDir = (m_dir.path() / "store").string();
        fs::create_directory(m_store);
    }

    // Two saved cases with files in their folders, and the database holding
    // them.
    void TwoCases() {
        for (int id : {1, 2}) {
            PatientRecord r;
            r.nUltraID = id;
            r.strRepType = "1";
            ASSERT_FALSE(m_db.SavePatient(r));
            WriteFile(m_data / CaseNumberText(id) / "Images" / "07-03-2014-1.jpg",
                      "jpg" + std::to_string(id));
            WriteFile(m_data / CaseNumberText(id) / "Report" / "r.pdf", "pdf" + std::to_string(id));
        }
    }

    testsupport::TempAppDir m_dir;
    CPatientDB m_db;
    fs::path m_store = m_dir.path() / "store";
    fs::path m_data = m_store / "Data";
    fs::path m_bk = m_dir.path() / "bk";
};

TEST_F(CaseFoldersTest, PrepareMakesTheNextCasesFolders) {
    CaseFolderPaths paths = PrepareCaseFolders(m_db);
    EXPECT_EQ(paths.strHold1Dir, (m_store / "TempImg1").string());
    EXPECT_EQ(paths.strHold2Dir, (m_store / "TempImg2").string());
    EXPECT_EQ(paths.strCaseImageDir, (m_data / "00000001" / "Images").string());
    for (const char* folder :
         {"TempImg1", "TempImg2", "Data/00000001/Images", "Data/00000001/Report"}) {
        EXPECT_TRUE(fs::is_directory(m_store / folder)) << folder;
    }
    PatientRecord r;
    r.nUltraID = 1;
    ASSERT_FALSE(m_db.SavePatient(r));
    EXPECT_EQ(PrepareCaseFolders(m_db).strCaseImageDir, (m_data / "00000002" / "Images").string());
    EXPECT_EQ(CaseFolderPath("00000002"), (m_data / "00000002").string());
}

TEST_F(CaseFoldersTest, BackupIsNamedByDateAndReplacesThatDaysSet) {
    TwoCases();
    fs::create_directory(m_bk);
    std::time_t day = LocalNoon(2014, 3, 7);
    ASSERT_TRUE(BackupCases(m_bk.string(), day));
    EXPECT_EQ(FileTree(m_bk / "Data_2014-03-07"), FileTree(m_data));
    EXPECT_EQ(ReadFile(m_bk / "Patient_2014-03-07.db"), ReadFile(m_dir.path() / "Patient.db"));

    // Later the same day: case 2 is gone, case 1 changed, a third is saved.
    fs::remove_all(m_data / "00000002");
    WriteFile(m_data / "00000001" / "Images" / "07-03-2014-1.jpg", "changed");
    PatientRecord r;
    r.nUltraID = 3;
    ASSERT_FALSE(m_db.SavePatient(r));
    ASSERT_TRUE(BackupCases(m_bk.string(), day + 3600));
    // A snapshot of the store as it is now, never merged with the earlier
    // set: a number given again must not pick up a deleted case's pictures.
    auto set = FileTree(m_bk / "Data_2014-03-07");
    EXPECT_EQ(set, FileTree(m_data));
    EXPECT_EQ(set["00000001/Images/07-03-2014-1.jpg"], "changed");
    EXPECT_EQ(set.count("00000002/Images/07-03-2014-1.jpg"), 0u);
    EXPECT_EQ(ReadFile(m_bk / "Patient_2014-03-07.db"), ReadFile(m_dir.path() / "Patient.db"));

    ASSERT_TRUE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 8)));
    EXPECT_TRUE(fs::exists(m_bk / "Patient_2014-03-08.db"));
    EXPECT_TRUE(fs::is_directory(m_bk / "Data_2014-03-08"));
    EXPECT_EQ(ReadFile(m_bk / "Patient_2014-03-07.db"), ReadFile(m_bk / "Patient_2014-03-08.db"));
}

TEST_F(CaseFoldersTest, BackupFailsWithoutADatabase) {
    TwoCases();
    fs::remove(m_dir.path() / "Patient.db");
    EXPECT_FALSE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 7)));
}

TEST_F(CaseFoldersTest, RestoreBringsBackTheSetsCasesAndDatabase) {
    TwoCases();
    fs::create_directory(m_bk);
    ASSERT_TRUE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 7)));
    auto savedTree = FileTree(m_data);

    ASSERT_FALSE(m_db.DeletePatient("00000001"));
    DeleteCaseFolder("00000001");
    WriteFile(m_data / "00000009" / "Images" / "new.jpg", "new");
    ASSERT_EQ(m_db.CountPatients(), 1);

    ASSERT_TRUE(RestoreCases((m_bk / "Patient_2014-03-07.db").string()));
    EXPECT_EQ(FileTree(m_data), savedTree);
    EXPECT_EQ(m_db.CountPatients(), 2);
    ASSERT_FALSE(m_db.SelectByUltraID("00000001"));
    EXPECT_EQ(g_PatientList.size(), 1u);
    // Nothing of the staging is left beside the database.
    for (const auto& entry : fs::directory_iterator(m_dir.path())) {
        EXPECT_EQ(entry.path().filename().string().find(".Patient.db"), std::string::npos);
    }
}

TEST_F(CaseFoldersTest, RestoreSaysHowManyFilesItCouldNotCopy) {
    TwoCases();
    WriteFile(m_data / "00000002" / "Images" / "big.bmp", std::string(2 << 20, 'b'));
    fs::create_directory(m_bk);
    ASSERT_TRUE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 7)));
    ASSERT_FALSE(m_db.DeletePatient("00000001"));
    DeleteCaseFolder("00000001");

    int notCopied = -1;
    bool restored = false;
    {
        testsupport::FileSizeLimit limit(1 << 20);
        restored = RestoreCases((m_bk / "Patient_2014-03-07.db").string(), &notCopied);
    }
    EXPECT_TRUE(restored) << "the store was replaced";
    EXPECT_EQ(notCopied, 1);
    EXPECT_EQ(m_db.CountPatients(), 2);
    EXPECT_EQ(ReadFile(m_data / "00000001" / "Images" / "07-03-2014-1.jpg"), "jpg1");
    // Nothing of the staging is left beside Data.
    for (const auto& entry : fs::directory_iterator(m_store)) {
        EXPECT_EQ(entry.path().filename().string().find(".Data"), std::string::npos);
    }
}

TEST_F(CaseFoldersTest, RestoreThatCannotReplaceTheDatabaseKeepsTheOldCases) {
    TwoCases();
    fs::create_directory(m_bk);
    ASSERT_TRUE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 7)));
    WriteFile(m_data / "00000009" / "Images" / "new.jpg", "new");
    auto tree = FileTree(m_data);
    // A database that cannot be replaced: a folder stands in its place.
    fs::remove(m_dir.path() / "Patient.db");
    WriteFile(m_dir.path() / "Patient.db" / "keep", "k");

    int notCopied = -1;
    EXPECT_FALSE(RestoreCases((m_bk / "Patient_2014-03-07.db").string(), &notCopied));
    EXPECT_EQ(FileTree(m_data), tree);
    for (const auto& entry : fs::directory_iterator(m_store)) {
        EXPECT_EQ(entry.path().filename().string().find(".Data"), std::string::npos);
    }
}

TEST_F(CaseFoldersTest, RestoreWithoutItsDataFolderChangesNothing) {
    TwoCases();
    fs::create_directory(m_bk);
    ASSERT_TRUE(BackupCases(m_bk.string(), LocalNoon(2014, 3, 7)));
    WriteFile(m_bk / "notadb_2014-03-07.db", "this is no database");
    fs::create_directory(m_bk / "Data_2014-03-09");
    fs::copy_file(m_bk / "Patient_2014-03-07.db", m_bk / "x.db");
    fs::copy_file(m_bk / "Patient_2014-03-07.db", m_bk / "Patient_2014-03-08.db");
    ASSERT_FALSE(m_db.DeletePatient("00000002"));
    auto tree = FileTree(m_data);
    std::string database = ReadFile(m_dir.path() / "Patient.db");

    for (const char* file : {"Patient_2014-03-08.db",    // no Data_2014-03-08 beside it
                             "x.db",                     // no date in the name
                             "notadb_2014-03-07.db",     // Data_ folder present, file no database
                             "Patient_2014-03-09.db"}) { // Data_ folder present, file missing
        EXPECT_FALSE(RestoreCases((m_bk / file).string())) << file;
        EXPECT_EQ(FileTree(m_data), tree) << file;
        EXPECT_EQ(ReadFile(m_dir.path() / "Patient.db"), database) << file;
    }
}

TEST_F(CaseFoldersTest, RestoreRefusesASetInsideTheStoresData) {
    TwoCases();
    fs::path inside = m_data / "00000002";
    // Backing up into the store's own Data cannot copy the tree into itself.
    EXPECT_FALSE(BackupCases(inside.string(), LocalNoon(2014, 3, 7)));
    WriteFile(inside / "Data_2014-03-07" / "00000001" / "a.jpg", "a");
    auto tree = FileTree(m_data);
    EXPECT_FALSE(RestoreCases((inside / "Patient_2014-03-07.db").string()));
    EXPECT_EQ(FileTree(m_data), tree);
}

TEST_F(CaseFoldersTest, EmptyStoreKeepsDataAndDeletingOneCaseTouchesNoOther) {
    TwoCases();
    WriteFile(m_data / "00000012" / "Images" / "a.jpg", "a");
    fs::create_directories(m_data / "00000012" / "Report");
    auto before = FileTree(m_data);

    DeleteCaseFolder("00000012");
    EXPECT_FALSE(fs::exists(m_data / "00000012"));
    auto after = FileTree(m_data);
    for (auto it = before.begin(); it != before.end();) {
        it = it->first.rfind("00000012", 0) == 0 ? before.erase(it) : std::next(it);
    }
    EXPECT_EQ(after, before);

    for (const char* notACase : {"", "..", "../store", "00000001/Images", "*"}) {
        DeleteCaseFolder(notACase);
    }
    EXPECT_EQ(FileTree(m_data), after);

    EmptyCaseStore();
    EXPECT_TRUE(fs::is_directory(m_data));
    EXPECT_TRUE(fs::is_empty(m_data));
}

TEST_F(CaseFoldersTest, DeletingContentsNeverFollowsLinks) {
    WriteFile(m_dir.path() / "outside" / "keep.txt", "keep");
    WriteFile(m_data / "00000001" / "a.jpg", "a");
    fs::create_directory_symlink(m_dir.path() / "outside", m_data / "00000001" / "link");
    EmptyCaseStore();
    EXPECT_TRUE(fs::is_empty(m_data));
    EXPECT_EQ(ReadFile(m_dir.path() / "outside" / "keep.txt"), "keep");
}

TEST_F(CaseFoldersTest, CopyFolderMergesAndRefusesToCopyIntoItself) {
    WriteFile(m_store / "src" / "a.txt", "new a");
    WriteFile(m_store / "src" / "sub" / "b.txt", "b");
    WriteFile(m_store / "dst" / "a.txt", "old a");
    WriteFile(m_store / "dst" / "c.txt", "c");
    EXPECT_TRUE(CopyFolder((m_store / "src").string(), (m_store / "dst").string()));
    EXPECT_EQ(FileTree(m_store / "dst"),
              (std::map<std::string, std::string>{
                  {"a.txt", "new a"}, {"c.txt", "c"}, {"sub", "<dir>"}, {"sub/b.txt", "b"}}));
    EXPECT_TRUE(CopyFolder((m_store / "missing").string(), (m_store / "dst2").string()));
    EXPECT_TRUE(fs::is_directory(m_store / "dst2"));
    EXPECT_FALSE(CopyFolder((m_store / "src").string(), (m_store / "src" / "sub" / "x").string()));
    EXPECT_FALSE(fs::exists(m_store / "src" / "sub" / "x"));
    EXPECT_FALSE(CopyFolder((m_store / "src").string(), (m_store / "no" / "such").string()));
}

} // namespace
