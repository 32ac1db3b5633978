#pragma once

// The sample tables the four lookups answer from: card BINs, mobile prefixes, ID region codes
// and IPv4 places.
#include <string>

namespace varnel::local {

struct LookupAnswer {
    std::string reply;  // the JSON object sent back
    bool found = false; // a found value costs the account a point
};

// One of the service's lookup paths: the form field it reads and how it answers the value.
// The service's own list, on purpose not the program's kinds table: made from it, a wrong path
// or field there would move this service along with it and no test could see it.
struct LookupPath {
    const char* path;
    const char* field;
    LookupAnswer (*answer)(const std::string& value);
};
// The lookup path of this name, or null: no lookup is answered there (an empty reply).
const LookupPath* FindLookupPath(const std::string& path);

} // namespace varnel::local
