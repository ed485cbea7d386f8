// kavoro_instance_probe SOCKET [ARG...]: forwards its arguments to the instance listening on
// SOCKET and prints "forwarded", or becomes that instance, prints "listening" and then one
// "received ARG" line per argument it is handed, until it is terminated.
// kavoro_instance_probe SOCKET --take-over[=DELAY_MS] [OUT]: as the successor of the running
// instance, after DELAY_MS asks it to make way and prints "granted", "refused" or "no instance"
// (then "listening" when it listens in its place); kavoro_instance_probe SOCKET --decline [OUT]
// declines the take-over and prints "declined". Those print into the file OUT when given.
#include "platform/SingleInstance.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <cstdio>

namespace {

QFile output;

void say(const char* line) {
    output.write(line);
    output.write("\n");
    output.flush();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() < 2)
        return 2;
    kavoro::SingleInstance instance(arguments.at(1));
    const QString mode = arguments.value(2);
    if (mode.startsWith(QLatin1String("--"))) {
        if (arguments.size() > 3) {
            output.setFileName(arguments.at(3));
            output.open(QIODevice::WriteOnly | QIODevice::Append);
        } else {
            output.open(stdout, QIODevice::WriteOnly);
        }
        if (mode == QLatin1String("--decline")) {
            say(instance.declineTakeOver() ? "declined" : "no instance");
            return 0;
        }
        if (!mode.startsWith(QLatin1String("--take-over")))
            return 2;
        QThread::msleep(mode.section(QLatin1Char('='), 1).toULong());
        const auto outcome = instance.takeOver();
        if (outcome == kavoro::SingleInstance::TakeOver::Refused) {
            say("refused");
            return 0;
        }
        say(outcome == kavoro::SingleInstance::TakeOver::Granted ? "granted" : "no instance");
        if (!instance.listen())
            return 1;
        say("listening");
        return app.exec();
    }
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
