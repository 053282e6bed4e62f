#include "linux/service/unit_files.h"

#include <cctype>
#include <charconv>

namespace dorvane {
namespace {

constexpr std::string_view kEscapedSpace = "\\x20";
constexpr std::string_view kUpstartMarker = "initctl (upstart ";
// Upstart learnt the kill stanza after this version.
constexpr UpstartVersion kLastUpstartWithoutKill = {0, 6, 5};
// The init-script header keys are padded so that their values start in this column.
constexpr size_t kHeaderValueColumn = 22;

std::string SysconfigPath(const ServiceConfig& config) { return "/etc/sysconfig/" + config.name; }

bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// Matches `\d+.\d+.\d+\)` at `text[at]`, trying the longest digit runs first as a regular expression
// engine would; gives the end of the last digit run.
std::optional<size_t> MatchVersionTail(std::string_view text, size_t at, int runsLeft) {
  size_t digitsEnd = at;
  while (digitsEnd < text.size() && IsDigit(text[digitsEnd])) ++digitsEnd;
  for (size_t end = digitsEnd; end > at; --end) {
    if (runsLeft == 1) {
      if (end < text.size() && text[end] == ')') return end;
      continue;
    }
    if (end >= text.size() || text[end] == '\n') continue;
    if (std::optional<size_t> last = MatchVersionTail(text, end + 1, runsLeft - 1)) return last;
  }
  return std::nullopt;
}

std::optional<int> ParseWholeNumber(std::string_view text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<UpstartVersion> SplitVersion(std::string_view group) {
  UpstartVersion version;
  for (size_t i = 0; i < version.size(); ++i) {
    size_t point = group.find('.');
    bool last = i + 1 == version.size();
    if (last != (point == std::string_view::npos)) return std::nullopt;  // not three parts
    std::optional<int> number = ParseWholeNumber(group.substr(0, point));
    if (!number) return std::nullopt;
    version[i] = *number;
    if (!last) group.remove_prefix(point + 1);
  }
  return version;
}

std::string HeaderLine(std::string_view key, std::string_view value) {
  std::string line = "# ";
  line += key;
  line += ':';
  line.resize(kHeaderValueColumn - 1, ' ');
  return line + std::string(value) + "\n";
}

}  // namespace

std::string EscapePath(std::string_view path) {
  std::string escaped;
  for (char c : path) {
    if (c == ' ') {
      escaped += kEscapedSpace;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::optional<UpstartVersion> ParseUpstartVersion(std::string_view output) {
  for (size_t at = output.find(kUpstartMarker); at != std::string_view::npos;
       at = output.find(kUpstartMarker, at + 1)) {
    size_t start = at + kUpstartMarker.size();
    if (std::optional<size_t> end = MatchVersionTail(output, start, 3)) {
      return SplitVersion(output.substr(start, *end - start));
    }
  }
  return std::nullopt;
}

std::string RenderSystemdUnit(const ServiceConfig& config, const std::string& executable) {
  const std::string escaped = EscapePath(executable);
  return "[Unit]\n"
         "Description=" + config.description + "\n"
         "ConditionFileIsExecutable=" + escaped + "\n"
         "\n"
         "\n"
         "[Service]\n"
         "StartLimitInterval=5\n"
         "StartLimitBurst=10\n"
         "ExecStart=" + escaped + "\n"
         "\n\n\n\n\n\n\n"
         "Restart=always\n"
         "\n"
         "RestartSec=120\n"
         "EnvironmentFile=-" + SysconfigPath(config) + "\n"
         "\n"
         "[Install]\n"
         "WantedBy=multi-user.target\n";
}

std::string RenderUpstartJob(const ServiceConfig& config, const std::string& executable,
                             const std::optional<UpstartVersion>& version) {
  const bool killStanza = !version || *version > kLastUpstartWithoutKill;
  const std::string sysconfig = SysconfigPath(config);
  return "# " + config.description + "\n"
         "\n"
         "description    \"" + config.displayName + "\"\n"
         "\n" +
         (killStanza ? "kill signal INT\n" : "\n") +
         "\n"
         "start on filesystem or runlevel [2345]\n"
         "stop on runlevel [!2345]\n"
         "\n"
         "respawn\n"
         "respawn limit 10 5\n"
         "umask 022\n"
         "\n"
         "console none\n"
         "\n"
         "pre-start script\n"
         "    test -x " + executable + " || { stop; exit 0; }\n"
         "end script\n"
         "\n"
         "# Start\n"
         "script\n"
         "\t\n"
         "\t\n"
         "\tif [ -f \"" + sysconfig + "\" ]; then\n"
         "\t\tset -a\n"
         "\t\tsource " + sysconfig + "\n"
         "\t\tset +a\n"
         "\tfi\n"
         "\n"
         "\texec " + executable + "\n"
         "end script\n";
}

std::string RenderOpenRCScript(const ServiceConfig& config, const std::string& executable) {
  return "#!/sbin/openrc-run\n"
         "supervisor=supervise-daemon\n"
         "name=\"" + config.displayName + "\"\n"
         "description=\"" + config.description + "\"\n"
         "command=" + EscapePath(executable) + "\n"
         "name=$(basename $(readlink -f $command))\n"
         "supervise_daemon_args=\"--stdout /var/log/${name}.log --stderr /var/log/${name}.err\"\n"
         "\n"
         "\n";
}

std::string RenderSysVScript(const ServiceConfig& config, const std::string& executable) {
  return "#!/bin/sh\n"
         "# For RedHat and cousins:\n"
         "# chkconfig: - 99 01\n"
         "# description: " + config.description + "\n"
         "# processname: " + executable + "\n"
         "\n"
         "### BEGIN INIT INFO\n" +
         HeaderLine("Provides", executable) +
         "# Required-Start:\n"
         "# Required-Stop:\n" +
         HeaderLine("Default-Start", "2 3 4 5") +
         HeaderLine("Default-Stop", "0 1 6") +
         HeaderLine("Short-Description", config.displayName) +
         HeaderLine("Description", config.description) +
         "### END INIT INFO\n"
         "\n"
         "cmd=\"" + executable + "\"\n"
         "\n"
         "name=$(basename \"$(readlink -f \"$0\")\")\n"
         "pid_file=\"/var/run/$name.pid\"\n"
         "stdout_log=\"/var/log/$name.log\"\n"
         "stderr_log=\"/var/log/$name.err\"\n"
         "\n"
         "[ -e /etc/sysconfig/$name ] && . /etc/sysconfig/$name\n"
         "\n"
         // An empty pid file must not read as running: /proc//stat is /proc/stat.
         "is_running() {\n"
         "\tpid=$(cat \"$pid_file\" 2>/dev/null) && [ -n \"$pid\" ] && cat \"/proc/$pid/stat\" >/dev/null 2>&1\n"
         "}\n"
         "\n"
         "start_agent() {\n"
         "\tif is_running; then\n"
         "\t\techo \"Already started\"\n"
         "\t\treturn 0\n"
         "\tfi\n"
         "\techo \"Starting $name\"\n"
         "\t\"$cmd\" >>\"$stdout_log\" 2>>\"$stderr_log\" &\n"
         "\techo $! >\"$pid_file\"\n"
         "\tif ! is_running; then\n"
         "\t\techo \"Unable to start, see $stdout_log and $stderr_log\"\n"
         "\t\treturn 1\n"
         "\tfi\n"
         "}\n"
         "\n"
         // The pid file stays while the agent may still be running, so that status and a later stop
         // still find it.
         "stop_agent() {\n"
         "\tif ! is_running; then\n"
         "\t\techo \"Not running\"\n"
         "\t\treturn 0\n"
         "\tfi\n"
         "\tprintf '%s' \"Stopping $name..\"\n"
         "\tkill \"$(cat \"$pid_file\")\"\n"
         "\ttries=0\n"
         "\twhile [ \"$tries\" -lt 10 ] && is_running; do\n"
         "\t\tprintf '.'\n"
         "\t\tsleep 1\n"
         "\t\ttries=$((tries + 1))\n"
         "\tdone\n"
         "\techo\n"
         "\tif is_running; then\n"
         "\t\techo \"Not stopped; may still be shutting down or shutdown may have failed\"\n"
         "\t\treturn 1\n"
         "\tfi\n"
         "\techo \"Stopped\"\n"
         "\trm -f \"$pid_file\"\n"
         "}\n"
         "\n"
         "case \"$1\" in\n"
         "\tstart)\n"
         "\t\tstart_agent\n"
         "\t\t;;\n"
         "\tstop)\n"
         "\t\tstop_agent\n"
         "\t\t;;\n"
         "\trestart)\n"
         "\t\tstop_agent\n"
         "\t\tif is_running; then\n"
         "\t\t\techo \"Unable to stop, will not attempt to start\"\n"
         "\t\t\texit 1\n"
         "\t\tfi\n"
         "\t\tstart_agent\n"
         "\t\t;;\n"
         "\tstatus)\n"
         "\t\tif is_running; then\n"
         "\t\t\techo \"Running\"\n"
         "\t\telse\n"
         "\t\t\techo \"Stopped\"\n"
         "\t\t\texit 1\n"
         "\t\tfi\n"
         "\t\t;;\n"
         "\t*)\n"
         "\t\techo \"Usage: $0 {start|stop|restart|status}\"\n"
         "\t\texit 1\n"
         "\t\t;;\n"
         "esac\n";
}

}  // namespace dorvane
