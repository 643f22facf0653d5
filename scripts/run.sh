#!/usr/bin/env bash
# Packs the probe kernel and boots it in QEMU.
set -euo pipefail
cd "$(dirname "$0")/.."

image=build/probe.img
scripts/pack_image.sh build/arm/probe.bin 0 $image

boot() {
    timeout --foreground 60 qemu-system-arm -M virt,highmem=off -cpu cortex-a15 -m 256 -nodefaults -display none \
        -semihosting -serial stdio -kernel $image "$@" </dev/null 2>&1
}

echo
echo "== The raw road: a boot loader jumps to the first byte"
boot -append "hello from a boot loader"

echo
echo "== The UEFI road: firmware starts the same file as an application"
firmware=/usr/share/AAVMF/AAVMF32
# What the firmware says before it starts the image is left out, unless it never does.
boot -append "hello from UEFI firmware" \
    -drive if=pflash,format=raw,readonly=on,file=${firmware}_CODE.fd \
    -drive if=pflash,format=raw,snapshot=on,file=${firmware}_VARS.fd |
    tr -d '\r' | sed -z 's/^.*EFI stub: Booting/EFI stub: Booting/'
