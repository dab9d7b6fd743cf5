#!/usr/bin/env bash
# Installs every Debian 12 package that building, running and testing Vellisent needs.
# Safe to run again: apt-get skips what is already there.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config git
  # checks of the tree: formatting
  clang-format
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-pdf-dev qt6-qpa-plugins qt6-image-formats-plugins
  libsqlite3-dev
  libxcb1-dev libxcb-xfixes0-dev libxcb-xtest0-dev libxcb-xinput-dev libxcb-xkb-dev
  libxcb-ewmh-dev libxcb-icccm4-dev libxkbcommon-dev libxkbcommon-x11-dev
  libsecret-1-dev
  # the renderer's sandbox: its seccomp filter
  libseccomp-dev
  # pictures: PNG decoded under our own limits, HEIC photos
  libpng-dev libheif-dev
  # video previews: GStreamer in the renderer for the first frame and for playback, and
  # the plug-ins that read mp4/mov/m4v (qtdemux), mkv/webm (matroska), avi and decode H.264,
  # HEVC, MPEG-4, VP8/VP9, AAC and the rest (libav), AV1 (bad)
  # the player's sound: PulseAudio's simple API (its headers; the library is loaded at run time)
  libpulse-dev libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  # office document previews, converted to PDF (these also read Pages, Numbers and Keynote)
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  libtesseract-dev libleptonica-dev tesseract-ocr tesseract-ocr-eng tesseract-ocr-chi-sim
  # screen-region capture for screenshot text recognition
  maim
  apertium apertium-eng-spa
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzz harnesses: clang with libFuzzer and the sanitizers
  clang libclang-rt-14-dev
  # fonts the interface is drawn with
  fonts-inter fonts-dejavu-core fonts-noto-color-emoji
  # tests: rendering Chinese text for recognition
  fonts-wqy-microhei
  # tests: a private X server, window manager, clipboard peers, window images (xwd), D-Bus
  # session and keyring
  xvfb xauth openbox xclip xdotool x11-utils x11-apps dbus dbus-x11 gnome-keyring libsecret-tools
  python3
  # tests: HEIC pictures made from rendered PNGs, compressed streams in hostile PDF fixtures
  libheif-examples zlib1g-dev
  # tests: making video fixtures
  gstreamer1.0-tools ffmpeg
  # tests: checking the installed menu entry
  desktop-file-utils
  # tests: auto paste into real terminals and editors, and the sqlite3 shell beside the program
  xterm qterminal mousepad kwrite sqlite3
)

# One query for the whole list: the test command runs this before its checks, so it stays quick.
declare -A installed=()
while IFS=$'\t' read -r name status; do
  if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package}\t${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
