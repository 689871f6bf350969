#pragma once
// A piece of statement text with the values its "?" placeholders take, in
// order. Values are always bound by the engine, never pasted into the text,
// so what a user typed can only ever be compared, never run.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

// NULL, an integer, a real or UTF-8 text.
using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

struct SqlClause {
    // Statement text with "?" placeholders, e.g. "PatientName = ? and PatientSex = ?;".
    std::string strText;
    std::vector<SqlValue> values;
};
