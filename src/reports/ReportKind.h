#pragma once
// The five report kinds: their codes, the order of their tree items and the
// texts that name them. Plain values, any thread.

#include <array>

constexpr int REPORT_SINGLE_B = 1;
constexpr int REPORT_DOUBLE_B = 2;
constexpr int REPORT_ALL_IMAGES = 5;
constexpr int REPORT_A_TYPE = 7;
constexpr int REPORT_IOL = 8;

// The order of the items in the template tree.
constexpr std::array<int, 5> kTreeKindOrder = {REPORT_SINGLE_B, REPORT_DOUBLE_B, REPORT_A_TYPE,
                                               REPORT_IOL, REPORT_ALL_IMAGES};
// The order in which a selected tree text is compared with the captions;
// the first match wins.
constexpr std::array<int, 5> kCaptionMatchOrder = {REPORT_SINGLE_B, REPORT_DOUBLE_B,
                                                   REPORT_ALL_IMAGES, REPORT_A_TYPE, REPORT_IOL};

bool IsReportKind(int kind);
// Key of the kind's tree caption in language section "102" ("10", "11",
// "15", "16", "17"); null for a code that is no report kind.
const char* TreeCaptionKey(int kind);
// The document type string a report document carries ("Single Image B Type
// Report", ...); null for a code that is no report kind.
const char* ReportTypeName(int kind);
