// The guard puts every seam back: each one set away from the program's own, then the guard goes.
// A seam that does not register its reset fails here, not as a leak into some later test.
#include "protect.h"
#include "saved_login.h"
#include "seam_cases.h"
#include "service_base_url.h"
#include "test_support_core.h"
#include "user_data_folder.h"

#include <QCoreApplication>

using namespace varnel;
using namespace varnel::test;

namespace {

TEST(SeamsTest, TheGuardPutsEveryCoreSeamBack) {
    const QString baseUrl = ServiceBaseUrl();
    const QString userData = UserDataFolder();
    const QString keyFolder = ProtectionKeyFolder();
    const QString savedLogin = SavedLoginPathBesideExecutable();
    bool paused = false;
    {
        CoreSeams seams;
        seams.ServiceAt(QStringLiteral("http://127.0.0.1:1"))
            .SavedLoginIn(QStringLiteral("/nowhere/bin"), QStringLiteral("/nowhere/data"))
            .KeyIn(QStringLiteral("/nowhere/key"))
            .WithoutAnsiCodePage()
            .Limits(transport_seam::Limits{1, 1, 1, 1});
        pause_seam::SetObserver([&](int) { paused = true; });
        wait_seam::FailNextWait(VarnelError(5, QStringLiteral("Varnel"), QStringLiteral("x")));
        ASSERT_NE(UserDataFolder(), userData);
        ASSERT_FALSE(AnsiCodePageUsable());
    }
    EXPECT_EQ(ServiceBaseUrl(), baseUrl);
    EXPECT_EQ(UserDataFolder(), userData);
    EXPECT_EQ(ProtectionKeyFolder(), keyFolder);
    EXPECT_EQ(SavedLoginPathBesideExecutable(), savedLogin);
    EXPECT_TRUE(AnsiCodePageUsable());
    EXPECT_EQ(transport_seam::CurrentLimits().maxBodyBytes, transport_seam::Limits{}.maxBodyBytes);
    EXPECT_NO_THROW(DelayMs(1)); // no failure left queued
    EXPECT_FALSE(paused);
}

// Walks the registry: every seam there is, not only those the guard's builder names.
TEST(SeamsTest, EveryCoreSeamRegistersAndIsPutBack) {
    ExpectEverySeamPutBack(CoreSeamCases());
}

} // namespace
