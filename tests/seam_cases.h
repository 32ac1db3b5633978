/*
 * Pairs each seam with an action that sets it and, where possible, a probe that tells whether the
 * program's value is back. The values to compare with are read when the table is built, so it must
 * be built while no seam is set. The check compares the table's names with the registry, then
 * takes the rows one at a time: guard, set, look at the registry, drop the guard, probe. A seam
 * that leaks is therefore named by its own row.
 */
#pragma once

// Every seam a test program holds, each set through its own functions and seen back at the
// program's value once the guard went. The table is checked against the registry: a seam that
// does not register, or a new one that is not in the table, fails.
#include "keep_awake.h"
#include "protect.h"
#include "saved_login.h"
#include "service_base_url.h"
#include "system_proxy.h"
#include "test_support_core.h"
#include "user_data_folder.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace varnel::test {

// Each set must touch only the seam of its name, because the check expects the registry to report
// exactly that one.
struct SeamCase {
    const char* name;
    std::function<void()> set;
    std::function<bool()> back; // empty: only the registry can tell
};

// Read before any is set: the program's own values.
inline std::vector<SeamCase> CoreSeamCases() {
    const QString baseUrl = ServiceBaseUrl();
    const QString userData = UserDataFolder();
    const QString keyFolder = ProtectionKeyFolder();
    const QString savedLogin = SavedLoginPathBesideExecutable();
    // Shared pointers, because the observer and the probe need the same flag after this function
    // has returned; a local captured by reference would be gone by then.
    const auto paused = std::make_shared<bool>(false);
    const auto held = std::make_shared<bool>(false);
    return {
        {"service_base_url", [] { service_base_url_seam::Override("http://127.0.0.1:1"); },
         [=] { return ServiceBaseUrl() == baseUrl; }},
        {"user_data_folder", [] { user_data_folder_seam::Override("/nowhere/data"); },
         [=] { return UserDataFolder() == userData; }},
        {"protect", [] { protect_seam::OverrideKeyFolder("/nowhere/key"); },
         [=] { return ProtectionKeyFolder() == keyFolder; }},
        {"saved_login.executable_folder",
         [] { saved_login_seam::OverrideExecutableFolder("/nowhere/bin"); },
         [=] { return SavedLoginPathBesideExecutable() == savedLogin; }},
        {"saved_login.packaged", [=] { saved_login_seam::SetPackaged(!savedLogin.isEmpty()); },
         [=] { return SavedLoginPathBesideExecutable() == savedLogin; }},
        {"ansi_codepage", [] { ansi_codepage_seam::SimulateMissing(true); },
         [] { return AnsiCodePageUsable(); }},
        {"pause", [=] { pause_seam::SetObserver([=](int) { *paused = true; }); },
         [=] {
             // Setting the observer does not pause, so the flag is still false here; only an
             // observer left behind can turn it true.
             DelayMs(1);
             return !*paused;
         }},
        {"wait",
         [] {
             wait_seam::FailNextWait(VarnelError(5, QStringLiteral("Varnel"), QStringLiteral("x")));
         },
         [] {
             // A failure still queued is thrown by this wait, which turns it into a plain false
             // instead of ending the whole check.
             try {
                 DelayMs(1);
                 return true;
             } catch (const VarnelError&) {
                 return false;
             }
         }},
        {"retry", [] { retry_seam::SetSecondMs(5); },
         [] { return retry_seam::SecondMs() == 1000; }},
        {"keep_awake", [=] { keep_awake_seam::SetObserver([=](bool) { *held = true; }); },
         [=] {
             { const KeepAwake awake; }
             // The object lives and dies in its own block, so a leftover observer would have been
             // told before the flag is read.
             return !*held;
         }},
        {"transport.limits",
         [] {
             transport_seam::SetLimits(transport_seam::Limits{1, 1, 1, 1});
         },
         [] {
             return transport_seam::CurrentLimits().maxBodyBytes ==
                    transport_seam::Limits{}.maxBodyBytes;
         }},
        {"transport.fresh_connection",
         [] { transport_seam::SetFreshConnectionPerRequest(true); },
         {}},
        {"transport.system_proxy",
         [] { transport_seam::ReadSystemProxyWith([] { return std::optional<SystemProxy>(); }); },
         {}},
    };
}

inline void ExpectEverySeamPutBack(const std::vector<SeamCase>& cases) {
    // Sets, since the order in which seams register does not matter.
    std::set<std::string> registered;
    for (const seam_registry::Entry* seam : seam_registry::Seams())
        registered.insert(seam->Name());
    std::set<std::string> listed;
    for (const SeamCase& c : cases)
        listed.insert(c.name);
    EXPECT_EQ(registered, listed)
        << "a seam that is not in the table, or one that does not register";
    for (const SeamCase& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The guard must exist before the seam is set and go before the probe runs; the inner
            // block fixes both.
            CoreSeams guard;
            c.set();
            const std::vector<std::string> left = seam_registry::LeftSet();
            EXPECT_EQ(left, std::vector<std::string>{c.name}) << "not set through its own seam";
        }
        EXPECT_TRUE(seam_registry::LeftSet().empty());
        // Calling an empty std::function throws, so rows without a probe rely on the registry
        // check above.
        if (c.back)
            EXPECT_TRUE(c.back()) << "not back at the program's value";
    }
}

} // namespace varnel::test
