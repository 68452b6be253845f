# Shared by tools/run, tools/test and tools/bench: package install and build.
# Sourced, not run.

VELL_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
VELL_BUILD_DIR=${VELL_BUILD_DIR:-$VELL_ROOT/build}

vell_as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# Installs the Debian packages of tools/debian-packages.txt that are missing.
vell_install_packages() {
  local wanted missing=()
  wanted=$(grep -v '^\s*#' "$VELL_ROOT/tools/debian-packages.txt" | grep -v '^\s*$')
  for pkg in $wanted; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "== Installing ${#missing[@]} Debian packages: ${missing[*]}"
    vell_as_root apt-get update -q
    vell_as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Configures $VELL_BUILD_DIR once.
vell_configure() {
  if [ ! -f "$VELL_BUILD_DIR/build.ninja" ]; then
    cmake -S "$VELL_ROOT" -B "$VELL_BUILD_DIR" -G Ninja
  fi
}

# Builds everything: the program, the tools, the tests and the benches.
vell_build() {
  vell_configure
  cmake --build "$VELL_BUILD_DIR" -j "$(nproc)"
}

# Builds the program and the demo-show maker it runs first, nothing else.
vell_build_program() {
  vell_configure
  cmake --build "$VELL_BUILD_DIR" -j "$(nproc)" --target program
}
