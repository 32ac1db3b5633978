#include "ansi_codepage.h"
#include "ansi_codepage_seam.h"

#include <atomic>

namespace varnel {

namespace {
std::atomic<bool> g_simulateMissing{false};
} // namespace

bool AnsiCodePageUsable() {
    return !g_simulateMissing.load() && SystemHasAnsiCodePage();
}

namespace ansi_codepage_seam {
void SimulateMissing(bool missing) {
    g_simulateMissing.store(missing);
}
} // namespace ansi_codepage_seam

} // namespace varnel
