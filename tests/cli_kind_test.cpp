// varnel-batch: the kind of the values, given or detected.
#include "cli_harness.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Runs the program without --kind on imports of two lines and checks which kind it settles on. A
// table pairs a first value with the expected kind, or with nullopt where the program has to give
// up. The messages and the requests that the service recorded then show which kind was used, or
// that nothing was sent.
TEST_F(CliTest, AutoKindFollowsTheFirstValueAndRefusesToGuessWithoutOne) {
    const struct {
        QString first;
        // nullopt marks a value that fits no kind. Detection does not trim: 13800138000 is mob,
        // the same digits with a space after them are nothing.
        std::optional<LookupKind> kind;
    } cases[] = {
        {QStringLiteral("192.168.1.1"), LookupKind::ip},
        {QStringLiteral("1.5"), LookupKind::ip},
        {QString(), LookupKind::ip},
        {QStringLiteral("110101"), LookupKind::uid},
        {QStringLiteral("abcdef"), LookupKind::uid},
        {QStringLiteral("13800138000"), LookupKind::mob},
        {QStringLiteral("6222020200112233"), LookupKind::card},
        {QStringLiteral("6222020200112233445"), LookupKind::card},
        {QStringLiteral("::1"), std::nullopt},
        {QStringLiteral("13800138000 "), std::nullopt},
        {QStringLiteral("62220202001122334455"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        // Requests left from the previous row would spoil both the empty check and the count of 2
        // below.
        service_->ClearRequests();
        // Only the first value counts: the second would say otherwise.
        const QString import = ImportFile({c.first, QStringLiteral("8.8.8.8")});
        const Finished run =
            Run(QStringList{QStringLiteral("--delay"), QStringLiteral("10")} + DemoLogin() +
                    QStringList{import, File(QStringLiteral("结果.txt"))},
                kDemoPasswordLine);
        if (!c.kind) {
            EXPECT_EQ(run.exitCode, batch::kUsageOrInput);
            EXPECT_TRUE(run.Err().contains(QStringLiteral("无法判断导入数据所属查询，请用 --kind")))
                << run.Err().toStdString();
            // Not even a login request: the refusal comes before the program contacts the service.
            EXPECT_TRUE(service_->Requests().empty());
            continue;
        }
        EXPECT_EQ(run.exitCode, batch::kAllDone) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(QStringLiteral("当前程序判断是") + InfoFor(*c.kind).caption +
                                       QStringLiteral("查询（--kind ") + InfoFor(*c.kind).name))
            << run.Err().toStdString();
        const auto lookups = service_->RequestsTo(PathOf(*c.kind));
        EXPECT_EQ(lookups.size(), 2u);
    }
}

} // namespace
