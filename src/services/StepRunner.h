#pragma once

#include "models/ConnectionStep.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace kavoro {

class ShellService;

// Runs shell steps through the shell runner and writes each one's log: a title before it, and
// after it a line for its outcome (done, exit status, or the shell could not start). Each flow
// has its own wording; what the step's command prints goes between.
class StepRunner {
public:
    using Handler = std::function<void(const QString& text)>;

    // The log lines of a flow. "%1" stands for the step's title, its exit status or the launch
    // error's display text; an empty text writes nothing.
    struct Lines {
        QString title;
        QString done;
        QString exitStatus;
        QString notLaunched;
    };

    // Where the command's output and the runner's own lines go. Without `line` the lines go
    // to `output` too.
    struct Log {
        Handler output;
        Handler line = {};
    };

    struct Outcome {
        // None: the shell could not start.
        std::optional<qint32> exitStatus;
        // The ShellLaunchError the run failed with, for a caller that passes it on.
        std::exception_ptr launchFailure;

        bool succeeded() const { return exitStatus == 0; }
    };

    // Writes the title, runs the step with its environment, streams its output and writes the
    // outcome line. Throws nothing the shell runner reports; every chunk of output has been
    // handed over before it returns. `shell` must outlive the run.
    static QCoro::Task<Outcome> runStep(ShellService& shell, ConnectionStep step, Lines lines, Log log);
    // The steps one after the other, whatever each gives; their outcomes in order.
    static QCoro::Task<QList<Outcome>> runSteps(ShellService& shell, QList<ConnectionStep> steps, Lines lines,
                                                Log log);
};

} // namespace kavoro
