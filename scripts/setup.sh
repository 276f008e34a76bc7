#!/usr/bin/env bash
# Installs every Debian and npm package that building and testing need.
# Safe to run again: packages already present are left alone.
set -euo pipefail

packages=(
  # native toolchain and test frameworks
  build-essential cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev
  # wasm32-wasi engine toolchain, and clang's fuzzer runtime for the host
  clang-19 lld-19 libc++-19-dev-wasm32 libc++abi-19-dev-wasm32 libclang-rt-19-dev-wasm32
  libclang-rt-19-dev wasi-libc
  # Unicode character database, read at build time
  unicode-data
  # independent peers used by the tests and benchmarks
  zlib1g-dev libdeflate-dev libxml2-dev libxml2-utils zip unzip python3
  # JSON in both targets
  nlohmann-json3-dev
  # fonts and font peers: FreeType, fontTools; QR and barcode peers
  fonts-liberation2 fonts-crosextra-caladea fonts-dejavu-core fonts-dejavu-extra
  libfreetype-dev python3-fonttools python3-segno zbar-tools
  pngcheck python3-pil
  # image decoding in both targets; image peers; Calibri's metric twin; fontconfig
  libstb-dev imagemagick fonts-crosextra-carlito libfontconfig-dev
  # Turkish case-mapping peer (tests only)
  libicu-dev
  # selection-export peers: office converter and RTF reader (tests only); the
  # office's GTK window is the start-up and memory benchmarks' peer, and it
  # converts headless as well as the no-GUI build does
  libreoffice-writer libreoffice-gtk3 unrtf
  # electronic signature: PKCS#11 header, OpenSSL 3; test tokens and their tools;
  # p11-kit's proxy module (the default module) and its list-modules as a peer
  libp11-kit-dev libssl-dev softhsm2 opensc openssl p11-kit-modules p11-kit
  # PDF export: JPEG encoding; qpdf and poppler as peers (tests only)
  libturbojpeg0-dev qpdf poppler-utils
  # host services: fc-list as the font registry's peer
  fontconfig
  # Word import: EMF pictures (libemf2svg, librsvg + cairo); fixture makers and page renderer
  libemf2svg-dev librsvg2-dev python3-docx
  # agent core: Ed25519 manifest check, HTTPS client; loopback servers in tests
  libsodium-dev libcurl4-openssl-dev libcpp-httplib-dev
  # printing: CUPS client library; a cupsd with its tools and pdftopdf for the tests
  libcups2-dev cups
  # command layer: TIFF pictures in image optimisation; the test host's HTTP server;
  # another local user's requests to it in tests (setpriv, curl)
  libtiff-dev util-linux curl
  # the window: GTK 3 and WebKitGTK, the page embedded brotli-compressed; window
  # tests on a virtual X server driven by WebKitWebDriver
  libgtk-3-dev libwebkit2gtk-4.1-dev brotli libbrotli-dev xvfb xauth webkit2gtk-driver libxtst-dev
  # agent: update toast (libnotify); desktop entries, MIME type and default
  # handler with their peers; a private session bus and the notification
  # server stand-in (dbus-python, GLib) in tests; pgrep(1)
  libnotify-dev desktop-file-utils xdg-utils shared-mime-info libglib2.0-bin
  dbus dbus-daemon python3-dbus python3-gi procps
  # front end: the browser its tests drive (Playwright launches Debian's, never its own)
  chromium
  # the page's full-width plus (U+FF0B), which no other face here has: the
  # smallest Debian face that holds it
  fonts-sawarabi-gothic
  # the window's file dialogs and clipboard (GTK 3); a virtual X display and
  # xclip as the other program in the clipboard tests
  libgtk-3-dev xvfb xauth xclip
  # the load beside the window tests' repeated run (scripts/window_tests_under_load.sh)
  stress-ng
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
  $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"
fi

command -v node >/dev/null || { echo "node (20 or newer) is required" >&2; exit 1; }
command -v npm >/dev/null || { echo "npm is required" >&2; exit 1; }
# the front end's npm packages, as web/package-lock.json pins them
bash "$(dirname "$0")/npm_ci.sh"
