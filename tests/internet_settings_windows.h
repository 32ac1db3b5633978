#pragma once

// The current user's proxy setting written into the Internet Settings, and put back, by tests.
// Plain Win32 (no Qt, no GoogleTest), so that the Wine check program builds it too.
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace varnel::test {

// Windows keeps the setting twice: as the values Internet Options shows, and as the record
// Connections\DefaultConnectionSettings that WinHTTP reads (Wine reads only the record).
inline constexpr const wchar_t* kInternetSettingsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
inline constexpr const wchar_t* kConnectionsKey =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";
inline constexpr const wchar_t* kConnectionRecord = L"DefaultConnectionSettings";

class RegistryKey {
public:
    explicit RegistryKey(const wchar_t* path) {
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                              &key_, nullptr) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~RegistryKey() {
        if (key_)
            ::RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// The values the proxy setting lives in, saved when made and put back when it goes.
class SavedInternetSettings {
public:
    SavedInternetSettings() {
        for (const auto& [key, name] : Places())
            values_.push_back(Read(key, name));
    }
    ~SavedInternetSettings() {
        for (const Saved& saved : values_) {
            RegistryKey key(saved.key);
            if (!key.get())
                continue;
            if (saved.existed)
                ::RegSetValueExW(key.get(), saved.name, 0, saved.type, saved.data.data(),
                                 static_cast<DWORD>(saved.data.size()));
            else
                ::RegDeleteValueW(key.get(), saved.name);
        }
    }
    SavedInternetSettings(const SavedInternetSettings&) = delete;
    SavedInternetSettings& operator=(const SavedInternetSettings&) = delete;

private:
    struct Saved {
        const wchar_t* key = nullptr;
        const wchar_t* name = nullptr;
        bool existed = false;
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
    };
    static std::vector<std::pair<const wchar_t*, const wchar_t*>> Places() {
        return {{kInternetSettingsKey, L"ProxyEnable"},
                {kInternetSettingsKey, L"ProxyServer"},
                {kInternetSettingsKey, L"ProxyOverride"},
                {kConnectionsKey, kConnectionRecord}};
    }
    static Saved Read(const wchar_t* path, const wchar_t* name) {
        Saved saved;
        saved.key = path;
        saved.name = name;
        RegistryKey key(path);
        DWORD size = 0;
        if (!key.get() || ::RegQueryValueExW(key.get(), name, nullptr, &saved.type, nullptr,
                                             &size) != ERROR_SUCCESS)
            return saved;
        saved.data.resize(size);
        saved.existed = ::RegQueryValueExW(key.get(), name, nullptr, &saved.type, saved.data.data(),
                                           &size) == ERROR_SUCCESS;
        saved.data.resize(size);
        return saved;
    }
    std::vector<Saved> values_;
};

inline void AppendDword(std::vector<BYTE>& record, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        record.push_back(static_cast<BYTE>(value >> shift));
}

inline void AppendText(std::vector<BYTE>& record, const std::wstring& text) {
    const int bytes =
        text.empty() ? 0
                     : ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    AppendDword(record, static_cast<std::uint32_t>(bytes));
    const std::size_t start = record.size();
    record.resize(start + static_cast<std::size_t>(bytes));
    if (bytes > 0)
        ::WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                              reinterpret_cast<char*>(record.data() + start), bytes, nullptr,
                              nullptr);
}

inline bool SetString(HKEY key, const wchar_t* name, const std::wstring& text) {
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

// Writes a fixed proxy server and its bypass list, switched on or off, as Internet Options
// does (no configuration script, no automatic detection). False when a value was not written.
inline bool WriteProxySetting(const std::wstring& server, const std::wstring& bypass,
                              bool enabled) {
    RegistryKey settings(kInternetSettingsKey);
    RegistryKey connections(kConnectionsKey);
    if (!settings.get() || !connections.get())
        return false;
    const DWORD enable = enabled ? 1 : 0;
    bool written =
        ::RegSetValueExW(settings.get(), L"ProxyEnable", 0, REG_DWORD,
                         reinterpret_cast<const BYTE*>(&enable), sizeof enable) == ERROR_SUCCESS;
    written = SetString(settings.get(), L"ProxyServer", server) && written;
    written = SetString(settings.get(), L"ProxyOverride", bypass) && written;

    // The record: its format mark, a counter Windows raises at every change, the flags
    // (1 direct, 2 fixed proxy), the server, the bypass list, an empty script address, and
    // zeros where Windows keeps what automatic detection found.
    std::uint32_t counter = 0;
    DWORD type = REG_NONE;
    DWORD oldSize = 0;
    if (::RegQueryValueExW(connections.get(), kConnectionRecord, nullptr, &type, nullptr,
                           &oldSize) == ERROR_SUCCESS &&
        type == REG_BINARY && oldSize >= 8) {
        std::vector<BYTE> old(oldSize);
        if (::RegQueryValueExW(connections.get(), kConnectionRecord, nullptr, &type, old.data(),
                               &oldSize) == ERROR_SUCCESS &&
            oldSize >= 8)
            counter = old[4] | (old[5] << 8) | (old[6] << 16) |
                      (static_cast<std::uint32_t>(old[7]) << 24);
    }
    std::vector<BYTE> record;
    AppendDword(record, 0x46);
    AppendDword(record, counter + 1);
    AppendDword(record, enabled ? 3 : 1);
    AppendText(record, server);
    AppendText(record, bypass);
    AppendText(record, std::wstring());
    record.resize(record.size() + 32, 0);
    written = ::RegSetValueExW(connections.get(), kConnectionRecord, 0, REG_BINARY, record.data(),
                               static_cast<DWORD>(record.size())) == ERROR_SUCCESS &&
              written;
    return written;
}

} // namespace varnel::test
