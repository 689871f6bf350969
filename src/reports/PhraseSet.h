#pragma once
// The ready-made phrases of a findings or diagnosis field: two categories of
// phrases, each with a menu caption and a content "findings@diagnosis", read
// from the template and phrase files below the program folder's mode/
// folder. Plain data; any thread.

#include <array>
#include <string>
#include <vector>

struct Phrase {
    std::string strCaption;
    std::string strContent;
};

struct PhraseSet {
    std::array<std::string, 2> categoryNames;
    std::array<std::vector<Phrase>, 2> categories;

    // Reads mode/<0|1|2>/Template (0 for any language but 1 and 2) and the
    // phrase files mode/<language>/<category>_<index> below `appDir`.
    // Missing files give "Error" names, captions and contents and a count
    // of 0; a count uses only its low 8 bits.
    static PhraseSet Load(const std::string& appDir, int language);

    // Content number k over both categories (category 0 first); empty for a
    // number beyond the last.
    const std::string& FlatContent(size_t k) const;
};

// The part of a content a field inserts: before the first "@" for findings
// fields, after it for diagnosis fields. Without "@" the findings part is
// empty and the diagnosis part is the whole content.
std::string PhraseHalf(const std::string& content, bool bFirstHalf);

// A menu caption: the first 30 characters followed by "..." when longer.
// Counts whole UTF-8 characters, never cutting inside one.
std::string PhraseMenuCaption(const std::string& caption);
