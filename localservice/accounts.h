#pragma once

// The accounts, their points, and the sessions of the clients logged in to them.
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace varnel::local {

inline constexpr const char* kSessionCookie = "VARNELSESSID";

// The session cookie's value from a "Cookie" header ("a=1; VARNELSESSID=...; b=2"); "" when none.
std::string SessionCookieValue(const std::string& cookies);

class Accounts {
public:
    Accounts(); // with the demo account

    void Add(const std::string& mobile, const std::string& password, const std::string& userName,
             long points);
    void SetPoints(const std::string& mobile, long points);
    long Points(const std::string& mobile) const;
    void ClearSessions();

    struct Login {
        std::string session;
        std::string userName;
        long points = 0;
    };
    // A new session when the mobile and password match an account.
    std::optional<Login> LogIn(const std::string& mobile, const std::string& password);
    // The points of the session's account; none when the session is unknown.
    std::optional<long> Balance(const std::string& session);

    enum class Charge { Done, NotLoggedIn, NoPointsLeft };
    // Whether the session may look up; when it may and the lookup found something, takes a point.
    Charge ChargeLookup(const std::string& session, bool found);

private:
    struct Account {
        std::string password;
        std::string userName;
        long points = 0;
    };

    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    std::map<std::string, std::string> sessions_; // session id -> mobile
    unsigned long sessionCounter_ = 0;
};

} // namespace varnel::local
