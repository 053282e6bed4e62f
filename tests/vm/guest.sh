#!/bin/sh
# The VM test's guest side, run at every boot from the results disk mounted at /vm, by the image's own
# init system (a systemd unit, a System V or OpenRC script, a runit service). The disk's settings name
# this guest's init system and phases; /vm/state counts the phases done, so after the guest's own
# reboot the next phase starts. Each phase leaves what the host judges under /vm/out/PHASE and prints
# markers on the console the host watches:
#   DVTEST start PHASE / DVTEST insert PHASE / DVTEST done PHASE / DVTEST finished
# Phase kinds:
#   install    the guest's setup, the agent installed with dpkg -i (its package starts it), its record's
#              token awaited
#   image      the agent installed while the image was made (no init running) and started by the init
#              system at boot: its record's token awaited
#   reboot     after the guest's reboot: the agent's start with the known medium still in the drive
#   insert     the host changes the medium (on the insert marker); the new token awaited, then one more
#              full scan
#   stopstart  dorvane stop, then dorvane start, each judged by the agent's processes
#   purge      dpkg --purge dorvane: what is left of the registration
set -u
# Each init system gives its services another PATH.
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export PATH

# shellcheck source=/dev/null  # the settings are written per guest
. /vm/settings

agent=/opt/dorvane/dorvane

mark() {
  echo "DVTEST $*"
}

# Waits up to $2 seconds for the token file to hold exactly $1.
# (POSIX sh has no local variables: the counter's name is its own.)
wait_token() {
  waited=0
  while [ "$waited" -lt "$2" ]; do
    [ "$(cat /opt/dorvane/log.log 2>/dev/null)" = "$1" ] && return 0
    sleep 2
    waited=$((waited + 2))
  done
  return 1
}

# Waits up to $1 seconds for /etc/resolv.conf to name each of the record's name servers ($DNS). Where
# a running dhcpcd takes the record, it writes the file itself, from its hooks, some time after the
# agent's pass has ended: on a loaded machine the scripts take tens of seconds under TCG.
wait_dns() {
  waited=0
  while [ "$waited" -lt "$1" ]; do
    missing=0
    for server in $DNS; do
      grep -q "^nameserver $server\$" /etc/resolv.conf 2>/dev/null || missing=1
    done
    [ "$missing" = 0 ] && return 0
    sleep 2
    waited=$((waited + 2))
  done
  return 1
}

# The agent's processes, one line each: its process ID and its parent's name (what started it).
agent_processes() {
  for p in /proc/[0-9]*; do
    [ "$(readlink "$p/exe" 2>/dev/null)" = "$agent" ] || continue
    ppid=$(sed -n 's/^PPid:[[:space:]]*//p' "$p/status" 2>/dev/null)
    echo "${p#/proc/} $(cat "/proc/$ppid/comm" 2>/dev/null)"
  done
}

# Waits up to $2 seconds for the agent to run ($1 = yes) or not (no).
wait_agent() {
  waited=0
  while [ "$waited" -lt "$2" ]; do
    if [ -n "$(agent_processes)" ]; then [ "$1" = yes ] && return 0; else [ "$1" = no ] && return 0; fi
    sleep 1
    waited=$((waited + 1))
  done
  return 1
}

# Everything any init system's registration of the agent leaves, but the test's own service.
registration() {
  # (Not /run/systemd: what systemd keeps there of a unit it ran is no registration.)
  find /etc /lib/systemd /usr/lib/systemd -name '*dorvane*' ! -name '*dorvane-vm*' 2>/dev/null | sort
  # insserv's order files name services between blanks and before colons (grep -w would take
  # dorvane-vm-guest for it).
  grep -l -E '(^| )dorvane(:| |$)' /etc/init.d/.depend.* 2>/dev/null
}

