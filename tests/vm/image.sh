#!/bin/sh
# Makes the guest the VM test boots: a small Debian 12 from Debian's archive, its root file system as a
# raw ext4 image made without mounting anything, and its kernel and initrd beside it for QEMU's -kernel
# and -initrd. The test caches the result under a hash of this file's text, so everything the guest
# holds is decided here.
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

# The results disk is the second virtio disk; the test's unit mounts it and runs the guest-side script
# it carries, at every boot.
mkdir -p "$tree/vm"
cat >"$tree/etc/systemd/system/dorvane-vm-guest.service" <<'UNIT'
[Unit]
Description=The VM test's guest side
After=local-fs.target systemd-udev-settle.service

[Service]
Type=simple
ExecStart=/bin/sh -c 'mount /dev/vdb /vm && exec /bin/sh /vm/guest.sh'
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

echo vm-guest >"$tree/etc/hostname"
printf '127.0.0.1\tlocalhost\n127.0.1.1\tvm-guest\n' >"$tree/etc/hosts"
printf '/dev/vda / ext4 rw,errors=remount-ro 0 1\n' >"$tree/etc/fstab"
printf 'auto lo\niface lo inet loopback\n' >"$tree/etc/network/interfaces"
# A fixed machine ID would make every guest the same machine; an empty one is filled at first boot.
: >"$tree/etc/machine-id"

cp "$tree"/boot/vmlinuz-* "$out/vmlinuz"
cp "$tree"/boot/initrd.img-* "$out/initrd.img"
rm -rf "$tree"/var/cache/apt/archives/*.deb "$tree"/var/lib/apt/lists/*

mke2fs -q -t ext4 -L vm-root -d "$tree" "$out/base.raw" 2G
rm -rf "$tree"
