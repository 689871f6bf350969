// The query clauses: their text and bound values for a table of inputs, and
// what they find in a real database, including inputs meant to break out of
// the statement.

#include "casestore/CaseQuery.h"
#include "casestore/NeutralValues.h"
#include "casestore/PatientDB.h"

#include "support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using F = QueryField;

// One row of the table. The ticked pairs stand in the order they are ticked, which need not be the
// order of the conditions in the expected text: "TableOrderNotTickOrder" ticks the doctor first
// and still expects UltraID at the front.
struct ClauseCase {
    const char* name;
    std::vector<std::pair<F, std::string>> ticked;
    std::string text;
    std::vector<std::string> values;
};

// Both ranges are filled in for each row, ticked or not, so the rows without Age or CheckDate also
// prove that an unticked range leaves no trace in the text or the values. The pairs for Age and
// CheckDate carry an empty string because their limits come from these four members.
CaseQuery MakeQuery(const ClauseCase& c) {
    CaseQuery q;
    q.strAgeFrom = "20";
    q.strAgeTo = "30";
    q.strDateFrom = "2014-03-01";
    q.strDateTo = "2014-03-07";
    for (const auto& [field, value] : c.ticked) {
        q.Ticked(field) = true;
        q.Value(field) = value;
    }
    return q;
}

// std::get throws when a value holds another type than text, so a row also fails if a field such
// as the age is bound as a number.
std::vector<std::string> Texts(const std::vector<SqlValue>& values) {
    std::vector<std::string> texts;
    for (const SqlValue& v : values) {
        texts.push_back(std::get<std::string>(v));
    }
    return texts;
}

class ClauseTest : public ::testing::TestWithParam<ClauseCase> {};

TEST_P(ClauseTest, FixedTextWithEveryValueBound) {
    const ClauseCase& c = GetParam();
    SCOPED_TRACE(c.name);
    std::optional<SqlClause> clause = BuildQueryClause(MakeQuery(c));
    ASSERT_TRUE(clause);
    EXPECT_EQ(clause->strText, c.text);
    EXPECT_EQ(Texts(clause->values), c.values);
    // The typed text must never reach the statement, and no fixed text here has a question mark
    // inside a literal, so counting the characters counts the placeholders. One more or one less
    // than the values would leave a placeholder unbound or a value without a place.
    EXPECT_EQ(static_cast<size_t>(std::count(clause->strText.begin(), clause->strText.end(), '?')),
              clause->values.size());
}

// The length shows only in the bound value, 5002 characters with the two percent signs; the
// statement text is the same as for a short ID.
const std::string kLong(5000, 'x');

// What every clause ends with: the list's order, newest first.
std::string Ordered(const std::string& condition) {
    return condition + " order by UltraID desc;";
}

// The doubled backslash is C++ spelling: the statement holds a single one, named as the escape
// character, so that a typed percent sign or underscore can be matched as itself.
const std::string kNameLike = "(PatientName like ? escape '\\')";
const std::string kIdLike = "(ID like ? escape '\\')";

