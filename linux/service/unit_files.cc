#include "linux/service/unit_files.h"

#include <charconv>
#include <utility>

#include "linux/text/text.h"

namespace dorvane {
namespace {

constexpr std::string_view kEscapedSpace = "\\x20";
// Upstart learnt the kill stanza after this version.
constexpr UpstartVersion kLastUpstartWithoutKill = {0, 6, 5};

constexpr std::string_view kSystemdTemplate = R"unit([Unit]
Description={{.description}}
ConditionFileIsExecutable={{.command}}


[Service]
StartLimitInterval=5
StartLimitBurst=10
ExecStart={{.command}}







Restart=always

RestartSec=120
EnvironmentFile=-/etc/sysconfig/{{.name}}

[Install]
WantedBy=multi-user.target
)unit";

// The two lines after "script" hold one tab each. Without the kill stanza its line stays, empty.
constexpr std::string_view kUpstartTemplate = R"job(# {{.description}}

description    "{{.displayName}}"

{{.kill}}

start on filesystem or runlevel [2345]
stop on runlevel [!2345]

respawn
respawn limit 10 5
umask 022

console none

pre-start script
    test -x {{.executable}} || { stop; exit 0; }
end script

# Start
script
	
	
	if [ -f "/etc/sysconfig/{{.name}}" ]; then
		set -a
		source /etc/sysconfig/{{.name}}
		set +a
	fi

	exec {{.executable}}
end script
)job";
constexpr std::string_view kKillStanza = "kill signal INT";

constexpr std::string_view kOpenRCTemplate = R"script(#!/sbin/openrc-run
supervisor=supervise-daemon
name="{{.displayName}}"
description="{{.description}}"
command={{.command}}
name=$(basename $(readlink -f $command))
supervise_daemon_args="--stdout /var/log/${name}.log --stderr /var/log/${name}.err"


)script";

// runsv starts ./run with its own output as standard output; the agent's errors join it there, so a log
// service, where the administrator adds one, gets both.
constexpr std::string_view kRunitTemplate = R"script(#!/bin/sh
# {{.description}}
exec 2>&1
exec "{{.executable}}"
)script";

// The header values start in the 22nd column. An empty pid file must not read as running: /proc//stat
// is /proc/stat. Stop keeps the pid file while the agent may still be running, so that status and a
// later stop still find it.
constexpr std::string_view kSysVTemplate = R"script(#!/bin/sh
# For RedHat and cousins:
# chkconfig: - 99 01
# description: {{.description}}
# processname: {{.executable}}

### BEGIN INIT INFO
# Provides:          {{.name}}
# Required-Start:
# Required-Stop:
# Default-Start:     2 3 4 5
# Default-Stop:      0 1 6
# Short-Description: {{.displayName}}
# Description:       {{.description}}
### END INIT INFO

cmd="{{.executable}}"

name=$(basename "$(readlink -f "$0")")
pid_file="/var/run/$name.pid"
stdout_log="/var/log/$name.log"
stderr_log="/var/log/$name.err"

[ -e /etc/sysconfig/$name ] && . /etc/sysconfig/$name

is_running() {
	pid=$(cat "$pid_file" 2>/dev/null) && [ -n "$pid" ] && cat "/proc/$pid/stat" >/dev/null 2>&1
}

start_agent() {
	if is_running; then
		echo "Already started"
		return 0
	fi
	echo "Starting $name"
	"$cmd" >>"$stdout_log" 2>>"$stderr_log" &
	echo $! >"$pid_file"
	if ! is_running; then
		echo "Unable to start, see $stdout_log and $stderr_log"
		return 1
	fi
}

stop_agent() {
	if ! is_running; then
		echo "Not running"
		return 0
	fi
	printf '%s' "Stopping $name.."
	kill "$(cat "$pid_file")"
	tries=0
	while [ "$tries" -lt 10 ] && is_running; do
		printf '.'
		sleep 1
		tries=$((tries + 1))
	done
	echo
	if is_running; then
		echo "Not stopped; may still be shutting down or shutdown may have failed"
		return 1
	fi
	echo "Stopped"
	rm -f "$pid_file"
}

case "$1" in
	start)
		start_agent
		;;
	stop)
		stop_agent
		;;
	restart)
		stop_agent
		if is_running; then
			echo "Unable to stop, will not attempt to start"
			exit 1
		fi
		start_agent
		;;
	status)
		if is_running; then
			echo "Running"
		else
			echo "Stopped"
			exit 1
		fi
		;;
	*)
		echo "Usage: $0 {start|stop|restart|status}"
		exit 1
		;;
esac
)script";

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

// `templateText` with each "{{.key}}" replaced by the value of `key`, unaltered: the files take the
// names and paths as they are.
std::string Fill(std::string_view templateText, const ServiceConfig& config, const std::string& executable,
                 std::string_view killStanza = {}) {
  const std::string command = EscapePath(executable);
  const std::pair<std::string_view, std::string_view> fields[] = {
      {"name", config.name},   {"displayName", config.displayName}, {"description", config.description},
      {"executable", executable}, {"command", command},             {"kill", killStanza},
  };
  return FillPlaceholders(templateText, [&fields](std::string_view key) -> std::optional<std::string> {
    for (const auto& [name, value] : fields) {
      if (name == key) return std::string(value);
    }
    return std::nullopt;
  });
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
  for (size_t at = output.find(kUpstartVersionLead); at != std::string_view::npos;
       at = output.find(kUpstartVersionLead, at + 1)) {
    size_t start = at + kUpstartVersionLead.size();
    if (std::optional<size_t> end = MatchVersionTail(output, start, 3)) {
      return SplitVersion(output.substr(start, *end - start));
    }
  }
  return std::nullopt;
}

std::string RenderSystemdUnit(const ServiceConfig& config, const std::string& executable) {
  return Fill(kSystemdTemplate, config, executable);
}

std::string RenderUpstartJob(const ServiceConfig& config, const std::string& executable,
                             const std::optional<UpstartVersion>& version) {
  const bool killStanza = !version || *version > kLastUpstartWithoutKill;
  return Fill(kUpstartTemplate, config, executable, killStanza ? kKillStanza : "");
}

std::string RenderOpenRCScript(const ServiceConfig& config, const std::string& executable) {
  return Fill(kOpenRCTemplate, config, executable);
}

std::string RenderRunitRun(const ServiceConfig& config, const std::string& executable) {
  return Fill(kRunitTemplate, config, executable);
}

std::string RenderSysVScript(const ServiceConfig& config, const std::string& executable) {
  return Fill(kSysVTemplate, config, executable);
}

}  // namespace dorvane
