#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Safe to run again: apt-get only installs what is missing.
set -euo pipefail

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev git
    # test and benchmark frameworks
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # command line
    libcli11-dev nlohmann-json3-dev
    # locale definitions: the script function tests run under German and English locales
    locales
    # graphics platform: canvas, fonts, shaping, codecs
    libcairo2-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev
    libpng-dev libjpeg62-turbo-dev libgif-dev zlib1g-dev libssl-dev
    # fonts with the metrics of the common Windows faces, and symbol faces
    fonts-liberation fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
    fonts-dejavu-core fonts-symbola fonts-opensymbol fonts-wqy-microhei
    # printing: the CUPS client library, and a CUPS server that the printing tests start
    # privately (nothing is set up on the machine's own server)
    libcups2-dev cups cups-client cups-bsd
    # desktop program: Qt 6 widgets (Qt Test and the offscreen platform come with them), and an
    # X server without a screen for looking at the real window
    qt6-base-dev xvfb xauth
    # independent readers used as test oracles
    qpdf poppler-utils python3 emf2svg zbar-tools zxing-cpp-tools dmtx-utils
)

# Generates the German and English UTF-8 locales the tests use, on every run (also when no
# package was missing).
generate_locales() {
    local sudo=""
    if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
    for name in de_DE en_US; do
        if ! locale -a 2>/dev/null | grep -qix "${name}\.utf-\?8"; then
            $sudo localedef -i "$name" -f UTF-8 "$name.UTF-8"
        fi
    done
}
trap generate_locales EXIT

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    echo "Alle Pakete sind installiert."
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
