/*
 * Supplies ready-made FormSnapshot objects, so PDF code can be run without building a real report
 * window. SampleForm is the entry point: it looks up the control ids of the kind through IdsOf and
 * the wording of the language through CaptionsOf, then joins the two by position into the
 * snapshot's id-to-text map. Tables and picture slots are added afterwards, depending on the kind.
 * The id and caption tables are constant statics built on first use, so the references handed out
 * stay valid. The positions in the three nine-entry field arrays must agree, because nothing but
 * the index ties a box to its caption and its value.
 */
#pragma once
// Report forms as the PDF export reads them: the control ids of every box
// of the five report kinds, and snapshots filled like a real examination in
// each of the three languages. Shared by the PDF tests and the benchmark.

#include "reports/BiometryText.h"
#include "reports/FormSnapshot.h"
#include "reports/ReportKind.h"

#include <array>
#include <string>
#include <vector>

namespace pdfsamples {

// One box pair: the control showing the label and the control showing its content. Zero in both
// means that the form has no such pair, which is what the empty braces in AllForms produce.
struct FieldIds {
    int caption = 0;
    int value = 0;
};

// The patient fields in page order: case number, in-patient, ward, bed,
// ID, eye, name, sex, age.
constexpr int kFieldCount = 9;

// Filled by position in AllForms, and nearly everything here is an int, so moving a member without
// moving the initializers still compiles but puts texts under the wrong controls.
struct FormIds {
    int kind;
    int hospital, title;
    std::array<FieldIds, kFieldCount> fields;
    int note;
    FieldIds doctor, exam;
    FieldIds findings, diagnosis; // zero for the kinds without them
};

// The forms differ in their numbering and share no fixed offset, so each id is written out. In
// each entry the order is kind, hospital, title, the nine field pairs, note, doctor, exam,
// findings, diagnosis.
inline const std::array<FormIds, 5>& AllForms() {
    static const std::array<FormIds, 5> forms = {{
        {REPORT_SINGLE_B,
         1033,
         1034,
         {{{1052, 1035},
           {1058, 1041},
           {1059, 1042},
           {1060, 1043},
           {1068, 1049},
           {1051, 1017},
           {1053, 1036},
           {1054, 1037},
           {1055, 1038}}},
         1346,
         {1066, 1018},
         {1067, 1019},
         {1064, 1047},
         {1065, 1048}},
        {REPORT_DOUBLE_B,
         1070,
         1071,
         {{{1074, 1075},
           {1086, 1087},
           {1088, 1089},
           {1090, 1091},
           {1461, 1460},
           {1072, 1073},
           {1076, 1077},
           {1078, 1079},
           {1080, 1081}}},
         1347,
         {1103, 1104},
         {1105, 1106},
         {1099, 1100},
         {1101, 1102}},
        {REPORT_ALL_IMAGES,
         1262,
         1263,
         {{{1264, 1265},
           {1266, 1267},
           {1268, 1269},
           {1270, 1271},
           {1466, 1467},
           {1272, 1273},
           {1274, 1275},
           {1276, 1277},
           {1278, 1279}}},
         1437,
         {1284, 1285},
         {1286, 1287},
         {},
         {}},
        {REPORT_A_TYPE,
         1351,
         1355,
         {{{1359, 1361},
           {1363, 1365},
           {1367, 1369},
           {1371, 1373},
           {1462, 1463},
           {1360, 1362},
           {1364, 1366},
           {1368, 1370},
           {1372, 1374}}},
         1377,
         {1378, 1431},
         {1379, 1381},
         {},
         {}},
        {REPORT_IOL,
         1397,
         1403,
         {{{1405, 1407},
           {1409, 1411},
           {1413, 1415},
           {1417, 1419},
           {1464, 1465},
           {1406, 1408},
           {1410, 1412},
           {1414, 1416},
           {1418, 1420}}},
         1426,
         {1427, 1430},
         {1428, 1429},
         {},
         {}},
    }};
    return forms;
}

// Linear search over the five entries, returning a reference into the static table that the caller
// must not own or free.
inline const FormIds& IdsOf(int kind) {
    for (const FormIds& ids : AllForms()) {
        if (ids.kind == kind) {
            return ids;
        }
    }
    // An unlisted kind gets the single B ids instead of an error. SampleForm would then still
    // store the kind it was given and make no picture slots, since SlotCount returns 0 for it.
    return AllForms()[0];
}

// Number of pictures on the page of that kind. REPORT_IOL has no case of its own and takes the
// default of 0, as would an unlisted kind.
inline int SlotCount(int kind) {
    switch (kind) {
    case REPORT_SINGLE_B:
        return 1;
    case REPORT_DOUBLE_B:
    case REPORT_A_TYPE:
        return 2;
    case REPORT_ALL_IMAGES:
        return 4;
    default:
        return 0;
    }
}

// The language's captions as the forms show them from the language files.
struct Captions {
    const char* title;
    // Same order as FormIds::fields, so entry 5 is the eye caption and belongs to the pair at
    // index 5 there.
    std::array<const char*, kFieldCount> fields;
    const char* findings;
    const char* diagnosis;
    const char* doctor;
    const char* exam;
    const char* note;
    // Unlike the members above, sex and eye are sample values, not captions; SampleForm puts them
    // in the value boxes.
    const char* sex;
    const char* eye;
    // Headings for the right and left eye, used by the A type and IOL forms only.
    const char* right;
    const char* left;
};

// The language is the direct index: 0 Chinese, 1 English, 2 French. There is no fallback as in
// IdsOf, so the caller must pass one of these three.
inline const Captions& CaptionsOf(int language) {
    static const std::array<Captions, 3> captions = {{
        {"眼科超声检查报告",
         {"超声号:", "住院号:", "病区号:", "床位号:", "ID:", "左/右眼:", "姓名:", "性别:", "年龄:"},
         "超声所见:",
         "诊断结果:",
         "诊断医师:",
         "检查时间:",
         "此报告仅供临床医生参考",
         "男",
         "右眼",
         "OD/右眼",
         "OS/左眼"},
        {"Ophthalmic Ultrasound Report",
         {"US No.:", "Inpatient:", "Ward:", "Bed:", "ID:", "Eye:", "Name:", "Sex:", "Age:"},
         "Findings:",
         "Diagnosis:",
         "Doctor:",
         "Exam date:",
         "This report is for clinical reference only",
         "MALE",
         "Right eye",
         "OD/Right",
         "OS/Left"},
        {"Compte rendu d'échographie oculaire",
         {"N° écho :", "Séjour :", "Unité :", "Lit :", "ID :", "Œil :", "Nom :", "Sexe :", "Âge :"},
         "Résultats :",
         "Conclusion :",
         "Médecin :",
         "Date d'examen :",
         "À titre indicatif pour le clinicien",
         "MALE",
         "Œil droit",
         "OD/Droit",
         "OS/Gauche"},
    }};
    return captions[static_cast<size_t>(language)];
}

// Twelve rows that differ slightly, so a swapped or repeated row can be noticed. Column 0 stays 0,
// column 1 runs from 3.10 to 3.21 and column 4 from 23.20 to 23.42.
inline AScanRecord SampleAScan() {
    AScanRecord record;
    record.bValid = 1;
    for (int r = 0; r < 12; ++r) {
        float rowValues[5] = {0, 3.1f + 0.01f * r, 4.2f, 15.9f, 23.2f + 0.02f * r};
        for (int c = 0; c < 5; ++c) {
            record.fRows[r][c] = rowValues[c];
        }
    }
    return record;
}

// Nine rows in two column pairs. Columns 0 and 2 fall by 0.5 a row, from 22.5 to 18.5 and from
// 22.0 to 18.0; columns 1 and 3 rise by 0.25, from -1.0 to 1.0 and from -0.9 to 1.1, so both signs
// appear.
inline IolRecord SampleIol() {
    IolRecord record;
    record.bValid = 1;
    record.nFormula1 = 1;
    record.nFormula2 = 4;
    record.fConstant1 = 118.4f;
    record.fConstant2 = 5.6f;
    for (int r = 0; r < 9; ++r) {
        record.fRows[r][0] = 22.5f - 0.5f * r;
        record.fRows[r][1] = -1.0f + 0.25f * r;
        record.fRows[r][2] = 22.0f - 0.5f * r;
        record.fRows[r][3] = -0.9f + 0.25f * r;
    }
    record.fAL = 23.46f;
    record.fAC = 3.12f;
    record.fK1 = 43.25f;
    record.fK2 = 44.0f;
    return record;
}

// A filled form of the kind in the language; `pictures` fill the slots in
// order (missing ones stay empty).
inline FormSnapshot SampleForm(int kind, int language,
                               const std::vector<std::string>& pictures = {},
                               const std::string& logo = {}) {
    const FormIds& ids = IdsOf(kind);
    const Captions& text = CaptionsOf(language);
    const bool chinese = language == 0;
    FormSnapshot form;
    form.nKind = kind;
    form.strLogoPath = logo;
    form.texts[ids.hospital] = chinese         ? "上海市第一人民医院眼科"
                               : language == 1 ? "City Eye Hospital"
                                               : "Hôpital ophtalmologique de Lyon";
    form.texts[ids.title] = text.title;
    // Must follow the order of FormIds::fields. Eye and sex come from the caption table so that
    // they match the language of their labels.
    const std::array<const char*, kFieldCount> values = {"00000042",
                                                         "ZY2031",
                                                         "7",
                                                         "12",
                                                         "P-77812",
                                                         text.eye,
                                                         chinese         ? "张伟明"
                                                         : language == 1 ? "John Smith"
                                                                         : "François Lefèvre",
                                                         text.sex,
                                                         "63"};
    // One index joins ids, captions and values: for the single B form in English, i = 5 puts
    // "Eye:" under 1051 and "Right eye" under 1017.
    for (int i = 0; i < kFieldCount; ++i) {
        form.texts[ids.fields[i].caption] = text.fields[i];
        form.texts[ids.fields[i].value] = values[i];
    }
    form.texts[ids.note] = text.note;
    form.texts[ids.doctor.caption] = text.doctor;
    form.texts[ids.doctor.value] = chinese ? "李医生" : "Dr. Martin";
    form.texts[ids.exam.caption] = text.exam;
    form.texts[ids.exam.value] = "2026-12-14 09:30:12";
    // Without this test the kinds lacking these boxes would get texts stored under id 0. Testing
    // findings alone is enough, because the table has findings and diagnosis either both present
    // or both zero.
    if (ids.findings.caption != 0) {
        form.texts[ids.findings.caption] = text.findings;
        form.texts[ids.findings.value] = chinese ? "玻璃体腔内可见条索状中低回声，与视网膜相连，后"
                                                   "运动试验阳性。视网膜在位，球壁回声光滑。"
                                         : language == 1
                                             ? "Vitreous opacities with a membrane attached to the "
                                               "retina; positive after-movement. Retina attached."
                                             : "Opacités vitréennes avec une membrane attachée à "
                                               "la rétine ; mobilité positive. Rétine à plat.";
        form.texts[ids.diagnosis.caption] = text.diagnosis;
        form.texts[ids.diagnosis.value] = chinese         ? "玻璃体混浊"
                                          : language == 1 ? "Vitreous opacity"
                                                          : "Hyalite";
    }
    // Both eyes get the same sample records. Ids 1433 and 1434 hold the A-scan tables here, 1435
    // and 1436 the IOL tables.
    if (kind == REPORT_A_TYPE) {
        form.tables[1433] = AScanCells(SampleAScan());
        form.tables[1434] = AScanCells(SampleAScan());
        form.tables[1435] = IolCells(SampleIol());
        form.tables[1436] = IolCells(SampleIol());
        form.texts[1226] = text.right;
        form.texts[1382] = text.left;
        form.texts[1227] = text.right;
        form.texts[1384] = text.left;
        form.texts[1386] = text.eye;
        form.texts[1383] = text.eye;
        form.texts[1380] = IolSummaryText(SampleIol());
        form.texts[1385] = IolSummaryText(SampleIol());
    } else if (kind == REPORT_IOL) {
        // Table id 1434 carries IOL cells in this kind but A-scan cells in the A type form, so a
        // table id means something only together with nKind.
        form.tables[1434] = IolCells(SampleIol());
        form.tables[1436] = IolCells(SampleIol());
        form.texts[1421] = text.right;
        form.texts[1424] = text.left;
        form.texts[1422] = IolSummaryText(SampleIol());
        form.texts[1425] = IolSummaryText(SampleIol());
    }
    // Sized by the kind and not by the pictures passed in. A double B form given one path ends
    // with that path and an empty slot; given three, it drops the third.
    form.imagePaths.resize(static_cast<size_t>(SlotCount(kind)));
    for (size_t i = 0; i < form.imagePaths.size() && i < pictures.size(); ++i) {
        form.imagePaths[i] = pictures[i];
    }
    return form;
}

} // namespace pdfsamples
