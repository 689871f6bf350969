/*
 * Maps the spellings of sex and eye in stored or typed text to one value, and that value back to
 * text. Find brings a text into the form of the tables with Upper and looks it up in kSex or kEye;
 * the entry's index plus one is the enum value, so the entries must stay in the order of
 * PatientSex and EyeSide. The same entries supply the stored word, the spellings for a query and
 * the word shown in a language.
 */
#include "casestore/NeutralValues.h"

#include <algorithm>
#include <array>

namespace {

// One value's spellings: the three languages' words first (Chinese,
// English, French), then other spellings met in stored rows, every one as
// upper(trim()) leaves it.
struct Vocabulary {
    // Indexed by language number; index 0 is also the word that is stored.
    std::array<std::string_view, 3> shown;
    std::vector<std::string_view> upper;
};

const Vocabulary kSex[] = {
    {{"男", "MALE", "HOMME"}, {"男", "MALE", "M", "HOMME", "H"}},
    {{"女", "FEMALE", "FEMME"}, {"女", "FEMALE", "FEMAL", "F", "FEMME"}},
};
const Vocabulary kEye[] = {
    {{"左眼", "Left eye", "Œil gauche"}, {"左眼", "LEFT EYE", "ŒIL GAUCHE", "OS", "LEFT"}},
    {{"右眼", "Right eye", "Œil droit"}, {"右眼", "RIGHT EYE", "ŒIL DROIT", "OD", "RIGHT"}},
    {{"双眼", "Both eyes", "Deux yeux"}, {"双眼", "BOTH EYES", "DEUX YEUX", "OU", "BOTH"}},
};

// As SQLite's upper(trim(text)) gives it: blanks off both ends, ASCII
// letters in upper case.
std::string Upper(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    std::string upper(text);
    // Bytes outside a to z pass unchanged, so UTF-8 sequences stay whole: "Œil droit" becomes "ŒIL
    // DROIT", as the table spells it.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; });
    return upper;
}

// Index of the vocabulary entry `text` spells, or -1.
template <size_t N> int Find(const Vocabulary (&words)[N], std::string_view text) {
    const std::string upper = Upper(text);
    for (size_t i = 0; i < N; ++i) {
        if (std::find(words[i].upper.begin(), words[i].upper.end(), upper) !=
            words[i].upper.end()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

template <size_t N>
std::string Shown(const Vocabulary (&words)[N], std::string_view text, int language) {
    const int i = Find(words, text);
    // An unknown text or language gives the text back as it came, blanks included.
    if (i < 0 || language < 0 || language > 2) {
        return std::string(text);
    }
    return std::string(words[i].shown[static_cast<size_t>(language)]);
}

template <size_t N> std::vector<std::string> Spellings(const Vocabulary (&words)[N], int i) {
    if (i < 0 || i >= static_cast<int>(N)) {
        return {};
    }
    const auto& upper = words[static_cast<size_t>(i)].upper;
    return {upper.begin(), upper.end()};
}

} // namespace

PatientSex SexOfText(std::string_view text) {
    // No match is -1 and becomes 0, Unknown; " male " matches entry 0 and becomes 1, Male.
    return static_cast<PatientSex>(Find(kSex, text) + 1);
}

EyeSide EyeOfText(std::string_view text) {
    return static_cast<EyeSide>(Find(kEye, text) + 1);
}

std::string StoredSexText(PatientSex sex) {
    const int i = static_cast<int>(sex) - 1;
    return i < 0 ? std::string() : std::string(kSex[i].shown[0]);
}

std::string StoredEyeText(EyeSide eye) {
    const int i = static_cast<int>(eye) - 1;
    return i < 0 ? std::string() : std::string(kEye[i].shown[0]);
}

// Unknown becomes index -1 and gives an empty list, on which BuildQueryClause compares the typed
// text itself instead.
std::vector<std::string> StoredSexSpellings(PatientSex sex) {
    return Spellings(kSex, static_cast<int>(sex) - 1);
}

std::vector<std::string> StoredEyeSpellings(EyeSide eye) {
    return Spellings(kEye, static_cast<int>(eye) - 1);
}

std::string ShownSexText(std::string_view text, int language) {
    return Shown(kSex, text, language);
}

std::string ShownEyeText(std::string_view text, int language) {
    return Shown(kEye, text, language);
}
