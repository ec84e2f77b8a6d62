#!/usr/bin/env bash
# check_logger_package.sh BUILD
#
# Packs the build's two Debian packages with cpack, as scripts/package.sh does from its Release
# build, into a scratch folder, and checks how they split: the logger's package, which a rack
# machine installs without a desktop, must depend on no Qt GUI library, no Qt platform plugin and
# no X or OpenGL library (its dependencies are the ones dpkg-shlibdeps reads off the programs),
# and must hold the logger's files and none of the window's; the window's package must depend on
# the logger's package of the same version. Packing the normal build costs a few seconds, where
# a Release build of its own would cost as long as the build.
set -euo pipefail
build=$1
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! log=$(cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" 2>&1); then
    printf '%s\n' "$log" >&2
    exit 1
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
package_file() {
    local debs=("$out/$1_${version}_"*.deb)
    [ -f "${debs[0]}" ] || {
        echo "cpack made no package $1 of version $version; it made:" >&2
        ls "$out" >&2
        exit 1
    }
    echo "${debs[0]}"
}
logger=$(package_file telvane-log)
window=$(package_file telvane-scpi)
status=0

depends=$(dpkg-deb -f "$logger" Depends)
echo "telvane-log depends on: $depends"
# An empty field would pass the next check without proving anything: dpkg-shlibdeps always
# finds Qt Core on the logger.
grep -q 'libqt6core6' <<<"$depends" || {
    echo "telvane-log's dependencies lack Qt Core: were they read off the programs?" >&2
    status=1
}
gui=$(tr ',' '\n' <<<"$depends" |
    grep -E 'libqt6(gui|widgets|printsupport|svg|opengl|xcb|waylandclient)|qt6-qpa-plugins|qt6-wayland|libqcustomplot|libx11|libxcb|libgl1|libegl|libopengl|libwayland' ||
    true)
if [ -n "$gui" ]; then
    echo "telvane-log depends on a GUI package:" >&2
    printf '%s\n' "$gui" >&2
    status=1
fi

contents=$(dpkg-deb -c "$logger")
for file in ./usr/bin/telvane-log ./lib/systemd/system/telvane-log@.service \
    ./usr/share/man/man1/telvane-log.1.gz ./usr/share/doc/telvane-log/telvane-log.conf.example; do
    grep -q " $file\$" <<<"$contents" || {
        echo "telvane-log's package lacks $file" >&2
        status=1
    }
done
for file in ./usr/bin/telvane-scpi ./usr/bin/telvane-sim ./usr/share/applications/; do
    ! grep -q " $file" <<<"$contents" || {
        echo "telvane-log's package holds $file, which belongs to the window's" >&2
        status=1
    }
done

window_depends=$(dpkg-deb -f "$window" Depends)
echo "telvane-scpi depends on: $window_depends"
tr ',' '\n' <<<"$window_depends" | grep -qx " *telvane-log (= $version) *" || {
    echo "telvane-scpi does not depend on telvane-log (= $version)" >&2
    status=1
}
if dpkg-deb -c "$window" | grep -q ' ./usr/bin/telvane-log$'; then
    echo "telvane-scpi's package holds the logger as well" >&2
    status=1
fi
exit $status
