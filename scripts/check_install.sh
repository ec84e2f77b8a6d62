#!/usr/bin/env bash
# Installs the given build into a fresh staging folder and checks what a desktop will read:
# the desktop entry and the AppStream metadata must validate, the manual pages must render
# without a warning, the logger's service files must be in place, and the installed programs
# must answer --version with the project version, without a display. (The service unit itself
# is checked by systemd in the test telvane_log_unit_verify.)
set -euo pipefail
build=$1
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cmake --install "$build" --prefix "$stage" >/dev/null

id=org.telvane.TelvaneSCPI
desktop-file-validate "$stage/share/applications/$id.desktop"
appstreamcli validate --no-net "$stage/share/metainfo/$id.metainfo.xml" >/dev/null || {
    appstreamcli validate --no-net "$stage/share/metainfo/$id.metainfo.xml" >&2
    exit 1
}
for size in 16 32 48 64 128 256; do
    icon="$stage/share/icons/hicolor/${size}x${size}/apps/$id.png"
    file -b "$icon" | grep -q "PNG image data, $size x $size" || {
        echo "icon $icon is not a ${size}x$size PNG" >&2
        exit 1
    }
done

for page in telvane-scpi telvane-sim telvane-log; do
    man=$stage/share/man/man1/$page.1.gz
    [ -f "$man" ] || {
        echo "manual page $man is missing" >&2
        exit 1
    }
    warnings=$(zcat "$man" | groff -man -Tutf8 -ww -z 2>&1)
    if [ -n "$warnings" ] || zgrep -q '@PROJECT_VERSION@' "$man"; then
        echo "manual page $page(1) does not render cleanly:" >&2
        echo "$warnings" >&2
        exit 1
    fi
done

for file in lib/systemd/system/telvane-log@.service share/doc/telvane-log/telvane-log.conf.example \
    share/doc/telvane-log/LICENSE share/doc/telvane-scpi/LICENSE; do
    [ -f "$stage/$file" ] || {
        echo "$file is not installed" >&2
        exit 1
    }
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
programs=(telvane-scpi telvane-sim telvane-log)
for prog in "${programs[@]}"; do
    [ -x "$stage/bin/$prog" ] || {
        echo "$prog is not installed" >&2
        exit 1
    }
    out=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$stage/bin/$prog" --version)
    if [ "$out" != "$prog $version" ]; then
        echo "installed $prog --version printed '$out', expected '$prog $version'" >&2
        exit 1
    fi
    echo "$out"
done
echo "desktop entry, metainfo, icons, manual pages and service files valid"
