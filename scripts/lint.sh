#!/usr/bin/env bash
# Checks the formatting and runs clang-tidy; both builds must have been configured. --format mends the formatting.
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -printf '%P\n' | sort)
if [[ ${1:-} == --format ]]; then
    exec clang-format -i "${files[@]}"
fi
clang-format --dry-run --Werror "${files[@]}"

# Clang does not know where the cross compiler keeps its library headers.
arm_options=(-p build/arm --extra-arg=--target=arm-none-eabi --extra-arg=-Wno-unused-command-line-argument)
while read -r folder; do
    [[ $(realpath "$folder") == /usr/lib/gcc/* ]] || arm_options+=("--extra-arg=-isystem$folder")
done < <(arm-none-eabi-g++ -x c++ -E -v - </dev/null 2>&1 | sed -n '/^#include </,/^End/s/^ //p')

# Each file is checked as the target compiles it, if it does.
arm_files=() host_files=()
for file in "${files[@]}"; do
    [[ $file == *.cpp ]] || continue
    if grep -qF "/$file\"" build/arm/compile_commands.json; then
        arm_files+=("$file")
    else
        host_files+=("$file")
    fi
done

tidy() {
    xargs --delimiter '\n' --max-args 1 --max-procs "$(nproc)" clang-tidy --quiet "$@" 2>&1 |
        sed '/ warnings\? generated\.$/d'
}
printf '%s\n' "${arm_files[@]}" | tidy "${arm_options[@]}"
printf '%s\n' "${host_files[@]}" | tidy -p build/host
echo "Format and lint: ${#files[@]} files are clean"
