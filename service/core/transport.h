#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>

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

// When the reply of this thread's last GetBody or PostBody had come in (or the request had
// failed), measured where the transfer ran: the caller may notice it a little later.
std::chrono::steady_clock::time_point LastReplyArrival();

// How this thread's last GetBody or PostBody went, for a caller that may send it again.
enum class RequestOutcome {
    Replied,    // a reply came (its body may still be empty or unusable)
    NotReached, // the service could not be reached (refused, unreachable, name not resolved,
                // proxy unreachable, TLS handshake cut off): nothing of the request went out
    Failed,     // anything else: the request may have reached the service and been charged
                // for, or would fail the same way again (a refused certificate)
};
RequestOutcome LastRequestOutcome();

// True while GetBody or PostBody waits for a reply.
bool IsRequestInProgress();

} // namespace varnel
