# deps.sh: sourced by ./run and ./test. Installs the Debian packages the
# project needs when they are missing (as root), or says which line to run.
# Copyright (C) 2026 The Orvaline installer authors. zlib licence: see LICENSE.
# What each need of a flavour or check (scripts/registry.sh) installs. A
# need with no packages is a condition the check tests itself, skipping
# when it does not hold.
orv_need_packages() {  # orv_need_packages NEED: its packages, or nothing
  case $1 in
    build) echo "cmake g++ make python3 file" ;;
    gtest) echo "googletest libgtest-dev" ;;
    mingw) echo "googletest g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
                 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64" ;;
    wine) echo "wine64 wine" ;;
    display) echo "xvfb xauth" ;;
    screen) echo "xdotool imagemagick" ;;
    ocr) echo "tesseract-ocr tesseract-ocr-fra" ;;
    lnk) echo "liblnk-utils" ;;
    peers) echo "zip unzip 7zip libarchive-tools openjdk-17-jdk-headless" ;;
    icons) echo "icoutils imagemagick" ;;
    fuzz) echo "clang libclang-rt-14-dev" ;;
    lint) echo "cppcheck clang-tidy clang-format" ;;
    valgrind) echo "valgrind" ;;
    trace) echo "strace" ;;
    tmux) echo "tmux" ;;
    bench) echo "libdeflate-tools libdeflate-dev time" ;;
    package) echo "dpkg-dev man-db" ;;
    e2e) local n; for n in build mingw wine display screen peers ocr lnk; do
           orv_need_packages "$n"; done ;;
  esac
}

# What a need means, for ./test --list.
orv_need_says() {
  case $1 in
    win32) echo "32-bit programs running under wine64 (wine32:i386 and qemu; set up as root)" ;;
    corpus) echo "../shared/corpus (or ORV_SHARED_DIR); skipped without it" ;;
    network) echo "the package registries, for archives to fetch; skipped sources said" ;;
    e2e) echo "the win64 build under wine64 on Xvfb, with the screen, OCR and shortcut tools" ;;
    *) echo $(orv_need_packages "$1") ;;
  esac
}

ORV_ALL_NEEDS="build gtest mingw wine display screen ocr lnk peers icons fuzz
lint valgrind trace tmux bench package win32"

# orv_packages NEED...: the packages of those needs, each once.
orv_packages() {
  local n
  for n in "$@"; do orv_need_packages "$n"; done | tr -s ' \n' '\n' |
    awk 'NF && !seen[$0]++' | tr '\n' ' '
}

# Everything the project needs, as ./run and a full ./test install it.
ORV_PACKAGES=$(orv_packages $ORV_ALL_NEEDS)

orv_missing_packages() {  # orv_missing_packages [PACKAGE...]
  local p missing=""
  [ $# -gt 0 ] || set -- $ORV_PACKAGES
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing="$missing $p"
  done
  echo "$missing"
}

# orv_install_deps [NEED...]: installs the packages of those needs (all
# the project's without any), and sets up 32-bit programs when win32 is
# among them.
orv_install_deps() {
  local missing needs="$*"
  [ -n "$needs" ] || needs=$ORV_ALL_NEEDS
  missing=$(orv_missing_packages $(orv_packages $needs))
  if [ -n "$missing" ]; then
    if [ "$(id -u)" = 0 ]; then
      echo "Installing Debian packages:$missing"
      export DEBIAN_FRONTEND=noninteractive
      apt-get install -y --no-install-recommends $missing >/dev/null 2>&1 ||
        { apt-get update >/dev/null 2>&1 &&
          apt-get install -y --no-install-recommends $missing >/dev/null 2>&1; } ||
        { echo "apt-get failed for:$missing"; return 1; }
    else
      echo "Missing packages. Run as root:"
      echo "  apt-get install -y --no-install-recommends$missing"
      return 1
    fi
  fi
  case " $(echo $needs) " in *" win32 "*) orv_setup_win32 ;; esac
  return 0
}

