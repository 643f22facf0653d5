#!/usr/bin/env bash
# Runs a command that installs, fetches, builds or links, once no other run in this checkout is doing so.
# The command must not come back here, as it would wait for itself.
#
#   in_turn.sh COMMAND [ARGUMENT...]
set -euo pipefail
build=$(dirname "$0")/../build

mkdir -p "$build"
# With --close, a service that some package starts cannot inherit the lock and keep it.
exec flock --close "$build/lock" "$@"
