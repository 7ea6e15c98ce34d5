#!/usr/bin/env bash
# Installs the Debian packages the project needs (as root on Debian 12), then
# configures and builds. Safe to run again: it skips what is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libenet-dev
  libglfw3-dev libvulkan-dev libvulkan-volk-dev libglm-dev libstb-dev zlib1g-dev
  libimgui-dev libtinygltf-dev nlohmann-json3-dev
  glslc spirv-tools vulkan-validationlayers xvfb xauth
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  fonts-dejavu-core fonts-dejavu-extra
)
BACKPORTS_PACKAGES=(mesa-vulkan-drivers)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# The software Vulkan driver comes from bookworm-backports: bookworm's own lacks
# descriptor indexing. The suite is added by copying the machine's own Debian entry.
need_backports=0
if ! dpkg-query -W -f='${Version}' mesa-vulkan-drivers 2>/dev/null | grep -q 'bpo'; then
  need_backports=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_backports -eq 1 ]; then
  if [ $need_backports -eq 1 ] && ! grep -rqs 'bookworm-backports' /etc/apt/sources.list /etc/apt/sources.list.d/; then
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      # First stanza that lists the plain bookworm suite, with the suite swapped.
      awk 'BEGIN{RS="";ORS="\n\n"} /Suites:[^\n]*bookworm( |\n|$)/ && !/security/ {print; exit}' \
        /etc/apt/sources.list.d/debian.sources \
        | sed -E 's/^Suites:.*/Suites: bookworm-backports/' \
        | as_root tee /etc/apt/sources.list.d/bookworm-backports.sources >/dev/null
    elif [ -f /etc/apt/sources.list ]; then
      line=$(grep -E '^deb [^#]* bookworm( |$)' /etc/apt/sources.list | head -n 1)
      [ -n "$line" ] && echo "$line" | sed -E 's/ bookworm( |$)/ bookworm-backports\1/' \
        | as_root tee /etc/apt/sources.list.d/bookworm-backports.list >/dev/null
    fi
  fi
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update
  [ ${#missing[@]} -gt 0 ] && as_root apt-get install -y --no-install-recommends "${missing[@]}"
  if [ $need_backports -eq 1 ]; then
    as_root apt-get install -y --no-install-recommends -t bookworm-backports "${BACKPORTS_PACKAGES[@]}"
  fi
fi

# The interface's three TrueType faces (fetched and checked, or stand-ins).
bash scripts/fonts.sh assets/fonts
