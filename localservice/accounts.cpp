/*
 * Keeps accounts and login sessions in two maps, and finds the session id in a Cookie header.
 * LogIn ties a new id to a mobile; Balance and ChargeLookup go from that id to the mobile and on
 * to the account. Each method that touches the maps holds the one mutex for its whole body, so no
 * caller sees a half-made change.
 */
#include "accounts.h"

#include "local_query_service.h"

#include <random>
#include <sstream>

namespace varnel::local {

// Splits at each ';' and drops leading spaces, so "a=1; VARNELSESSID=x" gives "a=1", then
// "VARNELSESSID=x", and returns "x". The first match wins.
std::string SessionCookieValue(const std::string& cookies) {
    std::size_t start = 0;
    while (start < cookies.size()) {
        std::size_t end = cookies.find(';', start);
        if (end == std::string::npos)
            end = cookies.size();
        std::string pair = cookies.substr(start, end - start);
        const std::size_t first = pair.find_first_not_of(' ');
        pair = first == std::string::npos ? std::string() : pair.substr(first);
        const std::size_t equals = pair.find('=');
        // Compares everything before '=', so a longer name that merely starts with the cookie's
        // name does not match.
        if (equals != std::string::npos && pair.compare(0, equals, kSessionCookie) == 0)
            return pair.substr(equals + 1);
        start = end + 1;
    }
    return {};
}

Accounts::Accounts() {
    accounts_[kDemoMobile] = Account{kDemoPassword, kDemoUserName, kDemoPoints};
}

void Accounts::Add(const std::string& mobile, const std::string& password,
                   const std::string& userName, long points) {
    std::lock_guard lock(mutex_);
    accounts_[mobile] = Account{password, userName, points};
}

void Accounts::SetPoints(const std::string& mobile, long points) {
    std::lock_guard lock(mutex_);
    accounts_[mobile].points = points;
}

long Accounts::Points(const std::string& mobile) const {
    std::lock_guard lock(mutex_);
    const auto it = accounts_.find(mobile);
    return it == accounts_.end() ? 0 : it->second.points;
}

void Accounts::ClearSessions() {
    std::lock_guard lock(mutex_);
    sessions_.clear();
}

std::optional<Accounts::Login> Accounts::LogIn(const std::string& mobile,
                                               const std::string& password) {
    std::lock_guard lock(mutex_);
    const auto it = accounts_.find(mobile);
    if (it == accounts_.end() || it->second.password != password)
        return std::nullopt;
    std::random_device random;
    std::ostringstream id;
    id << std::hex << random() << random() << ++sessionCounter_;
    // Earlier sessions of the same mobile stay valid beside this one.
    sessions_[id.str()] = mobile;
    return Login{id.str(), it->second.userName, it->second.points};
}

std::optional<long> Accounts::Balance(const std::string& session) {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(session);
    if (session.empty() || it == sessions_.end())
        return std::nullopt;
    // LogIn stores only mobiles it found and no method erases accounts, so this finds an existing
    // entry.
    return accounts_[it->second].points;
}

// Check and deduction share one lock, so two lookups at once cannot both spend the last point.
// With 1 point, a found lookup leaves 0 and returns Done; the next returns NoPointsLeft, even if
// it found nothing.
Accounts::Charge Accounts::ChargeLookup(const std::string& session, bool found) {
    std::lock_guard lock(mutex_);
    const auto it = sessions_.find(session);
    if (session.empty() || it == sessions_.end())
        return Charge::NotLoggedIn;
    Account& account = accounts_[it->second];
    if (account.points <= 0)
        return Charge::NoPointsLeft;
    if (found)
        --account.points;
    return Charge::Done;
}

} // namespace varnel::local
