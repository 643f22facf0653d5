#!/usr/bin/env bash
# Links the built code around a payload: an XZ stream with its 32-bit size word behind it.
#
#   link_image.sh PAYLOAD KERNEL_BSS OUT ELF [MORE OBJECTS...]
#
# It replaces both OUT and ELF, or neither: the old ELF is the only way to read a halt of the old image.
set -euo pipefail
parts=$(cd "$(dirname "$0")/.." && pwd)/build/arm/image_parts
payload=$1 bss=$2 out=$3 elf=$4
shift 4

work=$(mktemp -d)
# Each beside its target, to be renamed into place, so that nobody ever finds half a file under the name.
new_out=$(dirname -- "$out")/.${work##*/}.image
new_elf=$(dirname -- "$elf")/.${work##*/}.elf
old_elf=$new_elf.old

clean_up() {
    # Only between the two renames is the image left waiting without its ELF.
    if [[ -e $new_out && ! -e $new_elf ]]; then
        if [[ -e $old_elf ]]; then mv -fT -- "$old_elf" "$elf"; else rm -f -- "$elf"; fi
    fi
    rm -rf -- "$work" "$new_out" "$new_elf" "$old_elf" 2>/dev/null || true
}
trap clean_up EXIT

cp -- "$payload" "$work/payload"
(cd "$work" && arm-none-eabi-as -o payload.o <<<'.section .payload, "a"; .incbin "payload"')

# The libraries for ARMv4 come first, so that the linker takes their copy of any inline function.
arm-none-eabi-ld --pic-executable --no-dynamic-linker --fix-v4bx --gc-sections --orphan-handling=error \
    --fatal-warnings -z noexecstack --script "$parts/image.ld" --defsym "KERNEL_BSS=$bss" -L "$parts" \
    --whole-archive -lboot -lsupport --no-whole-archive -luefi_stub -llzma -lfdt \
    "$work/payload.o" "$@" -o "$work/image.elf"

# apply_relocations adds the displacement to aligned words of the data section, and does nothing else.
symbols=$(arm-none-eabi-nm "$work/image.elf")
address_of() { echo $((16#$(awk -v name="$1" '$3 == name { print $1 }' <<<"$symbols"))); }
data_start=$(address_of data_start) file_end=$(address_of file_end)
relocations=$(LC_ALL=C arm-none-eabi-readelf --wide --relocs "$work/image.elf")
while read -r offset _ type _; do
    [[ $type == R_* ]] || continue
    place=$((16#$offset))
    if [[ $type != R_ARM_RELATIVE ]] || ((place < data_start || place >= file_end || place % 4 != 0)); then
        echo "error: the start-up code would not apply the relocation $type at 0x$offset" >&2
        exit 1
    fi
done <<<"$relocations"

arm-none-eabi-objcopy --output-target binary "$work/image.elf" "$work/image"

write_or_fail() { # target, command
    local complaint
    complaint=$("${@:2}" 2>&1) && return
    echo "error: '$1' cannot be written: ${complaint##*: }" >&2
    exit 1
}
[[ ! -e $elf ]] || write_or_fail "$elf" cp --preserve=mode,timestamps -- "$elf" "$old_elf"
write_or_fail "$elf" install -D --mode 644 -- "$work/image.elf" "$new_elf"
write_or_fail "$out" install -D --mode 644 -- "$work/image" "$new_out"
write_or_fail "$elf" mv -fT -- "$new_elf" "$elf"
write_or_fail "$out" mv -fT -- "$new_out" "$out"
