#pragma once
// Sex and eye in the case store: one stored value whatever the language the
// case was saved in (the Chinese words, as the database has always held
// them and the Windows workstation reads them). Rows written in another
// language — MALE / FEMALE, HOMME / FEMME, Left eye, Œil droit... — read as
// the same value, so lists and queries agree in every language, and each is
// shown in the language in use.

#include <string>
#include <string_view>
#include <vector>

enum class PatientSex { Unknown, Male, Female };
enum class EyeSide { Unknown, Left, Right, Both };

// The value a stored or typed text names (surrounding blanks and the case
// of ASCII letters ignored); Unknown for anything else.
PatientSex SexOfText(std::string_view text);
EyeSide EyeOfText(std::string_view text);

// The stored text: "男" / "女", "左眼" / "右眼" / "双眼"; empty for Unknown.
std::string StoredSexText(PatientSex sex);
std::string StoredEyeText(EyeSide eye);

// Every spelling a stored row may have, as upper(trim(column)) gives it,
// for a query.
std::vector<std::string> StoredSexSpellings(PatientSex sex);
std::vector<std::string> StoredEyeSpellings(EyeSide eye);

// The value in the language `language` (0 Chinese, 1 English, 2 French);
// `text` itself when it names none.
std::string ShownSexText(std::string_view text, int language);
std::string ShownEyeText(std::string_view text, int language);
