/*
 * Runs connection steps through a real shell in a temporary home and compares the full text they
 * log. The runner writes a title, the command's output and then an outcome line for success, a
 * non-zero exit or a failed launch. Transcript puts output chunks in brackets and lines sent to a
 * separate callback without them, so one string shows the order and the channel of what was
 * written.
 */
#include "services/StepRunner.h"

#include "services/ShellLaunchError.h"
#include "services/ShellService.h"
#include "support/TaskProbe.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace kavoro;
using namespace kavoro::test;

namespace {

// The wording of the QQ sheet, and the install service's, whose lines go with the output.
const StepRunner::Lines qqLines{"\n▶ %1...\n", "✅ 完成\n", "⚠️ 退出码: %1\n", "❌ %1\n"};
// The fourth text, for a failed launch, is empty here, so in that case nothing follows the title.
const StepRunner::Lines installLines{
    ">>> 正在安装 %1...\n", "\n✅ 安装完成\n", "\n❌ 安装失败 (exit code: %1)\n", {}};

// The callbacks hold a pointer to this object, so it must outlive the run. Without a line callback
// the runner's own lines go to the output callback and come out in brackets too.
struct Transcript {
    QString text;
    StepRunner::Log log(bool ownLines) {
        StepRunner::Log log{[this](const QString& chunk) { text += "[" + chunk + "]"; }};
        if (ownLines)
            log.line = [this](const QString& line) { text += line; };
        return log;
    }
};

} // namespace

TEST(StepRunner, WritesTheTitleAndOutcomeOfEachStep) {
    struct Case {
        const char* name;
        QString command;
        bool launches;
        StepRunner::Lines lines;
        bool ownLines;
        std::optional<qint32> status;
        QString transcript; // "<launch error>" stands for the shell runner's text
    };
    // The title holds %2 and the secret holds %t, to show that inserted text is passed on as it is
    // and not read as another placeholder. A command that exits with 127 did launch, so it counts
    // as a status and not as a launch failure.
    const Case cases[] = {
        {"success", "echo \"$STEP_SECRET\"", true, qqLines, true, 0,
         "\n▶ 写入 %2 配置...\n[s3cr%t\n]✅ 完成\n"},
        {"non-zero", "echo half; exit 3", true, qqLines, true, 3,
         "\n▶ 写入 %2 配置...\n[half\n]⚠️ 退出码: 3\n"},
        {"launch failure", "echo never", false, qqLines, true, std::nullopt,
         "\n▶ 写入 %2 配置...\n❌ <launch error>\n"},
        {"lines with the output, success", "printf ok", true, installLines, false, 0,
         "[>>> 正在安装 写入 %2 配置...\n][ok][\n✅ 安装完成\n]"},
        {"lines with the output, non-zero", "exit 127", true, installLines, false, 127,
         "[>>> 正在安装 写入 %2 配置...\n][\n❌ 安装失败 (exit code: 127)\n]"},
        {"an empty text writes nothing", "echo never", false, installLines, false, std::nullopt,
         "[>>> 正在安装 写入 %2 配置...\n]"},
    };
    TemporaryHome home;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShellService shell(home.path());
        if (!c.launches)
            shell.setShellProgram(home.filePath("no-such-shell"));
        ConnectionStep step{"写入 %2 配置", c.command};
        step.environment.insert("STEP_SECRET", "s3cr%t");
        Transcript transcript;
        const StepRunner::Outcome outcome =
            await(StepRunner::runStep(shell, step, c.lines, transcript.log(c.ownLines)));
        // No status exists when the shell never started, and an empty optional is not equal to 0,
        // so the next check expects no success there.
        EXPECT_EQ(outcome.exitStatus, c.status);
        EXPECT_EQ(outcome.succeeded(), c.status == 0);
        EXPECT_EQ(bool(outcome.launchFailure), !c.launches);
        QString expected = c.transcript;
        if (outcome.launchFailure) {
            // Only a ShellLaunchError is caught. A failure of another type leaves the test as an
            // exception and fails it.
            try {
                std::rethrow_exception(outcome.launchFailure);
            } catch (const ShellLaunchError& error) {
                EXPECT_FALSE(error.displayText().isEmpty());
                expected.replace("<launch error>", error.displayText());
            }
        }
        EXPECT_EQ(transcript.text, expected);
    }
}

TEST(StepRunner, RunsEveryStepWhateverTheOneBeforeGave) {
    TemporaryHome home;
    ShellService shell(home.path());
    // The failing step comes first, so stopping at a failure would leave a single outcome instead
    // of three.
    const QList<ConnectionStep> steps{{"一", "exit 2"}, {"二", "echo two"}, {"三", "exit 0"}};
    Transcript transcript;
    const QList<StepRunner::Outcome> outcomes =
        await(StepRunner::runSteps(shell, steps, qqLines, transcript.log(true)));
    ASSERT_EQ(outcomes.size(), 3);
    EXPECT_EQ(outcomes[0].exitStatus, 2);
    EXPECT_EQ(outcomes[1].exitStatus, 0);
    EXPECT_EQ(outcomes[2].exitStatus, 0);
    // The steps must run one after another, as each title comes only after the outcome of the step
    // before. The third prints nothing, so its outcome follows its title directly.
    EXPECT_EQ(
        transcript.text,
        "\n▶ 一...\n⚠️ 退出码: 2\n\n▶ 二...\n[two\n]✅ 完成\n\n▶ 三...\n✅ 完成\n");
}