# ---- Running the shipping 32-bit build -------------------------------------
# This kernel runs no 32-bit x86 code by itself: Wine's 32-bit loader
# (wine32:i386) runs under qemu's user-mode emulator, which the kernel starts
# for every i386 program once a binfmt_misc entry says so. Debian's
# qemu-user-static registers no i386 entry on an amd64 machine.
ORV_WIN32_PACKAGES="wine32:i386 qemu-user-static"
ORV_BINFMT=/proc/sys/fs/binfmt_misc
ORV_BINFMT_I386=':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:/usr/bin/qemu-i386-static:F'
ORV_WINE32_LOADER=/usr/lib/wine/wine

# True when an i386 program runs here (natively or through an emulator).
orv_i386_runs() {
  [ -x "$ORV_WINE32_LOADER" ] &&
    timeout 60 "$ORV_WINE32_LOADER" --version >/dev/null 2>&1
}

# Prints why the 32-bit build cannot run here, or nothing when it can.
orv_win32_unavailable() {
  local p
  for p in $ORV_WIN32_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
      grep -q "install ok installed" || { echo "package $p is not installed"; return; }
  done
  orv_i386_runs && return
  if [ ! -e "$ORV_BINFMT/register" ]; then
    echo "binfmt_misc is not mounted, so the kernel cannot hand i386 programs to qemu"
  elif [ ! -e "$ORV_BINFMT/qemu-i386" ]; then
    echo "no binfmt_misc entry hands i386 programs to qemu"
  else
    echo "i386 programs do not start here, although a binfmt_misc entry exists"
  fi
}

# The lines root runs to make the 32-bit build runnable.
orv_win32_setup_lines() {
  cat <<LINES
  dpkg --add-architecture i386 && apt-get update
  apt-get install -y --no-install-recommends $ORV_WIN32_PACKAGES
  mountpoint -q $ORV_BINFMT || mount -t binfmt_misc binfmt_misc $ORV_BINFMT
  [ -e $ORV_BINFMT/qemu-i386 ] || echo '$ORV_BINFMT_I386' > $ORV_BINFMT/register
LINES
}

# Makes the 32-bit build runnable, changing only what is missing, and says in
# one line what it did. Not root: prints the lines to run. Never fails the
# caller: whoever runs 32-bit programs asks orv_win32_unavailable first.
orv_setup_win32() {
  [ -z "$(orv_win32_unavailable)" ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "The shipping 32-bit build cannot run here yet ($(orv_win32_unavailable))."
    echo "To run it, as root:"
    orv_win32_setup_lines
    return 0
  fi
  local did=() p missing=""
  export DEBIAN_FRONTEND=noninteractive
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386 && did+=("added the i386 architecture")
    apt-get update >/dev/null 2>&1
  fi
  for p in $ORV_WIN32_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
      grep -q "install ok installed" || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    { apt-get install -y --no-install-recommends $missing >/dev/null 2>&1 ||
      { apt-get update >/dev/null 2>&1 &&
        apt-get install -y --no-install-recommends $missing >/dev/null 2>&1; }; } &&
      did+=("installed$missing")
  fi
  if ! orv_i386_runs; then
    if ! mountpoint -q "$ORV_BINFMT"; then
      mount -t binfmt_misc binfmt_misc "$ORV_BINFMT" 2>/dev/null &&
        did+=("mounted binfmt_misc")
    fi
    if [ -e "$ORV_BINFMT/register" ] && [ ! -e "$ORV_BINFMT/qemu-i386" ] &&
       [ -x /usr/bin/qemu-i386-static ]; then
      echo "$ORV_BINFMT_I386" >"$ORV_BINFMT/register" 2>/dev/null &&
        did+=("registered qemu-i386-static for i386 programs in binfmt_misc")
    fi
  fi
  local why
  why=$(orv_win32_unavailable)
  if [ ${#did[@]} -gt 0 ]; then
    local line
    printf -v line '%s, ' "${did[@]}"
    echo "32-bit set-up: ${line%, }${why:+ (still cannot run: $why)}"
  elif [ -n "$why" ]; then
    echo "32-bit set-up: nothing could be done ($why)"
  fi
  return 0
}
