#include "local_query_service.h"
#include "transport.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(TransportTest, Placeholder) {
    local::LocalQueryService service;
    ASSERT_TRUE(service.Start());
    const QString reply = GetBody(QString::fromStdString(service.BaseUrl()) + "/pcbatch/userinfo.php", "utf-8");
    EXPECT_EQ(reply, QStringLiteral("错误的用户"));
}