// Typed wildcards and backslashes get a backslash in front: 50%_a\b is bound as %50\%\_a\\b%,
// whose outer percent signs alone are wildcards. A known sex is compared with five spellings,
// while an unknown one such as "7" falls back to plain equality. Words are split at blanks: one
// gives a single pattern, two give both orders, and three swap only the first two, so "a b c"
// becomes %a%b%c% and %b%a%c%.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ClauseTest,
    ::testing::Values(
        ClauseCase{"NameAndSex",
                   {{F::PatientName, "Li"}, {F::PatientSex, "男"}},
                   Ordered(kNameLike + " and upper(trim(PatientSex)) in (?,?,?,?,?)"),
                   {"%Li%", "男", "MALE", "M", "HOMME", "H"}},
        ClauseCase{"TableOrderNotTickOrder",
                   {{F::DiagDoctor, "Wu"}, {F::UltraID, "12"}, {F::IolCalR, "23.45"}},
                   Ordered("UltraID = ? and IolCalR = ? and DiagDoctor = ?"),
                   {"12", "23.45", "Wu"}},
        ClauseCase{"Quote", {{F::PatientName, "O'Brien"}}, Ordered(kNameLike), {"%O'Brien%"}},
        ClauseCase{"OrInjection",
                   {{F::PatientName, "x' or '1'='1"}},
                   Ordered(kNameLike),
                   {"%x' or '1'='1%"}},
        ClauseCase{"StatementInjection",
                   {{F::WardID, "'; delete from PatientUsers;--"}},
                   Ordered("WardID = ?"),
                   {"'; delete from PatientUsers;--"}},
        ClauseCase{"Emoji", {{F::PatientName, "王😀"}}, Ordered(kNameLike), {"%王😀%"}},
        ClauseCase{
            "FiveThousandCharacters", {{F::ID, kLong}}, Ordered(kIdLike), {"%" + kLong + "%"}},
        ClauseCase{"WildcardsAreCharacters",
                   {{F::ID, "50%_a\\b"}, {F::UltraSeen, "10%"}},
                   Ordered(kIdLike + " and (UltraSeen like ? escape '\\')"),
                   {"%50\\%\\_a\\\\b%", "%10\\%%"}},
        ClauseCase{"AgeRange", {{F::Age, ""}}, Ordered("PatientAge between ? and ?"), {"20", "30"}},
        ClauseCase{"DateRangeTakesTheWholeEndDay",
                   {{F::CheckDate, ""}},
                   Ordered("CheckDate between ? and ?"),
                   {"2014-03-01", "2014-03-07 9"}},
        ClauseCase{"OneWord",
                   {{F::UltraSeen, " cyst "}},
                   Ordered("(UltraSeen like ? escape '\\')"),
                   {"%cyst%"}},
        ClauseCase{"TwoWordsEitherOrder",
                   {{F::DiagResult, "cyst retina"}},
                   Ordered("((DiagResult like ? escape '\\') or (DiagResult like ? escape '\\'))"),
                   {"%cyst%retina%", "%retina%cyst%"}},
        ClauseCase{"ThreeWordsBlanksAround",
                   {{F::UltraSeen, "  a   b  c "}},
                   Ordered("((UltraSeen like ? escape '\\') or (UltraSeen like ? escape '\\'))"),
                   {"%a%b%c%", "%b%a%c%"}},
        ClauseCase{"BlankWordsAddNothing",
                   {{F::UltraSeen, "   "}, {F::DiagResult, "glaucoma"}},
                   Ordered("(DiagResult like ? escape '\\')"),
                   {"%glaucoma%"}},
        ClauseCase{
            "EverythingInFieldOrder",
            {{F::DiagResult, "d"},
             {F::UltraSeen, "s"},
             {F::CheckDate, ""},
             {F::Age, ""},
             {F::DiagDoctor, "9"},
             {F::CheckPos, "8"},
             {F::PatientSex, "7"},
             {F::PatientName, "6"},
             {F::ID, "5"},
             {F::BedID, "4"},
             {F::AreaID, "3"},
             {F::IolCalR, "2"},
             {F::IolCalL, "1"},
             {F::WardID, "0"},
             {F::UltraID, "00"}},
            Ordered("UltraID = ? and WardID = ? and IolCalL = ? and IolCalR = ? and AreaID = "
                    "? and BedID = ? and " +
                    kIdLike + " and " + kNameLike +
                    " and PatientSex = ? and CheckPos = ? and DiagDoctor = ? and "
                    "PatientAge between ? and ? and CheckDate between ? and ? and "
                    "(UltraSeen like ? escape '\\') and (DiagResult like ? escape '\\')"),
            {"00", "0", "1", "2", "3", "4", "%5%", "%6%", "7", "8", "9", "20", "30", "2014-03-01",
             "2014-03-07 9", "%s%", "%d%"}}));

