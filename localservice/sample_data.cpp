/*
 * Answers the lookups from constant tables. FindLookupPath gives the form field and the function
 * for a path; the caller passes that field's value to the function, which checks its form,
 * searches its table and returns a JSON body. Successful answers also set a second member to true,
 * which the caller hands on when charging the account.
 */
#include "sample_data.h"

#include "replies.h"

#include <algorithm>
#include <cctype>

namespace varnel::local {

namespace {

struct CardBin {
    const char* prefix;
    const char* bank;
    const char* type;
    const char* province;
    const char* city;
};
// All prefixes are six digits long and different, so at most one can match and their order is
// free.
constexpr CardBin kCardBins[] = {
    {"622202", "中国工商银行", "借记卡", "北京", "北京"},
    {"622848", "中国农业银行", "借记卡", "上海", "上海"},
    {"621700", "中国建设银行", "借记卡", "广东", "深圳"},
    {"436742", "中国建设银行", "信用卡", "江苏", "南京"},
    {"622588", "招商银行", "信用卡", "广东", "深圳"},
    {"621661", "中国银行", "借记卡", "浙江", "杭州"},
};

struct MobilePrefix {
    const char* prefix;
    const char* isp;
    const char* province;
    const char* city;
};
// The first match wins, so the seven-digit prefixes must stay ahead of the three-digit ones:
// 13800138000 meets "1380013" (北京), while 13812345678 falls through to "138" (南京).
constexpr MobilePrefix kMobilePrefixes[] = {
    {"1380013", "中国移动", "北京", "北京"}, {"1390000", "中国移动", "广东", "广州"},
    {"1300000", "中国联通", "上海", "上海"}, {"1860000", "中国联通", "浙江", "杭州"},
    {"1330000", "中国电信", "四川", "成都"}, {"1890000", "中国电信", "湖北", "武汉"},
    {"138", "中国移动", "江苏", "南京"},     {"139", "中国移动", "山东", "济南"},
    {"130", "中国联通", "河南", "郑州"},     {"186", "中国联通", "福建", "福州"},
    {"133", "中国电信", "湖南", "长沙"},     {"189", "中国电信", "陕西", "西安"},
};

struct Region {
    const char* code;
    const char* area;
};
constexpr Region kRegions[] = {
    {"110101", "北京市东城区"},       {"310101", "上海市黄浦区"},
    {"440305", "广东省深圳市南山区"}, {"330106", "浙江省杭州市西湖区"},
    {"510104", "四川省成都市锦江区"},
};

struct IpPlace {
    const char* address;
    const char* place;
};
constexpr IpPlace kIpPlaces[] = {
    {"8.8.8.8", "美国 Google公共DNS"},
    {"114.114.114.114", "江苏省南京市 南京信风网络科技有限公司"},
    {"223.5.5.5", "浙江省杭州市 阿里云"},
    {"127.0.0.1", "本机地址"},
};

bool AllDigits(const std::string& text) {
    // all_of is true for an empty range, so empty text has to be refused separately.
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// Expects digits only, which Card checks first. Counting from the right, every second digit is
// doubled, and 9 is taken off a result above 9: 8 becomes 16, then 7. For "18" the sum is 8 + 2 =
// 10, which passes.
bool LuhnValid(const std::string& digits) {
    int sum = 0;
    bool twice = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int d = *it - '0';
        if (twice) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

bool IsIpv4(const std::string& text) {
    int parts = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string part =
            text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The order protects stoi: it sees one to three digits, so it can neither throw nor
        // overflow. Leading zeros such as "001" are accepted.
        if (!AllDigits(part) || part.size() > 3 || std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::string::npos)
            break;
        // After a trailing dot, start equals the text's length; substr then gives an empty part,
        // which is refused above.
        start = dot + 1;
    }
    return parts == 4;
}

LookupAnswer Card(const std::string& value) {
    if (!AllDigits(value))
        return {Failure("卡号只能为数字")};
    if (value.size() < 12 || value.size() > 19)
        return {Failure("输入的卡号长度在12-19位")};
    for (const auto& bin : kCardBins) {
        if (value.rfind(bin.prefix, 0) == 0) {
            // A failed check digit does not fail the lookup: RESULT stays "1" and only LUHN
            // differs.
            return {JsonObject({{"RESULT", "1"},
                                {"bankname", bin.bank},
                                {"cardtype", bin.type},
                                {"province", bin.province},
                                {"city", bin.city},
                                {"LUHN", LuhnValid(value) ? "通过" : "未通过"}}),
                    true};
        }
    }
    return {Failure("银行卡识别失败")};
}

LookupAnswer Mobile(const std::string& value) {
    if (!AllDigits(value) || value.size() != 11)
        return {Failure("手机号码格式不正确")};
    for (const auto& prefix : kMobilePrefixes) {
        if (value.rfind(prefix.prefix, 0) == 0) {
            return {JsonObject({{"RESULT", "1"},
                                {"ISP", prefix.isp},
                                {"Province", prefix.province},
                                {"City", prefix.city}}),
                    true};
        }
    }
    return {Failure("未查询到该号码的归属地")};
}

LookupAnswer IdRegion(const std::string& value) {
    for (const auto& region : kRegions) {
        // The whole value must equal the code; a full identity number starting with it is not
        // matched.
        if (value == region.code)
            return {JsonObject({{"RESULT", "1"}, {"areazone", region.area}}), true};
    }
    return {Failure("身份证行政区划代码不存在")};
}

LookupAnswer Ip(const std::string& value) {
    if (!IsIpv4(value))
        return {Failure("IP地址格式不正确")};
    // Any well-formed address counts as found, even one in no table.
    std::string place = "未知地区";
    for (const auto& ip : kIpPlaces)
        if (value == ip.address)
            place = ip.place;
    if (value.rfind("192.168.", 0) == 0 || value.rfind("10.", 0) == 0)
        place = "局域网 对方和您在同一内部网";
    return {JsonObject({{"RESULT", "1"}, {"ipjg", place}}), true};
}

} // namespace

const LookupPath* FindLookupPath(const std::string& path) {
    // Static because a pointer to an entry is returned and has to stay valid after the call.
    static const LookupPath paths[] = {
        {"/pcbatch/query_bank.php", "card", &Card},
        {"/pcbatch/query_mob.php", "mob", &Mobile},
        {"/pcbatch/query_uid.php", "id", &IdRegion},
        {"/pcbatch/query_ip.php", "ip", &Ip},
    };
    for (const LookupPath& lookup : paths) {
        if (path == lookup.path)
            return &lookup;
    }
    // Other paths under "/pcbatch/query_" end here too, so callers must check for null.
    return nullptr;
}

} // namespace varnel::local
