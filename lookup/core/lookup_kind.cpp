#include "lookup_kind.h"

#include "protocol.h"
#include "transport.h"

#include <QHash>

#include <vector>

namespace varnel {

namespace {
const QStringList kAccountMessages{QStringLiteral("错误的用户"),
                                   QStringLiteral("当前用户剩余查询次数为0")};

// Indexed by LookupKind; the order of the rows is also the start button's order.
std::span<const LookupKindInfo> Table() {
    static const LookupKindInfo table[] = {
        {LookupKind::card,
         QStringLiteral("card"),
         QStringLiteral("Option1"),
         QStringLiteral("银行卡归属地"),
         QStringLiteral("/pcbatch/query_bank.php"),
         QStringLiteral("card"),
         QStringLiteral("-"),
         {{QStringLiteral("-"), QStringLiteral("cardtype"), QStringLiteral("卡类型")},
          {QStringLiteral("-"), QStringLiteral("province"), QStringLiteral("省份")},
          {QStringLiteral("-"), QStringLiteral("city"), QStringLiteral("城市")},
          {QStringLiteral("-Luhn校验:"), QStringLiteral("LUHN"), QStringLiteral("Luhn校验")}},
         QStringLiteral("bankname"),
         StopRule::AllButListed,
         {QStringLiteral("银行卡识别失败"), QStringLiteral("输入的卡号长度在12-19位"),
          QStringLiteral("卡号只能为数字")},
         {},
         QStringLiteral("银行卡"),
         QStringLiteral("卡号"),
         QStringLiteral("银行"),
         {{QStringLiteral("银行卡归属省份"), QStringLiteral("province"), true},
          {QStringLiteral("发卡银行"), QStringLiteral("bankname"), false}}},
        {LookupKind::mob,
         QStringLiteral("mob"),
         QStringLiteral("Option2"),
         QStringLiteral("手机归属地"),
         QStringLiteral("/pcbatch/query_mob.php"),
         QStringLiteral("mob"),
         QStringLiteral("-"),
         {{QStringLiteral("-"), QStringLiteral("Province"), QStringLiteral("省份")},
          {QStringLiteral("-"), QStringLiteral("City"), QStringLiteral("城市")}},
         QStringLiteral("ISP"),
         StopRule::OnlyListed,
         kAccountMessages,
         {QStringLiteral("手机号码格式不正确"), QStringLiteral("未查询到该号码的归属地")},
         QStringLiteral("手机"),
         QStringLiteral("手机号"),
         QStringLiteral("运营商"),
         {{QStringLiteral("手机号归属省份"), QStringLiteral("Province"), true},
          {QStringLiteral("手机号运营商"), QStringLiteral("ISP"), false}}},
        {LookupKind::uid,
         QStringLiteral("uid"),
         QStringLiteral("Option4"),
         QStringLiteral("身份证行政区划"),
         QStringLiteral("/pcbatch/query_uid.php"),
         QStringLiteral("id"),
         QStringLiteral("-"),
         {},
         QStringLiteral("areazone"),
         StopRule::OnlyListed,
         kAccountMessages,
         {QStringLiteral("身份证行政区划代码不存在")},
         QStringLiteral("身份证行政区划"),
         QStringLiteral("行政区划代码"),
         QStringLiteral("行政区划"),
         {{QStringLiteral("身份证归属省份"), QString(), true}}},
        {LookupKind::ip,
         QStringLiteral("ip"),
         QStringLiteral("Option3"),
         QStringLiteral("IP归属地"),
         QStringLiteral("/pcbatch/query_ip.php"),
         QStringLiteral("ip"),
         QStringLiteral(" - "),
         {},
         QStringLiteral("ipjg"),
         StopRule::OnlyListed,
         kAccountMessages,
         {QStringLiteral("IP地址格式不正确")},
         QStringLiteral("IP"),
         QStringLiteral("IP地址"),
         QStringLiteral("归属地"),
         {}},
    };
    return table;
}
} // namespace

const LookupKindInfo& InfoFor(LookupKind kind) {
    const LookupKindInfo& info = Table()[static_cast<std::size_t>(kind)];
    Q_ASSERT(info.kind == kind);
    return info;
}

std::span<const LookupKind> AllLookupKinds() {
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
    if (code.size() != 6)
        return QString();
    return provinces.value(code.left(2));
}

QString LookupAddress(LookupKind kind) {
    return ServiceAddress(InfoFor(kind).endpointPath);
}

QString LookupBody(LookupKind kind, const QString& value) {
    return BuildFormBody(InfoFor(kind).field, value);
}

QString PostLookup(LookupKind kind, const QString& value) {
    return PostBody(LookupAddress(kind), LookupBody(kind, value), ReplyCharset());
}

bool StopsRun(LookupKind kind, const QString& message) {
    const LookupKindInfo& info = InfoFor(kind);
    const bool listed = info.stopMessages.contains(message);
    return info.stopRule == StopRule::OnlyListed ? listed : !listed;
}

} // namespace varnel
