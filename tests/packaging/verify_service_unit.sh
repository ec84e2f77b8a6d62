#!/usr/bin/env bash
# verify_service_unit.sh BUILD
#
# Installs the build as the package does (prefix /usr, into a staging folder through DESTDIR)
# and has systemd check the installed template unit as the instance telvane-log@test, with the
# staging folder as the root: its sections, directives and values, that the program it starts
# is there and executable, and that the manual page it names is installed. systemd-analyze
# only warns, and still succeeds, about an unknown directive or a value it cannot parse, so any
# line it prints fails the check as well. Needs no running systemd.
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

DESTDIR=$stage cmake --install "$build" --prefix /usr >/dev/null

unit=$stage/lib/systemd/system/telvane-log@.service
if [ ! -f "$unit" ]; then
    echo "the install put no unit at /lib/systemd/system/telvane-log@.service" >&2
    exit 1
fi
program=$stage/usr/bin/telvane-log
if [ ! -x "$program" ]; then
    echo "the install put no executable /usr/bin/telvane-log" >&2
    exit 1
fi

# The units that every service depends on (sysinit.target, basic.target, ...) come from this
# machine's systemd; the staging folder's /lib/systemd/system comes first in the search, so
# the unit under test is the one found.
mkdir -p "$stage/usr/lib/systemd/system"
cp -a /lib/systemd/system/. "$stage/usr/lib/systemd/system/"

# Documentation=man:telvane-log(1) is looked up with man(1), in the staged manual pages only.
set +e
out=$(MANPATH=$stage/usr/share/man systemd-analyze verify --root="$stage" \
    telvane-log@test.service 2>&1)
status=$?
set -e
if [ $status -ne 0 ] || [ -n "$out" ]; then
    echo "systemd-analyze verify of the installed telvane-log@.service (status $status):" >&2
    printf '%s\n' "$out" >&2
    exit 1
fi
echo "telvane-log@.service verified"
