#!/bin/sh
# Makes the guests the VM test boots: small Debian 12 systems from Debian's archive, each root file
# system a raw ext4 image made without mounting anything, and the kernel and initrd beside them for
# QEMU's -kernel and -initrd. One debootstrap makes the systemd guest; the others are copies of its
# tree with another init system installed by the tree's own apt:
#   systemd.raw  systemd as init (as debootstrap makes Debian 12)
#   sysv.raw     System V init (sysvinit-core, its order files made by insserv)
#   openrc.raw   OpenRC (System V's init starting OpenRC's run levels)
#   runit.raw    runit (runit-init)
#   void.raw     runit, dressed as Void ships: Void's os-release, no ifupdown, Debian's dhcpcd
#                enabled as a runit service
# The test caches the result under a hash of this file's text, so everything the guests hold is
# decided here.
#
#   tests/vm/image.sh OUT_DIR
set -eu

out=$1
mirror=${DORVANE_VM_MIRROR:-http://deb.debian.org/debian}

# What the scenarios need beyond minbase: systemd as init with udev (the /dev/cdrom link), the kernel
# and an initrd that finds a virtio root, ifupdown (the network way the agent picks on Debian), eject
# (taken out again for the cloud-like guest), e2fsprogs for the results disk.
packages=systemd,systemd-sysv,udev,linux-image-amd64,initramfs-tools,ifupdown,iproute2,eject,kmod,e2fsprogs

tree=$out/tree
mkdir -p "$tree"
debootstrap --variant=minbase --include="$packages" bookworm "$tree" "$mirror"

echo vm-guest >"$tree/etc/hostname"
printf '127.0.0.1\tlocalhost\n127.0.1.1\tvm-guest\n' >"$tree/etc/hosts"
printf '/dev/vda / ext4 rw,errors=remount-ro 0 1\n' >"$tree/etc/fstab"
printf 'auto lo\niface lo inet loopback\n' >"$tree/etc/network/interfaces"
# A fixed machine ID would make every guest the same machine; an empty one is filled at first boot.
: >"$tree/etc/machine-id"
mkdir -p "$tree/vm"

# Process 1 of the first boot of a guest whose package is installed while the image is made: no init
# system runs, as in an image builder's chroot or a container build. It installs the .deb from the
# results disk with dpkg under a policy-rc.d that forbids starts (as image builders do), with /proc
# unmounted where the guest's settings ask for nothing mounted, and hands over to the image's own init
# (on every boot, as the kernel's command line stays).
cat >"$tree/sbin/dorvane-vm-first" <<'FIRST'
#!/bin/sh
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
if [ ! -e /var/lib/dorvane-vm-first ]; then
  mount -t ext4 /dev/vdb /vm
  cp /vm/dorvane.deb /root/dorvane.deb
  unmounted=$(cat /vm/nothing-mounted 2>/dev/null)
  umount /vm
  printf '#!/bin/sh\nexit 101\n' >/usr/sbin/policy-rc.d
  chmod 755 /usr/sbin/policy-rc.d
  if [ -n "$unmounted" ]; then umount /sys; umount /proc; fi
  {
    echo "process 1: $0"
    dpkg -i /root/dorvane.deb
    echo "dpkg: exit $?"
  } >/root/dorvane-vm-first.log 2>&1
  [ -e /proc/self ] || mount -t proc proc /proc
  [ -e /sys/kernel ] || mount -t sysfs sysfs /sys
  rm -f /usr/sbin/policy-rc.d /root/dorvane.deb
  : >/var/lib/dorvane-vm-first
  sync
fi
exec /sbin/init
FIRST
chmod 755 "$tree/sbin/dorvane-vm-first"

# The guest side: the results disk is the second virtio disk; each init system's own means mounts it
# and runs the script it carries, at every boot.
guest_side='mount -t ext4 /dev/vdb /vm && exec /bin/sh /vm/guest.sh'

cp "$tree"/boot/vmlinuz-* "$out/vmlinuz"
cp "$tree"/boot/initrd.img-* "$out/initrd.img"

# The other init systems' packages come from the archive through the tree's own apt, once, before the
# copies are made.
rm -f "$tree"/var/cache/apt/archives/*.deb
chroot "$tree" apt-get update -q
for set in "sysvinit-core" "sysvinit-core openrc" "runit-init" "runit-init dhcpcd-base"; do
  # shellcheck disable=SC2086  # one word per package
  chroot "$tree" apt-get install -q -y --download-only --no-install-recommends $set
done

# Installs packages into a copy of the tree from the debs fetched above, with starts forbidden and
# systemd taken out: nothing of it is left to be mistaken for the running init system.
variant() {
  v=$1
  shift
  cp -a "$tree" "$out/$v"
  printf '#!/bin/sh\nexit 101\n' >"$out/$v/usr/sbin/policy-rc.d"
  chmod 755 "$out/$v/usr/sbin/policy-rc.d"
  DEBIAN_FRONTEND=noninteractive chroot "$out/$v" apt-get install -q -y --no-download --no-install-recommends \
    --allow-remove-essential "$@" systemd-sysv- systemd- libnss-systemd- libpam-systemd-
  rm -f "$out/$v/usr/sbin/policy-rc.d"
}

# System V: an LSB script registered through update-rc.d, so that insserv's order files know it; the
# guest side runs in the background, as the boot's rc waits for the scripts it starts.
sysv_side() {
  cat >"$1/etc/init.d/dorvane-vm-guest" <<SCRIPT
#!/bin/sh
### BEGIN INIT INFO
# Provides:          dorvane-vm-guest
# Required-Start:    \$local_fs \$remote_fs
# Required-Stop:
# Default-Start:     2 3 4 5
# Default-Stop:
# Short-Description: The VM test's guest side
### END INIT INFO
case "\$1" in
start) setsid /bin/sh -c '$guest_side' </dev/null >/dev/console 2>&1 & ;;
esac
exit 0
SCRIPT
  chmod 755 "$1/etc/init.d/dorvane-vm-guest"
  chroot "$1" update-rc.d dorvane-vm-guest defaults
}

variant sysv sysvinit-core
sysv_side "$out/sysv"

variant openrc sysvinit-core openrc
cat >"$out/openrc/etc/init.d/dorvane-vm-guest" <<SCRIPT
#!/sbin/openrc-run
description="The VM test's guest side"
# No dependencies: Debian's OpenRC mounts the file systems with System V's scripts in its sysinit run
# level, before the default one starts.
start() {
  setsid /bin/sh -c '$guest_side' </dev/null >/dev/console 2>&1 &
}
SCRIPT
chmod 755 "$out/openrc/etc/init.d/dorvane-vm-guest"
mkdir -p "$out/openrc/etc/runlevels/default"
ln -s /etc/init.d/dorvane-vm-guest "$out/openrc/etc/runlevels/default/dorvane-vm-guest"

# runit: a service of its own, enabled by its link in the folder runsvdir watches (Debian's
# /etc/service leads there through links that are absolute inside the guest); the script ends by
# sleeping, so that runsv does not run it again.
runit_side() {
  mkdir -p "$1/etc/sv/dorvane-vm-guest"
  printf '#!/bin/sh\nexec >/dev/console 2>&1\n/bin/sh -c %s\nexec sleep 2147483647\n' "'$guest_side'" \
    >"$1/etc/sv/dorvane-vm-guest/run"
  chmod 755 "$1/etc/sv/dorvane-vm-guest/run"
  ln -s /etc/sv/dorvane-vm-guest "$1/etc/runit/runsvdir/default/dorvane-vm-guest"
}

variant runit runit-init
runit_side "$out/runit"

variant void runit-init dhcpcd-base
runit_side "$out/void"
DEBIAN_FRONTEND=noninteractive chroot "$out/void" apt-get purge -q -y --allow-remove-essential ifupdown
rm -rf "$out/void/etc/network"
cat >"$out/void/etc/os-release" <<'OSREL'
NAME="Void"
ID="void"
PRETTY_NAME="Void Linux"
HOME_URL="https://voidlinux.org/"
DOCUMENTATION_URL="https://docs.voidlinux.org/"
LOGO="void-logo"
ANSI_COLOR="0;38;2;71;128;97"
DISTRIB_ID="void"
OSREL
rm -f "$out/void/usr/lib/os-release"
# Void's own dhcpcd service: dhcpcd in manager mode on every interface, in the foreground.
mkdir -p "$out/void/etc/sv/dhcpcd"
printf '#!/bin/sh\nexec dhcpcd -B -M 1>&2\n' >"$out/void/etc/sv/dhcpcd/run"
chmod 755 "$out/void/etc/sv/dhcpcd/run"
ln -s /etc/sv/dhcpcd "$out/void/etc/runit/runsvdir/default/dhcpcd"

# systemd: a unit of its own, enabled as systemctl enable does.
cat >"$tree/etc/systemd/system/dorvane-vm-guest.service" <<UNIT
[Unit]
Description=The VM test's guest side
After=local-fs.target systemd-udev-settle.service

[Service]
Type=simple
ExecStart=/bin/sh -c '$guest_side'
StandardOutput=journal+console
StandardError=journal+console

[Install]
WantedBy=multi-user.target
UNIT
ln -s /etc/systemd/system/dorvane-vm-guest.service \
  "$tree/etc/systemd/system/multi-user.target.wants/dorvane-vm-guest.service"

# Nothing the scenarios do not ask for runs at boot: timers that would reach for the archive, and a
# login prompt on the serial console that only adds noise to the log the test reads.
for unit in apt-daily.timer apt-daily-upgrade.timer e2scrub_all.timer fstrim.timer serial-getty@ttyS0.service; do
  ln -sf /dev/null "$tree/etc/systemd/system/$unit"
done
mv "$tree" "$out/systemd"

for v in systemd sysv openrc runit void; do
  rm -rf "$out/$v"/var/cache/apt/archives/*.deb "$out/$v"/var/lib/apt/lists/*
  mke2fs -q -t ext4 -L vm-root -d "$out/$v" "$out/$v.raw" 2G
  rm -rf "${out:?}/$v"
done
