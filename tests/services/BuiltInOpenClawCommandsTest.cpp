/*
 * Runs the catalog's uninstall and start commands for openclaw through ShellService in a temporary
 * home, with small scripts in place of npm, pip3 and openclaw. Each case lays out the files, puts
 * their folders on the search path through .zprofile, runs the command, and judges it by its exit
 * code, its output and the files that remain.
 */
#include "services/SoftwareCatalogSource.h"

#include "services/ShellService.h"
#include "support/HomeLimitedPkill.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace kavoro;

namespace {

// Relies on openclaw being the first entry of the default catalog; with another entry in front,
// both tests would run the wrong program's commands.
const SoftwareCatalogEntry& builtInOpenClaw() {
    return SoftwareCatalogSource::defaultCatalog().at(0);
}

// The built-in uninstall with npm standing in for the package manager (npm is not part of the
// build): the user's agent data goes only once the program is really gone.
TEST(BuiltInOpenClawCommands, UninstallKeepsTheDataUnlessTheProgramIsGone) {
    const QByteArray npmRemoving = "#!/bin/sh\n"
                                   "echo \"npm $*\" >> \"$HOME/npm-calls\"\n"
                                   "rm -f \"$HOME/npm-global/bin/openclaw\"\n"
                                   "echo 'removed 1 package'\n";
    const QByteArray npmFailing = "#!/bin/sh\necho 'npm error code EACCES' >&2\nexit 243\n";
    const QByteArray pipRunning = "#!/bin/sh\necho 'Successfully uninstalled openclaw'\n";
    // In the third row npm does remove its own copy, but the one in "elsewhere" is still found.
    // The command must then fail, keep the data and name the path of the remaining copy in its
    // error output.
    const struct {
        const char* name;
        QString command; // empty: the built-in one
        QByteArray npm;
        bool otherCopyOnPath;
        bool succeeds;
        bool dataKept;
        bool programLeft;
    } cases[] = {
        {"npm removes the program", {}, npmRemoving, false, true, false, false},
        {"npm fails", {}, npmFailing, false, false, true, true},
        {"another openclaw still on the search path", {}, npmRemoving, true, false, true, true},
        // What the old command did where pip runs: the data went and the npm program stayed.
        {"old pip command", QStringLiteral("pip3 uninstall openclaw -y && rm -rf ~/.openclaw"), npmRemoving,
         false, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TemporaryHome home;
        home.write("tools/npm", c.npm, true);
        home.write("tools/pip3", pipRunning, true);
        home.write("npm-global/bin/openclaw", "#!/bin/sh\necho openclaw\n", true);
        home.write(".openclaw/bin/openclaw", "#!/bin/sh\necho openclaw\n", true);
        home.write(".openclaw/agents/main/memory.md", "the user's agent data");
        if (c.otherCopyOnPath)
            home.write("elsewhere/openclaw", "#!/bin/sh\n", true);
        // The tools folder comes first, so the scripts are found before any npm or pip3 installed
        // on the machine.
        home.write(".zprofile", "export PATH=\"$HOME/tools:$HOME/npm-global/bin:$HOME/elsewhere:$PATH\"\n");
        ShellService shell(home.path());
        const QString command = c.command.isEmpty() ? builtInOpenClaw().uninstallCommand : c.command;
        const ShellResult result = test::await(shell.run(command));
        EXPECT_EQ(result.exitCode == 0, c.succeeds) << qPrintable(result.output + result.error);
        EXPECT_EQ(QFile::exists(home.filePath(".openclaw/agents/main/memory.md")), c.dataKept);
        // The copy in .openclaw/bin is not counted, since it lies inside the data folder and goes
        // with it.
        EXPECT_EQ(QFile::exists(home.filePath("npm-global/bin/openclaw")) ||
                      QFile::exists(home.filePath("elsewhere/openclaw")),
                  c.programLeft);
        if (c.otherCopyOnPath) {
            EXPECT_TRUE(result.error.contains(home.filePath("elsewhere/openclaw")))
                << qPrintable(result.error);
        }
    }
}

TEST(BuiltInOpenClawCommands, StartRunsTheGatewayCommandTheProgramHas) {
    test::TemporaryHome home;
    // Printing the arguments in brackets shows that the program ran once with "gateway" alone.
    // echo adds a line break that the expected text lacks, so the comparison relies on run()
    // trimming its output.
    home.write("bin/openclaw", "#!/bin/sh\necho \"[$*]\"\n", true);
    home.write(".zprofile", "export PATH=\"$HOME/bin:$PATH\"\n");
    ShellService shell(home.path());
    EXPECT_EQ(test::await(shell.run(builtInOpenClaw().startCommand)).output, QStringLiteral("[gateway]"));
}

} // namespace
