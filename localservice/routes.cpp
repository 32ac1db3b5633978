/*
 * Sends GET and POST requests to one handler, which tries the possible answers in a fixed order: a
 * queued reply, a due fault, then the normal answer for the path. Path and session come from the
 * record made on arrival, so a proxied request is answered like a direct one. Accounts, faults,
 * queue and log are reached through one ServiceState held by reference.
 */
#include "routes.h"

#include "replies.h"
#include "sample_data.h"

#include <httplib.h>

namespace varnel::local {

namespace {

void LogIn(ServiceState& state, const httplib::Request& request, httplib::Response& response) {
    const auto login =
        state.accounts.LogIn(request.get_param_value("user"), request.get_param_value("pass"));
    // A refused login keeps the normal status and sets no cookie; only the text tells the client.
    if (!login) {
        response.set_content("手机号或密码错误", kTextType);
        return;
    }
    response.set_header("Set-Cookie",
                        std::string(kSessionCookie) + "=" + login->session + "; path=/; HttpOnly");
    // The client gets three fields split by "|", the last being the balance, such as 1000.
    response.set_content("LoginSuccess|" + login->userName + "|" + std::to_string(login->points),
                         kTextType);
}

void Balance(ServiceState& state, const std::string& session, httplib::Response& response) {
    const auto points = state.accounts.Balance(session);
    // Tests whether there is a balance, not its value: 0 points are sent as "0".
    response.set_content(points ? std::to_string(*points) : "错误的用户", kTextType);
}

void Lookup(ServiceState& state, const httplib::Request& request, const RecordedRequest& recorded,
            httplib::Response& response) {
    const LookupPath* lookup = FindLookupPath(recorded.path);
    // Worked out before the charge, which needs to know whether anything was found. A path missing
    // from the table gets a default answer.
    const LookupAnswer answer =
        lookup ? lookup->answer(request.get_param_value(lookup->field)) : LookupAnswer{};
    switch (state.accounts.ChargeLookup(recorded.sessionCookie, answer.found)) {
    case Accounts::Charge::NotLoggedIn:
        response.set_content(Failure("错误的用户"), kJsonType);
        return;
    case Accounts::Charge::NoPointsLeft:
        response.set_content(Failure("当前用户剩余查询次数为0"), kJsonType);
        return;
    case Accounts::Charge::Done:
        response.set_content(answer.reply, kJsonType);
        return;
    }
}

void HomePage(httplib::Response& response) {
    response.set_content("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Varnel "
                         "本地查询服务</title></head>"
                         "<body><h1>Varnel 本地查询服务</h1><p>演示账号 " +
                             std::string(kDemoMobile) + " / " + kDemoPassword +
                             "</p></body></html>",
                         kHtmlType);
}

// Every request goes through here, so that every one is recorded and may misbehave.
void Handle(ServiceState& state, const httplib::Request& request, httplib::Response& response) {
    // Recorded before anything can answer, so requests that meet a queued reply or a fault are in
    // the log too.
    const RecordedRequest recorded = state.log.Add(request);
    const std::string& path = recorded.path; // what a proxy would have asked of the service
    // A queued reply returns before Apply is called, so it does not use up a fault's skip or
    // count.
    if (const auto queued = state.queued.Take(path)) {
        response.status = queued->status;
        response.set_content(queued->body, kTextType);
        return;
    }
    // A slow reply waits inside Apply and then gives false, so the normal answer is still made
    // below.
    if (state.faults.Apply(path, response))
        return;

    // Login and lookups answer only POST; a GET to them ends in the 404 branch. The balance takes
    // both.
    if (path == "/pcbatch/pclogin.php" && request.method == "POST") {
        LogIn(state, request, response);
    } else if (path == "/pcbatch/userinfo.php") {
        Balance(state, recorded.sessionCookie, response);
    } else if (path.rfind("/pcbatch/query_", 0) == 0 && request.method == "POST") {
        Lookup(state, request, recorded, response);
    } else if (path == "/" || path == "/pc/pc.php" || path == "/user/reg.php" ||
               path == "/user/admin_buy.php") {
        HomePage(response);
    } else {
        response.status = 404;
        response.set_content(HtmlPage(404, "Not Found"), kHtmlType);
    }
}

} // namespace

void AddRoutes(httplib::Server& server, ServiceState& state) {
    const auto handle = [&state](const httplib::Request& request, httplib::Response& response) {
        Handle(state, request, response);
    };
    server.Get(".*", handle);
    server.Post(".*", handle);
}

} // namespace varnel::local
