/*
 * Holds one table row per kind of lookup and answers questions about a kind from it: its request's
 * address and body, its name, and whether a failure message ends a run. InfoFor finds a row by
 * using the enum value as the index, and the address, body and stop functions go through it, so a
 * change to a kind's endpoint, field or messages is made in the table alone. The table is built on
 * first use and does not change afterwards. RegionCodeProvince stands apart, with a fixed map of
 * its own.
 */
#include "lookup_kind.h"

#include "protocol.h"
#include "transport.h"

#include <QHash>

#include <vector>

namespace varnel {

namespace {
// Shared by the three kinds that stop only on listed messages. The table copies it when Table()
// first runs, so Table() must not be called from another file's static initialiser, which may run
// before this list is built.
const QStringList kAccountMessages{QStringLiteral("错误的用户"),
                                   QStringLiteral("当前用户剩余查询次数为0")};

// Indexed by LookupKind; the order of the rows is also the start button's order.
std::span<const LookupKindInfo> Table() {
    // A row's position must equal its enum value, so a new kind goes at the same place in both.
    // The names inside a row need not agree with each other: uid is Option4 and ip is Option3,
    // though uid comes first, and uid sends its value in the field "id". A card success line reads
    // value-bankname-cardtype-province-city-Luhn校验:LUHN, because each piece brings its own lead,
    // while ip puts spaces round its dash.
    static const LookupKindInfo table[] = {
        {.kind = LookupKind::card,
         .name = QStringLiteral("card"),
         .optionButton = QStringLiteral("Option1"),
         .caption = QStringLiteral("银行卡归属地"),
         .endpointPath = QStringLiteral("/pcbatch/query_bank.php"),
         .field = QStringLiteral("card"),
         .separator = QStringLiteral("-"),
         .piecesAfterFirst = {{.lead = QStringLiteral("-"),
                               .member = QStringLiteral("cardtype"),
                               .heading = QStringLiteral("卡类型")},
                              {.lead = QStringLiteral("-"),
                               .member = QStringLiteral("province"),
                               .heading = QStringLiteral("省份")},
                              {.lead = QStringLiteral("-"),
                               .member = QStringLiteral("city"),
                               .heading = QStringLiteral("城市")},
                              {.lead = QStringLiteral("-Luhn校验:"),
                               .member = QStringLiteral("LUHN"),
                               .heading = QStringLiteral("Luhn校验")}},
         .firstMember = QStringLiteral("bankname"),
         .stopRule = StopRule::AllButListed,
         .stopMessages = {QStringLiteral("银行卡识别失败"),
                          QStringLiteral("输入的卡号长度在12-19位"),
                          QStringLiteral("卡号只能为数字")},
         .knownFailures = {},
         .sheetName = QStringLiteral("银行卡"),
         .valueHeading = QStringLiteral("卡号"),
         .firstHeading = QStringLiteral("银行"),
         .summaryCounts = {{.heading = QStringLiteral("银行卡归属省份"),
                            .member = QStringLiteral("province"),
                            .charted = true},
                           {.heading = QStringLiteral("发卡银行"),
                            .member = QStringLiteral("bankname"),
                            .charted = false}}},
        {.kind = LookupKind::mob,
         .name = QStringLiteral("mob"),
         .optionButton = QStringLiteral("Option2"),
         .caption = QStringLiteral("手机归属地"),
         .endpointPath = QStringLiteral("/pcbatch/query_mob.php"),
         .field = QStringLiteral("mob"),
         .separator = QStringLiteral("-"),
         .piecesAfterFirst = {{.lead = QStringLiteral("-"),
                               .member = QStringLiteral("Province"),
                               .heading = QStringLiteral("省份")},
                              {.lead = QStringLiteral("-"),
                               .member = QStringLiteral("City"),
                               .heading = QStringLiteral("城市")}},
         .firstMember = QStringLiteral("ISP"),
         .stopRule = StopRule::OnlyListed,
         .stopMessages = kAccountMessages,
         .knownFailures = {QStringLiteral("手机号码格式不正确"),
                           QStringLiteral("未查询到该号码的归属地")},
         .sheetName = QStringLiteral("手机"),
         .valueHeading = QStringLiteral("手机号"),
         .firstHeading = QStringLiteral("运营商"),
         .summaryCounts = {{.heading = QStringLiteral("手机号归属省份"),
                            .member = QStringLiteral("Province"),
                            .charted = true},
                           {.heading = QStringLiteral("手机号运营商"),
                            .member = QStringLiteral("ISP"),
                            .charted = false}}},
        {.kind = LookupKind::uid,
         .name = QStringLiteral("uid"),
         .optionButton = QStringLiteral("Option4"),
         .caption = QStringLiteral("身份证行政区划"),
         .endpointPath = QStringLiteral("/pcbatch/query_uid.php"),
         .field = QStringLiteral("id"),
         .separator = QStringLiteral("-"),
         .piecesAfterFirst = {},
         .firstMember = QStringLiteral("areazone"),
         .stopRule = StopRule::OnlyListed,
         .stopMessages = kAccountMessages,
         .knownFailures = {QStringLiteral("身份证行政区划代码不存在")},
         .sheetName = QStringLiteral("身份证行政区划"),
         .valueHeading = QStringLiteral("行政区划代码"),
         .firstHeading = QStringLiteral("行政区划"),
         // Counted by the province of the value's region code.
         .summaryCounts = {{.heading = QStringLiteral("身份证归属省份"),
                            .member = QString(),
                            .charted = true}}},
        {.kind = LookupKind::ip,
         .name = QStringLiteral("ip"),
         .optionButton = QStringLiteral("Option3"),
         .caption = QStringLiteral("IP归属地"),
         .endpointPath = QStringLiteral("/pcbatch/query_ip.php"),
         .field = QStringLiteral("ip"),
         .separator = QStringLiteral(" - "),
         .piecesAfterFirst = {},
         .firstMember = QStringLiteral("ipjg"),
         .stopRule = StopRule::OnlyListed,
         .stopMessages = kAccountMessages,
         .knownFailures = {QStringLiteral("IP地址格式不正确")},
         .sheetName = QStringLiteral("IP"),
         .valueHeading = QStringLiteral("IP地址"),
         .firstHeading = QStringLiteral("归属地"),
         .summaryCounts = {}},
    };
    // The array is static, so this span and the references InfoFor gives out stay valid after the
    // call.
    return table;
}
} // namespace

const LookupKindInfo& InfoFor(LookupKind kind) {
    const LookupKindInfo& info = Table()[static_cast<std::size_t>(kind)];
    // Checked in debug builds only. In a release build, rows out of step with the enum would
    // quietly give another kind's endpoint and messages.
    Q_ASSERT(info.kind == kind);
    return info;
}

std::span<const LookupKind> AllLookupKinds() {
    // Collected from the table once, at the first call, so the order cannot differ from the rows'.
    // The vector is static because the caller gets only a view of it.
    static const std::vector<LookupKind> kinds = [] {
        std::vector<LookupKind> inOrder;
        for (const LookupKindInfo& info : Table())
            inOrder.push_back(info.kind);
        return inOrder;
    }();
    return kinds;
}

std::optional<LookupKind> KindNamed(const QString& name) {
    for (const LookupKindInfo& info : Table()) {
        // The comparison is exact: "card" is found, "Card" is not.
        if (info.name == name)
            return info.kind;
    }
    return std::nullopt;
}

QString RegionCodeProvince(const QString& code) {
    // The provinces' codes of GB/T 2260, the first two digits of every region code.
    static const QHash<QString, QString> provinces{
        {QStringLiteral("11"), QStringLiteral("北京市")},
        {QStringLiteral("12"), QStringLiteral("天津市")},
        {QStringLiteral("13"), QStringLiteral("河北省")},
        {QStringLiteral("14"), QStringLiteral("山西省")},
        {QStringLiteral("15"), QStringLiteral("内蒙古自治区")},
        {QStringLiteral("21"), QStringLiteral("辽宁省")},
        {QStringLiteral("22"), QStringLiteral("吉林省")},
        {QStringLiteral("23"), QStringLiteral("黑龙江省")},
        {QStringLiteral("31"), QStringLiteral("上海市")},
        {QStringLiteral("32"), QStringLiteral("江苏省")},
        {QStringLiteral("33"), QStringLiteral("浙江省")},
        {QStringLiteral("34"), QStringLiteral("安徽省")},
        {QStringLiteral("35"), QStringLiteral("福建省")},
        {QStringLiteral("36"), QStringLiteral("江西省")},
        {QStringLiteral("37"), QStringLiteral("山东省")},
        {QStringLiteral("41"), QStringLiteral("河南省")},
        {QStringLiteral("42"), QStringLiteral("湖北省")},
        {QStringLiteral("43"), QStringLiteral("湖南省")},
        {QStringLiteral("44"), QStringLiteral("广东省")},
        {QStringLiteral("45"), QStringLiteral("广西壮族自治区")},
        {QStringLiteral("46"), QStringLiteral("海南省")},
        {QStringLiteral("50"), QStringLiteral("重庆市")},
        {QStringLiteral("51"), QStringLiteral("四川省")},
        {QStringLiteral("52"), QStringLiteral("贵州省")},
        {QStringLiteral("53"), QStringLiteral("云南省")},
        {QStringLiteral("54"), QStringLiteral("西藏自治区")},
        {QStringLiteral("61"), QStringLiteral("陕西省")},
        {QStringLiteral("62"), QStringLiteral("甘肃省")},
        {QStringLiteral("63"), QStringLiteral("青海省")},
        {QStringLiteral("64"), QStringLiteral("宁夏回族自治区")},
        {QStringLiteral("65"), QStringLiteral("新疆维吾尔自治区")},
        {QStringLiteral("71"), QStringLiteral("台湾省")},
        {QStringLiteral("81"), QStringLiteral("香港特别行政区")},
        {QStringLiteral("82"), QStringLiteral("澳门特别行政区")},
    };
    // Only the length and the first two characters count: "440300" gives 广东省 through "44", and the
    // last four characters are not checked. A whole 18-digit ID number gives an empty text, so the
    // caller must cut out the code first.
    if (code.size() != 6)
        return QString();
    // A prefix that is not in the map, such as "99", gives an empty text, the same answer as for a
    // wrong length.
    return provinces.value(code.left(2));
}

QString LookupAddress(LookupKind kind) {
    return ServiceAddress(InfoFor(kind).endpointPath);
}

QString LookupBody(LookupKind kind, const QString& value) {
    // The form field comes from the row and is not always the kind's name, so the body must not be
    // built from the name.
    return BuildFormBody(InfoFor(kind).field, value);
}

QString PostLookup(LookupKind kind, const QString& value) {
    // Address and body are made from the same kind, so a value cannot go to one kind's endpoint
    // under another kind's field.
    return PostBody(LookupAddress(kind), LookupBody(kind, value), ReplyCharset());
}

bool StopsRun(LookupKind kind, const QString& message) {
    const LookupKindInfo& info = InfoFor(kind);
    // The whole message must match, so one extra space makes it unlisted. For a card that ends the
    // run; for the other kinds the run goes on.
    const bool listed = info.stopMessages.contains(message);
    // The list has opposite meanings under the two rules. For a card, "卡号只能为数字" is listed and the
    // run goes on, while "错误的用户" is not listed and ends it. For mob, "错误的用户" is listed and ends
    // the run, while "手机号码格式不正确" lets it go on. An empty message is in no list, so it stops a card
    // run only.
    return info.stopRule == StopRule::OnlyListed ? listed : !listed;
}

} // namespace varnel
