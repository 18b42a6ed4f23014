# Shared helpers of the build and test scripts (sourced, not run).

# need_packages PKG...: install the Debian packages that are not installed yet,
# as root or through sudo.
need_packages() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
            missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}" >&2
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q >/dev/null ||
        { echo "apt-get update failed" >&2; return 1; }
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
        "${missing[@]}" >/dev/null || { echo "apt-get install failed: ${missing[*]}" >&2; return 1; }
}

# Packages by purpose.
PKGS_BUILD=(cmake make g++ pkg-config libx11-dev)
PKGS_TEST=(googletest libgtest-dev libbenchmark-dev xvfb xauth xdotool x11-utils
           zlib1g-dev libpng-dev util-linux mount procps xfonts-base groff-base
           openbox desktop-file-utils lintian dpkg-dev file pngcheck)
PKGS_FUZZ=(clang libclang-rt-14-dev)

jobs() { nproc 2>/dev/null || echo 2; }
