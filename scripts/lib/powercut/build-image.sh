#!/usr/bin/env bash
# Builds the power-cut bed's guest once: Debian's minbase with Debian's kernel
# and what the scenarios run on, as an ext4 root on a raw image, with a small
# init of its own. The result is kept in a folder named by a hash of this
# script and its package list, so that a change of either builds it again.
#
#   scripts/lib/powercut/build-image.sh CACHE_FOLDER    prints the image's folder
#
# The folder holds root.raw, vmlinuz and initrd.img.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
cache=$1

packages=(
  # Debian's kernel; its initramfs brings the virtio and ext4 modules
  linux-image-amd64 kmod
  # what the player's core and the programs run on in the guest
  libssl3 libcurl4
  # the head office's report and publish tools: Poco's data layer on SQLite
  # (its PostgreSQL connector is linked too) and SQLite itself for the checker
  libpocofoundation80 libpocodata80 libpocodatasqlite80 libpocodatapostgresql80 libsqlite3-0 libpq5 libcsv3
  # the scenarios' servers and clock
  python3 python3-pyftpdlib libfaketime
)
mirror=${POWERCUT_MIRROR:-http://deb.debian.org/debian}

key=$( (cat "$0" "$here/init"; printf '%s\n' "${packages[@]}") | sha256sum | cut -c1-16)
image="$cache/image-$key"
if [ -f "$image/ready" ]; then
  echo "$image"
  exit 0
fi

rm -rf "$image"
mkdir -p "$image"
root="$image/root"
echo "power-cut: building the guest image in $image (debootstrap from $mirror)" >&2
debootstrap --variant=minbase --include="$(IFS=,; echo "${packages[*]}")" bookworm "$root" "$mirror" \
  > "$image/debootstrap.log" 2>&1 || { tail -20 "$image/debootstrap.log" >&2; exit 1; }

# A small initramfs: only the modules the root disk and the report port need,
# which also keeps the boot short under software emulation.
cat > "$root/etc/initramfs-tools/conf.d/powercut" <<'CONF'
MODULES=list
COMPRESS=gzip
CONF
printf '%s\n' virtio_pci virtio_blk ext4 virtio_console > "$root/etc/initramfs-tools/modules"
chroot "$root" update-initramfs -u -k all > "$image/initramfs.log" 2>&1

install -m 0755 "$here/init" "$root/sbin/powercut-init"
mkdir -p "$root/payload" "$root/data"
# What the guest never reads, to keep the image small.
rm -rf "$root"/usr/share/doc/* "$root"/usr/share/man/* "$root"/usr/share/locale/* "$root"/var/cache/apt/*.bin \
  "$root"/var/cache/apt/archives/*.deb
for drivers in gpu media net/wireless net/ethernet infiniband staging sound; do
  rm -rf "$root"/lib/modules/*/kernel/drivers/"$drivers"
done
rm -rf "$root"/lib/modules/*/kernel/sound
for modules in "$root"/lib/modules/*; do
  chroot "$root" depmod "$(basename "$modules")"
done

cp "$root"/boot/vmlinuz-* "$image/vmlinuz"
cp "$root"/boot/initrd.img-* "$image/initrd.img"
truncate -s 1200M "$image/root.raw"
mkfs.ext4 -q -F -L powercut-root -d "$root" "$image/root.raw"
rm -rf "$root"
touch "$image/ready"
echo "$image"
