// The current user's proxy setting on Windows (Internet Options, or Settings > Network > Proxy).
#include "system_proxy.h"

#include <windows.h>
#include <winhttp.h>

namespace varnel {

namespace {

std::string Utf8(const wchar_t* text) {
    if (!text || !*text)
        return {};
    const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return {};
    std::string converted(static_cast<std::size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text, -1, converted.data(), bytes, nullptr, nullptr);
    converted.resize(static_cast<std::size_t>(bytes - 1)); // without the terminating zero
    return converted;
}

// WinHTTP hands its texts to the caller, who frees them.
struct OwnedConfig {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    OwnedConfig() = default;
    OwnedConfig(const OwnedConfig&) = delete;
    OwnedConfig& operator=(const OwnedConfig&) = delete;
    ~OwnedConfig() {
        for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass})
            if (text)
                ::GlobalFree(text);
    }
};

} // namespace

std::optional<SystemProxy> ReadSystemProxy() {
    OwnedConfig owned;
    if (!::WinHttpGetIEProxyConfigForCurrentUser(&owned.config))
        return std::nullopt;
    // Automatic detection and a configuration script (fAutoDetect, lpszAutoConfigUrl) are not
    // supported: only the fixed server and its bypass list count.
    return ParseSystemProxy(Utf8(owned.config.lpszProxy), Utf8(owned.config.lpszProxyBypass));
}

} // namespace varnel
