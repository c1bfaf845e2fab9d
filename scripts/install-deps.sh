#!/usr/bin/env bash
# Installs every Debian package that the build, the tests and the demo need.
# Safe to run again: apt-get only installs what is missing.
set -euo pipefail

PACKAGES=(
    # toolchain
    build-essential cmake ninja-build ccache pkg-config clang libclang-rt-14-dev git
    # the formatting check of CI
    clang-format
    # test and benchmark frameworks
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    # command line; its man page is made with help2man
    libcli11-dev nlohmann-json3-dev help2man
    # graphics platform: canvas, fonts, shaping, codecs
    libcairo2-dev libfreetype-dev libfontconfig-dev libharfbuzz-dev libfribidi-dev
    libpng-dev libjpeg62-turbo-dev libgif-dev zlib1g-dev libdeflate-dev libssl-dev
    # PDF security and archiving: colour profiles, invoice XML (xmllint checks the metadata)
    liblcms2-dev libxml2-dev libxml2-utils libglib2.0-dev
    # fonts with the metrics of the common Windows faces, and symbol faces
    fonts-liberation fonts-liberation2 fonts-crosextra-carlito fonts-crosextra-caladea
    fonts-dejavu-core fonts-symbola fonts-opensymbol fonts-wqy-microhei
    # printing: the CUPS client library, and a CUPS server that the printing tests start
    # privately (nothing is set up on the machine's own server)
    libcups2-dev cups cups-client cups-bsd
    # desktop program: Qt 6 widgets (Qt Test and the offscreen platform come with them), and an
    # X server without a screen for looking at the real window
    qt6-base-dev xvfb xauth
    # Qt's own texts (message box buttons, file dialogs) in German
    qt6-translations-l10n
    # plays the user in the test that answers a dialog on a private X server
    xdotool
    # the German and the US locale, which tests of number and date formatting switch to
    locales
    # the libharu peer of bench/compare_peers (built only where it is installed)
    libhpdf-dev
    # independent readers used as test oracles
    qpdf poppler-utils python3 emf2svg zbar-tools zxing-cpp-tools dmtx-utils
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -eq 0 ]; then
    echo "Alle Pakete sind installiert."
else
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update
    $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Locales the tests switch to; generated only when missing.
for loc in de_DE.UTF-8 en_US.UTF-8; do
    short=$(echo "$loc" | sed 's/UTF-8/utf8/')
    if ! locale -a 2>/dev/null | grep -qx "$short"; then
        $SUDO sed -i "s/^# *\($loc UTF-8\)/\1/" /etc/locale.gen
        grep -qx "$loc UTF-8" /etc/locale.gen || echo "$loc UTF-8" | $SUDO tee -a /etc/locale.gen >/dev/null
        $SUDO locale-gen
    fi
done
