#pragma once

#include <QByteArray>
#include <QString>

namespace varnel {

// The only road by which the program speaks HTTP. Each call makes one request, blocks its caller
// until the reply is complete and gives the reply body decoded by the named charset. It never
// fails: a request that brought no body gives the empty text, an error page's body is returned
// like any other. Cookies the service sets are kept for the life of the process.
//
// On the UI thread the transfer runs on a worker thread while the caller waits in an event loop
// that excludes user input, so windows keep repainting but no click or key is handled until the
// reply is in. A close from the window system is not user input and does arrive meanwhile:
// windows that must not close mid-request check IsRequestInProgress() in their close handler.
// Input an application posts itself (QCoreApplication::postEvent) is not held back either.
QString GetBody(const QString& URL, const QString& Coding);
QString PostBody(const QString& URL, const QString& Poststr, const QString& Coding);
QString BytesToBstr(const QByteArray& strBody, const QString& CodeBase);

// True while GetBody or PostBody waits for a reply.
bool IsRequestInProgress();

namespace transport_seam {
// Limits of a request; tests shorten them to keep time-out cases quick.
struct Limits {
    long connectTimeoutMs = 15000;
    long stalledSeconds = 60;            // abort when no data moved for this long
    long wholeReplySeconds = 120;        // abort a reply that trickles in for longer than this
    long long maxBodyBytes = 16LL << 20; // a larger body counts as a failed request
};
void SetLimits(const Limits& limits);
Limits CurrentLimits();
// For the benchmark: when true, every request opens a fresh connection.
void SetFreshConnectionPerRequest(bool fresh);
} // namespace transport_seam

} // namespace varnel
