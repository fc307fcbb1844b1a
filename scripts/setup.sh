# Shared by run.sh and test.sh: installs the Debian packages of packages.txt
# that are not yet present. Sourced, not run.
glimora_install_packages() {
  local root; root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  local wanted missing=()
  wanted=$(sed 's/#.*//' "$root/packages.txt" | xargs)
  for p in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  local sudo=""
  if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null; then sudo="sudo"; fi
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    if [ "$(id -u)" -ne 0 ] && [ -z "$sudo" ]; then
      echo "Missing packages and not root: ${missing[*]}" >&2; return 1
    fi
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
  # The build installs the Flash emulator from its lock file with npm. A
  # Node.js that brings its own npm conflicts with Debian's npm package, so
  # Debian's is installed only when there is no npm at all.
  if ! command -v npm >/dev/null 2>&1; then
    if [ "$(id -u)" -ne 0 ] && [ -z "$sudo" ]; then
      echo "npm is missing and not root: install nodejs and npm" >&2; return 1
    fi
    echo "Installing: nodejs npm"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm
  fi
  # The locale tests compare numbers under a German locale; a machine that has
  # every package may still lack it.
  if ! locale -a 2>/dev/null | grep -qi '^de_DE.utf8$'; then
    if [ "$(id -u)" -eq 0 ] || [ -n "$sudo" ]; then
      $sudo sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen 2>/dev/null || true
      $sudo locale-gen >/dev/null 2>&1 || true
    fi
  fi
}

glimora_configure_build() {  # <build dir> <build type> [extra cmake args...]
  local root; root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  local dir="$1" type="$2"; shift 2
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  cmake --build "$dir" --parallel "$(nproc)"
}
