#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, when any is missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config clang-format ccache
    qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev
    libqcustomplot-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth fonts-noto-cjk fonts-dejavu-core
    fonts-liberation
    python3 python3-xlrd python3-openpyxl
    libxlsxwriter-dev zlib1g-dev qt6-svg-dev poppler-utils
    locales libsqlite3-dev sqlite3
    libmosquitto-dev mosquitto mosquitto-clients
    clang-14 libclang-rt-14-dev
    librsvg2-bin desktop-file-utils appstream dpkg-dev file
    # The logger tells systemd when it is ready and feeds its watchdog (sd_notify).
    libsystemd-dev
    # The service unit's check: systemd-analyze, and man(1), with which it finds the manual
    # page that the unit names.
    systemd man-db
)

# The file and number tests also run under these locales: a decimal comma, and a decimal
# separator that is not ASCII (U+066B).
locales=(de_DE.UTF-8 fa_IR.UTF-8)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
missing_locales=()
for l in "${locales[@]}"; do
    # locale -a lists de_DE.utf8 for de_DE.UTF-8.
    locale -a 2>/dev/null | grep -qix "${l%.UTF-8}.utf8" || missing_locales+=("$l")
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_locales[@]} -eq 0 ] && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
        echo "Need root or sudo to install: ${missing[*]} ${missing_locales[*]}" >&2
        exit 1
    }
    sudo_cmd=(sudo)
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
for l in "${missing_locales[@]}"; do
    echo "Generating the locale $l"
    grep -qx "$l UTF-8" /etc/locale.gen 2>/dev/null ||
        echo "$l UTF-8" | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
done
[ ${#missing_locales[@]} -eq 0 ] || "${sudo_cmd[@]}" locale-gen >/dev/null
