#include "casestore/CaseQuery.h"

#include "casestore/NeutralValues.h"

namespace {

struct EqualColumn {
    QueryField field;
    const char* column;
};

// In table order. Name and ID are found by a part of them, in any letter
// case; every other field by its whole value.
constexpr EqualColumn kEqualColumns[] = {
    {QueryField::UltraID, "UltraID"},
    {QueryField::WardID, "WardID"},
    {QueryField::IolCalL, "IolCalL"},
    {QueryField::IolCalR, "IolCalR"},
    {QueryField::AreaID, "AreaID"},
    {QueryField::BedID, "BedID"},
    {QueryField::ID, "ID"},
    {QueryField::PatientName, "PatientName"},
    {QueryField::PatientSex, "PatientSex"},
    {QueryField::CheckPos, "CheckPos"},
    {QueryField::DiagDoctor, "DiagDoctor"},
};

bool MatchesAPart(QueryField field) {
    return field == QueryField::ID || field == QueryField::PatientName;
}

// A typed "%" or "_" is that character, not a wildcard of LIKE.
std::string LikeEscaped(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') {
            escaped += '\\';
        }
        escaped += c;
    }
    return escaped;
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string Join(const std::vector<std::string>& words, size_t first) {
    std::string joined;
    for (size_t i = first; i < words.size(); ++i) {
        joined += '%';
        joined += LikeEscaped(words[i]);
    }
    return joined;
}

// "(C like ?)", or with two words or more "((C like ?) or (C like ?))" where
// the second pattern has the first two words swapped.
bool AddWordCondition(SqlClause& clause, const char* column, const std::string& text) {
    std::vector<std::string> words = SearchWords(text);
    if (words.empty()) {
        return false;
    }
    const std::string like = std::string("(") + column + " like ? escape '\\')";
    clause.values.emplace_back(Join(words, 0) + "%");
    if (words.size() == 1) {
        clause.strText += like;
        return true;
    }
    clause.strText += "(" + like + " or " + like + ")";
    clause.values.emplace_back("%" + LikeEscaped(words[1]) + "%" + LikeEscaped(words[0]) +
                               Join(words, 2) + "%");
    return true;
}

} // namespace

std::vector<std::string> SearchWords(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsWhiteSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && IsWhiteSpace(text[end - 1])) {
        --end;
    }
    std::vector<std::string> words;
    size_t pos = begin;
    while (pos < end) {
        size_t blank = text.find(' ', pos);
        if (blank == std::string::npos || blank > end) {
            blank = end;
        }
        if (blank > pos) {
            words.push_back(text.substr(pos, blank - pos));
        }
        pos = blank + 1;
    }
    return words;
}

std::optional<SqlClause> BuildQueryClause(const CaseQuery& query) {
    SqlClause clause;
    bool any = false;
    // Starts the next condition: " and " before all but the first.
    auto next = [&] {
        if (any) {
            clause.strText += " and ";
        }
    };
    auto ticked = [&](QueryField f) { return query.bTicked[static_cast<size_t>(f)]; };
    auto value = [&](QueryField f) -> const std::string& {
        return query.strValue[static_cast<size_t>(f)];
    };
    // Field order: the equal fields up to the doctor, then age, date, words.
    for (const EqualColumn& equal : kEqualColumns) {
        if (!ticked(equal.field)) {
            continue;
        }
        next();
        // Sex and eye match whatever language the case was saved in.
        const std::vector<std::string> spellings =
            equal.field == QueryField::PatientSex
                ? StoredSexSpellings(SexOfText(value(equal.field)))
            : equal.field == QueryField::CheckPos
                ? StoredEyeSpellings(EyeOfText(value(equal.field)))
                : std::vector<std::string>{};
        if (MatchesAPart(equal.field)) {
            clause.strText += std::string("(") + equal.column + " like ? escape '\\')";
            clause.values.emplace_back("%" + LikeEscaped(value(equal.field)) + "%");
        } else if (!spellings.empty()) {
            clause.strText += std::string("upper(trim(") + equal.column + ")) in (?";
            for (size_t i = 1; i < spellings.size(); ++i) {
                clause.strText += ",?";
            }
            clause.strText += ")";
            for (const std::string& spelling : spellings) {
                clause.values.emplace_back(spelling);
            }
        } else {
            clause.strText += std::string(equal.column) + " = ?";
            clause.values.emplace_back(value(equal.field));
        }
        any = true;
    }
    if (ticked(QueryField::Age)) {
        next();
        clause.strText += "PatientAge between ? and ?";
        clause.values.emplace_back(query.strAgeFrom);
        clause.values.emplace_back(query.strAgeTo);
        any = true;
    }
    if (ticked(QueryField::CheckDate)) {
        next();
        // Stored times are "date time": " 9" sorts after every time of the
        // end day, so the whole day is inside.
        clause.strText += "CheckDate between ? and ?";
        clause.values.emplace_back(query.strDateFrom);
        clause.values.emplace_back(query.strDateTo + " 9");
        any = true;
    }
    for (auto [field, column] :
         {std::pair{QueryField::UltraSeen, "UltraSeen"}, {QueryField::DiagResult, "DiagResult"}}) {
        if (!ticked(field) || SearchWords(value(field)).empty()) {
            continue;
        }
        next();
        AddWordCondition(clause, column, value(field));
        any = true;
    }
    if (!any) {
        return std::nullopt;
    }
    // As the list shows every case: newest first.
    clause.strText += " order by UltraID desc";
    clause.strText += ";";
    return clause;
}

std::string LocalDateText(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

SqlClause TodayClause(std::time_t now) {
    return {"CheckDate >= ?;", {LocalDateText(now)}};
}
