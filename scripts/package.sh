#!/usr/bin/env bash
# Installs what is missing, makes a Release build of the programs and packs them into two Debian
# packages in build/package/ (their dependencies read off the programs by dpkg-shlibdeps):
# telvane-log, the headless logger and its service, and telvane-scpi, the window and the
# simulator, which depends on it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
build="$root/build/package"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DTELVANE_TESTS=OFF \
    -DTELVANE_BENCH=OFF
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB)

# Some files of each package; the logger's unit goes where Debian 12's packages keep theirs,
# outside the /usr prefix.
declare -A expected=(
    [telvane-log]="./usr/bin/telvane-log ./lib/systemd/system/telvane-log@.service
        ./usr/share/man/man1/telvane-log.1.gz ./usr/share/doc/telvane-log/telvane-log.conf.example"
    [telvane-scpi]="./usr/bin/telvane-scpi ./usr/bin/telvane-sim
        ./usr/share/applications/org.telvane.TelvaneSCPI.desktop"
)
for package in telvane-log telvane-scpi; do
    debs=("$build/${package}_"*.deb)
    deb=${debs[0]}
    [ -f "$deb" ] || {
        echo "cpack made no ${package} package in $build" >&2
        exit 1
    }
    contents=$(dpkg-deb -c "$deb")
    for file in ${expected[$package]}; do
        grep -q " $file\$" <<<"$contents" || {
            echo "$deb lacks $file" >&2
            exit 1
        }
    done
    echo "$deb"
done
