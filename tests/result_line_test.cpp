// The grammar of a result line: a built line read back for a continue and split into columns
// gives what went into it, for every kind and outcome.
#include "ansi_codepage.h"
#include "protocol.h"
#include "result_line.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

using namespace varnel;

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// A reply that fails to parse gives an empty object instead of an error, so a typo in a literal
// shows up later as a wrong outcome or wrong members.
QJsonObject Object(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// One case: value and reply go into BuildResultLine, and outcome and members are what
// SplitResultLine must give back. The members stand in column order without the value or the
// message. One that the reply lacks is expected as an empty text, not left out: a mobile reply
// with only an ISP still has three.
struct RoundTrip {
    LookupKind kind;
    const char* value;
    const char* reply;
    LineOutcome outcome;
    std::vector<const char*> members; // for a success
};

// Every kind with a success, a failure that goes on and a failure that stops.
const RoundTrip kRoundTrips[] = {
    {LookupKind::card,
     "6222020200112233445",
     R"({"RESULT":"1","bankname":"中国工商银行","cardtype":"借记卡","province":"北京","city":"北京","LUHN":"通过"})",
     LineOutcome::Success,
     {"中国工商银行", "借记卡", "北京", "北京", "通过"}},
    {LookupKind::card,
     "62220202",
     R"({"RESULT":"0","MESSAGE":"输入的卡号长度在12-19位"})",
     LineOutcome::Failure,
     {}},
    {LookupKind::card,
     "6222 0202-0011",
     R"({"RESULT":"0","MESSAGE":"卡号只能为数字"})",
     LineOutcome::Failure,
     {}},
    {LookupKind::card,
     "6222020200112233445",
     R"({"RESULT":"0","MESSAGE":"服务繁忙"})",
     LineOutcome::Stop,
     {}},
    {LookupKind::card,
     "6222020200112233445",
     R"({"RESULT":"0","MESSAGE":"当前用户剩余查询次数为0"})",
     LineOutcome::Stop,
     {}},
    {LookupKind::mob,
     "13800138000",
     R"({"RESULT":"1","ISP":"中国移动","Province":"北京","City":"北京"})",
     LineOutcome::Success,
     {"中国移动", "北京", "北京"}},
    {LookupKind::mob,
     "13800138000",
     R"({"RESULT":"1","ISP":"中国移动"})",
     LineOutcome::Success,
     {"中国移动", "", ""}},
    {LookupKind::mob,
     "1380013800x",
     R"({"RESULT":"0","MESSAGE":"手机号码格式不正确"})",
     LineOutcome::Failure,
     {}},
    {LookupKind::mob,
     "13800138000",
     R"({"RESULT":"0","MESSAGE":"错误的用户"})",
     LineOutcome::Stop,
     {}},
    {LookupKind::uid,
     "110101",
     R"({"RESULT":"1","areazone":"北京市东城区"})",
     LineOutcome::Success,
     {"北京市东城区"}},
    {LookupKind::uid,
     "999999",
     R"({"RESULT":"0","MESSAGE":"身份证行政区划代码不存在"})",
     LineOutcome::Failure,
     {}},
    {LookupKind::uid,
     "110101",
     R"({"RESULT":"0","MESSAGE":"当前用户剩余查询次数为0"})",
     LineOutcome::Stop,
     {}},
    {LookupKind::ip,
     "8.8.8.8",
     R"({"RESULT":"1","ipjg":"美国 Google公共DNS"})",
     LineOutcome::Success,
     {"美国 Google公共DNS"}},
    {LookupKind::ip, "", R"({"RESULT":"1","ipjg":"本机地址"})", LineOutcome::Success, {"本机地址"}},
    {LookupKind::ip,
     "999.1.1.1",
     R"({"RESULT":"0","MESSAGE":"IP地址格式不正确"})",
     LineOutcome::Failure,
     {}},
    {LookupKind::ip, "8.8.8.8", R"({"RESULT":"0","MESSAGE":"错误的用户"})", LineOutcome::Stop, {}},
};

TEST(ResultLineGrammar, ABuiltLineReadsBackAsItsValueMembersAndOutcome) {
    for (const RoundTrip& c : kRoundTrips) {
        const QJsonObject reply = Object(c.reply);
        const ResultLine line = BuildResultLine(c.kind, U(c.value), reply);
        SCOPED_TRACE(line.text.toStdString());
        // The flag only tells a success from the rest; Failure and Stop are told apart by the
        // reads below.
        EXPECT_EQ(line.success, c.outcome == LineOutcome::Success);

        // ReadLineFor takes the encoded bytes, SplitResultLine the text, so the one line is
        // checked in both forms.
        const QByteArray bytes = EncodeAnsi(line.text);
        // A plain failure settles its value just as a success does, so both read as Done.
        EXPECT_EQ(ReadLineFor(c.kind, U(c.value), bytes),
                  c.outcome == LineOutcome::Stop ? ContinueReading::Stop : ContinueReading::Done);
        // The longer value begins with the line's own, as 1101010 does with 110101, so a match on
        // a shared beginning is not enough.
        EXPECT_EQ(ReadLineFor(c.kind, U(c.value) + "0", bytes), ContinueReading::NotThisValue);

        // No kind is passed, so it has to come from the line alone. The card value "6222
        // 0202-0011" holds a dash itself, so cutting at the first dash would split it wrongly.
        const std::optional<LineColumns> columns = SplitResultLine(line.text);
        // The checks below dereference the result, so an empty one ends the test here and the
        // remaining cases do not run.
        ASSERT_TRUE(columns.has_value());
        EXPECT_EQ(columns->kind, c.kind);
        EXPECT_EQ(columns->outcome, c.outcome);
        EXPECT_EQ(columns->value, U(c.value));
        QStringList members;
        for (const char* member : c.members)
            members << U(member);
        EXPECT_EQ(columns->members, members);
        EXPECT_EQ(columns->message, line.message);

        const QStringList texts = ColumnTexts(*columns);
        // A row fills every heading even without members: a failed card lookup still gives seven
        // texts, the value, five blanks and the message.
        EXPECT_EQ(texts.size(), ColumnHeadings(c.kind).size());
        EXPECT_EQ(texts.constLast(), line.message);
    }
}

TEST(ResultLineGrammar, HeadingsFollowTheKindsMembers) {
    // The value comes first and the outcome last, with the members between them in the order that
    // kRoundTrips lists them.
    EXPECT_EQ(ColumnHeadings(LookupKind::card).join('|'),
              U("卡号|银行|卡类型|省份|城市|Luhn校验|结果"));
    EXPECT_EQ(ColumnHeadings(LookupKind::mob).join('|'), U("手机号|运营商|省份|城市|结果"));
    EXPECT_EQ(ColumnHeadings(LookupKind::uid).join('|'), U("行政区划代码|行政区划|结果"));
    EXPECT_EQ(ColumnHeadings(LookupKind::ip).join('|'), U("IP地址|归属地|结果"));
}

TEST(ResultLineGrammar, ALineWithoutEvidenceOfAKindFitsNone) {
    // The last case has digits, a dash and a place name, yet four digits with that text still
    // settle no kind.
    for (const char* line : {"", "备注：第二批明天查", "abc-def", "1234-北京"})
        EXPECT_FALSE(SplitResultLine(U(line)).has_value()) << line;
    // The kind of the line before settles a line that the value alone does not.
    const std::optional<LineColumns> stop =
        SplitResultLine(U("12345678-当前用户剩余查询次数为0"), LookupKind::card);
    ASSERT_TRUE(stop.has_value());
    EXPECT_EQ(stop->kind, LookupKind::card);
    EXPECT_EQ(stop->outcome, LineOutcome::Stop);
}

} // namespace
