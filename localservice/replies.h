#pragma once

// The bodies the service answers with: content types, the JSON objects of the lookups and the
// HTML pages of errors.
#include <string>
#include <utility>
#include <vector>

namespace varnel::local {

inline constexpr const char* kTextType = "text/plain; charset=utf-8";
inline constexpr const char* kJsonType = "application/json; charset=utf-8";
inline constexpr const char* kHtmlType = "text/html; charset=utf-8";

// {"name":"value",...} in the order given; every value is a string.
std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& members);
// A lookup's refusal: {"RESULT":"0","MESSAGE":message}.
std::string Failure(const std::string& message);
std::string HtmlPage(int status, const std::string& title);

} // namespace varnel::local
