#!/usr/bin/env bash
# Compresses a kernel and builds the image around it. The code must have been built.
#
#   pack_image.sh [--check] KERNEL KERNEL_BSS OUT [ELF]
#
# With --check only the arguments are examined. The ELF with symbols goes to the build folder unless ELF is given.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

fail() {
    echo "error: $*" >&2
    exit 1
}

# Only trying tells: permissions say nothing of /proc, or of a name that is too long. The trial is made in a folder of
# its own, so that a run which fails later has left nothing behind.
require_writable() { # what to call it, resolved path
    local folder=${2%/*} trial complaint
    while [[ -n $folder && ! -e $folder ]]; do
        folder=${folder%/*}
    done
    [[ -w $2 || ! -e $2 ]] || fail "$1 cannot be written: Permission denied"
    trial=$(mktemp -d -- "$folder/.orvex.XXXXXX" 2>&1) || fail "$1 cannot be written: ${trial##*: }"
    complaint=$(mkdir -p -- "$trial${2#"$folder"}" 2>&1) || true
    rm -rf -- "$trial"
    [[ -z $complaint ]] || fail "$1 cannot be written: ${complaint##*: }"
}

check_only=false
if [[ $1 == --check ]]; then
    check_only=true
    shift
fi
kernel=$1 bss_text=$2 out=$3
# Some shells leave the tilde of KERNEL=~/file alone.
home=~
[[ $kernel/ != "~/"* ]] || kernel=$home${kernel:1}
[[ $out/ != "~/"* ]] || out=$home${out:1}
out_name=${out##*/}
elf=${4:-$root/build/${out_name%.*}.elf}

[[ -n $kernel ]] || fail "name the kernel: make image KERNEL=<file> [KERNEL_BSS=<bytes>] [OUT=<file>]"
[[ -f $kernel && -r $kernel ]] || fail "the kernel '$kernel' is not a file that can be read"
size=$(stat --dereference --format %s -- "$kernel")
((size > 0)) || fail "the kernel '$kernel' is empty"

# The digit counts keep the shell's own arithmetic from wrapping.
if [[ $bss_text =~ ^0*([0-9]{1,10})$ ]]; then
    bss=$((10#${BASH_REMATCH[1]}))
elif [[ $bss_text =~ ^0[xX]0*([0-9a-fA-F]{1,8})$ ]]; then
    bss=$((16#${BASH_REMATCH[1]}))
else
    fail "KERNEL_BSS must be a 32-bit number of bytes, decimal or 0x, not '$bss_text'"
fi
((size + bss <= 0xffffffff)) || fail "the kernel and KERNEL_BSS together do not fit in 32-bit memory"

out_file=$(realpath -m -- "$out") elf_file=$(realpath -m -- "$elf")
[[ -n $out_name && (-f $out_file || ! -e $out_file) ]] || fail "OUT must name a plain file, which '$out' is not"
[[ ! $out_file -ef $kernel && ! $elf_file -ef $kernel ]] ||
    fail "the image or its ELF would overwrite the kernel '$kernel'"
[[ $out_file != "$elf_file" ]] || fail "OUT '$out' is where the ELF with symbols goes"
require_writable "OUT '$out'" "$out_file"
require_writable "the ELF '$elf'" "$elf_file"
! $check_only || exit 0

uefi_room=$(($(awk '$2 == "UEFI_KERNEL_ROOM" { print $3 }' "$root/boot/image_layout.h")))
if ((size + bss > uefi_room)); then
    echo "warning: the kernel and KERNEL_BSS take $((size + bss)) bytes, and the UEFI road has room for $uefi_room;" \
        "only a boot loader can start this image" >&2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One thread makes one block, and the same bytes on every machine. A dictionary of 128 MiB is property 0x1E.
env -u XZ_OPT -u XZ_DEFAULTS \
    xz --threads=1 --check=crc32 --arm --lzma2=dict=128MiB,lc=2,lp=2,pb=2,nice=273 <"$kernel" >"$work/payload"
for shift in 0 8 16 24; do
    printf %b "\\x$(printf %02x $((size >> shift & 0xff)))"
done >>"$work/payload"

# Another run may be building the parts anew, or be writing an ELF of the same name.
"$root/scripts/in_turn.sh" "$root/scripts/link_image.sh" "$work/payload" "$bss" "$out_file" "$elf_file"
echo "$out: $(stat --format %s -- "$out_file") bytes, for a kernel of $size; symbols in ${elf#"$PWD/"}"
