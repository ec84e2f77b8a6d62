#!/usr/bin/env bash
# Installs what is missing, makes a Release build of the programs and packs them into a Debian
# package in build/package/ (its dependencies read off the programs by dpkg-shlibdeps).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build="$root/build/package"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTELVANE_TESTS=OFF \
    -DTELVANE_BENCH=OFF
(cd "$build" && cpack -G DEB)
deb=$(ls -t "$build"/*.deb | head -n 1)
# The logger's unit goes where Debian 12's packages keep theirs, outside the /usr prefix.
expected=(./lib/systemd/system/telvane-log@.service ./usr/bin/telvane-log)
contents=$(dpkg-deb -c "$deb")
for file in "${expected[@]}"; do
    grep -q " $file\$" <<<"$contents" || {
        echo "$deb lacks $file" >&2
        exit 1
    }
done
echo "$deb"
