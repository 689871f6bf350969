// One examination with hostile values through every output of the report:
// the printed page (drawn into a PDF printer), the PDF export and the Word
// document (read back through LibreOffice). Each shows every value whole,
// no two words on top of each other, and pictures in their own proportions.

#include "reports/pdf/PdfReport.h"
#include "reports/ui/ImageSlot.h"
#include "reports/word/DocConverter.h"
#include "reports/word/WordOffice.h"
#include "reports/word/WordReport.h"

#include "reports/PrintedPages.h"
#include "support/TestSupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace printtest;

// The values a reader must never see shortened.
const char* const kCaseNumber = "00000042";
const char* const kId = "110105199001011234";
const char* const kInpatient = "ZY2026011807";
const char* const kWard = "眼科第三病区东区一号";
const char* const kName = "Marie-Françoise Lefèvre-Dupont";
const char* const kHospital = "Centre hospitalier universitaire de Lyon";

const int kKinds[] = {REPORT_SINGLE_B, REPORT_DOUBLE_B, REPORT_ALL_IMAGES, REPORT_A_TYPE,
                      REPORT_IOL};

FormSnapshot Hostile(int kind, const fs::path& logo) {
    FormSnapshot s = SnapshotOf(kind);
    const PatientBlockIds& ids = s.ids;
    s.strLogoPath = logo.string();
    s.texts[ids.hospital] = kHospital;
    s.texts[ids.caseValue] = kCaseNumber;
    s.texts[ids.idValue] = kId;
    s.texts[ids.inpatientValue] = kInpatient;
    s.texts[ids.wardValue] = kWard;
    s.texts[ids.nameValue] = kName;
    s.texts[ids.ageValue] = "61";
    s.texts[ids.doctorValue] = "Okafor";
    s.texts[ids.examValue] = "2026-12-15 10:42:07";
    return s;
}

// A word of the value: one word of the page, or two when it was broken
// across two lines.
bool Whole(const std::vector<Word>& words, const QString& token) {
    for (const Word& a : words) {
        if (a.text == token) {
            return true;
        }
        if (!token.startsWith(a.text)) {
            continue;
        }
        for (const Word& b : words) {
            if (b.top > a.top && a.text + b.text == token) {
                return true;
            }
        }
    }
    return false;
}

void ExpectWholeAndApart(const std::vector<Word>& words) {
    for (const char* value : {kCaseNumber, kId, kInpatient, kWard, kName, kHospital}) {
        for (const QString& token :
             QString::fromUtf8(value).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            EXPECT_TRUE(Whole(words, token)) << token.toStdString();
        }
    }
    // Overprinted words share their line. A word's box spans its font's
    // whole ascent and descent, so lines set one under the other may touch
    // or overlap a little; a point (20 twips) across is rounding.
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t j = i + 1; j < words.size(); ++j) {
            const Word& a = words[i];
            const Word& b = words[j];
            const double across = std::min(a.right, b.right) - std::max(a.left, b.left);
            const double down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
            EXPECT_FALSE(across > 20 && down > std::min(a.Height(), b.Height()) / 2)
                << a.text.toStdString() << " over " << b.text.toStdString();
        }
    }
}

class OutputFit : public ::testing::TestWithParam<std::tuple<int, int>> {
protected:
    testsupport::TempAppDir dir;
    fs::path logo = dir.path() / "logo_74x74.bmp";
};

TEST_P(OutputFit, PrintAndPdfShowEveryValueWholeAndNothingOverprinted) {
    const auto [language, kind] = GetParam();
    UseLanguage(dir, language);
    WritePicture(logo, QSize(74, 74), Qt::darkGray);
    const FormSnapshot snapshot = Hostile(kind, logo);

    const std::string printed = (dir.path() / "printed.pdf").string();
    ASSERT_TRUE(RenderPdf(snapshot, printed));
    {
        SCOPED_TRACE("print");
        ExpectWholeAndApart(Words(printed));
    }
    const std::string exported = (dir.path() / "exported.pdf").string();
    ASSERT_TRUE(CPdfReport::ExportPdf(snapshot, exported).Ok());
    {
        SCOPED_TRACE("PDF");
        ExpectWholeAndApart(Words(exported));
    }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndKinds, OutputFit,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::ValuesIn(kKinds)));

// Shown width and height of every picture of a PDF, from its pixel size and
// resolution, in points.
std::vector<std::pair<double, double>> ShownPictures(const std::string& pdf) {
    std::vector<std::pair<double, double>> shown;
    static const QRegularExpression row(QStringLiteral(
        "^ *\\d+ +\\d+ +image +(\\d+) +(\\d+) +(?:\\S+ +){5}\\d+ +\\d+ +(\\d+) +(\\d+) "));
    const QString list =
        Run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), QString::fromStdString(pdf)});
    for (const QString& line : list.split(QLatin1Char('\n'))) {
        const auto m = row.match(line);
        if (m.hasMatch()) {
            shown.emplace_back(m.captured(1).toDouble() / m.captured(3).toDouble() * 72,
                               m.captured(2).toDouble() / m.captured(4).toDouble() * 72);
        }
    }
    return shown;
}

