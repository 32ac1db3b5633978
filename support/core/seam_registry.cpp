#include "seam_registry.h"

namespace varnel::seam_registry {

namespace {
// Seams are made with the statics, in no set order: the list is made on first use.
std::vector<Entry*>& List() {
    static std::vector<Entry*> seams;
    return seams;
}
} // namespace

Entry::Entry(const char* name) : name_(name) {
    List().push_back(this);
}

const std::vector<Entry*>& Seams() {
    return List();
}

void ResetAll() {
    for (Entry* seam : List())
        seam->Reset();
}

std::vector<std::string> LeftSet() {
    std::vector<std::string> names;
    for (const Entry* seam : List())
        if (seam->Changed())
            names.emplace_back(seam->Name());
    return names;
}

} // namespace varnel::seam_registry
