#include "app/IniFile.h"
#include "app/Messages.h"
#include "app/QuarnApp.h"

#include "support/TestSupport.h"

#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(AppDir, IsTheExecutablesFolder) {
    EXPECT_EQ(AppDirFromModulePath("/opt/velmora/velmora"), "/opt/velmora");
    EXPECT_EQ(AppDirFromModulePath("/opt/velmora/"), "/opt");
    EXPECT_EQ(AppDirFromModulePath("C:\\Quarn\\Quarn.exe"), "C:\\Quarn");
    EXPECT_EQ(AppDirFromModulePath("velmora"), "");
}

struct LanguageCase {
    const char* config;
    int index;
    const char* file;
    const char* listenFailed;
};

void PrintTo(const LanguageCase& c, std::ostream* os) {
    *os << "language_" << c.index;
}

class LanguageRule : public ::testing::TestWithParam<LanguageCase> {};

TEST_P(LanguageRule, PicksFileAndBuiltInVariant) {
    testsupport::TempAppDir dir;
    if (*GetParam().config) {
        CIniFile(dir.config()).WriteString("Info", "Language", GetParam().config);
    }
    theApp.LoadLanguage();
    EXPECT_EQ(g_nLanguage, GetParam().index);
    EXPECT_EQ(theApp.m_strLangFile, dir.str() + "/" + GetParam().file);
    EXPECT_EQ(BuiltInText(Msg::ListenFailed), GetParam().listenFailed);
}

INSTANTIATE_TEST_SUITE_P(Cases, LanguageRule,
                         ::testing::Values(LanguageCase{"", 0, "Chinese_S.ini",
                                                        "服务器监听失败!\n"},
                                           LanguageCase{"1", 1, "English.ini", "Listen failed!"},
                                           LanguageCase{"2", 2, "French.ini", "Écouter échoué!"},
                                           LanguageCase{"5", 5, "English.ini", ""},
                                           LanguageCase{"-1", -1, "English.ini", ""}));

TEST(LanguageFiles, EveryLanguageHasTheCaptionsTheScreensRead) {
    testsupport::TempAppDir dir;
    for (const char* file : {"Chinese_S.ini", "English.ini", "French.ini"}) {
        CIniFile lang(dir.str() + "/" + file);
        for (const auto& [section, key] : {std::pair{"100", "1"},
                                           {"102", "1"},
                                           {"103", "1"},
                                           {"105", "0"},
                                           {"107", "0"},
                                           {"save106", "1"},
                                           {"save106", "5"},
                                           {"MESSAGE", "0"},
                                           {"Menu", "1"}}) {
            EXPECT_NE(lang.ReadString(section, key, ""), "")
                << file << " " << section << "/" << key;
        }
    }
}

TEST(StoreDir, FollowsStorePathOrFallsBackToTheProgramFolder) {
    testsupport::TempAppDir dir;
    EXPECT_EQ(theApp.ResolveStoreDir(), dir.str());

    std::string store = (dir.path() / "store").string();
    CIniFile(dir.config()).WriteString("Info", "StorePath", store);
    EXPECT_EQ(theApp.ResolveStoreDir(), store);
    EXPECT_TRUE(std::filesystem::is_directory(store));

    // A folder that is away (a drive not mounted) is used again at the next
    // start: this run stores in the program folder, the setting stays.
    std::string deep = (dir.path() / "no" / "such" / "store").string();
    CIniFile(dir.config()).WriteString("Info", "StorePath", deep);
    EXPECT_EQ(theApp.ResolveStoreDir(), dir.str());
    EXPECT_EQ(theApp.m_strUnavailableStoreDir, deep);
    EXPECT_EQ(CIniFile(dir.config()).ReadString("Info", "StorePath", ""), deep);
    std::filesystem::create_directories(deep);
    EXPECT_EQ(theApp.ResolveStoreDir(), deep);
    EXPECT_TRUE(theApp.m_strUnavailableStoreDir.empty());
}

TEST(DicomPeer, IsAddressColonPortCutTo31Characters) {
    SetDicomPeer("127.0.0.1", 104);
    EXPECT_STREQ(g_szDicomPeer, "127.0.0.1:104");
    SetDicomPeer(std::string(40, 'a'), 11112);
    EXPECT_EQ(std::strlen(g_szDicomPeer), 31u);
    EXPECT_EQ(std::string(g_szDicomPeer), std::string(31, 'a'));
}

} // namespace
