// What the Windows build's proxy reading gives for Internet Settings written as a test writes
// them, and what one reading costs: built without Qt and run under Wine by
// scripts/wine-proxy-check.sh, before the Windows test programs exist.
#include "internet_settings_windows.h"
#include "system_proxy.h"

#include <chrono>
#include <cstdio>
#include <optional>

using namespace varnel;

namespace {

// Prints "none" when no proxy applies. The two flags are bools, which reach printf as int, so %d
// prints them as 0 or 1.
void Print(const std::optional<SystemProxy>& proxy) {
    if (!proxy) {
        std::printf("     none\n");
        return;
    }
    std::printf("     http \"%s\" https \"%s\" noProxy \"%s\" plain %d loopback %d patterns",
                proxy->http.c_str(), proxy->https.c_str(), proxy->noProxy.c_str(),
                proxy->bypassPlainHosts, proxy->bypassLoopback);
    for (const std::string& pattern : proxy->bypassPatterns)
        std::printf(" \"%s\"", pattern.c_str());
    std::printf("\n");
}

} // namespace

int main() {
    SystemProxy perScheme;
    perScheme.http = "127.0.0.1:3128";
    perScheme.https = "127.0.0.1:3129";
    perScheme.noProxy = ".corp.invalid,10.0.0.0/8";
    perScheme.bypassPlainHosts = true;
    SystemProxy forAll;
    // A single server serves both schemes and gets port 80 when none is given. web*.corp.invalid
    // has its wildcard inside a name, so it stays a pattern and does not go into noProxy.
    forAll.http = forAll.https = "proxy.invalid:80";
    forAll.bypassPatterns = {"web*.corp.invalid"};
    struct Case {
        const wchar_t* server;
        const wchar_t* bypass;
        bool enabled;
        std::optional<SystemProxy> expected;
        const char* what;
    };
    const Case cases[] = {
        {L"http=127.0.0.1:3128;https=127.0.0.1:3129", L"<local>;*.corp.invalid 10.*", true,
         perScheme, "a server per scheme; <local>, a domain and an address range"},
        {L"proxy.invalid", L"web*.corp.invalid", true, forAll,
         "one server without a port; a wildcard curl lacks"},
        {L"proxy.invalid:8080", L"", false, std::nullopt, "switched off"},
    };

    int failures = 0;
    const std::optional<SystemProxy> before = ReadSystemProxy();
    {
        // The block limits this object's life: the user's values must be back before the reading
        // after it, which is compared with the one taken before.
        const test::SavedInternetSettings saved;
        for (const Case& c : cases) {
            const bool written = test::WriteProxySetting(c.server, c.bypass, c.enabled);
            const std::optional<SystemProxy> read = ReadSystemProxy();
            // A failed write counts as a failure even if the old setting happens to read as
            // expected.
            const bool ok = written && read == c.expected;
            failures += ok ? 0 : 1;
            std::printf("%s %s\n", ok ? "ok  " : "FAIL", c.what);
            Print(read);
        }

        // The last case left the proxy switched off, so the fullest setting is written again to
        // make the timing cover a complete parse.
        test::WriteProxySetting(cases[0].server, cases[0].bypass, true);
        constexpr int kReadings = 1000;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReadings; ++i)
            ReadSystemProxy();
        const auto elapsed = std::chrono::steady_clock::now() - start;
        std::printf("one reading: %.1f us (mean of %d)\n",
                    std::chrono::duration<double, std::micro>(elapsed).count() / kReadings,
                    kReadings);
    }
    const std::optional<SystemProxy> after = ReadSystemProxy();
    // Compares what the reader reports before and after, not the stored values themselves.
    failures += after == before ? 0 : 1;
    std::printf("%s the values put back\n", after == before ? "ok  " : "FAIL");
    Print(after);
    std::printf("%s\n", failures ? "FAILED" : "all ok");
    return failures ? 1 : 0;
}
