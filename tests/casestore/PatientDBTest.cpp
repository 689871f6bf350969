/*
 * These GoogleTest cases run CPatientDB against a real SQLite file in a temporary application
 * folder. A test saves records through the class, then reads them back through its selects or
 * looks at the file over a separate raw connection. The selects hand over their results in the
 * global g_PatientList, and the numbering query uses g_nMaxUltraID and g_strCurrentCase, so state
 * outlives a single call and even a test. The biometry selects fill a record that is already in
 * the list, so a patient select has to come first. CPatientDB's bool methods return true on
 * failure, which is why success is asserted with ASSERT_FALSE.
 */
#include "casestore/PatientDB.h"
#include "casestore/CaseFolders.h"
#include "casestore/CaseOrders.h"
#include "casestore/ExecWide.h"

#include "support/TestSupport.h"

#include <sqlite3.h>

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The schema exactly as the Windows workstation has always created it.
const char* const kPatientUsersDdl =
    "CREATE TABLE PatientUsers (UltraID integer primary key autoincrement,PatientAge integer,"
    "WardID text,AreaID text,BedID text,PatientName text,PatientSex text,CheckPos text,"
    "CheckDate datetime,DiagDoctor text,UltraSeen text,DiagResult text,IolCalL real,"
    "IolCalR real,RepType text,ImgPath0 text,ImgPath1 text,ImgPath2 text,ImgPath3 text,"
    "ImgPath4 text,ImgPath5 text,ID text)";
// The four reals per row are columns 1 to 4 of AScanRecord::fRows. The record's column 0 has no
// place in the table.
const char* const kATypeDdl =
    "CREATE TABLE eye_A_type (ID integer primary key autoincrement,UltraID integer,"
    "EyeType integer,EyeDirect integer,RowNum integer,AC real,LENS real,VITR real,AL real)";
// The two ExpName columns are integers that hold formula numbers as signed bytes, so 200 appears
// as -56.
const char* const kIolDdl =
    "CREATE TABLE eye_IOL_cal (ID integer primary key autoincrement,UltraID integer,"
    "LeftA real,RightA real,DR real,K1 real,K2 real,AL real,AC real,EyeDirect integer,"
    "LeftExpName integer,RightExpName integer,RowNum integer,IOLLeft integer,"
    "REFRLeft integer,IOLRight integer,REFRRight integer)";

