#include "reports/ReportKind.h"

bool IsReportKind(int kind) {
    return TreeCaptionKey(kind) != nullptr;
}

const char* TreeCaptionKey(int kind) {
    switch (kind) {
    case REPORT_SINGLE_B:
        return "10";
    case REPORT_DOUBLE_B:
        return "11";
    case REPORT_ALL_IMAGES:
        return "15";
    case REPORT_A_TYPE:
        return "16";
    case REPORT_IOL:
        return "17";
    default:
        return nullptr;
    }
}

const char* ReportTypeName(int kind) {
    switch (kind) {
    case REPORT_SINGLE_B:
        return "Single Image B Type Report";
    case REPORT_DOUBLE_B:
        return "Double Images B Type Report";
    case REPORT_ALL_IMAGES:
        return "All Images Report";
    case REPORT_A_TYPE:
        return "A Type Report";
    case REPORT_IOL:
        return "IOL Calculate Report";
    default:
        return nullptr;
    }
}
