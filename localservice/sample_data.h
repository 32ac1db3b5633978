#pragma once

// The sample tables the four lookups answer from: card BINs, mobile prefixes, ID region codes
// and IPv4 places.
#include <string>

namespace varnel::local {

struct LookupAnswer {
    std::string reply;  // the JSON object sent back
    bool found = false; // a found value costs the account a point
};

// The answer to `value` at one of the four lookup paths; an empty reply at any other path.
LookupAnswer AnswerLookup(const std::string& path, const std::string& value);

} // namespace varnel::local
