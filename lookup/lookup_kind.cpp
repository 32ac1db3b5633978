/*
 * Holds what differs between the four lookups in one table and turns a kind into an address, a
 * request body and a result line. A caller sends LookupBody to LookupAddress, hands the parsed
 * reply to BuildResultLine, and on failure passes the line's message to StopsRun.
 */
#include "lookup_kind.h"

#include "protocol.h"
#include "service_base_url.h"

namespace varnel {

namespace {
const std::array<LookupKindInfo, 4>& Table() {
    // Rows must stand in the order of the LookupKind enumerators, since InfoFor uses the
    // enumerator's number as the index: uid is 2 and so finds the third row.
    static const std::array<LookupKindInfo, 4> table{{
        {LookupKind::card, QStringLiteral("card"), QStringLiteral("/pcbatch/query_bank.php"),
         QStringLiteral("card"),
         {QStringLiteral("bankname"), QStringLiteral("cardtype"), QStringLiteral("province"),
          QStringLiteral("city"), QStringLiteral("LUHN")},
         QStringLiteral("-")},
        {LookupKind::mob, QStringLiteral("mob"), QStringLiteral("/pcbatch/query_mob.php"),
         QStringLiteral("mob"),
         {QStringLiteral("ISP"), QStringLiteral("Province"), QStringLiteral("City")},
         QStringLiteral("-")},
        {LookupKind::uid, QStringLiteral("uid"), QStringLiteral("/pcbatch/query_uid.php"),
         QStringLiteral("id"), {QStringLiteral("areazone")}, QStringLiteral("-")},
        {LookupKind::ip, QStringLiteral("ip"), QStringLiteral("/pcbatch/query_ip.php"),
         QStringLiteral("ip"), {QStringLiteral("ipjg")}, QStringLiteral(" - ")},
    }};
    return table;
}
} // namespace

const LookupKindInfo& InfoFor(LookupKind kind) { return Table()[static_cast<std::size_t>(kind)]; }

const std::array<LookupKind, 4>& AllLookupKinds() {
    static const std::array<LookupKind, 4> kinds{LookupKind::card, LookupKind::mob,
                                                 LookupKind::uid, LookupKind::ip};
    return kinds;
}

QString LookupAddress(LookupKind kind) { return ServiceAddress(InfoFor(kind).endpointPath); }

QString LookupBody(LookupKind kind, const QString& value) {
    return BuildFormBody(InfoFor(kind).field, value);
}

ResultLine BuildResultLine(LookupKind kind, const QString& value, const QJsonObject& reply) {
    const LookupKindInfo& info = InfoFor(kind);
    ResultLine line;
    line.success = IsLookupSuccess(reply);
    if (line.success) {
        QStringList pieces;
        for (const QString& member : info.members)
            pieces << MemberText(reply, member);
        // Relies on LUHN being the last member of the card row; takeLast removes it before the
        // join.
        if (kind == LookupKind::card) {
            // The Luhn outcome carries its own label: ...-city-Luhn校验:LUHN
            const QString luhn = pieces.takeLast();
            line.text = value + info.separator + pieces.join(u'-') + QStringLiteral("-Luhn校验:") + luhn;
        } else {
            line.text = value + info.separator + pieces.join(u'-');
        }
    } else {
        line.message = MemberText(reply, QStringLiteral("MESSAGE"));
        line.text = value + info.separator + line.message;
    }
    return line;
}

// The default differs by kind: a card run stops on any message except these three, even an empty
// one, while the other kinds go on unless one of two messages matches. Comparison is exact.
bool StopsRun(LookupKind kind, const QString& message) {
    if (kind == LookupKind::card) {
        return message != QStringLiteral("银行卡识别失败") &&
               message != QStringLiteral("输入的卡号长度在12-19位") &&
               message != QStringLiteral("卡号只能为数字");
    }
    return message == QStringLiteral("错误的用户") ||
           message == QStringLiteral("当前用户剩余查询次数为0");
}

} // namespace varnel
