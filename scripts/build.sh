#!/usr/bin/env bash
# Configures build/arm (the image and what runs beside it) or build/host (the tests) once, and builds a target there.
#
#   build.sh arm|host TARGET
set -euo pipefail
cd -P "$(dirname "$0")/.."

if [[ $PWD == *[\#\$\;\[\"]* ]]; then
    echo "error: CMake cannot work in a folder whose path has one of # \$ ; [ \" in it" >&2
    exit 1
fi

folder=build/$1
# A build folder that was copied or moved here would go on building the sources in its old place.
grep -sqxF "CMAKE_HOME_DIRECTORY:INTERNAL=$PWD" "$folder/CMakeCache.txt" || rm -rf "$folder"
if [[ ! -f $folder/build.ninja ]]; then
    echo "Configuring $folder"
    options=()
    [[ $1 == host ]] || options=(--toolchain "$PWD/cmake/arm-none-eabi.cmake")
    # Flags meant for the user's own programs must not change the image.
    env -u CFLAGS -u CXXFLAGS -u ASMFLAGS -u LDFLAGS -u CMAKE_BUILD_TYPE \
        cmake -S . -B "$folder" -G Ninja --log-level=WARNING "${options[@]}" >/dev/null
    ln -sf build/arm/compile_commands.json compile_commands.json
fi

# Progress is for someone who is watching.
quiet=(--quiet)
[[ ! -t 1 ]] || quiet=()
cd "$folder"
[[ $(ninja -n "$2") == "ninja: no work to do." ]] || ninja "${quiet[@]}" "$2"
