// The service files judged by the real tools of the init systems, and the System V script run for real
// against the built agent in namespaces of its own.
#include <stdlib.h>

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>

#include "linux/service/unit_files.h"
#include "linux/system/system.h"
#include "tests/support/test_support.h"

namespace dorvane {
namespace {

constexpr const char* kAgent = DORVANE_AGENT;
const ServiceConfig kConfig = {"dorvane", "ostrilan cloud service", "https://www.ostrilan.example"};

// Namespaces of their own, so that nothing a tool or the agent does reaches this machine's mounts,
// processes, host name or network.
constexpr const char* kIsolate = "unshare --mount --pid --fork --mount-proc --uts --ipc --net ";

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error together
};

Outcome RunBash(const std::string& text) {
  ProgramResult result = Sys().RunProgram({"bash", {"-c", text + " 2>&1"}, std::nullopt, true});
  if (!result.started || result.signaled) return {-1, result.error};
  return {result.exitStatus, result.output};
}

std::string Unavailable(const std::vector<std::string>& tools) {
  for (const std::string& tool : tools) {
    if (!Sys().FindProgram(tool)) return tool + " is not installed";
  }
  if (RunBash(std::string(kIsolate) + "true").status != 0) return "cannot make namespaces here";
  return "";
}

constexpr unsigned kExecutable = 0755;
constexpr unsigned kReadable = 0644;

// systemd's own checker accepts the unit for the built agent, also from a folder whose name has a space.
TEST(ServiceFilesTest, SystemdAcceptsTheUnit) {
  if (std::string why = Unavailable({"systemd-analyze", "unshare"}); !why.empty()) GTEST_SKIP() << why;
  ScopedTempDir dir;
  std::string spaced = dir.path() + "/ostrilan agent/dorvane";
  std::filesystem::create_directories(dir.path() + "/ostrilan agent");
  std::filesystem::copy_file(kAgent, spaced);

  for (const std::string& executable : {std::string(kAgent), spaced}) {
    SCOPED_TRACE(executable);
    std::string unit = dir.Write("units/dorvane.service", RenderSystemdUnit(kConfig, executable), kReadable);
    Outcome verify = RunBash(std::string(kIsolate) + "systemd-analyze verify --man=no '" + unit + "'");
    EXPECT_EQ(verify.status, 0);
    EXPECT_EQ(verify.output, "");
  }

  // The checker does judge the path: one that names no program is refused.
  std::string unit = dir.Write("units/dorvane.service", RenderSystemdUnit(kConfig, dir.path() + "/missing"), kReadable);
  EXPECT_NE(RunBash(std::string(kIsolate) + "systemd-analyze verify --man=no '" + unit + "'").status, 0);
}

// The OpenRC and System V scripts parse as POSIX shell scripts.
TEST(ServiceFilesTest, ScriptsParse) {
  if (std::string why = Unavailable({"dash", "unshare"}); !why.empty()) GTEST_SKIP() << why;
  ScopedTempDir dir;
  for (const auto& [name, text] : {std::pair{"openrc", RenderOpenRCScript(kConfig, kAgent)},
                                   std::pair{"sysv", RenderSysVScript(kConfig, kAgent)}}) {
    SCOPED_TRACE(name);
    std::string script = dir.Write(name, text, kExecutable);
    EXPECT_EQ(RunBash("dash -n '" + script + "'").status, 0);
    EXPECT_EQ(RunBash("bash --posix -n '" + script + "'").status, 0);
  }
}

// shellcheck finds nothing in the System V script but the fixed line that reads the settings file.
TEST(ServiceFilesTest, ShellcheckFindsOnlyTheSettingsLine) {
  if (std::string why = Unavailable({"shellcheck", "unshare"}); !why.empty()) GTEST_SKIP() << why;
  ScopedTempDir dir;
  std::string script = dir.Write("dorvane", RenderSysVScript(kConfig, kAgent), kExecutable);
  Outcome check = RunBash("shellcheck --shell=sh --format=gcc - < '" + script + "'");
  EXPECT_EQ(check.output,
            "-:24:21: note: Double quote to prevent globbing and word splitting. [SC2086]\n"
            "-:24:34: warning: ShellCheck can't follow non-constant source. Use a directive to specify location. "
            "[SC1090]\n"
            "-:24:49: note: Double quote to prevent globbing and word splitting. [SC2086]\n");
}

// Every action of the System V script, run for real: the agent starts and stops, the pid file follows.
TEST(ServiceFilesTest, SysVScriptDrivesTheAgent) {
  if (std::string why = Unavailable({"unshare", "mknod"}); !why.empty()) GTEST_SKIP() << why;
  ScopedTempDir dir;
  std::string script = dir.Write("init.d/dorvane", RenderSysVScript(kConfig, kAgent), kExecutable);
  // The guest gets its own /run (so /var/run), /var/log and an empty /dev: the agent finds no medium.
  std::string driver = dir.Write("driver", R"sh(script=$1
mount -t tmpfs tmpfs /run
[ -L /var/run ] || mount -t tmpfs tmpfs /var/run
mount -t tmpfs tmpfs /var/log
mount -t tmpfs tmpfs /dev && mknod -m 666 /dev/null c 1 3
step() { echo "== $1"; "$script" "$1"; echo "status $?"; }
agent() { echo "agent $(readlink "/proc/$(cat /var/run/dorvane.pid)/exe")"; }
step status; step stop; step start; agent
step status; step start; step restart; agent
step stop
[ -e /var/run/dorvane.pid ] || echo "no pid file"
[ -e /var/log/dorvane.log ] && [ -e /var/log/dorvane.err ] && echo "logs"
step status; step restart; step status; step stop; step reload
)sh", kReadable);
  Outcome run = RunBash(std::string(kIsolate) + "bash '" + driver + "' '" + script + "'");
  // How many dots the stop prints depends on how fast the agent ends.
  std::string transcript = std::regex_replace(run.output, std::regex("Stopping dorvane\\.\\.\\.*\n"), "Stopping dorvane..\n");
  EXPECT_EQ(transcript,
            "== status\nStopped\nstatus 1\n"
            "== stop\nNot running\nstatus 0\n"
            "== start\nStarting dorvane\nstatus 0\n"
            "agent " + std::string(kAgent) + "\n"
            "== status\nRunning\nstatus 0\n"
            "== start\nAlready started\nstatus 0\n"
            "== restart\nStopping dorvane..\nStopped\nStarting dorvane\nstatus 0\n"
            "agent " + std::string(kAgent) + "\n"
            "== stop\nStopping dorvane..\nStopped\nstatus 0\n"
            "no pid file\n"
            "logs\n"
            "== status\nStopped\nstatus 1\n"
            "== restart\nNot running\nStarting dorvane\nstatus 0\n"
            "== status\nRunning\nstatus 0\n"
            "== stop\nStopping dorvane..\nStopped\nstatus 0\n"
            "== reload\nUsage: " + script + " {start|stop|restart|status}\nstatus 1\n");
}

// An agent that does not end on the termination signal: stop gives up after ten waits and keeps the pid
// file, so status still sees it running and restart refuses to start a second one.
TEST(ServiceFilesTest, SysVScriptKeepsTrackOfAnAgentThatWillNotStop) {
  if (std::string why = Unavailable({"unshare"}); !why.empty()) GTEST_SKIP() << why;
  ScopedTempDir dir;
  std::string stubborn = dir.Write("stubborn", "#!/bin/sh\ntrap '' TERM\nwhile :; do sleep 1; done\n", kExecutable);
  std::string script = dir.Write("init.d/dorvane", RenderSysVScript(kConfig, stubborn), kExecutable);
  std::string driver = dir.Write("driver", R"sh(script=$1
mount -t tmpfs tmpfs /run
[ -L /var/run ] || mount -t tmpfs tmpfs /var/run
mount -t tmpfs tmpfs /var/log
step() { echo "== $1"; "$script" "$1"; echo "status $?"; }
step start; step restart; step status
kill -KILL "$(cat /var/run/dorvane.pid)"; sleep 1
step status
)sh", kReadable);
  Outcome run = RunBash(std::string(kIsolate) + "bash '" + driver + "' '" + script + "'");
  EXPECT_EQ(run.output,
            "== start\nStarting dorvane\nstatus 0\n"
            "== restart\nStopping dorvane............\n"
            "Not stopped; may still be shutting down or shutdown may have failed\n"
            "Unable to stop, will not attempt to start\nstatus 1\n"
            "== status\nRunning\nstatus 0\n"
            "== status\nStopped\nstatus 1\n");
}

}  // namespace
}  // namespace dorvane
