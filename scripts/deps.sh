# deps.sh: sourced by ./run and ./test. Installs the Debian packages the
# project needs when they are missing (as root), or says which line to run.
ORV_PACKAGES="cmake g++ make googletest libgtest-dev wine64 wine
g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
binutils-mingw-w64-x86-64 xvfb xauth xdotool imagemagick liblnk-utils zip
unzip python3 file tesseract-ocr tesseract-ocr-fra 7zip libarchive-tools icoutils clang
libclang-rt-14-dev libdeflate-tools libdeflate-dev
cppcheck clang-tidy clang-format valgrind openjdk-17-jdk-headless strace man-db dpkg-dev"

orv_missing_packages() {
  local p missing=""
  for p in $ORV_PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
      missing="$missing $p"
  done
  echo "$missing"
}

orv_install_deps() {
  local missing
  missing=$(orv_missing_packages)
  [ -z "$missing" ] && return 0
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
}
