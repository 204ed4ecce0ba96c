#!/usr/bin/env bash
# Installs what is missing (Debian 12, as root), builds Korvane, then either
# starts it (`./setup.sh run`) or runs every test through ctest (`./setup.sh test`).
set -euo pipefail
cd "$(dirname "$0")"

what=${1:-}
case $what in run|test|build|sanitize) ;; *) echo "usage: $0 run|test|build|sanitize" >&2; exit 2 ;; esac

packages=(cmake ninja-build g++ ccache pkg-config qt6-base-dev qt6-svg-dev libasound2-dev
          libgtest-dev libgmock-dev libbenchmark-dev bootstrap-icons fonts-dejavu-core libxcb1-dev)
if [[ $what == test || $what == sanitize ]]; then
  # Headless widget tests, screenshots, the real ALSA sequencer in a throw-away VM, and
  # Qt's lupdate and lrelease for the pseudo-translation test.
  packages+=(xvfb xauth qemu-system-x86 linux-image-amd64 busybox-static cpio kmod alsa-utils xz-utils qmidiroute
             qt6-l10n-tools)
fi
# Started without a display, Korvane runs on a virtual X display of its own.
headless=false
if [[ $what == run && -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
  headless=true
  packages+=(xvfb xauth)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Share the compiler cache between clones in different folders.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

# Warnings are errors in CI and wherever asked for (KORVANE_WERROR=ON), never in a user's build.
werror=OFF
if [[ ${CI:-} == true || ${KORVANE_WERROR:-} == ON ]]; then werror=ON; fi

if [[ $what == sanitize ]]; then
  # The engine, MIDI layer and model under AddressSanitizer and UBSan.
  build=${KORVANE_BUILD_DIR:-build-sanitize}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORVANE_SANITIZE=ON -DKORVANE_WERROR="$werror" \
        -DKORVANE_BUILD_APP=OFF -DKORVANE_BUILD_BENCH=OFF
  cmake --build "$build"
  exec ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -LE alsa-vm
fi

build=${KORVANE_BUILD_DIR:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="${KORVANE_BUILD_TYPE:-RelWithDebInfo}" -DKORVANE_WERROR="$werror"
cmake --build "$build"

case $what in
  run)
    if $headless; then exec xvfb-run -a "$build/app/korvane"; fi
    exec "$build/app/korvane" ;;
  test) ctest --test-dir "$build" --output-on-failure -j "$(nproc)" ;;
  build) ;;
esac