// A raw connection for looking at and preparing files behind CPatientDB's back.
class RawDb {
public:
    // sqlite3_open creates the file when it is missing. The test that builds an old database from
    // nothing relies on this after removing the fixture's file.
    explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &m_db); }
    ~RawDb() { sqlite3_close(m_db); }
    // Copying is ruled out because two owners would close the same handle twice.
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // ASSERT_EQ needs a function returning void, and a failure leaves only Exec, so the calling
    // test carries on after it.
    void Exec(const std::string& sql) {
        char* error = nullptr;
        ASSERT_EQ(sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
            << (error ? error : "") << "\n"
            << sql;
    }
    // The first column of every row, as text ("NULL" for NULL).
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr);
        // A statement that fails to prepare leaves stmt null, so the loop is skipped and the
        // result is an empty vector.
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(stmt, 0);
            // SQLite's text pointer is valid only until the next step or finalize, so the text is
            // copied into the vector here.
            out.emplace_back(text ? reinterpret_cast<const char*>(text) : "NULL");
        }
        sqlite3_finalize(stmt);
        return out;
    }
    // Gives "" when there is no row at all, while a row holding SQL NULL gives "NULL".
    std::string Value(const std::string& sql) {
        auto column = Column(sql);
        return column.empty() ? "" : column.front();
    }
    sqlite3* get() { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

class PatientDBTest : public ::testing::Test {
protected:
    // The list is global to the process, so records left by an earlier test would otherwise still
    // be there.
    void SetUp() override { g_PatientList.clear(); }

    // Builds a patient without biometry; the caller adds the scan and IOL blocks. The empty
    // strIolCalR and the four empty image paths cover blank fields in the same save.
    static PatientRecord Sample(int id, const std::string& kind) {
        PatientRecord r;
        r.nUltraID = id;
        r.nPatientAge = 45;
        r.strWardID = "W1";
        r.strAreaID = "A2";
        r.strBedID = "B3";
        r.strID = "P" + std::to_string(id);
        r.strPatientName = "张三";
        r.strPatientSex = "男";
        r.strCheckPos = "OD";
        r.strCheckDate = "2014-03-07 10:15:00";
        r.strDiagDoctor = "Dr. Li";
        r.strUltraSeen = "findings";
        r.strDiagResult = "diagnosis";
        r.strIolCalL = "23.45";
        r.strIolCalR = "";
        r.strRepType = kind;
        r.strImgPath = {"/data/a.jpg", "/data/b.jpg", "", "", "", ""};
        return r;
    }

    // The steps are multiples of 0.25, so with the whole-number bases used here nothing is lost
    // when reals are cut to two decimals. For base 2, row 1, column 4 the value is 2 + 1 + 1 = 4.
    static AScanRecord AScan(uint8_t eye, float base) {
        AScanRecord a;
        a.bValid = 1;
        a.nEye = eye;
        a.nEyeType = 2;
        for (int row = 0; row < 12; ++row) {
            for (int col = 0; col < 5; ++col) {
                a.fRows[row][col] = base + row + col * 0.25f;
            }
        }
        return a;
    }

    // fAC has more than two decimals on purpose: 3.14159 has to come back as 3.14, while the other
    // reals must survive unchanged.
    static IolRecord Iol(uint8_t eye, float base) {
        IolRecord iol;
        iol.bValid = 1;
        iol.nEye = eye;
        iol.nFormula1 = 1;
        iol.nFormula2 = 200; // kept as the signed byte -56
        iol.fConstant1 = 118.4f;
        iol.fConstant2 = 5.5f;
        iol.fAL = 23.45f;
        iol.fDR = -0.5f;
        iol.fK1 = 43.25f;
        iol.fK2 = 44.75f;
        iol.fAC = 3.14159f;
        for (int row = 0; row < 9; ++row) {
            for (int col = 0; col < 4; ++col) {
                // For base 18, row 2, column 3 this gives 18 + 1 - 3 = 16. Different rows and
                // columns mostly differ, so a swapped column shows up.
                iol.fRows[row][col] = base + row * 0.5f - col;
            }
        }
        return iol;
    }

    // Members are built in this order and destroyed in reverse. The folder must exist before m_db
    // is constructed, because the database path lies inside it, and m_path is derived from it too.
    testsupport::TempAppDir m_dir;
    CPatientDB m_db;
    std::string m_path = (m_dir.path() / "Patient.db").string();
};

// The test body creates nothing: the fixture's construction of m_db has already made the folder,
// the file and the tables.
TEST_F(PatientDBTest, ConstructionMakesBackUpFolderAndTheListedSchemaInUtf16) {
    EXPECT_TRUE(fs::is_directory(m_dir.path() / "BackUp"));
    EXPECT_EQ(g_strBackupDir, (m_dir.path() / "BackUp").string());
    EXPECT_EQ(m_db.Path(), m_path);
    RawDb raw(m_path);
    // sqlite_master keeps the text of the CREATE statement, so the comparison covers column order,
    // types and even spacing, not just the presence of the columns.
    EXPECT_EQ(raw.Value("select sql from sqlite_master where name='PatientUsers'"),
              kPatientUsersDdl);
    EXPECT_EQ(raw.Value("select sql from sqlite_master where name='eye_A_type'"), kATypeDdl);
    EXPECT_EQ(raw.Value("select sql from sqlite_master where name='eye_IOL_cal'"), kIolDdl);
    // The Windows workstation's files are UTF-16; ours must be the same.
    EXPECT_EQ(raw.Value("pragma encoding"), "UTF-16le");
}

// Opens a second object on the same file while the fixture's one is still alive. Creating the
// schema must leave existing tables and rows alone.
TEST_F(PatientDBTest, ConstructingAgainKeepsTheCases) {
    ASSERT_FALSE(m_db.SavePatient(Sample(1, "1")));
    CPatientDB again;
    EXPECT_EQ(again.CountPatients(), 1);
}

// The four flags say which blocks the record is given before saving, not which are stored. The two
// counts are the rows expected in the tables, which also depend on the kind.
struct KindCase {
    const char* kind;
    bool leftAScan, rightAScan, leftIol, rightIol;
    int aTypeRows, iolRows;
};

class SaveKinds : public PatientDBTest, public ::testing::WithParamInterface<KindCase> {};

// Saves a case the way the report view does and opens it again the way the
// report view does.
TEST_P(SaveKinds, StoresTheKindsRowsAndReadsThemBack) {
    const KindCase& c = GetParam();
    PatientRecord saved = Sample(7, c.kind);
    if (c.leftAScan) {
        saved.aScanLeft = AScan(0x00, 2.0f);
    }
    if (c.rightAScan) {
        // The right eye is 0xFF in memory and -1 in the EyeDirect column; the left eye is 0 in
        // both.
        saved.aScanRight = AScan(0xFF, 20.0f);
    }
    if (c.leftIol) {
        saved.iolLeft = Iol(0x00, 18.0f);
    }
    if (c.rightIol) {
        saved.iolRight = Iol(0xFF, 21.5f);
    }
    ASSERT_FALSE(m_db.SavePatient(saved));

    RawDb raw(m_path);
    EXPECT_EQ(raw.Value("select count(*) from eye_A_type"), std::to_string(c.aTypeRows));
    EXPECT_EQ(raw.Value("select count(*) from eye_IOL_cal"), std::to_string(c.iolRows));

    // This select puts the patient row into g_PatientList, and the two below add biometry to that
    // record. They are called only for the kinds that have such rows.
    ASSERT_FALSE(m_db.SelectByUltraID("00000007"));
    ASSERT_EQ(g_PatientList.size(), 1u);
    if (saved.strRepType == "7") {
        ASSERT_FALSE(m_db.SelectATypeRows("00000007"));
    }
    if (saved.strRepType == "7" || saved.strRepType == "8") {
        ASSERT_FALSE(m_db.SelectIolRows("00000007"));
    }
    const PatientRecord& r = g_PatientList.front();
    EXPECT_EQ(r.nUltraID, 7);
    EXPECT_EQ(r.nPatientAge, 45);
    EXPECT_EQ(r.strID, "P7");
    EXPECT_EQ(r.strPatientName, "张三");
    EXPECT_EQ(r.strCheckDate, "2014-03-07 10:15:00");
    EXPECT_EQ(r.strIolCalL, "23.45");
    EXPECT_EQ(r.strRepType, c.kind);
    EXPECT_EQ(r.strImgPath[1], "/data/b.jpg");

    // Kind "7" stores A-scan and IOL rows, kind "8" only IOL rows, and the other kinds here
    // neither, even when the record carries valid blocks.
    bool aType = saved.strRepType == "7";
    bool iol = aType || saved.strRepType == "8";
    // Each tuple pairs the block read back with the one written and says whether it should have
    // been stored. A block that was not stored must come back with bValid 0, and its other fields
    // are not compared.
    for (auto [read, written, stored] :
         {std::tuple{&r.aScanLeft, &saved.aScanLeft, aType && c.leftAScan},
          std::tuple{&r.aScanRight, &saved.aScanRight, aType && c.rightAScan}}) {
        ASSERT_EQ(read->bValid, stored ? 1 : 0);
        if (!stored) {
            continue;
        }
        EXPECT_EQ(read->nEye, written->nEye);
        EXPECT_EQ(read->nEyeType, written->nEyeType);
        for (int row = 0; row < 12; ++row) {
            EXPECT_EQ(read->fRows[row][0], 0.0f) << "the leading value is not stored";
            for (int col = 1; col < 5; ++col) {
                EXPECT_FLOAT_EQ(read->fRows[row][col], written->fRows[row][col]);
            }
        }
    }
    for (auto [read, written, stored] :
         {std::tuple{&r.iolLeft, &saved.iolLeft, iol && c.leftIol},
          std::tuple{&r.iolRight, &saved.iolRight, iol && c.rightIol}}) {
        ASSERT_EQ(read->bValid, stored ? 1 : 0);
        if (!stored) {
            continue;
        }
        EXPECT_EQ(read->nEye, written->nEye);
        EXPECT_EQ(read->nFormula1, 1);
        EXPECT_EQ(read->nFormula2, 200);
        EXPECT_FLOAT_EQ(read->fConstant1, 118.4f);
        EXPECT_FLOAT_EQ(read->fConstant2, 5.5f);
        EXPECT_FLOAT_EQ(read->fAL, 23.45f);
        EXPECT_FLOAT_EQ(read->fDR, -0.5f);
        EXPECT_FLOAT_EQ(read->fK1, 43.25f);
        EXPECT_FLOAT_EQ(read->fK2, 44.75f);
        EXPECT_FLOAT_EQ(read->fAC, 3.14f) << "reals are kept to two decimals";
        for (int row = 0; row < 9; ++row) {
            for (int col = 0; col < 4; ++col) {
                EXPECT_FLOAT_EQ(read->fRows[row][col], written->fRows[row][col]);
            }
        }
    }
}

// An A-scan block takes 12 rows per eye and an IOL block 9. The third case has one scan and two
// IOL blocks, giving 12 and 18; the last is given two scans, but its kind stores none, giving 0
// and 9.
INSTANTIATE_TEST_SUITE_P(Kinds, SaveKinds,
                         ::testing::Values(KindCase{"1", true, true, true, true, 0, 0},
                                           KindCase{"5", true, true, true, true, 0, 0},
                                           KindCase{"7", false, true, true, true, 12, 18},
                                           KindCase{"7", true, true, false, false, 24, 0},
                                           KindCase{"8", true, true, true, false, 0, 9}),
                         [](const ::testing::TestParamInfo<KindCase>& param) {
                             // Test names must be unique, and kind "7" occurs twice, so the index
                             // is appended: Kind7_2 and Kind7_3.
                             return "Kind" + std::string(param.param.kind) + "_" +
                                    std::to_string(param.index);
                         });

TEST_F(PatientDBTest, StoredBiometryRowsHaveTheirShape) {
    PatientRecord r = Sample(3, "7");
    r.aScanRight = AScan(0xFF, 1.0f);
    // Row index 4 is stored as RowNum 5 and column 1 is AC, which is where the query below looks
    // for 3.14.
    r.aScanRight.fRows[4][1] = 3.14159f;
    r.iolLeft = Iol(0x00, 18.0f);
    ASSERT_FALSE(m_db.SavePatient(r));
    RawDb raw(m_path);
    EXPECT_EQ(raw.Column("select distinct EyeDirect from eye_A_type"),
              std::vector<std::string>{"-1"});
    // Ordering by ID gives the order of insertion, so this also checks that rows are written from
    // RowNum 1 upwards.
    EXPECT_EQ(
        raw.Column("select RowNum from eye_A_type order by ID"),
        (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
    EXPECT_EQ(raw.Value("select AC from eye_A_type where RowNum=5"), "3.14");
    EXPECT_EQ(raw.Value("select AC from eye_IOL_cal where RowNum=1"), "3.14");
    // The formula number 200 does not fit a signed byte and becomes 200 - 256 = -56. Reading it
    // back turns it into 200 again, as the save test above checks.
    EXPECT_EQ(raw.Value("select RightExpName from eye_IOL_cal where RowNum=9"), "-56");
    EXPECT_EQ(raw.Value("select distinct UltraID from eye_IOL_cal"), "3");
    EXPECT_EQ(raw.Value("select typeof(UltraID) || typeof(PatientAge) from PatientUsers"),
              "integerinteger");
}

TEST_F(PatientDBTest, QuotesAndSqlInEveryTextAreStoredAsText) {
    PatientRecord r = Sample(1, "1");
    // Mixes quotes, a statement end, a comment start, LIKE wildcards, backslashes, a newline and
    // non-ASCII text, so that building SQL by joining strings would break or change the value.
    const std::string nasty = "O'Brien \"x\" '); drop table PatientUsers; -- %_\\ \n 患者";
    int n = 0;
    // The running number makes the 20 texts differ, so two fields stored in each other's columns
    // are noticed. The IolCal columns are declared real, but SQLite keeps text that is not a
    // number as text.
    for (std::string* text :
         {&r.strWardID,      &r.strAreaID,     &r.strBedID,      &r.strID,
          &r.strPatientName, &r.strPatientSex, &r.strCheckPos,   &r.strCheckDate,
          &r.strDiagDoctor,  &r.strUltraSeen,  &r.strDiagResult, &r.strIolCalL,
          &r.strIolCalR,     &r.strRepType,    &r.strImgPath[0], &r.strImgPath[1],
          &r.strImgPath[2],  &r.strImgPath[3], &r.strImgPath[4], &r.strImgPath[5]}) {
        *text = nasty + std::to_string(n++);
    }
    ASSERT_FALSE(m_db.SavePatient(r));
    // SelectWhere takes the condition, with its closing semicolon, and the values for its question
    // marks in order.
    ASSERT_FALSE(m_db.SelectWhere({"PatientName = ? and ID = ?;", {r.strPatientName, r.strID}}));
    ASSERT_EQ(g_PatientList.size(), 1u);
    const PatientRecord& back = g_PatientList.front();
    EXPECT_EQ(back.strWardID, r.strWardID);
    EXPECT_EQ(back.strAreaID, r.strAreaID);
    EXPECT_EQ(back.strBedID, r.strBedID);
    EXPECT_EQ(back.strID, r.strID);
    EXPECT_EQ(back.strPatientName, r.strPatientName);
    EXPECT_EQ(back.strPatientSex, r.strPatientSex);
    EXPECT_EQ(back.strCheckPos, r.strCheckPos);
    EXPECT_EQ(back.strCheckDate, r.strCheckDate);
    EXPECT_EQ(back.strDiagDoctor, r.strDiagDoctor);
    EXPECT_EQ(back.strUltraSeen, r.strUltraSeen);
    EXPECT_EQ(back.strDiagResult, r.strDiagResult);
    EXPECT_EQ(back.strIolCalL, r.strIolCalL);
    EXPECT_EQ(back.strIolCalR, r.strIolCalR);
    EXPECT_EQ(back.strRepType, r.strRepType);
    EXPECT_EQ(back.strImgPath, r.strImgPath);
    // A case number text that is not a number finds nothing and deletes nothing.
    EXPECT_FALSE(m_db.DeletePatient("1' or '1'='1"));
    EXPECT_EQ(m_db.CountPatients(), 1);
}

// QueryMaxUltraID leaves the highest number in g_nMaxUltraID and the next one, as text, in
// g_strCurrentCase. Eight digits are a minimum width, not a limit: after 99999999 comes the
// nine-digit 100000000.
TEST_F(PatientDBTest, NextCaseNumberHasAtLeastEightDigits) {
    EXPECT_FALSE(m_db.QueryMaxUltraID());
    EXPECT_EQ(g_nMaxUltraID, 0);
    EXPECT_EQ(g_strCurrentCase, "00000001");
    EXPECT_EQ(m_db.CountPatients(), 0);

    ASSERT_FALSE(m_db.SavePatient(Sample(99999999, "1")));
    EXPECT_FALSE(m_db.QueryMaxUltraID());
    EXPECT_EQ(g_strCurrentCase, "100000000");

    ASSERT_FALSE(m_db.SavePatient(Sample(123456789, "1")));
    EXPECT_FALSE(m_db.QueryMaxUltraID());
    EXPECT_EQ(g_nMaxUltraID, 123456789);
    EXPECT_EQ(g_strCurrentCase, "123456790");
    ASSERT_FALSE(m_db.SelectByUltraID("123456789"));
    ASSERT_EQ(g_PatientList.size(), 1u);
    EXPECT_EQ(CaseNumberText(g_PatientList.front().nUltraID), "123456789");
    EXPECT_EQ(CaseNumberText(12), "00000012");
}

// Selects return the newest case first. With 60 cases SelectLatest stops at 50, so its list runs
// from 60 down to 11.
TEST_F(PatientDBTest, SelectsOrderAndLimit) {
    for (int id = 1; id <= 60; ++id) {
        ASSERT_FALSE(m_db.SavePatient(Sample(id, "1")));
    }
    ASSERT_FALSE(m_db.SelectLatest());
    ASSERT_EQ(g_PatientList.size(), 50u);
    EXPECT_EQ(g_PatientList.front().nUltraID, 60);
    EXPECT_EQ(g_PatientList.back().nUltraID, 11);
    ASSERT_FALSE(m_db.SelectAll());
    ASSERT_EQ(g_PatientList.size(), 60u);
    EXPECT_EQ(g_PatientList.back().nUltraID, 1);
    EXPECT_EQ(m_db.CountPatients(), 60);
    // Finding no case counts as success and leaves the list empty, without the 60 records of the
    // select before.
    ASSERT_FALSE(m_db.SelectByUltraID("00000061"));
    EXPECT_TRUE(g_PatientList.empty());
    ASSERT_FALSE(m_db.SelectWhere({"PatientAge between ? and ?;", {"40", "50"}}));
    EXPECT_EQ(g_PatientList.size(), 60u);
    // The query dialog's clause with nothing ticked.
    EXPECT_TRUE(m_db.SelectWhere({";", {}}));
    EXPECT_TRUE(g_PatientList.empty());
}

TEST_F(PatientDBTest, DeleteOneCaseOrAllAndRestartNumbering) {
    for (int id = 1; id <= 3; ++id) {
        PatientRecord r = Sample(id, "7");
        r.aScanLeft = AScan(0, 1.0f);
        r.iolLeft = Iol(0, 18.0f);
        ASSERT_FALSE(m_db.SavePatient(r));
    }
    RawDb raw(m_path);
    // Deleting a case must also remove its rows from both biometry tables, which the three column
    // checks below confirm.
    EXPECT_FALSE(m_db.DeletePatient("00000002"));
    EXPECT_EQ(raw.Column("select UltraID from PatientUsers order by UltraID"),
              (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(raw.Column("select distinct UltraID from eye_A_type order by UltraID"),
              (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(raw.Column("select distinct UltraID from eye_IOL_cal order by UltraID"),
              (std::vector<std::string>{"1", "3"}));
    EXPECT_FALSE(m_db.DeletePatient("00000042"));
    EXPECT_EQ(m_db.CountPatients(), 2);
    // Deleting the newest case gives its number to nobody else.
    EXPECT_FALSE(m_db.DeletePatient("00000003"));
    // Only case 1 is left now, yet the next number is 4 and not 2. The numbering follows SQLite's
    // autoincrement sequence, which does not go back when rows are deleted.
    EXPECT_FALSE(m_db.QueryMaxUltraID());
    EXPECT_EQ(g_strCurrentCase, "00000004");

    EXPECT_FALSE(m_db.DeleteAll());
    EXPECT_FALSE(m_db.ResetSequence());
    // The two counts are joined as strings, not added, so two empty tables give "00".
    EXPECT_EQ(raw.Value("select count(*) from eye_A_type") +
                  raw.Value("select count(*) from eye_IOL_cal"),
              "00");
    EXPECT_EQ(raw.Value("select seq from sqlite_sequence where name='PatientUsers'"), "0");
    EXPECT_FALSE(m_db.QueryMaxUltraID());
    EXPECT_EQ(g_strCurrentCase, "00000001");
}

// With its table dropped, the IOL insert fails. The patient row must not remain either, so a save
// takes effect as a whole or not at all.
TEST_F(PatientDBTest, AFailedSaveStoresNothingOfTheCase) {
    {
        RawDb raw(m_path);
        raw.Exec("drop table eye_IOL_cal");
    }
    PatientRecord r = Sample(5, "8");
    r.iolLeft = Iol(0, 18.0f);
    EXPECT_TRUE(m_db.SavePatient(r));
    EXPECT_EQ(m_db.CountPatients(), 0);
    // The same case number is refused the second time.
    ASSERT_FALSE(m_db.SavePatient(Sample(6, "1")));
    EXPECT_TRUE(m_db.SavePatient(Sample(6, "1")));
    EXPECT_EQ(m_db.CountPatients(), 1);
}

TEST_F(PatientDBTest, UnopenableFileFailsEveryOperation) {
    // SQLite creates a missing file but not the folders above it, so opening the database here
    // fails.
    theApp.SetAppDir((m_dir.path() / "missing" / "folder").string());
    CPatientDB db;
    // Leftover values are planted to show that a failed query resets both globals instead of
    // leaving an old case number in use.
    g_strCurrentCase = "stale";
    g_nMaxUltraID = 9;
    EXPECT_TRUE(db.QueryMaxUltraID());
    EXPECT_EQ(g_strCurrentCase, "");
    EXPECT_EQ(g_nMaxUltraID, 0);
    // -1 means the count could not be made, as distinct from 0 for an empty database.
    EXPECT_EQ(db.CountPatients(), -1);
    EXPECT_TRUE(db.SavePatient(Sample(1, "1")));
    EXPECT_TRUE(db.SelectAll());
}

// A file made before the patient ID existed gets its column when opened.
TEST_F(PatientDBTest, DatabaseWithoutIdColumnIsBroughtToTheCurrentColumnsAtOpen) {
    // The fixture has already created a file with the current columns, so it is replaced by one in
    // the older layout.
    fs::remove(m_path);
    {
        RawDb raw(m_path);
        // SQLite fixes the encoding when the database gets its first content, so this has to come
        // before the table is created.
        raw.Exec("PRAGMA encoding='UTF-16le'");
        raw.Exec("create table PatientUsers (UltraID integer primary key autoincrement,"
                 "PatientAge integer,WardID text,AreaID text,BedID text,PatientName text,"
                 "PatientSex text,CheckPos text,CheckDate datetime,DiagDoctor text,"
                 "UltraSeen text,DiagResult text,IolCalL real,IolCalR real,RepType text,"
                 "ImgPath0 text,ImgPath1 text,ImgPath2 text,ImgPath3 text,ImgPath4 text,"
                 "ImgPath5 text)");
        // The 21 values match the 21 columns of the older table, which has no ID. The quoted
        // numbers become integers through the column types.
        raw.Exec("insert into PatientUsers values('4','30','w','a','b','Old','女','OS',"
                 "'2010-01-01 08:00:00','d','u','r','','','1','','','','','','')");
    }
    CPatientDB db;
    ASSERT_FALSE(db.SelectAll());
    EXPECT_EQ(g_PatientList.size(), 1u);
    EXPECT_TRUE(db.AddIdColumn()) << "the column is there: adding it again fails harmlessly";
    ASSERT_FALSE(db.SavePatient(Sample(5, "1")));
    ASSERT_FALSE(db.SelectAll());
    ASSERT_EQ(g_PatientList.size(), 2u);
    // The newest case comes first, so index 0 is case 5 and index 1 is the old case 4, whose ID
    // reads as an empty string.
    EXPECT_EQ(g_PatientList[0].strID, "P5");
    EXPECT_EQ(g_PatientList[1].strPatientName, "Old");
    EXPECT_EQ(g_PatientList[1].strID, "");
}

// A database made before orders were kept gets their table when opened; a
// case keeps its order until it is deleted.
TEST_F(PatientDBTest, CasesKeepTheirWorklistOrderInADatabaseOfAnyAge) {
    {
        RawDb raw(m_path);
        // The fixture's database already has this table. Dropping it imitates the older file, and
        // constructing db below must bring it back.
        raw.Exec("drop table CaseOrders");
    }
    CPatientDB db;
    ASSERT_FALSE(db.SavePatient(Sample(1, "1")));
    ASSERT_FALSE(db.SavePatient(Sample(2, "1")));
    const CaseOrderRecord order{
        2, "2.25.4242", "ACC-77", "RP-7", "SPS-7", "MARTIN^PAUL", "Échographie oculaire"};
    CCaseOrders orders(m_path);
    // CCaseOrders::Save returns true on success, the opposite of the CPatientDB methods.
    ASSERT_TRUE(orders.Save(order));
    EXPECT_EQ(orders.Find(2), order);
    EXPECT_EQ(orders.Find(1), std::nullopt);
    EXPECT_FALSE(db.DeletePatient("00000002"));
    EXPECT_EQ(orders.Find(2), std::nullopt);
    // The order is saved again although case 2 was just deleted, so saving an order does not need
    // a patient row. DeleteAll must clear such an order too.
    ASSERT_TRUE(orders.Save(order));
    EXPECT_FALSE(db.DeleteAll());
    EXPECT_EQ(orders.Find(2), std::nullopt);
}

TEST_F(PatientDBTest, FileMadeByTheWindowsWorkstationReadsBack) {
    fs::remove(m_path);
    {
        // Made through the UTF-16 interfaces, as the Windows program does.
        sqlite3* db = nullptr;
        std::u16string widePath(m_path.begin(), m_path.end()); // the temporary path is ASCII
        ASSERT_EQ(sqlite3_open16(widePath.c_str(), &db), SQLITE_OK);
        for (const char16_t* sql :
             {u"create table if not exists PatientUsers (UltraID integer primary key "
              u"autoincrement,PatientAge integer,WardID text,AreaID text,BedID text,"
              u"PatientName text,PatientSex text,CheckPos text,CheckDate datetime,DiagDoctor "
              u"text,UltraSeen text,DiagResult text,IolCalL real,IolCalR real,RepType text,"
              u"ImgPath0 text,ImgPath1 text,ImgPath2 text,ImgPath3 text,ImgPath4 text,ImgPath5 "
              u"text,ID text);",
              u"create table if not exists eye_A_type (ID integer primary key autoincrement,"
              u"UltraID integer,EyeType integer,EyeDirect integer,RowNum integer,AC real,LENS "
              u"real,VITR real,AL real);",
              u"insert into PatientUsers values('12','61','住院1','','','王小明','男','左眼',"
              u"'2014-03-07 09:30:12','李医生','玻璃体混浊','白内障','24.10','','7',"
              u"'D:\\Quarn\\Data\\00000012\\Images\\07-03-2014-1.jpg','','','','','','ID-12');",
              u"insert into eye_A_type select NULL,12,1,-1,1,3.10,4.20,15.30,23.60 union all "
              u"select NULL,12,1,-1,2,3.11,4.21,15.31,23.61;"}) {
            sqlite3_stmt* stmt = nullptr;
            // A prepare call compiles only the first statement of its text, so each string in the
            // list holds exactly one.
            ASSERT_EQ(sqlite3_prepare16_v2(db, sql, -1, &stmt, nullptr), SQLITE_OK);
            EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
    }
    CPatientDB db;
    ASSERT_FALSE(db.SelectByUltraID("00000012"));
    ASSERT_EQ(g_PatientList.size(), 1u);
    ASSERT_FALSE(db.SelectATypeRows("00000012"));
    const PatientRecord& r = g_PatientList.front();
    EXPECT_EQ(r.nPatientAge, 61);
    EXPECT_EQ(r.strWardID, "住院1");
    EXPECT_EQ(r.strPatientName, "王小明");
    EXPECT_EQ(r.strDiagDoctor, "李医生");
    // The column is declared real, so the text '24.10' is stored as a number and comes back
    // without its last zero.
    EXPECT_EQ(r.strIolCalL, "24.1");
    EXPECT_EQ(r.strImgPath[0], "D:\\Quarn\\Data\\00000012\\Images\\07-03-2014-1.jpg");
    EXPECT_EQ(r.strID, "ID-12");
    // Two of the 12 rows are enough for a valid block. Both have EyeDirect -1, so the right eye is
    // filled and the left stays invalid.
    EXPECT_EQ(r.aScanRight.bValid, 1);
    EXPECT_EQ(r.aScanRight.nEye, 0xFF);
    // RowNum 2 is row index 1, and the last column is AL.
    EXPECT_FLOAT_EQ(r.aScanRight.fRows[1][4], 23.61f);
    EXPECT_EQ(r.aScanLeft.bValid, 0);
    EXPECT_FALSE(db.QueryMaxUltraID());
    EXPECT_EQ(g_strCurrentCase, "00000013");
}

TEST_F(PatientDBTest, PatientRowsWithTooFewColumnsFailButKeepEarlierRecords) {
    ASSERT_FALSE(m_db.SavePatient(Sample(1, "1")));
    ASSERT_FALSE(m_db.SavePatient(Sample(2, "1")));
    // The value ends one statement and starts another that returns a single column. The first
    // delivers both patients and the second fails the call, but the records already read stay in
    // the list.
    EXPECT_TRUE(m_db.SelectWhere({"UltraID > ?; select UltraID from PatientUsers;", {"0"}}));
    EXPECT_EQ(g_PatientList.size(), 2u);
}

TEST_F(PatientDBTest, BiometryRowsOutsideTheBlockAreSkipped) {
    ASSERT_FALSE(m_db.SavePatient(Sample(8, "7")));
    {
        RawDb raw(m_path);
        // Valid rows run from 1 to 12 for a scan, so 0, 13 and -1 lie outside. 2147483648 is one
        // more than a 32-bit int holds, and 'x' stays text in the integer column.
        for (const char* row : {"0", "13", "-1", "2147483648", "'x'"}) {
            raw.Exec(std::string("insert into eye_A_type values(NULL,8,1,0,") + row + ",9,9,9,9)");
            raw.Exec(std::string("insert into eye_IOL_cal values(NULL,8,1,1,1,1,1,1,1,-1,1,1,") +
                     row + ",9,9,9,9)");
        }
        // Row 10 would be fine for a scan but is one past the 9 rows of an IOL block.
        raw.Exec("insert into eye_IOL_cal values(NULL,8,1,1,1,1,1,1,1,-1,1,1,10,9,9,9,9)");
        raw.Exec("insert into eye_A_type values(NULL,8,1,7,3,9,9,9,9)"); // eye neither 0 nor -1
        raw.Exec("insert into eye_A_type values(NULL,8,1,0,12,1.5,2.5,3.5,4.5)");
    }
    // The case number is accepted without leading zeros.
    ASSERT_FALSE(m_db.SelectByUltraID("8"));
    ASSERT_FALSE(m_db.SelectATypeRows("8"));
    ASSERT_FALSE(m_db.SelectIolRows("8"));
    const PatientRecord& r = g_PatientList.front();
    // bValid depends on the row with RowNum 1. The values of row 12 are still kept in the block,
    // as the next check shows.
    EXPECT_EQ(r.aScanLeft.bValid, 0) << "no RowNum 1 row";
    EXPECT_FLOAT_EQ(r.aScanLeft.fRows[11][4], 4.5f);
    int nonZero = 0;
    for (const auto& row : r.aScanLeft.fRows) {
        for (float v : row) {
            // The comparison adds 1 for each value that is not zero. Row 12 supplies four, since
            // column 0 is never stored.
            nonZero += v != 0.0f;
        }
    }
    EXPECT_EQ(nonZero, 4) << "only the RowNum 12 row is stored";
    EXPECT_EQ(r.aScanRight.bValid, 0);
    EXPECT_EQ(r.iolRight.bValid, 0);
    for (const auto& row : r.iolRight.fRows) {
        for (float v : row) {
            EXPECT_EQ(v, 0.0f);
        }
    }
    EXPECT_EQ(r.iolLeft.bValid, 0);
}

// Case 1 has biometry rows in the file, but there is no record in the list to receive them. The
// selects must then succeed without adding one or touching a missing front element.
TEST_F(PatientDBTest, BiometrySelectsWithAnEmptyListStoreNothing) {
    PatientRecord r = Sample(1, "7");
    r.aScanLeft = AScan(0, 1.0f);
    r.iolLeft = Iol(0, 18.0f);
    ASSERT_FALSE(m_db.SavePatient(r));
    g_PatientList.clear();
    EXPECT_FALSE(m_db.SelectATypeRows("1"));
    EXPECT_FALSE(m_db.SelectIolRows("1"));
    EXPECT_TRUE(g_PatientList.empty());
}

// Row callback for ExecWide: arg points to the caller's int, and returning 0 lets the query go on.
int CountRows(void* arg, int, const char* const*, const char* const*) {
    ++*static_cast<int*>(arg);
    return 0;
}

// A result other than 0 stops the query, which ExecWide reports as SQLITE_ABORT.
int StopAtOnce(void*, int, const char* const*, const char* const*) {
    return 1;
}

TEST_F(PatientDBTest, ExecWideRunsEveryStatementWithItsOwnValues) {
    sqlite3* db = OpenDatabase(m_path);
    ASSERT_NE(db, nullptr);
    int rows = 0;
    // The values are used up across the statements in order: the first insert takes "x", the
    // second takes 2 and 3.5, and the others take none. The select then calls CountRows three
    // times. The comment at the end must not count as a statement.
    EXPECT_EQ(ExecWide(db,
                       "create table t (a text); insert into t values(?); insert into t "
                       "values(?),(?); select * from t; -- done",
                       CountRows, &rows, {std::string("x"), std::int64_t{2}, 3.5}),
              SQLITE_OK);
    EXPECT_EQ(rows, 3);
    // Too few values and too many give the same SQLITE_RANGE, so the number given must match the
    // question marks exactly.
    EXPECT_EQ(ExecWide(db, "insert into t values(?);", nullptr, nullptr, {}), SQLITE_RANGE);
    EXPECT_EQ(ExecWide(db, "insert into t values(?);", nullptr, nullptr,
                       {std::string("a"), std::string("b")}),
              SQLITE_RANGE);
    EXPECT_EQ(ExecWide(db, "select * from t;", StopAtOnce), SQLITE_ABORT);
    EXPECT_NE(ExecWide(db, "select * from nowhere;"), SQLITE_OK);
    CloseDatabase(db);
}

} // namespace
