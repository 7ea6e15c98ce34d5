#!/usr/bin/env bash
# Places the interface's three TrueType faces in a fonts directory (default
# assets/fonts): Alegreya Sans (regular and bold) and Cinzel, SIL Open Font
# Licence fonts that npm packages ship, fetched with `npm pack` and checked
# against pinned checksums, each with its licence beside it. When they cannot
# be fetched or verified, Debian's condensed DejaVu faces stand in under the same
# names (without any the client uses Dear ImGui's built-in font).
#   bash scripts/fonts.sh [DIR]            place the fonts (quick when present)
#   bash scripts/fonts.sh --verify [DIR]   exit 0 only when the real faces are there
#   bash scripts/fonts.sh --stand-ins DIR  place only the stand-ins (the tests lay
#                                          out every panel with them too)
set -uo pipefail
cd "$(dirname "$0")/.."

mode=place
case "${1:-}" in
  --verify) mode=verify; shift ;;
  --stand-ins) mode=stand-ins; shift; [ -n "${1:-}" ] || { echo "fonts.sh: --stand-ins needs a directory" >&2; exit 2; } ;;
esac
fonts=${1:-assets/fonts}
dejavu=/usr/share/fonts/truetype/dejavu

# name in DIR | sha256 of the file | package | file in the package | DejaVu stand-in
# The stand-ins are the DejaVu faces that set the interface's texts nearest the
# real ones' widths: the condensed sans a fifth (bold a third) wider than
# Alegreya Sans, the condensed serif bold within a few hundredths of Cinzel.
FACES=(
  "AlegreyaSans-Regular.ttf|9baa653a3d8a210a7d5b9e8ee7db678daf61aad37fcf05e2c8c531aff7133489|@expo-google-fonts/alegreya-sans@0.4.2|400Regular/AlegreyaSans_400Regular.ttf|DejaVuSansCondensed.ttf"
  "AlegreyaSans-Bold.ttf|13883398da53d847135a21b2ba9b8982143bb1d393a88e3b18912d0fdba673f8|@expo-google-fonts/alegreya-sans@0.4.2|700Bold/AlegreyaSans_700Bold.ttf|DejaVuSansCondensed-Bold.ttf"
  "Cinzel.ttf|6e67a440d19a22e7a14631e7fb8efb71cdf43fde8adf040b7935ac2b38519ab0|@expo-google-fonts/cinzel@0.4.2|400Regular/Cinzel_400Regular.ttf|DejaVuSerifCondensed-Bold.ttf"
)
# package | sha256 of its tarball | licence file name in DIR
PACKAGES=(
  "@expo-google-fonts/alegreya-sans@0.4.2|a844c6e40750fd1e2ed5b76fec30f58e6c8849fbba5dff024e440f37211046bf|AlegreyaSans-OFL.txt"
  "@expo-google-fonts/cinzel@0.4.2|c01fd783d36a3df887d78bba982691dfea1f96c23aad2df03fbc9dfc17e1c44d|Cinzel-OFL.txt"
)

sha() { sha256sum "$1" 2>/dev/null | cut -d' ' -f1; }

faces_present() {
  local entry name sum
  for entry in "${FACES[@]}"; do
    IFS='|' read -r name sum _ <<<"$entry"
    [ -f "$fonts/$name" ] && [ ! -L "$fonts/$name" ] && [ "$(sha "$fonts/$name")" = "$sum" ] || return 1
  done
}

# Links each face's stand-in under its name; fails when one is not installed.
place_stand_ins() {
  local entry name standin missing=0
  for entry in "${FACES[@]}"; do
    IFS='|' read -r name _ _ _ standin <<<"$entry"
    if [ ! -f "$dejavu/$standin" ]; then missing=1; continue; fi
    if [ "$(readlink "$fonts/$name" 2>/dev/null)" != "$dejavu/$standin" ]; then
      ln -sfn "$dejavu/$standin" "$fonts/$name"
    fi
  done
  return $missing
}

if [ $mode = verify ]; then faces_present; exit; fi
mkdir -p "$fonts"
if [ $mode = stand-ins ]; then
  place_stand_ins || { echo "fonts.sh: the DejaVu faces are missing from $dejavu (fonts-dejavu-core, fonts-dejavu-extra)" >&2; exit 1; }
  exit 0
fi
faces_present && exit 0

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

fetch() {
  if ! command -v npm >/dev/null 2>&1; then
    export DEBIAN_FRONTEND=noninteractive
    { as_root apt-get install -y --no-install-recommends npm \
        || { as_root apt-get update && as_root apt-get install -y --no-install-recommends npm; }; } >/dev/null 2>&1 \
      || return 1
  fi
  local work entry spec sum licence tarball name file
  work=$(mktemp -d) || return 1
  # Files land beside the directory first, so a failure halfway leaves it as it was.
  for entry in "${PACKAGES[@]}"; do
    IFS='|' read -r spec sum licence <<<"$entry"
    tarball=$(cd "$work" && timeout 180 npm pack --silent --fetch-retries=1 --fetch-timeout=30000 "$spec" 2>/dev/null | tail -n 1)
    if [ -z "$tarball" ] || [ "$(sha "$work/$tarball")" != "$sum" ]; then rm -rf "$work"; return 1; fi
    mkdir -p "$work/$licence.d"
    tar -xzf "$work/$tarball" -C "$work/$licence.d" || { rm -rf "$work"; return 1; }
    [ -f "$work/$licence.d/package/LICENSE_FONT" ] || { rm -rf "$work"; return 1; }
    for face in "${FACES[@]}"; do
      IFS='|' read -r name _ package file _ <<<"$face"
      [ "$package" = "$spec" ] && { cp "$work/$licence.d/package/$file" "$work/$name" || { rm -rf "$work"; return 1; }; }
    done
    cp "$work/$licence.d/package/LICENSE_FONT" "$work/$licence"
  done
  for face in "${FACES[@]}"; do
    IFS='|' read -r name sum _ <<<"$face"
    [ "$(sha "$work/$name")" = "$sum" ] || { rm -rf "$work"; return 1; }
  done
  for face in "${FACES[@]}"; do
    IFS='|' read -r name _ <<<"$face"
    rm -f "$fonts/$name" && cp "$work/$name" "$fonts/$name"
  done
  for entry in "${PACKAGES[@]}"; do
    IFS='|' read -r _ _ licence <<<"$entry"
    cp "$work/$licence" "$fonts/$licence"
  done
  rm -rf "$work"
  faces_present
}

if fetch; then
  echo "Fonts: Alegreya Sans and Cinzel placed in $fonts (SIL Open Font Licence)."
  exit 0
fi

place_stand_ins
echo "Fonts: Alegreya Sans and Cinzel could not be fetched or verified; DejaVu faces stand in for them in $fonts."
exit 0
