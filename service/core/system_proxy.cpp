// Reading Windows' proxy texts into what curl takes, and the bypass rules curl cannot express.
#include "system_proxy.h"

#include <algorithm>
#include <cctype>

namespace varnel {

namespace {

// Commas split entries too, besides semicolons and white space.
constexpr std::string_view kSeparators = "; \t\r\n,";

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // bytes above 127 can be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// The entries are views into the caller's text and must not outlive it. Runs of separators yield
// no empty entries: "a;; b" gives "a" and "b".
std::vector<std::string_view> Entries(std::string_view text) {
    std::vector<std::string_view> entries;
    std::size_t start = text.find_first_not_of(kSeparators);
    while (start != std::string_view::npos) {
        const std::size_t end = text.find_first_of(kSeparators, start);
        entries.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        // After the last entry `end` is npos, so this search finds nothing and the loop ends.
        start = text.find_first_not_of(kSeparators, end);
    }
    return entries;
}

// Without a port Windows means 80, while curl would take 1080. A proxy named with another
// scheme (https://, socks4://) keeps that scheme's own default.
std::string WithDefaultPort(std::string_view proxy) {
    const std::size_t schemeEnd = proxy.find("://");
    std::size_t hostStart = 0;
    if (schemeEnd != std::string_view::npos) {
        if (Lower(proxy.substr(0, schemeEnd)) != "http")
            return std::string(proxy);
        hostStart = schemeEnd + 3;
    }
    const std::size_t hostEnd = std::min(proxy.find('/', hostStart), proxy.size());
    const std::string_view authority = proxy.substr(hostStart, hostEnd - hostStart);
    // User information may hold a colon of its own, as in "user:word@proxy", which must not pass
    // for a port.
    const std::size_t at = authority.rfind('@');
    const std::string_view host =
        at == std::string_view::npos ? authority : authority.substr(at + 1);
    const std::size_t colon = host.rfind(':');
    const std::size_t bracket = host.rfind(']');
    // Colons inside IPv6 brackets are part of the address: "[::1]" still gets ":80", while
    // "[::1]:3128" keeps its port.
    const bool hasPort =
        colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket);
    std::string result(proxy);
    if (!hasPort)
        result.insert(hostEnd, ":80");
    return result;
}

// The host of a bypass entry, lower case: without a scheme, path, port or IPv6 brackets.
std::string EntryHost(std::string_view entry) {
    std::string host = Lower(entry);
    if (const std::size_t scheme = host.find("://"); scheme != std::string::npos)
        host.erase(0, scheme + 3);
    if (const std::size_t slash = host.find('/'); slash != std::string::npos)
        host.erase(slash);
    if (!host.empty() && host.front() == '[') {
        const std::size_t closing = host.find(']');
        host = host.substr(1, closing == std::string::npos ? std::string::npos : closing - 1);
    } else if (std::count(host.begin(), host.end(), ':') == 1) {
        host.erase(host.find(':'));
    }
    return host;
}

bool IsOctet(std::string_view part) {
    // The length and digit checks come first because std::stoi throws on an empty, non-numeric or
    // overlong text.
    return !part.empty() && part.size() <= 3 &&
           std::all_of(part.begin(), part.end(), [](unsigned char c) { return std::isdigit(c); }) &&
           std::stoi(std::string(part)) <= 255;
}

// Unlike Entries this keeps empty parts, so "10..1" gives three parts and the empty one fails
// IsOctet.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// "10.*", "192.168.*", "172.16.*.*" as curl's address ranges: "10.0.0.0/8" and so on.
std::optional<std::string> Ipv4Range(std::string_view host) {
    const std::vector<std::string_view> parts = Split(host, '.');
    if (parts.size() > 4)
        return std::nullopt;
    // Counts the leading octets; all parts after them must be "*". "10.*.5" is refused, and so is
    // a full address without a wildcard.
    std::size_t fixed = 0;
    while (fixed < parts.size() && IsOctet(parts[fixed]))
        ++fixed;
    if (fixed == 0 || fixed == parts.size() ||
        !std::all_of(parts.begin() + static_cast<std::ptrdiff_t>(fixed), parts.end(),
                     [](std::string_view part) { return part == "*"; }))
        return std::nullopt;
    std::string range;
    for (std::size_t i = 0; i < 4; ++i)
        range += (i ? "." : "") + (i < fixed ? std::string(parts[i]) : std::string("0"));
    return range + "/" + std::to_string(8 * fixed);
}

bool IsIpv4(std::string_view host) {
    const std::vector<std::string_view> parts = Split(host, '.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), IsOctet);
}

// Expects a lower-case name without brackets, as ForUrl prepares it. The IsIpv4 test keeps a host
// name such as "127.example" from counting as loopback.
bool IsLoopback(std::string_view host) {
    return host == "localhost" || host == "::1" || (IsIpv4(host) && host.substr(0, 4) == "127.");
}

// "*" stands for any run of characters, nothing else is special.
bool WildcardMatch(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    // The position of the latest "*" and, in `resume`, where the text it has not taken begins. A
    // star first takes nothing; each later mismatch makes it take one more character and retries
    // the pattern after it. With "*b" and "abb" the star ends up taking "ab".
    std::size_t star = std::string_view::npos;
    std::size_t resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    // The text is used up: stars left over match nothing, but any other character left means no
    // match.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

// Covers only the rules kept outside noProxy. The caller must hand noProxy to curl as well, or
// those bypass entries have no effect.
std::string SystemProxy::ForUrl(std::string_view scheme, std::string_view host) const {
    const std::string lowerScheme = Lower(scheme);
    const std::string& proxy = lowerScheme == "https" ? https : http;
    if (proxy.empty() || (lowerScheme != "http" && lowerScheme != "https"))
        return {};
    std::string name = Lower(host);
    if (name.size() > 1 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    if (bypassLoopback && IsLoopback(name))
        return {};
    // The colon test keeps IPv6 addresses, which have no dot, from counting as plain names.
    if (bypassPlainHosts && name.find_first_of(".:") == std::string::npos)
        return {};
    for (const std::string& pattern : bypassPatterns)
        if (WildcardMatch(pattern, name))
            return {};
    return proxy;
}

// Settles the proxy for each scheme first, then sorts each bypass entry into a flag, curl's list
// or the patterns for ForUrl.
std::optional<SystemProxy> ParseSystemProxy(std::string_view server, std::string_view bypass) {
    SystemProxy proxy;
    std::string forAll;
    for (const std::string_view entry : Entries(server)) {
        const std::size_t equals = entry.find('=');
        const std::size_t scheme = entry.find("://");
        // An "=" names a scheme only when it comes before any "://"; without "://" `scheme` is
        // npos, the largest value, so any "=" counts.
        const bool named = equals != std::string_view::npos && equals < scheme;
        const std::string_view value = named ? entry.substr(equals + 1) : entry;
        if (value.empty())
            continue;
        const std::string key = named ? Lower(entry.substr(0, equals)) : std::string();
        // ftp=, socks= and other schemes' entries do not apply to the service's addresses.
        std::string* target = key.empty()      ? &forAll
                              : key == "http"  ? &proxy.http
                              : key == "https" ? &proxy.https
                                               : nullptr;
        // The first entry for a scheme wins; later duplicates are ignored.
        if (target && target->empty())
            *target = WithDefaultPort(value);
    }
    // Filled in after the loop so that a scheme's own entry wins wherever it stands:
    // "proxy:8080;https=other:8443" gives http the first and https the second.
    if (proxy.http.empty())
        proxy.http = forAll;
    if (proxy.https.empty())
        proxy.https = forAll;
    if (proxy.http.empty() && proxy.https.empty())
        return std::nullopt;

    std::vector<std::string> forCurl;
    bool everything = false;
    for (const std::string_view entry : Entries(bypass)) {
        const std::string lower = Lower(entry);
        // The two markers are compared as whole entries, before EntryHost would treat them as host
        // names.
        if (lower == "<local>") {
            proxy.bypassPlainHosts = true;
            continue;
        }
        if (lower == "<-loopback>") {
            proxy.bypassLoopback = false;
            continue;
        }
        const std::string host = EntryHost(lower);
        if (host.empty())
            continue;
        // The order of these tests matters: plain hosts, then address ranges, then a leading "*."
        // go to curl, and only what is left becomes a pattern. "build*.example.com" ends there,
        // while "*.example.com" goes to curl as ".example.com".
        if (host == "*")
            everything = true;
        else if (host.find('*') == std::string::npos)
            forCurl.push_back(host);
        else if (const auto range = Ipv4Range(host))
            forCurl.push_back(*range);
        else if (host.rfind("*.", 0) == 0 && host.find('*', 1) == std::string::npos)
            forCurl.push_back(host.substr(1)); // curl: the domain and every name under it
        else
            proxy.bypassPatterns.push_back(host);
    }
    // curl takes "*" as every host only when it stands alone.
    if (everything) {
        // The entries gathered in `forCurl` are dropped here, since "*" already covers them.
        proxy.noProxy = "*";
    } else {
        for (const std::string& entry : forCurl)
            proxy.noProxy += (proxy.noProxy.empty() ? "" : ",") + entry;
    }
    return proxy;
}

} // namespace varnel
