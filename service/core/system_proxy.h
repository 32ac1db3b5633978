#pragma once

// The desktop's proxy setting, where the system keeps one that curl does not read by itself.
// Plain C++ (no Qt), so that a Windows check program can build it alone.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct SystemProxy {
    std::string http;  // the proxy of http:// addresses as curl takes it ("host:port"); "" direct
    std::string https; // the proxy of https:// addresses
    // The bypass entries curl can match itself, as its comma list: names (each also covering
    // the names under it), addresses and address ranges, or "*" alone for every host.
    std::string noProxy;
    // The rest of the bypass list, matched here against the host a request names:
    bool bypassPlainHosts = false;           // "<local>": host names without a dot
    bool bypassLoopback = true;              // localhost, 127.0.0.0/8, ::1; "<-loopback>" clears it
    std::vector<std::string> bypassPatterns; // entries with a wildcard curl cannot express

    // The proxy a request to this scheme and host goes through; "" means direct.
    std::string ForUrl(std::string_view scheme, std::string_view host) const;

    bool operator==(const SystemProxy&) const = default;
};

// The current user's fixed proxy server and bypass list; none when there is no fixed proxy for
// http or https. On systems without such a setting it is always none: curl reads http_proxy,
// https_proxy and no_proxy from the environment itself.
std::optional<SystemProxy> ReadSystemProxy();

// The setting from Windows' two texts: the server ("host:port" for every scheme, or
// "http=host:port;https=host:port", ";" or white space between entries) and the bypass list
// (";" or white space between entries; "*" wildcards; "<local>", "<-loopback>").
std::optional<SystemProxy> ParseSystemProxy(std::string_view server, std::string_view bypass);

} // namespace varnel
