// PDF export: time and file size of one page per report kind and language,
// with sample pictures of a scanner's size. Prints a table; with a folder
// argument the last PDF of each case is kept there to look at.

#include "reports/PdfSampleForms.h"
#include "reports/pdf/PdfReport.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kRuns = 5;

// Processor time of the whole process, summed over its threads. Only the difference between two
// calls is used; when it exceeds the wall time, work ran in parallel.
double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// A B-scan-like picture of the scanner's size: a grey fan of blurred speckle
// on black, stored as a 24-bit bitmap like the received images.
std::string MakePicture(const fs::path& dir, int index) {
    cv::Mat speckle(600, 800, CV_8UC1);
    // Seeding from the index makes the four pictures differ from each other while each is the same
    // in every run, so file sizes stay comparable.
    cv::RNG rng(static_cast<uint64_t>(index) + 1);
    rng.fill(speckle, cv::RNG::UNIFORM, 0, 160);
    cv::GaussianBlur(speckle, speckle, {3, 3}, 0);
    cv::Mat fan(speckle.size(), CV_8UC1, cv::Scalar(0));
    // Angles grow clockwise from the right, so 40 to 140 opens downwards. With radius 520 around
    // (400, 40) the fan reaches row 560 of 600 and spans about columns 2 to 798 of 800, so the
    // picture's edges do not cut it.
    cv::ellipse(fan, {400, 40}, {520, 520}, 0, 40, 140, cv::Scalar(255), cv::FILLED);
    cv::Mat grey;
    // grey is still empty here, so the masked copy allocates it zeroed and the pixels outside the
    // fan stay black.
    speckle.copyTo(grey, fan);
    cv::putText(grey, "OD", {20, 40}, cv::FONT_HERSHEY_SIMPLEX, 1.0, cv::Scalar(255));
    cv::Mat image;
    cv::cvtColor(grey, image, cv::COLOR_GRAY2BGR);
    std::string path = (dir / ("picture" + std::to_string(index) + ".bmp")).string();
    cv::imwrite(path, image);
    return path;
}

} // namespace

int main(int argc, char** argv) {
    // The process id keeps two benches running at once out of each other's folder.
    fs::path work = fs::temp_directory_path() / ("velmora-pdf-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    fs::path keep = argc > 1 ? fs::path(argv[1]) : fs::path();
    if (!keep.empty()) {
        fs::create_directories(keep);
    }
    std::vector<std::string> pictures;
    for (int i = 0; i < 4; ++i) {
        pictures.push_back(MakePicture(work, i));
    }
    cv::Mat logo(74, 74, CV_8UC3, cv::Scalar(194, 124, 10));
    std::string logoPath = (work / "logo_74x74.bmp").string();
    cv::imwrite(logoPath, logo);

    std::printf("%-6s %-8s %12s %12s %10s\n", "kind", "language", "wall ms", "cpu ms", "KiB");
    const char* languages[] = {"zh", "en", "fr"};
    int failures = 0;
    for (const auto& ids : pdfsamples::AllForms()) {
        for (int language = 0; language < 3; ++language) {
            // Built before the clock starts and reused by each run, so only the export is
            // measured.
            FormSnapshot form = pdfsamples::SampleForm(ids.kind, language, pictures, logoPath);
            std::string out = (work / "out.pdf").string();
            double wall = 0;
            double cpu = 0;
            for (int run = 0; run < kRuns; ++run) {
                auto start = std::chrono::steady_clock::now();
                double cpuStart = CpuSeconds();
                PdfOutcome outcome = CPdfReport::ExportPdf(form, out);
                cpu += CpuSeconds() - cpuStart;
                wall +=
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (!outcome.Ok()) {
                    std::fprintf(stderr, "kind %d language %d: %s\n", ids.kind, language,
                                 outcome.detail.c_str());
                    ++failures;
                    break;
                }
            }
            // The sums are seconds over kRuns exports: 0.25 s in total prints as 50.0 ms.
            std::printf("%-6d %-8s %12.1f %12.1f %10.1f\n", ids.kind, languages[language],
                        wall * 1000 / kRuns, cpu * 1000 / kRuns,
                        static_cast<double>(fs::file_size(out)) / 1024);
            if (!keep.empty()) {
                // Each case exports to the same out.pdf, so the copy has to be taken before the
                // next case starts.
                fs::copy_file(
                    out,
                    keep / ("kind" + std::to_string(ids.kind) + "-" + languages[language] + ".pdf"),
                    fs::copy_options::overwrite_existing);
            }
        }
    }
    fs::remove_all(work);
    return failures == 0 ? 0 : 1;
}
