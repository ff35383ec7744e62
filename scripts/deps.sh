#!/usr/bin/env bash
# Installs the Debian packages that are missing for one purpose:
#   scripts/deps.sh run    what building and running the show needs (./run)
#   scripts/deps.sh test   that and what the tests, benchmarks, fuzzer and DOS build need (./test)
# One package a line, in alphabetical order.
set -euo pipefail

run_packages=(
  cmake
  g++
  libavcodec-dev
  libavformat-dev
  libavutil-dev
  libimagequant-dev
  libpng-dev
  libsdl2-dev
  libsoxr-dev
  libtomlplusplus-dev
  make
  pkg-config
  zlib1g-dev
)

test_packages=(
  chromium
  clang
  dosbox
  dpkg-dev
  emscripten
  ffmpeg
  firefox-esr
  imagemagick
  libbenchmark-dev
  libclang-rt-14-dev
  libgmock-dev
  libgtest-dev
  lld
  node-terser
  nodejs
  openbox
  pulseaudio
  tmux
  x11-apps
  xdotool
  xvfb
  zopfli
)

case "${1:-}" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: scripts/deps.sh run|test" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
command -v npm >/dev/null || missing+=(npm)  # the page test's driver; some nodejs builds bring their own
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi
