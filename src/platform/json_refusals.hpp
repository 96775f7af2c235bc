// The refusal texts that reading parsed values and reading text share.
#pragma once

#include "platform/json_reader.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace brevalon::json::detail {

std::string unexpected_float(double d);
std::string unexpected_unsigned(std::uint64_t u);
std::string unexpected_signed(std::int64_t i);
std::string unexpected_string(std::string_view s);
std::string unexpected_bool(bool b);
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(std::size_t n, std::string_view expected);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

// What a field expects ("a string", "u16", …) and how a record is named.
std::string expected_of(const FieldSlot& slot);
std::string struct_name(const RecordAccess& access);
std::string struct_len(const RecordAccess& access);

}  // namespace brevalon::json::detail
