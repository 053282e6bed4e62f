#!/bin/sh
# The VM test's guest side, run at every boot by the image's own unit from the results disk mounted at
# /vm. The disk's settings name this guest's phases; /vm/state counts the ones done, so after the
# guest's own reboot the next phase starts. Each phase leaves what the host judges under /vm/out/PHASE
# and prints markers on the console the host watches:
#   DVTEST start PHASE / DVTEST insert PHASE / DVTEST done PHASE / DVTEST finished
# Phase kinds:
#   install  the guest's setup, the agent installed (systemd starts it), its record's token awaited
#   reboot   after the guest's reboot: the agent's start with the known medium still in the drive
#   insert   the host changes the medium (on the insert marker); the new token awaited, then one more
#            full scan
set -u

# shellcheck source=/dev/null  # the settings are written per guest
. /vm/settings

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

collect() {
  d=/vm/out/$1
  mkdir -p "$d/files"
  for f in /etc/network/interfaces /etc/resolv.conf /etc/hostname /etc/hosts /opt/dorvane/log.log; do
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
  systemctl is-active dorvane >"$d/active" 2>&1
  journalctl -u dorvane -b --no-pager >"$d/journal" 2>&1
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
    # The agent ejects right after storing the token.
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
  esac
  collect "$name"
  mark "done" "$name"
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
    systemctl reboot
    exit 0
  fi
  phase "$name" "$kind" "$token"
  echo "$i" >/vm/state
  sync
done
mark finished
sync
systemctl poweroff
