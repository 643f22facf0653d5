#!/usr/bin/env bash
# Installs the Debian packages that one kind of work needs and the machine lacks.
#
#   install_packages.sh build|emulators|test|lint
set -euo pipefail

case $1 in
build)
    packages=(cmake ninja-build xz-utils dpkg-dev
        gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-dev libstdc++-arm-none-eabi-dev) ;;
emulators) packages=(qemu-system-arm qemu-efi-arm u-boot-qemu) ;;
test) packages=(g++ libgtest-dev libgmock-dev libunicorn-dev libfdt-dev device-tree-compiler swtpm) ;;
lint) packages=(clang-format clang-tidy libclang-rt-dev) ;;
*) echo "install_packages.sh: unknown group '$1'" >&2 && exit 2 ;;
esac

installed=$(dpkg-query --show --showformat '${db:Status-Status} ${Package}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for package in "${packages[@]}"; do
    grep -qxF "installed $package" <<<"$installed" || missing+=("$package")
done
((${#missing[@]} > 0)) || exit 0

as_root=()
((EUID == 0)) || as_root=(sudo)
echo "Installing: ${missing[*]}"
# One broken third-party source need not stop us; the installation says what is really missing.
"${as_root[@]}" apt-get -qq update || true
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get -qq install --yes --no-install-recommends "${missing[@]}" >/dev/null
