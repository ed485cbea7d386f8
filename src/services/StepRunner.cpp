/*
 * Runs shell steps one at a time and reports each to the caller's log. `runStep` awaits the shell
 * and turns a launch error into an outcome, so `runSteps` can go on to the next step and collect
 * one outcome for each.
 */
#include "services/StepRunner.h"

#include "services/ShellLaunchError.h"
#include "services/ShellService.h"

namespace kavoro {

namespace {

// A text without "%1" skips `arg`, which would print a Qt warning about the missing place marker.
void write(const StepRunner::Handler& line, const QString& text, const QString& value = {}) {
    if (!text.isEmpty())
        line(text.contains(QLatin1String("%1")) ? text.arg(value) : text);
}

} // namespace

QCoro::Task<StepRunner::Outcome> StepRunner::runStep(ShellService& shell, ConnectionStep step, Lines lines,
                                                     Log log) {
    const Handler line = log.line ? log.line : log.output;
    write(line, lines.title, step.desc);
    Outcome outcome;
    try {
        outcome.exitStatus = co_await shell.runWithStreaming(step.cmd, log.output, step.environment);
    } catch (const ShellLaunchError& error) {
        outcome.launchFailure = std::current_exception();
        write(line, lines.notLaunched, error.displayText());
        co_return outcome;
    }
    // Only the catch branch leaves `exitStatus` empty and it has already returned, so the
    // dereference below always finds a value.
    if (outcome.succeeded())
        write(line, lines.done);
    else
        write(line, lines.exitStatus, QString::number(*outcome.exitStatus));
    co_return outcome;
}

QCoro::Task<QList<StepRunner::Outcome>> StepRunner::runSteps(ShellService& shell, QList<ConnectionStep> steps,
                                                             Lines lines, Log log) {
    QList<Outcome> outcomes;
    outcomes.reserve(steps.size());
    for (const ConnectionStep& step : steps)
        outcomes.append(co_await runStep(shell, step, lines, log));
    co_return outcomes;
}

} // namespace kavoro
