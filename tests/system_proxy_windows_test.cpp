// The user's proxy setting on Windows, written into the Internet Settings (under Wine: the
// prefix's registry), carries the program's requests to a proxy on loopback. The local service
// stands in for the proxy: it answers requests in absolute form itself.
#include "internet_settings_windows.h"
#include "local_query_service.h"
#include "protocol.h"
#include "system_proxy.h"
#include "test_support_core.h"
#include "transport.h"
#include "transport_seam.h"

#include <gtest/gtest.h>

#include <string>

using namespace varnel;

namespace {

// A loopback port nothing listens on: one a service had and gave back.
int ClosedLoopbackPort() {
    local::LocalQueryService probe;
    EXPECT_TRUE(probe.Start());
    const int port = probe.Port();
    probe.Stop();
    return port;
}

class SystemProxyWindowsTest : public test::LocalServiceSuite {
protected:
    void SetUp() override {
        LocalServiceSuite::SetUp();
        ResetService();
    }
    static QString Reply(const char* path) {
        return GetBody(ServiceAddress(QString::fromUtf8(path)), ReplyCharset());
    }

    // The environment's proxy would win over the system's setting (names are not case
    // sensitive on Windows).
    test::ScopedEnvironmentVariable httpProxy_{"http_proxy", std::nullopt};
    test::ScopedEnvironmentVariable httpsProxy_{"https_proxy", std::nullopt};
    test::ScopedEnvironmentVariable allProxy_{"all_proxy", std::nullopt};
    test::SavedInternetSettings saved_; // put back first, before the seams forget the reading
};

// One case: ctest runs cases side by side, each in a process of its own, and two would write the
// same values. Other cases meanwhile ask loopback addresses, which the setting leaves direct.
TEST_F(SystemProxyWindowsTest, InternetSettingsProxyIsReadAndCarriesRequestsUnlessBypassed) {
    ASSERT_TRUE(test::WriteProxySetting(L"http=127.0.0.1:3128;https=127.0.0.1:3129",
                                        L"<local>;*.corp.invalid 10.*", true));
    const auto proxy = ReadSystemProxy();
    ASSERT_TRUE(proxy.has_value());
    EXPECT_EQ(proxy->http, "127.0.0.1:3128");
    EXPECT_EQ(proxy->https, "127.0.0.1:3129");
    EXPECT_EQ(proxy->noProxy, ".corp.invalid,10.0.0.0/8");
    EXPECT_TRUE(proxy->bypassPlainHosts);

    ASSERT_TRUE(test::WriteProxySetting(L"127.0.0.1:3128", L"", false));
    EXPECT_FALSE(ReadSystemProxy().has_value());

    // Direct, these names reach a closed loopback port (curl resolves *.localhost itself).
    const std::string port = std::to_string(ClosedLoopbackPort());
    const std::string host = "varnel-proxied.localhost:" + port;
    ASSERT_TRUE(test::WriteProxySetting(L"http=127.0.0.1:" + std::to_wstring(service_->Port()),
                                        L"*.bypassed.localhost", true));
    transport_seam::ReadSystemProxyWith(nullptr); // read the setting just written
    coreSeams_.ServiceAt(test::Utf8("http://" + host));
    test::ExpectLookupThroughProxy(*service_, host);

    service_->ClearRequests();
    coreSeams_.ServiceAt(test::Utf8("http://varnel.bypassed.localhost:" + port));
    EXPECT_EQ(Reply("/pcbatch/userinfo.php"), QString());
    EXPECT_TRUE(service_->Requests().empty());

    // A proxy named in the environment wins: here one that is not there.
    coreSeams_.ServiceAt(test::Utf8("http://" + host));
    const test::ScopedEnvironmentVariable environment(
        "http_proxy", QByteArray::fromStdString("http://127.0.0.1:" + port));
    EXPECT_EQ(Reply("/pcbatch/userinfo.php"), QString());
    EXPECT_TRUE(service_->Requests().empty());
}

} // namespace