// Callers must test the result before using it. A field of words that holds only blanks or tabs
// counts as not ticked; with no condition left there is no clause at all, rather than one that
// would list every case.
TEST(CaseQuery, NothingUsableTickedGivesNoClause) {
    CaseQuery none;
    EXPECT_FALSE(BuildQueryClause(none));
    CaseQuery blankWords;
    blankWords.Ticked(F::UltraSeen) = true;
    blankWords.Value(F::UltraSeen) = " \t ";
    EXPECT_FALSE(BuildQueryClause(blankWords));
}

// The folder is declared before the database, so it is there when the database object is
// constructed and is removed only after that object is gone.
class CaseQueryDbTest : public ::testing::Test {
protected:
    // SavePatient gives something that tests as false on success. A failed assertion here leaves
    // only this helper: the test is marked as failed but runs on.
    void Store(int id, const std::string& name, const std::string& date) {
        PatientRecord r;
        r.nUltraID = id;
        r.strPatientName = name;
        r.strCheckDate = date;
        r.strRepType = "1";
        ASSERT_FALSE(db.SavePatient(r));
    }
    // SelectWhere puts its rows into the global g_PatientList, replacing the result of the query
    // before. The numbers are copied in list order, so the tests can check the sorting too.
    std::vector<int> Found(const SqlClause& clause) {
        std::vector<int> ids;
        EXPECT_FALSE(db.SelectWhere(clause));
        for (const PatientRecord& r : g_PatientList) {
            ids.push_back(r.nUltraID);
        }
        return ids;
    }
    // The clause is dereferenced unchecked, so the name must be one that yields a condition.
    std::vector<int> FoundByName(const std::string& name) {
        CaseQuery q;
        q.Ticked(F::PatientName) = true;
        q.Value(F::PatientName) = name;
        return Found(*BuildQueryClause(q));
    }

    testsupport::TempAppDir dir;
    CPatientDB db;
};

TEST_F(CaseQueryDbTest, TypedTextIsOnlyEverCompared) {
    Store(1, "O'Brien", "2014-03-07 10:00:00");
    Store(2, "Li", "2014-03-07 11:00:00");
    EXPECT_EQ(FoundByName("O'Brien"), std::vector<int>{1});
    EXPECT_EQ(FoundByName("x' or '1'='1"), std::vector<int>{});
    EXPECT_EQ(FoundByName("'; delete from PatientUsers;--"), std::vector<int>{});
    // Both rows are still there, so the text with "delete from" was compared with names and not
    // run.
    EXPECT_EQ(db.CountPatients(), 2);
}

TEST_F(CaseQueryDbTest, NamesMatchByAPartInAnyCaseNewestFirstAndWildcardsAreCharacters) {
    Store(1, "张三", "2014-03-07 10:00:00");
    Store(2, "Lefevre", "2014-03-07 11:00:00");
    Store(3, "张三丰", "2014-03-07 12:00:00");
    Store(4, "100%_x", "2014-03-07 13:00:00");
    Store(5, "1000ax", "2014-03-07 14:00:00");
    EXPECT_EQ(FoundByName("张"), (std::vector<int>{3, 1}));
    EXPECT_EQ(FoundByName("lefevre"), std::vector<int>{2});
    // With working wildcards "%_" would match each non-empty name and "0%" would also find
    // "1000ax". Only case 4 has these characters next to each other.
    EXPECT_EQ(FoundByName("%_"), std::vector<int>{4});
    EXPECT_EQ(FoundByName("0%"), std::vector<int>{4});
}

