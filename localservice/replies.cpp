/*
 * Builds reply bodies as plain strings. JsonObject escapes and quotes both sides of every pair, so
 * numbers go out as JSON strings too, and Failure is such an object with a fixed RESULT of "0".
 */
#include "replies.h"

#include <cstdio>

namespace varnel::local {

namespace {

std::string JsonEscape(const std::string& text) {
    std::string out;
    for (const char ch : text) {
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", ch);
                out += buffer;
            } else {
                out += ch;
            }
        }
    }
    return out;
}

} // namespace

std::string JsonObject(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string out = "{";
    for (std::size_t i = 0; i < members.size(); ++i) {
        // No comma before the first pair; an empty list gives "{}".
        if (i)
            out += ",";
        out += "\"" + JsonEscape(members[i].first) + "\":\"" + JsonEscape(members[i].second) + "\"";
    }
    return out + "}";
}

std::string Failure(const std::string& message) {
    return JsonObject({{"RESULT", "0"}, {"MESSAGE", message}});
}

std::string HtmlPage(int status, const std::string& title) {
    return "<!DOCTYPE html>\n<html><head><title>" + std::to_string(status) + " " + title +
           "</title></head><body><h1>" + title + "</h1><p>服务器错误</p></body></html>\n";
}

} // namespace varnel::local
