#!/usr/bin/env bash
# The one list of Debian packages that picduet's commands need, per command, and the step
# that checks them before a build: installs what is missing when it can, else says how.
#
#   scripts/packages.sh list TARGET...     the packages the targets need, one line
#   scripts/packages.sh check TARGET...    install what is missing (as root or with sudo -n),
#                                          or print the apt-get line and exit 1
#
# With PICDUET_SKIP_MISSING=1, check only names what is missing and goes on; the tests whose
# outside tool is missing then skip instead of failing.
set -euo pipefail

# The packages of each target. `make test` needs everything its suite uses, the web page's
# module (emscripten) and its tests (node, npm, chromium) among it. gpasm (gputils) builds
# picduet-player's program images, so every build of the player needs it on the build
# machine, the cross builds and the web page's module too. The cross suites run the Linux
# tools gpasm, gpsim and midicsv of the build machine from under qemu; under wine they are
# not there, and their tests skip. GoogleTest's source (googletest) is built per target.
packages_of() {
    case "$1" in
    run)          echo "cmake make g++" ;;
    test)         echo "cmake make g++ pkg-config libgtest-dev libbenchmark-dev libsndfile1-dev libxml2-utils gputils gpsim midicsv man-db emscripten nodejs npm chromium" ;;
    fuzz)         echo "cmake make clang libclang-rt-14-dev" ;;
    bench)        echo "cmake make g++ libbenchmark-dev hyperfine time valgrind python3 gputils gpsim" ;;
    test-aarch64) echo "cmake make g++-aarch64-linux-gnu qemu-user googletest gputils gpsim midicsv" ;;
    test-windows) echo "cmake make g++-mingw-w64-x86-64-posix wine wine64 googletest gputils" ;;
    package)      echo "cmake make g++ pkg-config libsndfile1-dev dpkg-dev file g++-mingw-w64-x86-64-posix gputils emscripten nodejs" ;;
    package-check) echo "man-db wine wine64" ;;
    web)          echo "cmake make emscripten nodejs gputils" ;;
    *) echo "scripts/packages.sh: unknown target $1" >&2; return 2 ;;
    esac
}

# Every package of the targets, each once, in first-mentioned order.
list() {
    local seen=" " out=() pkg
    for target in "$@"; do
        for pkg in $(packages_of "$target"); do
            case "$seen" in *" $pkg "*) continue ;; esac
            seen+="$pkg "
            out+=("$pkg")
        done
    done
    echo "${out[*]}"
}

# Runs apt-get with the given arguments (after an optional `sudo -n`), saying on descriptor 3
# when it waits. Another apt, or an automatic
# update, may hold apt's locks: then it waits for them, up to LOCK_WAIT seconds in all, instead of
# failing at once. apt waits for the dpkg lock itself; the lists lock of an update it does not,
# so a run refused for a lock is tried again every few seconds.
LOCK_WAIT=${LOCK_WAIT:-300}
apt_waiting() {
    local sudo=()
    [ "${1:-}" = sudo ] && { sudo=("$1" "$2"); shift 2; }
    local deadline=$((SECONDS + LOCK_WAIT)) out status
    while true; do
        status=0
        out=$("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o "DPkg::Lock::Timeout=$LOCK_WAIT" "$@" 2>&1) || status=$?
        printf '%s\n' "$out"
        [ $status -eq 0 ] && return 0
        case "$out" in
        *"Could not get lock"* | *"Unable to lock"* | *"Unable to acquire the dpkg frontend lock"*)
            [ $SECONDS -lt $deadline ] || return $status
            echo "picduet: apt is busy (another apt holds its lock); waiting for it" >&3
            sleep 5 ;;
        *) return $status ;;
        esac
    done
}

# A package counts as installed once it is unpacked and configured, also while dpkg still has
# its triggers to run (they run at the next apt or dpkg call, and the files are all there);
# and so does one that such a package provides (a nodejs package that carries npm).
installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -Eq '^install ok (installed|triggers-pending|triggers-awaited)$' &&
        return 0
    dpkg-query -W -f='${Status}\t${Provides}\n' 2>/dev/null | awk -F'\t' -v want="$1" '
        $1 ~ /^install ok (installed|triggers-pending|triggers-awaited)$/ {
            n = split($2, provided, /, */)
            for (i = 1; i <= n; i++) { sub(/ .*/, "", provided[i]); if (provided[i] == want) found = 1 }
        }
        END { exit !found }'
}

check() {
    local wanted missing=() pkg
    wanted=$(list "$@")
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "picduet: not a Debian system; make sure these are installed: $wanted"
        return 0
    fi
    for pkg in $wanted; do
        installed "$pkg" || missing+=("$pkg")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local line="apt-get install -y --no-install-recommends ${missing[*]}"
    if [ -n "${PICDUET_SKIP_MISSING:-}" ]; then
        echo "picduet: missing, skipped by PICDUET_SKIP_MISSING: ${missing[*]}"
        return 0
    fi
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo=(sudo -n)
        else
            echo "picduet: missing packages; install them with: sudo $line"
            return 1
        fi
    fi
    echo "picduet: installing ${missing[*]}"
    local log
    log=$(mktemp)
    if ! { apt_waiting "${sudo[@]}" update -q &&
           apt_waiting "${sudo[@]}" install -y -q --no-install-recommends "${missing[@]}"; } </dev/null 3>&1 >"$log" 2>&1; then
        tail -n 20 "$log"
        rm -f "$log"
        echo "picduet: installing failed; install them with: sudo $line"
        return 1
    fi
    rm -f "$log"
}

[ $# -ge 2 ] || { echo "usage: scripts/packages.sh list|check TARGET..." >&2; exit 2; }
command=$1
shift
case "$command" in
list)  list "$@" ;;
check) check "$@" ;;
*) echo "usage: scripts/packages.sh list|check TARGET..." >&2; exit 2 ;;
esac
