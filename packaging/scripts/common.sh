# shellcheck shell=sh
# The agent finds the init system itself, so these scripts only call its command words and work alike
# on systemd, Upstart, OpenRC, runit and System V guests, and in an image being built, where the agent
# registers itself with the image's own init system and `start` fails. The service is never a reason to
# fail the package operation: a guest whose init system refuses, or a service that is not running, gets
# a warning.
agent=/opt/dorvane/dorvane
state_dir=/opt/dorvane
# Where the agent keeps its state when its own folder cannot take it (read-only, full).
kept_state_dir=/var/lib/dorvane

# Runs one command word; on failure shows the agent's own error line, unless asked to stay quiet.
agent_word() {
  word=$1
  quiet=${2:-}
  if output=$("$agent" "$word" 2>&1); then
    return 0
  fi
  [ -n "$quiet" ] || echo "dorvane: '$word' did not succeed: $output" >&2
  return 1
}

# Debian's way of keeping services from starting where they must not run, such as an image being
# built in a chroot: a policy-rc.d that answers 101 forbids the start.
start_allowed() {
  command -v policy-rc.d >/dev/null 2>&1 || return 0
  rc=0
  policy-rc.d dorvane start >/dev/null 2>&1 || rc=$?
  [ "$rc" -ne 101 ]
}

# First installation: register, then start.
register_and_start() {
  agent_word install || true
  if start_allowed; then agent_word start || true; fi
}

# Upgrade: the new binary is in place; a registration that is missing (removed by hand, say) is made
# again, one that exists is kept as it is, and the running service is replaced by the new binary.
restart_after_upgrade() {
  agent_word install quiet || true
  if start_allowed; then
    agent_word stop quiet || true
    agent_word start || true
  fi
}

# Removal: stop, then unregister. Nothing of the record's state is touched.
stop_and_unregister() {
  agent_word stop quiet || true
  agent_word uninstall || true
}

# Purge: the state the agent kept beside itself or in /var/lib, the run-level links that System V
# unregistration leaves, and the logs the OpenRC and System V service files write.
remove_state() {
  rm -f "$state_dir/log.log" "$state_dir/diskpart.sh" "$kept_state_dir/log.log" "$kept_state_dir/diskpart.sh" \
    /var/log/dorvane.log /var/log/dorvane.err
  for link in /etc/rc2.d/S50dorvane /etc/rc3.d/S50dorvane /etc/rc4.d/S50dorvane /etc/rc5.d/S50dorvane \
    /etc/rc0.d/K02dorvane /etc/rc1.d/K02dorvane /etc/rc6.d/K02dorvane; do
    if [ -L "$link" ] && [ "$(readlink "$link")" = /etc/init.d/dorvane ]; then rm -f "$link"; fi
  done
  rmdir "$state_dir" "$kept_state_dir" 2>/dev/null || true
}
