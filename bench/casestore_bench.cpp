// Times the case store's reads on a database of many cases, each against a
// plain engine reading of the same rows (open, prepare, step every column's
// text, close), and prints both times and their ratio.
//
// Usage: casestore_bench [cases (100000)] [repetitions (5)]

#include "app/QuarnApp.h"
#include "casestore/PatientDB.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kNames = 1000;

// Keeps the baseline's text reads from being optimised away.
volatile size_t g_sink = 0;

std::string NameOf(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "患者 %04d", i % kNames);
    return text;
}

// Fills PatientUsers with `cases` rows of realistic length in one transaction.
bool Fill(const std::string& path, int cases) {
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    sqlite3_exec(db, "begin;", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(
        db, "insert into PatientUsers values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?);", -1,
        &stmt, nullptr);
    const std::string findings = "玻璃体内可见点状及条状弱回声，后运动(+)，球壁回声光滑。";
    const std::string diagnosis = "玻璃体混浊 (OD)";
    for (int i = 1; i <= cases; ++i) {
        char date[32];
        std::snprintf(date, sizeof date, "2014-%02d-%02d 10:%02d:00", 1 + i % 12, 1 + i % 28,
                      i % 60);
        std::string path0 = "/srv/velmora/Data/" + CaseNumberText(i) + "/Images/07-03-2014-1.jpg";
        std::vector<std::string> texts = {"ZY" + std::to_string(i),
                                          "3",
                                          std::to_string(i % 40),
                                          NameOf(i),
                                          i % 2 ? "男" : "女",
                                          "OD",
                                          date,
                                          "Dr. O'Brien",
                                          findings,
                                          diagnosis,
                                          "23.45",
                                          "",
                                          "1",
                                          path0,
                                          "",
                                          "",
                                          "",
                                          "",
                                          "",
                                          "P" + std::to_string(i)};
        sqlite3_bind_int(stmt, 1, i);
        sqlite3_bind_int(stmt, 2, 20 + i % 60);
        for (size_t t = 0; t < texts.size(); ++t) {
            sqlite3_bind_text(stmt, static_cast<int>(t) + 3, texts[t].c_str(), -1,
                              SQLITE_TRANSIENT);
        }
        if (sqlite3_step(stmt) != SQLITE_DONE) {
            std::fprintf(stderr, "fill failed: %s\n", sqlite3_errmsg(db));
            sqlite3_finalize(stmt);
            sqlite3_close(db);
            return false;
        }
        sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
    bool ok = sqlite3_exec(db, "commit;", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

// The baseline: the same statement read with the engine's own API, every
// column's text touched. Returns the number of rows.
size_t PlainRead(const std::string& path, const std::string& sql, const std::string& param) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    if (!param.empty()) {
        sqlite3_bind_text(stmt, 1, param.c_str(), -1, SQLITE_TRANSIENT);
    }
    size_t rows = 0;
    size_t bytes = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        ++rows;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            if (sqlite3_column_text(stmt, c)) {
                bytes += static_cast<size_t>(sqlite3_column_bytes(stmt, c));
            }
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    g_sink = bytes;
    return rows;
}

double MedianMs(int repetitions, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < repetitions; ++i) {
        auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int cases = argc > 1 ? std::atoi(argv[1]) : 100000;
    int repetitions = argc > 2 ? std::atoi(argv[2]) : 5;
    if (cases < 1 || repetitions < 1) {
        std::fprintf(stderr, "usage: %s [cases] [repetitions]\n", argv[0]);
        return 2;
    }
    std::string pattern = (fs::temp_directory_path() / "velmora-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    theApp.SetAppDir(pattern);
    CPatientDB db;
    std::printf("Filling %d cases into %s ...\n", cases, db.Path().c_str());
    if (!Fill(db.Path(), cases)) {
        return 1;
    }

    const std::string middle = CaseNumberText(cases / 2 + 1);
    const std::string name = NameOf(cases / 2);
    struct Op {
        const char* label;
        std::function<bool()> ours;
        std::string sql;
        std::string param;
        std::function<size_t()> oursRows;
    };
    auto listRows = [] { return g_PatientList.size(); };
    std::vector<Op> ops = {
        {"SelectLatest", [&] { return db.SelectLatest(); },
         "select * from PatientUsers order by UltraID desc limit 50;", "", listRows},
        {"SelectAll", [&] { return db.SelectAll(); },
         "select * from PatientUsers order by UltraID desc;", "", listRows},
        {"SelectByUltraID", [&] { return db.SelectByUltraID(middle); },
         "select * from PatientUsers where UltraID=?;", middle, listRows},
        {"SelectWhere (name)",
         [&] {
             return db.SelectWhere({"PatientName = ?;", {name}});
         },
         "select * from PatientUsers where PatientName = ?;", name, listRows},
        {"QueryMaxUltraID", [&] { return db.QueryMaxUltraID(); },
         "select max(UltraID) from PatientUsers;", "", [] { return size_t{1}; }},
    };

    std::printf("%-20s %8s %12s %12s %8s\n", "operation", "rows", "ours ms", "plain ms", "ratio");
    bool failed = false;
    for (const Op& op : ops) {
        bool opFailed = false;
        double ours = MedianMs(repetitions, [&] { opFailed = op.ours() || opFailed; });
        size_t rows = op.oursRows();
        size_t plainRows = 0;
        double plain =
            MedianMs(repetitions, [&] { plainRows = PlainRead(db.Path(), op.sql, op.param); });
        if (opFailed || rows != plainRows) {
            std::fprintf(stderr, "%s: failed or read %zu rows instead of %zu\n", op.label, rows,
                         plainRows);
            failed = true;
        }
        std::printf("%-20s %8zu %12.3f %12.3f %8.2f\n", op.label, rows, ours, plain,
                    plain > 0 ? ours / plain : 0.0);
    }
    std::printf("QueryMaxUltraID -> g_strCurrentCase %s\n", g_strCurrentCase.c_str());

    std::error_code ec;
    fs::remove_all(pattern, ec);
    return failed ? 1 : 0;
}
