#include "reports/ui/PdfExportCommand.h"
#include "app/IniFile.h"
#include "app/Messages.h"
#include "app/QuarnApp.h"
#include "reports/ui/ReportForm.h"
#include "reports/ui/RptFmtView.h"
#include "ui/DialogSeam.h"

#include "reports/PdfSampleForms.h"
#include "reports/PdfToolRunner.h"
#include "reports/ReportViewHost.h"
#include "support/TestSupport.h"

#include <QPushButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

std::string Head(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    return head.substr(0, static_cast<size_t>(in.gcount()));
}

// Answers the save dialog with a name in the program folder and every
// question with a chosen button, and records both.
class PdfCommandTest : public ::testing::Test {
protected:
    PdfCommandTest() {
        CDialogSeam::SetFileDialogAnswerer([this](const FileDialogRequest& request) {
            dialogs.push_back(request);
            return typed.empty() ? QString()
                                 : QString::fromStdString((dir.path() / typed).string());
        });
        CDialogSeam::SetMessageBoxAnswerer([this](const MessageBoxRequest& request) {
            boxes.push_back(request);
            return answer;
        });
    }
    ~PdfCommandTest() override {
        CDialogSeam::SetFileDialogAnswerer({});
        CDialogSeam::SetMessageBoxAnswerer({});
    }

    testsupport::TempAppDir dir;
    std::string typed;
    QMessageBox::StandardButton answer = QMessageBox::Ok;
    std::vector<FileDialogRequest> dialogs;
    std::vector<MessageBoxRequest> boxes;
};

struct NameCase {
    const char* typed;
    const char* written; // empty: nothing new is written
    bool existing;       // the written name exists before
    QMessageBox::StandardButton answer;
    int questions;
};

class PdfCommandNames : public PdfCommandTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(PdfCommandNames, AppendTheExtensionOnlyWhenMissingAndAskBeforeReplacing) {
    const NameCase& c = GetParam();
    typed = c.typed;
    answer = c.answer;
    const fs::path old = dir.path() / "a.pdf";
    if (c.existing) {
        std::ofstream(old) << "old";
    }
    auto outcome = CPdfExportCommand::Run(nullptr, pdfsamples::SampleForm(REPORT_SINGLE_B, 1));

    EXPECT_EQ(static_cast<int>(boxes.size()), c.questions);
    if (std::string(c.written).empty()) {
        EXPECT_FALSE(outcome.has_value());
        if (c.existing) {
            EXPECT_EQ(Head(old), "old");
        }
        return;
    }
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->Ok()) << outcome->detail;
    EXPECT_EQ(Head(dir.path() / c.written), "%PDF-");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PdfCommandNames,
    ::testing::Values(NameCase{"report", "report.pdf", false, QMessageBox::Ok, 0},
                      NameCase{"报告 1", "报告 1.pdf", false, QMessageBox::Ok, 0},
                      NameCase{"scan.PDF", "scan.PDF", false, QMessageBox::Ok, 0},
                      NameCase{"a", "", true, QMessageBox::No, 1},
                      NameCase{"a", "a.pdf", true, QMessageBox::Yes, 1},
                      // The dialog itself asked about a name typed whole.
                      NameCase{"a.pdf", "a.pdf", true, QMessageBox::Ok, 0},
                      NameCase{"", "", false, QMessageBox::Ok, 0}));

TEST_F(PdfCommandTest, AFailedWriteIsReportedInTheCurrentLanguage) {
    for (int language : {0, 1, 2}) {
        g_nLanguage = language;
        boxes.clear();
        typed = "no such folder/report";
        auto outcome =
            CPdfExportCommand::Run(nullptr, pdfsamples::SampleForm(REPORT_IOL, language));
        ASSERT_TRUE(outcome.has_value());
        EXPECT_EQ(outcome->result, PdfResult::WriteFailed);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(
            boxes[0].text.startsWith(QString::fromStdString(BuiltInText(Msg::PdfExportFailed))));
        EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("report.pdf")));
        EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
    }
}

TEST_F(PdfCommandTest, TheReportViewButtonSavesTheShownFormFromTheStorageFolder) {
    CIniFile config(dir.config());
    config.WriteString("Network", "port", "0");
    config.WriteString("Network", "ListenAddress", "127.0.0.1");
    CRptFmtView* view = nullptr;
    auto frame = testsupport::MakeReportFrame(view);
    view->SelectReportKind(REPORT_IOL);
    view->CurrentForm()->SetFieldText(CReportForm::Field::Name, QStringLiteral("张伟明"));
    typed = "iol";

    auto* button = view->Panel().ItemAs<QPushButton>(1240);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled());
    button->click();

    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].kind, FileDialogRequest::Kind::SaveFile);
    EXPECT_EQ(dialogs[0].filter, QStringLiteral("pdf files (*.pdf)"));
    EXPECT_EQ(dialogs[0].directory, QString::fromStdString(theApp.m_strStoreDir));
    EXPECT_TRUE(boxes.empty());
    const std::string pdf = (dir.path() / "iol.pdf").string();
    std::string all;
    for (const pdftools::Word& word : pdftools::Words(pdf)) {
        all += word.text;
    }
    EXPECT_NE(all.find("张伟明"), std::string::npos);
    EXPECT_NE(all.find("SRK-II"), std::string::npos);
    frame.reset();
}

} // namespace
