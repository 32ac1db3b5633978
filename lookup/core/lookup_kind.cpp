#include "lookup_kind.h"

#include "protocol.h"
#include "transport.h"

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
         QStringLiteral("银行")},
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
         QStringLiteral("运营商")},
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
         QStringLiteral("行政区划")},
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
         QStringLiteral("归属地")},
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
