// The files install writes for the agent at /opt/dorvane/dorvane with the usual configuration, written
// out whole, for the tests that check what install made.
#ifndef DORVANE_LINUX_SERVICE_TEST_INSTALLED_FILES_H_
#define DORVANE_LINUX_SERVICE_TEST_INSTALLED_FILES_H_

#include "linux/service/unit_files.h"

namespace dorvane {

// Spells out, byte for byte, the text that each renderer in unit_files.cc gives for this path and
// configuration. The expected texts are literals rather than calls to those renderers, so a
// changed template shows up as a difference instead of changing both sides. Any edit to a
// template, blank lines and tabs included, therefore needs the same edit here.
inline constexpr const char* kExecutable = "/opt/dorvane/dorvane";
// The three values differ, so a template that used the wrong placeholder would yield different
// text.
inline const ServiceConfig kConfig = {"dorvane", "ostrilan cloud service", "https://www.ostrilan.example"};

// The path has no space, so EscapePath leaves it unchanged here; "/opt/a b" would appear as
// "/opt/a\x20b". The "-" before the environment file's path lets the service start when that file
// is absent.
inline constexpr char kSystemdUnit[] =
    "[Unit]\n"
    "Description=https://www.ostrilan.example\n"
    "ConditionFileIsExecutable=/opt/dorvane/dorvane\n"
    "\n"
    "\n"
    "[Service]\n"
    "StartLimitInterval=5\n"
    "StartLimitBurst=10\n"
    "ExecStart=/opt/dorvane/dorvane\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "\n"
    "Restart=always\n"
    "\n"
    "RestartSec=120\n"
    "EnvironmentFile=-/etc/sysconfig/dorvane\n"
    "\n"
    "[Install]\n"
    "WantedBy=multi-user.target\n";

// Rendered for an unknown version or one above 0.6.5, such as 0.6.6; for 0.6.5 the kill line would
// be empty. "set -a" exports what the sourced file assigns, so the agent inherits it through exec.
inline constexpr char kUpstartJobWithKill[] =
    "# https://www.ostrilan.example\n"
    "\n"
    "description    \"ostrilan cloud service\"\n"
    "\n"
    "kill signal INT\n"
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
    "    test -x /opt/dorvane/dorvane || { stop; exit 0; }\n"
    "end script\n"
    "\n"
    "# Start\n"
    "script\n"
    "\t\n"
    "\t\n"
    "\tif [ -f \"/etc/sysconfig/dorvane\" ]; then\n"
    "\t\tset -a\n"
    "\t\tsource /etc/sysconfig/dorvane\n"
    "\t\tset +a\n"
    "\tfi\n"
    "\n"
    "\texec /opt/dorvane/dorvane\n"
    "end script\n";

// The second "name" must follow "command" and precede the log arguments, which expand it at once,
// giving /var/log/dorvane.log.
inline constexpr char kOpenRCScript[] =
    "#!/sbin/openrc-run\n"
    "supervisor=supervise-daemon\n"
    "name=\"ostrilan cloud service\"\n"
    "description=\"https://www.ostrilan.example\"\n"
    "command=/opt/dorvane/dorvane\n"
    "name=$(basename $(readlink -f $command))\n"
    "supervise_daemon_args=\"--stdout /var/log/${name}.log --stderr /var/log/${name}.err\"\n"
    "\n"
    "\n";

// The last exec replaces the shell, so the process runsv supervises is the agent itself.
inline constexpr char kRunitRun[] =
    "#!/bin/sh\n"
    "# https://www.ostrilan.example\n"
    "exec 2>&1\n"
    "exec \"/opt/dorvane/dorvane\"\n";

// The raw string needs its "script" delimiter because the text itself contains a parenthesis
// followed by a quote, which would end a plain one. The script resolves $0 through links, so its
// pid and log files keep one name however it is called.
inline constexpr char kSysVScript[] = R"script(#!/bin/sh
# For RedHat and cousins:
# chkconfig: - 99 01
# description: https://www.ostrilan.example
# processname: /opt/dorvane/dorvane

### BEGIN INIT INFO
# Provides:          dorvane
# Required-Start:
# Required-Stop:
# Default-Start:     2 3 4 5
# Default-Stop:      0 1 6
# Short-Description: ostrilan cloud service
# Description:       https://www.ostrilan.example
### END INIT INFO

cmd="/opt/dorvane/dorvane"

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

}  // namespace dorvane

#endif  // DORVANE_LINUX_SERVICE_TEST_INSTALLED_FILES_H_