// The Word documents of the snapshots as LibreOffice reads them back: each
// built, saved as a Word 97 .doc and that .doc turned into a PDF, in `dir`;
// the PDFs in the snapshots' order, empty when a conversion failed.
std::vector<std::string> WordPdfs(const fs::path& dir,
                                  const std::vector<std::pair<std::string, FormSnapshot>>& named) {
    std::vector<fs::path> sources;
    for (const auto& [name, snapshot] : named) {
        CWordOffice word;
        if (!word.CreateDocument() || !BuildWordReport(word, snapshot)) {
            return {};
        }
        sources.push_back(dir / "word" / (name + ".fodt"));
        fs::create_directories(sources.back().parent_path());
        std::ofstream(sources.back(), std::ios::binary) << word.FlatOdt();
    }
    const CDocConverter converter(std::chrono::seconds(280));
    if (converter.ConvertAll(sources, "doc:MS Word 97", dir / "doc") != CDocConverter::Status::Ok) {
        return {};
    }
    std::vector<fs::path> docs;
    for (const fs::path& source : sources) {
        docs.push_back(dir / "doc" / source.stem().concat(".doc"));
    }
    if (converter.ConvertAll(docs, "pdf", dir / "docpdf") != CDocConverter::Status::Ok) {
        return {};
    }
    std::vector<std::string> pdfs;
    for (const fs::path& doc : docs) {
        pdfs.push_back((dir / "docpdf" / doc.stem().concat(".pdf")).string());
    }
    return pdfs;
}

// A flat A-scan strip and a 4:3 B-scan in the slots of kinds 1 and 5, and
// the Word document of the same: every picture is drawn in its own
// proportions (the logo is square and so is its box).
TEST(OutputPictures, KeepTheirProportionsInPrintPdfWordAndOnTheForm) {
    testsupport::TempAppDir dir;
    UseLanguage(dir, 1);
    const std::string flat = WritePicture(dir.path() / "flat.bmp", QSize(492, 140), Qt::red);
    const std::string wide = WritePicture(dir.path() / "wide.bmp", QSize(640, 480), Qt::red);
    std::vector<std::pair<std::string, FormSnapshot>> documents;
    std::vector<std::string> pdfs;
    for (int kind : {REPORT_SINGLE_B, REPORT_ALL_IMAGES}) {
        for (const std::string& picture : {flat, wide}) {
            FormSnapshot s = SnapshotOf(kind);
            s.imagePaths.assign(kind == REPORT_SINGLE_B ? 1 : 4, picture);
            const std::string stem = "k" + std::to_string(kind) + fs::path(picture).stem().string();
            pdfs.push_back((dir.path() / (stem + "-print.pdf")).string());
            ASSERT_TRUE(RenderPdf(s, pdfs.back()));
            pdfs.push_back((dir.path() / (stem + "-export.pdf")).string());
            ASSERT_TRUE(CPdfReport::ExportPdf(s, pdfs.back()).Ok());
            documents.emplace_back(stem, s);
        }
    }
    const std::vector<std::string> word = WordPdfs(dir.path(), documents);
    ASSERT_EQ(word.size(), documents.size());
    pdfs.insert(pdfs.end(), word.begin(), word.end());

    for (const std::string& pdf : pdfs) {
        SCOPED_TRACE(pdf);
        const auto shown = ShownPictures(pdf);
        EXPECT_FALSE(shown.empty());
        for (const auto& [width, height] : shown) {
            const double aspect = height / width;
            const bool square = std::abs(aspect - 1) < 0.01;
            const bool flatShape = std::abs(aspect / (140.0 / 492) - 1) < 0.01;
            const bool wideShape = std::abs(aspect / (480.0 / 640) - 1) < 0.01;
            EXPECT_TRUE(square || flatShape || wideShape) << width << " x " << height;
        }
    }

    // The form's slot: the flat strip stays flat in a 4:3 slot.
    CImageSlot slot;
    slot.resize(400, 300);
    slot.SetImagePath(QString::fromStdString(flat));
    const QRect box = ColourBox(ToRgb32(slot.grab().toImage()), Qt::red);
    ASSERT_FALSE(box.isNull());
    EXPECT_NEAR(static_cast<double>(box.height()) / box.width(), 140.0 / 492, 0.01);
    EXPECT_NEAR(box.center().y() / 10.0, 150, 2);
}

// The same examination as a Word document: every value whole and nothing
// overprinted on its page, for every kind (French, the longest captions).
TEST(OutputFitWord, ShowsEveryValueWholeAndNothingOverprinted) {
    testsupport::TempAppDir dir;
    UseLanguage(dir, 2);
    const fs::path logo = dir.path() / "logo_74x74.bmp";
    WritePicture(logo, QSize(74, 74), Qt::darkGray);
    std::vector<std::pair<std::string, FormSnapshot>> documents;
    for (int kind : kKinds) {
        documents.emplace_back("kind" + std::to_string(kind), Hostile(kind, logo));
    }
    const std::vector<std::string> pdfs = WordPdfs(dir.path(), documents);
    ASSERT_EQ(pdfs.size(), documents.size());
    for (const std::string& pdf : pdfs) {
        SCOPED_TRACE(pdf);
        EXPECT_EQ(PageCount(pdf), 1);
        ExpectWholeAndApart(Words(pdf));
    }
}

} // namespace
