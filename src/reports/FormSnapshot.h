#pragma once
// A plain copy of everything one report form shows, taken on the UI thread,
// so that printing, PDF and Word output read one consistent page without
// touching widgets. Texts are UTF-8.

#include "reports/BiometryText.h"

#include <map>
#include <string>
#include <vector>

// Control ids of the patient block, header and footer of one form: caption
// and value of each field.
struct PatientBlockIds {
    int hospital, title;
    int caseCaption, caseValue;
    int inpatientCaption, inpatientValue; // 住院号
    int wardCaption, wardValue;           // 病区号
    int bedCaption, bedValue;             // 床位号
    int idCaption, idValue;
    int eyeCaption, eyeValue;
    int nameCaption, nameValue;
    int sexCaption, sexValue;
    int ageCaption, ageValue;
    int doctorCaption, doctorValue;
    int examCaption, examValue;
    int disclaimer;
};

struct FormSnapshot {
    int nKind = 0;
    // Caption and value texts by control id: labels, edits, the sex list's
    // current item, static captions.
    std::map<int, std::string> texts;
    // Image path of each slot in slot order; empty for no image.
    std::vector<std::string> imagePaths;
    // Cell texts of each table by control id.
    std::map<int, TableCells> tables;
    std::string strLogoPath;
    // Which ids of texts hold the patient block, header and footer.
    PatientBlockIds ids{};

    // The text of a control, empty for an id the form does not have.
    std::string Text(int id) const {
        auto it = texts.find(id);
        return it == texts.end() ? std::string() : it->second;
    }
};