// Rows saved in any of the three languages (and older spellings) are found
// by the query in every language, and listed in the language in use.
TEST_F(CaseQueryDbTest, SexAndEyeAreFoundWhateverLanguageTheyWereSavedIn) {
    // Numbers run from 1 in table order: 1, 2, 3 and 7 are male with the left eye, 4, 5 and 6
    // female with the right. The last row has a leading blank, small letters and the short form
    // "os", which the query must see through as well.
    const struct {
        const char* sex;
        const char* eye;
    } kRows[] = {{"男", "左眼"}, {"MALE", "Left eye"},    {"HOMME", "Œil gauche"},
                 {"女", "右眼"}, {"FEMALE", "Right eye"}, {"FEMME", "Œil droit"},
                 {" male", "os"}};
    int id = 0;
    for (const auto& row : kRows) {
        PatientRecord r;
        r.nUltraID = ++id;
        r.strPatientSex = row.sex;
        r.strCheckPos = row.eye;
        r.strRepType = "1";
        ASSERT_FALSE(db.SavePatient(r));
    }
    auto found = [&](F field, const std::string& value) {
        CaseQuery q;
        q.Ticked(field) = true;
        q.Value(field) = value;
        return Found(*BuildQueryClause(q));
    };
    // The value asked for is the label shown in that language, 0 Chinese, 1 English, 2 French, and
    // each must find the rows saved in the other two.
    for (int language = 0; language < 3; ++language) {
        const std::string male = ShownSexText("男", language);
        const std::string left = ShownEyeText("左眼", language);
        EXPECT_EQ(found(F::PatientSex, male), (std::vector<int>{7, 3, 2, 1})) << male;
        EXPECT_EQ(found(F::PatientSex, ShownSexText("女", language)), (std::vector<int>{6, 5, 4}));
        EXPECT_EQ(found(F::CheckPos, left), (std::vector<int>{7, 3, 2, 1})) << left;
    }
    EXPECT_EQ(ShownSexText("FEMME", 0), "女");
    EXPECT_EQ(ShownSexText("女", 2), "FEMME");
    EXPECT_EQ(ShownEyeText("Œil droit", 1), "Right eye");
    // Text that is no known spelling is shown as it was typed, never replaced or dropped.
    EXPECT_EQ(ShownEyeText("typed by hand", 1), "typed by hand");
    // Whatever the language of the input, the stored form is the Chinese one.
    EXPECT_EQ(StoredSexText(SexOfText("Homme")), "男");
    EXPECT_EQ(StoredEyeText(EyeOfText("Both eyes")), "双眼");
}

// Dates are compared as text and the upper limit is "2014-03-07 9". "2014-03-07 23:59:59" is below
// it because '2' sorts before '9', while "2014-03-08 00:00:00" is above it because '8' follows '7'
// in the day.
TEST_F(CaseQueryDbTest, DateRangeEndsAfterTheEndDaysLastSecond) {
    Store(1, "a", "2014-02-28 23:59:59");
    Store(2, "b", "2014-03-01 00:00:00");
    Store(3, "c", "2014-03-07 23:59:59");
    Store(4, "d", "2014-03-08 00:00:00");
    CaseQuery q;
    q.Ticked(F::CheckDate) = true;
    q.strDateFrom = "2014-03-01";
    q.strDateTo = "2014-03-07";
    std::vector<int> found = Found(*BuildQueryClause(q));
    // The clause lists case 3 before case 2; sorting leaves only the question of which cases are
    // in the range.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<int>{2, 3}));
}

TEST_F(CaseQueryDbTest, TodayIsTheLocalDate) {
    const char* old = std::getenv("TZ");
    // Copied at once, because setenv may overwrite or free the text that getenv pointed to.
    const std::string saved = old ? old : "";
    setenv("TZ", "Asia/Shanghai", 1);
    tzset();
    // 2014-03-07 07:00 in Shanghai is still 2014-03-06 in UTC.
    const std::time_t now = 1394146800;
    SqlClause today = TodayClause(now);
    // The zone belongs to the whole process, so it is put back as soon as the clause is built. A
    // variable that was not set before is removed rather than set to an empty text.
    old ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();
    EXPECT_EQ(today.strText, "CheckDate >= ?;");
    // Taken in UTC, today would begin at 2014-03-06 and this row would be found as well.
    Store(1, "yesterday", "2014-03-06 23:30:00");
    Store(2, "today", "2014-03-07 06:50:00");
    EXPECT_EQ(Found(today), std::vector<int>{2});
}

} // namespace
