// kavoro_instance_probe SOCKET [ARG...]: forwards its arguments to the instance listening on
// SOCKET and prints "forwarded", or becomes that instance, prints "listening" and then one
// "received ARG" line per argument it is handed, until it is terminated.
#include "platform/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 2;
    kavoro::SingleInstance instance(arguments.at(1));
    if (instance.forward(arguments.mid(2))) {
        std::printf("forwarded\n");
        return 0;
    }
    if (!instance.listen()) {
        std::printf("cannot listen\n");
        return 1;
    }
    QObject::connect(&instance, &kavoro::SingleInstance::messageReceived, [](const QStringList& urls) {
        std::printf("message %d\n", int(urls.size()));
        for (const QString& url : urls)
            std::printf("received %s\n", url.toUtf8().constData());
        std::fflush(stdout);
    });
    std::printf("listening\n");
    std::fflush(stdout);
    return app.exec();
}
