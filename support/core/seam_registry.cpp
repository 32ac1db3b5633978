#include "seam_registry.h"

#include <vector>

namespace varnel::seam_registry {

namespace {
// Registrations run while statics are made, in no set order: the list is made on first use.
std::vector<ResetFunction>& Resets() {
    static std::vector<ResetFunction> resets;
    return resets;
}
} // namespace

bool Register(ResetFunction reset) {
    Resets().push_back(reset);
    return true;
}

void ResetAll() {
    for (const ResetFunction reset : Resets())
        reset();
}

} // namespace varnel::seam_registry
