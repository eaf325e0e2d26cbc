# Shared by ./run.sh and ./test.sh: the Debian packages the build needs, and a
# configure-and-build step. Sourced, not run.

ZELMIO_PACKAGES=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev
  libxml2-dev libxml2-utils libsndfile1-dev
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

zelmio_jobs() { nproc 2>/dev/null || echo 4; }

# zelmio_build DIR [cmake options...]: configures DIR with Ninja and builds it.
zelmio_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(zelmio_jobs)"
}
