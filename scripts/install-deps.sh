#!/usr/bin/env bash
# Installs every Debian package the build, the program and the tests need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  g++ cmake make pkg-config python3 zlib1g-dev
  qt6-base-dev libqt6sql6-sqlite qt6-svg-dev qt6-translations-l10n
  libreoffice-writer libreoffice-core libreofficekit-dev libreoffice-dev libreoffice-style-colibre
  fonts-noto-cjk fonts-arphic-gbsn00lp fonts-arphic-gkai00mp fonts-wqy-microhei fonts-liberation2
  qt6-pdf-dev cups-client
  libqpdf-dev qpdf poppler-utils
  libzip-dev libpugixml-dev
  librsvg2-bin
  libqt6sql6-psql qtkeychain-qt6-dev postgresql openssl
  dbus-daemon gnome-keyring libsecret-1-0
  dpkg-dev xdg-utils libfile-mimeinfo-perl shared-mime-info desktop-file-utils xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=
elif command -v sudo >/dev/null; then
  SUDO=sudo
else
  echo "缺少以下软件包，请以 root 身份安装后重试：" >&2
  echo "Missing packages; install them as root, then run this again:" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
