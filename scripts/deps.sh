# Shared by the set-up scripts: installs the Debian packages a fresh machine
# lacks. Source it, then call `need_packages pkg...`.

# Runs a command as root: directly when we are root, else through sudo.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null 2>&1; then
        sudo "$@"
    else
        echo "error: installing packages needs root (or sudo): $*" >&2
        return 1
    fi
}

# Installs the packages that are not installed yet, refreshing the package
# lists once per run and only when something is missing.
need_packages() {
    local missing=()
    for p in "$@"; do
        dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "installing: ${missing[*]}"
    if [ -z "${PARVEL_APT_UPDATED:-}" ]; then
        as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
        PARVEL_APT_UPDATED=1
    fi
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Parallel jobs for builds and tests: $PARVEL_JOBS when set, else the cores
# we have, at most 8.
jobs() {
    local n
    if [ -n "${PARVEL_JOBS:-}" ]; then
        echo "$PARVEL_JOBS"
        return
    fi
    n=$(nproc 2>/dev/null || echo 2)
    [ "$n" -gt 8 ] && n=8
    echo "$n"
}
