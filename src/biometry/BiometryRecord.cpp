#include "biometry/BiometryRecord.h"

#include <cstdio>

const char* FormulaName(int code) {
    switch (code) {
    case 1:
        return "SRK-T";
    case 2:
        return "BINKHORST";
    case 3:
        return "HOLLADAY";
    case 4:
        return "HOFFER-Q";
    case 5:
        return "HAIGIS";
    default:
        return "SRK-II";
    }
}

std::string LensConstantText(int code, float value) {
    char text[64];
    std::snprintf(text, sizeof text, code == 2 || code == 4 ? "ACD:%.2f" : "A:%.2f",
                  static_cast<double>(value));
    return text;
}
