// kavoro-devservice --port N: the local stand-in for the vendor's services on 127.0.0.1.
// Port 0 picks a free port. The chosen port is printed on the first line of standard output.
#include "DevService.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: kavoro-devservice --port N\n");
            return 2;
        }
    }

    // SIGTERM and SIGINT are taken by sigwait below, so block them in every thread.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    devservice::DevService service;
    devservice::registerAuthRoutes(service);
    devservice::registerCatalogRoutes(service);
    devservice::registerQQBotRoutes(service);
    devservice::registerTokenRoutes(service);
    devservice::registerUpdateRoutes(service);

    if (port == 0) {
        port = service.bindAnyPort();
        if (port <= 0) {
            std::fprintf(stderr, "kavoro-devservice: cannot bind a port\n");
            return 1;
        }
    } else if (!service.bind(port)) {
        std::fprintf(stderr, "kavoro-devservice: cannot bind port %d\n", port);
        return 1;
    }
    std::printf("%d\n", port);
    std::fflush(stdout);

    std::thread server([&service] { service.listen(); });
    int received = 0;
    sigwait(&stopSignals, &received);
    service.stop();
    // Nothing is kept across runs, and idle keep-alive connections would hold the worker
    // threads for seconds: end at once.
    server.detach();
    std::fflush(stdout);
    std::_Exit(0);
}
