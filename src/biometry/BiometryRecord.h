#pragma once
// The A-scan and IOL records, one of each kind per eye, as the scanner
// measures them, the report forms show them and the case store saves them.
// Fields keep the order of the device's own record; texts are ANSI bytes as
// received. Plain values and pure functions, any thread.

#include <cstdint>
#include <string>

struct AScanRecord {
    // 1 once filled from a received message, 0 when empty or invalidated.
    uint8_t bValid = 0;
    // Rows 0-9 are the measurements, row 10 S.D., row 11 AVG; the columns are
    // the leading value, AC, LENS, VITR and AL.
    float fRows[12][5] = {};
    // Body byte 240, carried but not interpreted.
    uint8_t nUnnamed = 0;
    // Index into the A-scan form's eye types; -1 none.
    int8_t nEyeType = 0;
    char szName[60] = {};
    char szSex[5] = {};
    char szAge[5] = {};
    // EYE_LEFT or EYE_RIGHT.
    uint8_t nEye = 0;
    // The A-scan image received last before the data.
    char szImagePath[260] = {};

    bool operator==(const AScanRecord&) const = default;
};

struct IolRecord {
    uint8_t bValid = 0;
    // Nine power rows: IOL 1, REFR 1, IOL 2, REFR 2 (two formulas side by
    // side, not two eyes).
    float fRows[9][4] = {};
    uint8_t nFormula1 = 0;
    uint8_t nFormula2 = 0;
    float fConstant1 = 0;
    float fConstant2 = 0;
    // Carried but not interpreted, in the order of body offsets 144, 152,
    // 148, 156.
    float fSpare[4] = {};
    float fAL = 0;
    float fDR = 0;
    float fK1 = 0;
    float fK2 = 0;
    float fAC = 0;
    char szName[60] = {};
    char szSex[5] = {};
    char szAge[5] = {};
    uint8_t nEye = 0;

    bool operator==(const IolRecord&) const = default;
};

// 1 "SRK-T", 2 "BINKHORST", 3 "HOLLADAY", 4 "HOFFER-Q", 5 "HAIGIS", any
// other code "SRK-II".
const char* FormulaName(int code);
// "ACD:%.2f" for formulas 2 and 4 (an anterior chamber depth), "A:%.2f"
// otherwise.
std::string LensConstantText(int code, float value);
