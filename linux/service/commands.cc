/*
 * Judges how a started program ended and puts a failure into one line of text. DescribeOutcome
 * makes that judgement for both paths: RunManagerCommand hands its text on to the caller, while
 * QueryInitctlVersion uses it only as a test of success and drops the text. QueryUpstartVersion
 * then parses what the query printed. No state is kept between calls, so each version query starts
 * initctl anew.
 */
#include "linux/service/commands.h"

#include <signal.h>

#include <cstdio>
#include <utility>

namespace dorvane {
namespace {

// The names Linux's C library gives the signals, in lower case.
constexpr std::pair<int, const char*> kSignalNames[] = {
    {SIGHUP, "hangup"},
    {SIGINT, "interrupt"},
    {SIGQUIT, "quit"},
    {SIGILL, "illegal instruction"},
    {SIGTRAP, "trace/breakpoint trap"},
    {SIGABRT, "aborted"},
    {SIGBUS, "bus error"},
    {SIGFPE, "floating point exception"},
    {SIGKILL, "killed"},
    {SIGUSR1, "user defined signal 1"},
    {SIGSEGV, "segmentation fault"},
    {SIGUSR2, "user defined signal 2"},
    {SIGPIPE, "broken pipe"},
    {SIGALRM, "alarm clock"},
    {SIGTERM, "terminated"},
    {SIGSTKFLT, "stack fault"},
    {SIGCHLD, "child exited"},
    {SIGCONT, "continued"},
    {SIGSTOP, "stopped (signal)"},
    {SIGTSTP, "stopped"},
    {SIGTTIN, "stopped (tty input)"},
    {SIGTTOU, "stopped (tty output)"},
    {SIGURG, "urgent I/O condition"},
    {SIGXCPU, "CPU time limit exceeded"},
    {SIGXFSZ, "file size limit exceeded"},
    {SIGVTALRM, "virtual timer expired"},
    {SIGPROF, "profiling timer expired"},
    {SIGWINCH, "window changed"},
    {SIGIO, "I/O possible"},
    {SIGPWR, "power failure"},
    {SIGSYS, "bad system call"},
};

// A null result means only that the character has no short escape, not that it is printable: 0x1b
// gives null too, and QuoteText must still catch it.
const char* NamedEscape(char c) {
  switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\f': return "\\f";
    case '\n': return "\\n";
    case '\r': return "\\r";
    case '\t': return "\\t";
    case '\v': return "\\v";
    case '"': return "\\\"";
    case '\\': return "\\\\";
    default: return nullptr;
  }
}

}  // namespace

std::string QuoteText(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would pass the test for control
    // characters; unsigned, the bytes of UTF-8 text are copied unchanged.
    unsigned char byte = static_cast<unsigned char>(c);
    // Tried before the range test, else a newline (0x0a) would come out as \x0a instead of \n.
    if (const char* escape = NamedEscape(c)) {
      quoted += escape;
    } else if (byte < 0x20 || byte == 0x7f) {
      // Four characters and the terminating null: byte 0x1b becomes \x1b.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      quoted += hex;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string SignalName(int signal) {
  for (const auto& [number, name] : kSignalNames) {
    if (number == signal) return name;
  }
  return "signal " + std::to_string(signal);
}

ServiceError DescribeOutcome(const std::string& program, const ProgramResult& result) {
  if (!result.started) return QuoteText(program) + " failed: " + result.error;
  // Tested before the exit status, so a program ended by SIGKILL reads "signal: killed" whatever
  // exitStatus holds.
  if (result.signaled) return "signal: " + SignalName(result.signal);
  if (result.exitStatus != 0) return "exit status " + std::to_string(result.exitStatus);
  return std::nullopt;
}

ServiceError RunManagerCommand(const ManagerCommand& command) {
  return DescribeOutcome(command.program, RunDirect(command.program, command.args));
}

std::optional<std::string> QueryInitctlVersion() {
  ProgramResult result = Sys().RunProgram({kInitctlPath, {"--version"}, std::nullopt, true});
  // A text here means failure, so output printed before a nonzero exit is discarded.
  if (DescribeOutcome(kInitctlPath, result)) return std::nullopt;
  return result.output;
}

std::optional<UpstartVersion> QueryUpstartVersion() {
  std::optional<std::string> output = QueryInitctlVersion();
  return output ? ParseUpstartVersion(*output) : std::nullopt;
}

}  // namespace dorvane
