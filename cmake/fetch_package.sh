#!/usr/bin/env bash
# Fetches Debian packages that the build uses but cannot install, each into build/deps/NAME, once.
#
#   fetch_package.sh NAME...
#
#   liblzma       the source of xz-utils with Debian's patches; the prebuilt ARM library needs ARMv5
#   libfdt        the static library and headers for armel
#   sample_code   a large program for armel, which the benchmark uses as data
#
# apt runs with its own state folder and a source list derived from the machine's, whose set-up stays untouched.
set -euo pipefail
cd "$(dirname "$0")/.."

deps=$PWD/build/deps
state=$deps/apt

fail() {
    echo "fetch_package.sh: $*" >&2
    exit 1
}

private_apt() {
    apt-get -qq --config-file "$state/apt.conf" "$@"
}

# The machine's own sources, asked for source packages as well.
derive_sources() {
    local list parts file number=0
    eval "$(apt-config shell list Dir::Etc::SourceList/f parts Dir::Etc::SourceParts/d)"
    for file in "$list" "$parts"*.list "$parts"*.sources; do
        [[ -r $file ]] || continue
        number=$((number + 1))
        case $file in
        *.sources) sed -E '/^Types:.*\<deb( |$)/s/.*/Types: deb deb-src/' "$file" >"$state/sources/$number.sources" ;;
        *) sed -nE '/cdrom:/d; s/^\s*deb\s(.*)/deb \1\ndeb-src \1/p' "$file" >"$state/sources/$number.list" ;;
        esac
    done
}

prepare_apt() {
    [[ -z ${apt_is_ready:-} ]] || return 0
    rm -rf "$state"
    mkdir -p "$state"/{sources,lists/partial,cache/archives/partial}
    touch "$state/status"
    derive_sources
    cat >"$state/apt.conf" <<END
#clear APT::Architectures;
#clear APT::Update::Pre-Invoke;
#clear APT::Update::Post-Invoke;
#clear APT::Update::Post-Invoke-Success;
APT::Architecture "armel";
APT::Architectures { "armel"; };
APT::Sandbox::User "$(id -un)";
Acquire::Languages "none";
Acquire::Retries "3";
Dir::Cache "$state/cache";
Dir::Etc::SourceList "/dev/null";
Dir::Etc::SourceParts "$state/sources";
Dir::State::Lists "$state/lists";
Dir::State::status "$state/status";
END
    # Third-party sources seldom have armel or source packages. The download says if ours is missing.
    private_apt update || true
    apt_is_ready=yes
}

require_version() { # package, Debian's version, the upstream version that we need
    [[ $2 == "$3"-* ]] || fail "$1 is at version $2 here, but this code is written for $3, as in Debian 12"
}

# Each of these leaves its result in ./unpacked.
fetch_source() { # package, version
    private_apt source --download-only "$1" >/dev/null || fail "cannot download the source package $1"
    require_version "$1" "$(sed -n 's/^Version: //p' ./*.dsc | head -n 1)" "$2"
    # apt has checked the files against the archive's signed index.
    dpkg-source --no-check --extract ./*.dsc unpacked >/dev/null 2>log || fail "cannot unpack $1: $(<log)"
}

fetch_binary() { # package, version
    private_apt download "$1" || fail "cannot download $1 for armel"
    require_version "$1" "$(dpkg-deb --field ./*.deb Version)" "$2"
    dpkg-deb --extract ./*.deb unpacked
}

for name in "$@"; do
    [[ ! -d $deps/$name ]] || continue
    echo "Fetching $name into build/deps"
    prepare_apt
    mkdir "$state/$name"
    cd "$state/$name"
    case $name in
    liblzma) fetch_source xz-utils 5.4.1 ;;
    libfdt) fetch_binary libfdt-dev 1.6.1 ;;
    sample_code) fetch_binary cpp-12 12.2.0 ;;
    *) fail "unknown package '$name'" ;;
    esac
    mv unpacked "$deps/$name"
done
[[ -z ${apt_is_ready:-} ]] || rm -rf "$state"
