// Runs the local query service on its own, for trying the program without a real service.
#include "local_query_service.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

namespace {
// The handler only sets this flag; stopping joins a thread and takes locks, which a signal handler
// must not do, so main does it.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) {
    g_stop = 1;
}
} // namespace

int main(int argc, char* argv[]) {
    int port = 18080;
    for (int i = 1; i < argc; ++i) {
        // A --port with no value after it is ignored. atoi turns text that is not a number into 0,
        // which makes Start pick a free port.
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc)
            port = std::atoi(argv[++i]);
    }
    varnel::local::LocalQueryService service;
    // Start hands the timeout to the server, so it has to be set before.
    service.SetKeepAliveTimeout(30);
    if (!service.Start(port)) {
        std::cerr << "varnel-localservice: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::cout << "Local query service at " << service.BaseUrl() << "\n"
              << "Demo account: mobile " << varnel::local::kDemoMobile << ", password "
              << varnel::local::kDemoPassword << std::endl;
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    service.Stop();
    return 0;
}