collect() {
  d=/vm/out/$1
  mkdir -p "$d/files"
  for f in /etc/network/interfaces /etc/resolv.conf /etc/hostname /etc/hosts /opt/dorvane/log.log \
    /etc/dhcpcd.conf /etc/init.d/dorvane /root/dorvane-vm-first.log; do
    [ -e "$f" ] && cp "$f" "$d/files/$(echo "$f" | tr / _)"
    # A file rewritten gets another modification time and, written through a new file, another inode.
    stat -c '%n %.9Y %i' "$f" >>"$d/stat" 2>&1
  done
  for f in /root/applied-*; do
    [ -e "$f" ] && cp "$f" "$d/files/"
  done
  ip -o link >"$d/ip-link" 2>&1
  ip -o addr >"$d/ip-addr" 2>&1
  ip route >"$d/ip-route" 2>&1
  hostname >"$d/hostname" 2>&1
  grep '^root:' /etc/shadow >"$d/shadow"
  readlink -f /dev/cdrom >"$d/cdrom" 2>&1
  agent_processes >"$d/agent"
  for p in /proc/[0-9]*; do
    [ "$(cat "$p/comm" 2>/dev/null)" = dhcpcd ] && echo "${p#/proc/}"
  done >"$d/dhcpcd"
  if [ -n "$(cat "$d/agent")" ]; then echo active >"$d/active"; else echo inactive >"$d/active"; fi
  registration >"$d/registration"
  if [ "$INIT" = systemd ]; then
    systemctl is-enabled dorvane >"$d/enabled" 2>&1
    journalctl -u dorvane -b --no-pager >"$d/journal" 2>&1
  fi
  for f in /var/log/dorvane.log /var/log/dorvane.err; do
    [ -e "$f" ] && cp "$f" "$d/files/"
  done
  command -v eject >"$d/eject-program" 2>&1
  sync
}

phase() {
  name=$1 kind=$2 token=$3
  mark start "$name"
  case $kind in
  install)
    if [ "$CLOUD" = 1 ]; then
      # As Debian's cloud images ship: no eject program, the host name left to the platform.
      dpkg --purge eject >"/vm/out/$name.setup" 2>&1
      : >/etc/hostname
    fi
    dpkg -i /vm/dorvane.deb >"/vm/out/$name.dpkg" 2>&1
    wait_token "$token" "$TOKEN_WAIT" || echo "token $token not stored in ${TOKEN_WAIT}s" >>"/vm/out/$name.timeout"
    wait_dns "$DNS_WAIT" || echo "name servers not in /etc/resolv.conf ${DNS_WAIT}s after the token" >>"/vm/out/$name.timeout"
    # The agent ejects right after storing the token.
    sleep "$EJECT_WAIT"
    ;;
  image)
    wait_token "$token" "$TOKEN_WAIT" || echo "token $token not stored in ${TOKEN_WAIT}s" >>"/vm/out/$name.timeout"
    wait_dns "$DNS_WAIT" || echo "name servers not in /etc/resolv.conf ${DNS_WAIT}s after the token" >>"/vm/out/$name.timeout"
    sleep "$EJECT_WAIT"
    ;;
  reboot)
    # The agent's first pass after its start finds the known medium and ejects it again.
    sleep "$RESCAN_WAIT"
    ;;
  insert)
    mark insert "$name"
    wait_token "$token" "$TOKEN_WAIT" || echo "token $token not stored in ${TOKEN_WAIT}s" >>"/vm/out/$name.timeout"
    # At least one more full scan, which must not apply the record again.
    sleep "$RESCAN_WAIT"
    ;;
  stopstart)
    mkdir -p "/vm/out/$name"
    {
      # The agent's own message ends with no line feed: the status goes on a line of its own.
      "$agent" stop
      rc=$?
      echo
      echo "stop: exit $rc"
      if wait_agent no 30; then echo "after stop: not running"; else echo "after stop: running"; fi
      "$agent" start
      rc=$?
      echo
      echo "start: exit $rc"
      if wait_agent yes 30; then echo "after start: running"; else echo "after start: not running"; fi
    } >"/vm/out/$name/stopstart" 2>&1
    ;;
  purge)
    mkdir -p "/vm/out/$name"
    dpkg --purge dorvane >"/vm/out/$name/purge" 2>&1
    echo "exit $?" >>"/vm/out/$name/purge"
    wait_agent no 30
    ;;
  esac
  collect "$name"
  mark "done" "$name"
}

# The guest's own reboot and power-off, as its init system makes them (Debian's runit-init has its own
# reboot and poweroff).
init_command() {
  case $INIT in
  systemd) systemctl "$1" ;;
  *) "$1" ;;
  esac
}

mkdir -p /vm/out
done_count=$(cat /vm/state 2>/dev/null || echo 0)
i=0
for p in $PHASES; do
  i=$((i + 1))
  [ "$i" -le "$done_count" ] && continue
  name=${p%%:*} rest=${p#*:}
  kind=${rest%%:*} token=${rest#*:}
  # A reboot phase starts only after a boot this script has not yet run a phase in.
  if [ "$kind" = reboot ] && [ "$i" -gt "$((done_count + 1))" ]; then
    sync
    mark reboot
    init_command reboot
    exit 0
  fi
  phase "$name" "$kind" "$token"
  echo "$i" >/vm/state
  sync
done
mark finished
sync
init_command poweroff
