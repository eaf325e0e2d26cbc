# Shared by ./run.sh and ./test.sh: the Debian packages the build needs, and a
# configure-and-build step. Sourced, not run.

ZELMIO_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  libxml2-dev libxml2-utils libsndfile1-dev
  puredata-core puredata-dev
)

# Installs whichever of the packages are missing (needs root, as on CI).
zelmio_install_packages() {
  local missing=()
  for package in "${ZELMIO_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
      || missing+=("$package")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

# The parallel build and test jobs: ZELMIO_JOBS when set, else every core.
zelmio_jobs() { echo "${ZELMIO_JOBS:-$(nproc 2>/dev/null || echo 4)}"; }

# zelmio_check_jobs SCRIPT: ends SCRIPT (exit 2, with a message) when
# ZELMIO_JOBS is set to anything but a whole number of at least 1, before
# anything is installed or built.
zelmio_check_jobs() {
  if [ -n "${ZELMIO_JOBS+set}" ] && ! [[ $ZELMIO_JOBS =~ ^[1-9][0-9]*$ ]]; then
    echo "$1: ZELMIO_JOBS must be a whole number of parallel jobs (1 or more), not '$ZELMIO_JOBS'" >&2
    exit 2
  fi
}

# zelmio_configure DIR [cmake options...]: configures DIR with Ninja.
zelmio_configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# zelmio_compile DIR [targets...]: builds the targets named (all without any).
zelmio_compile() {
  local dir=$1
  shift
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "$dir" -j "$(zelmio_jobs)" "${targets[@]}"
}

# zelmio_build DIR [cmake options...]: configures DIR and builds everything.
zelmio_build() {
  zelmio_configure "$@"
  zelmio_compile "$1"
}
