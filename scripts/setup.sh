#!/usr/bin/env bash
# Installs what the build and the tests need and is not there yet.
# Works as root (CI, fresh machines) or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config clang clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev libsimdjson-dev libgtest-dev nettle-dev libboost-dev
  xvfb xauth dbus-x11 xdg-utils libgl1-mesa-dri
  chromium fonts-noto-cjk
  g++-mingw-w64-x86-64-posix googletest wine wine64 nsis
  nodejs npm
  # the Debian package (make package) and its checks
  dpkg-dev lintian appstream desktop-file-utils xdotool
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# npm may come with node from elsewhere; only ask apt for it when the command is absent.
if command -v npm >/dev/null 2>&1; then
  missing=("${missing[@]/npm}")
fi
if command -v node >/dev/null 2>&1; then
  missing=("${missing[@]/nodejs}")
fi
want=()
for p in "${missing[@]}"; do [ -n "$p" ] && want+=("$p"); done

if [ "${#want[@]}" -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "installing: ${want[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${want[@]}"
fi

# npm packages, pinned by package-lock.json; skipped when already in place. A node_modules that is
# a link belongs to another checkout: npm ci here would empty it for every checkout sharing it.
if [ -L node_modules ]; then
  if [ package-lock.json -nt node_modules/.package-lock.json ]; then
    echo "node_modules links to $(readlink node_modules): left as it is; run npm install there" >&2
  fi
elif [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
