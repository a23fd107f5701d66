#!/usr/bin/env bash
# Checks what `make package` built as its users get it: the Debian package unpacked into a
# scratch root (dpkg-deb -x) converts the sample with its own picduet, its picduet-arrange
# writes the WAV its picduet-preview renders, its picduet-player builds the sample's .hex with
# no gputils on PATH, each of its programs has a man page, every man page renders without
# warnings, every link of the guide (the README and the pages of docs/) leads to a file
# installed beside it, and the Windows zip's picduet.exe writes the same listing and console
# text under wine, and its picduet-player.exe the same .hex.
#
#   scripts/check-package.sh [PACKAGE_DIR]      default build-package/packages
#
# Needs dpkg-deb, man (man-db) and wine: `make package-check` installs them and runs this.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-package/packages}
passed=0

fail() {
    echo "package check: $*"
    exit 1
}
pass() {
    passed=$((passed + 1))
    echo "ok: $*"
}

# The one file of a kind in the package folder.
only() {
    local found=("$dir"/$1)
    [ ${#found[@]} -eq 1 ] && [ -f "${found[0]}" ] || fail "want exactly one $1 in $dir (make package makes it)"
    realpath "${found[0]}"
}
deb=$(only 'picduet_*.deb')
zip=$(only 'picduet-*-windows-x86_64.zip')

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$deb" "$root"
[ -x "$root/usr/bin/picduet" ] || fail "$(basename "$deb") has no usr/bin/picduet"
pass "$(basename "$deb") unpacks: $(cd "$root/usr/bin" && echo *)"

# What the package declares: the libraries its programs link, and gpsim for the player's
# --verify; gputils not at all, as the player holds its program images.
depends=$(dpkg-deb -f "$deb" Depends)
for program in picduet-preview picduet-arrange; do
    if [ -e "$root/usr/bin/$program" ]; then
        case "$depends" in *libsndfile1*) ;; *) fail "$program is packaged, but Depends lacks libsndfile1: $depends" ;; esac
    fi
done
case "$depends" in *gputils*) fail "the package depends on gputils: $depends" ;; esac
if [ -e "$root/usr/bin/picduet-player" ]; then
    case "$(dpkg-deb -f "$deb" Suggests)" in *gpsim*) ;; *) fail "picduet-player is packaged, but gpsim is not suggested" ;; esac
fi
pass "Depends: $depends; Suggests: $(dpkg-deb -f "$deb" Suggests)"

# The web page's site, ready for a static web server: the page, its module, the one-file page
# and the precompressed copies.
site=$root/usr/share/picduet/site
for file in index.html app.js protocol.js worker.js runner.js picduet.js picduet.wasm picduet.html demo.mid picduet.wasm.br picduet.wasm.gz; do
    [ -s "$site/$file" ] || fail "$(basename "$deb") has no usr/share/picduet/site/$file"
done
pass "the site is installed in usr/share/picduet/site: $(ls "$site" | wc -l) files"

# Every man page renders without a warning, checked as lintian does: the pages the package
# installs, and every page in man/, whether or not its program was built.
render() {
    local warnings
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$1" 2>&1 >/dev/null) ||
        fail "man cannot render $1"
    [ -z "$warnings" ] || fail "$1 renders with warnings: $warnings"
}
for program in "$root"/usr/bin/*; do
    page=$root/usr/share/man/man1/$(basename "$program").1.gz
    [ -f "$page" ] || fail "$(basename "$program") is packaged without its man page"
done
pages=0
for page in "$root"/usr/share/man/man1/* man/*.1; do
    render "$page"
    pages=$((pages + 1))
done
pass "each program has its man page; $pages pages render without warnings"

# The man pages agree: one footer and version, each names the other three under SEE ALSO, and
# the examples name installed programs and files, never the source tree's build/ or examples/.
footers=$(for page in man/*.1; do grep -m1 '^\.TH ' "$page" | cut -d' ' -f4-; done | sort -u)
[ "$(printf '%s\n' "$footers" | wc -l)" -eq 1 ] || fail "the man pages have different footers: $footers"
for page in man/*.1; do
    self=$(basename "$page" .1)
    see=$(sed -n '/^\.SH SEE ALSO/,/^\.SH /p' "$page" | sed 's/\\-/-/g')
    for other in picduet picduet-arrange picduet-preview picduet-player; do
        [ "$other" = "$self" ] && continue
        grep -q "^\.BR $other (1)" <<< "$see" || fail "$page: SEE ALSO does not name $other"
    done
    examples=$(sed -n '/^\.SH EXAMPLE/,/^\.SH /p' "$page")
    if grep -Eq 'build/|examples/' <<< "$examples"; then fail "$page: an example names the source tree"; fi
done
pass "the man pages share the footer $footers, name each other, and their examples run installed"

# The guide installed: every picture and link of the README and of each page of docs/ points
# to a file installed at its place, in the package and in the zip alike.
links() {
    local doc=$1 page target
    linked=0
    for page in "$doc"/README.md "$doc"/docs/*.md; do
        [ -f "$page" ] || fail "${page#"$doc"/} is not installed"
        while read -r target; do
            [ -f "$(dirname "$page")/$target" ] || fail "the installed ${page#"$doc"/} links to $target, which is not installed"
            linked=$((linked + 1))
        done < <(awk '/^ *```/ { code = !code; next } !code' "$page" | sed 's/`[^`]*`//g' | grep -o '](\([^)]*\))' | sed 's/^](//; s/)$//; s/#.*//' |
            grep -v '^[a-z]*:' | grep -v '^$')
    done
    [ "$linked" -gt 0 ] || fail "no link found in the guide installed in $doc"
}
doc=$root/usr/share/doc/picduet
links "$doc"
pass "the installed guide's $linked pictures and links resolve in $doc"

# The installed picduet converts the installed sample; the listing begins as the guide shows.
replies=$'demo\n\n\n\n\ndemo\n'
linux=$scratch/linux
mkdir "$linux"
cp "$root/usr/share/doc/picduet/demo.mid" "$linux/"
status=0
(cd "$linux" && printf '%s' "$replies" | "$root/usr/bin/picduet" > console.txt) || status=$?
[ $status -eq 0 ] || fail "the installed picduet ended with status $status: $(cat "$linux/console.txt")"
# The listing block, from whichever page of the guide holds it.
cat README.md docs/*.md | sed -n '/^<!-- listing -->$/,/^<!-- \/listing -->$/p' | sed '1,2d;$d' | sed '$d' |
    sed 's/$/\r/' > "$scratch/guide-listing"
[ -s "$scratch/guide-listing" ] || fail "no listing block in README.md or docs/"
cmp -s -n "$(stat -c %s "$scratch/guide-listing")" "$scratch/guide-listing" "$linux/demo.asm" ||
    fail "the installed picduet's demo.asm does not begin as the guide's listing"
[ "$(tail -n 1 "$linux/demo.asm")" = $'\tdt h\'ff\',h\'ff\'\r' ] || fail "demo.asm does not end with the end marker"
pass "the installed picduet converts the installed sample ($(stat -c %s "$linux/demo.asm") bytes)"

if [ -x "$root/usr/bin/picduet-preview" ]; then
    (cd "$linux" && "$root/usr/bin/picduet-preview" demo.asm > preview.txt) ||
        fail "the installed picduet-preview failed: $(cat "$linux/preview.txt")"
    [ -s "$linux/demo.wav" ] && [ -s "$linux/demo.svg" ] || fail "picduet-preview wrote no demo.wav and demo.svg"
    pass "the installed picduet-preview renders the listing: $(head -n 1 "$linux/preview.txt")"
fi

# The installed picduet-arrange hears the sample as the chip plays it: its --wav is the
# preview's WAV of the listing picduet makes of the arranged file.
if [ -x "$root/usr/bin/picduet-arrange" ]; then
    (cd "$linux" && "$root/usr/bin/picduet-arrange" demo.mid -o duet.mid --wav duet.wav > arrange.txt) ||
        fail "the installed picduet-arrange failed: $(cat "$linux/arrange.txt")"
    (cd "$linux" && printf 'duet\n\n\nduet\n' | "$root/usr/bin/picduet" > /dev/null) ||
        fail "the installed picduet did not convert the arranged sample"
    if [ -x "$root/usr/bin/picduet-preview" ]; then
        (cd "$linux" && "$root/usr/bin/picduet-preview" duet.asm --wav duet-preview.wav --svg duet.svg > /dev/null) ||
            fail "the installed picduet-preview did not render the arranged sample"
        cmp -s "$linux/duet.wav" "$linux/duet-preview.wav" ||
            fail "picduet-arrange's --wav differs from picduet-preview's WAV of the same listing"
    fi
    pass "the installed picduet-arrange writes the sample's WAV as the preview renders it ($(stat -c %s "$linux/duet.wav") bytes)"
fi

# The installed picduet-player builds the sample's .hex without gpasm: PATH holds no tool.
if [ -x "$root/usr/bin/picduet-player" ]; then
    mkdir "$scratch/no-tools"
    (cd "$linux" && PATH=$scratch/no-tools "$root/usr/bin/picduet-player" demo.asm > player.txt) ||
        fail "the installed picduet-player failed without gpasm: $(cat "$linux/player.txt")"
    [ -s "$linux/demo.hex" ] || fail "the installed picduet-player wrote no demo.hex"
    pass "the installed picduet-player builds the sample's .hex with no gputils: $(cat "$linux/player.txt")"
fi

# The zip: the programs, the README and the sample in one folder; its picduet.exe, under wine,
# writes the same bytes and the same console text, with CR LF line ends.
(cd "$scratch" && cmake -E tar xf "$zip")
win=$scratch/$(basename "$zip" .zip)
for file in picduet.exe README.md demo.mid; do
    [ -f "$win/$file" ] || fail "$(basename "$zip") has no $file in $(basename "$win")/"
done
pass "$(basename "$zip"): $(cd "$win" && echo *)"
links "$win"
pass "the zip's guide: its $linked pictures and links resolve in $(basename "$win")/"

export WINEPREFIX=${WINEPREFIX:-$PWD/build-package/wine} WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
[ -d "$WINEPREFIX/drive_c" ] || wineboot --init > "$scratch/wineboot.log" 2>&1
windows=$scratch/windows
mkdir "$windows"
cp "$win/demo.mid" "$windows/"
# wine now and then starts a program that prints nothing at all; picduet always prints its
# banner, so such a start is tried once more.
for attempt in 1 2; do
    status=0
    (cd "$windows" && printf '%s' "$replies" | wine "$win/picduet.exe" > console.txt) || status=$?
    [ -s "$windows/console.txt" ] && break
done
[ $status -eq 0 ] || fail "picduet.exe ended with status $status under wine"
cmp -s "$linux/demo.asm" "$windows/demo.asm" || fail "picduet.exe wrote another demo.asm than the Linux build"
[ "$(grep -c $'\r$' "$windows/console.txt")" -eq "$(wc -l < "$windows/console.txt")" ] ||
    fail "picduet.exe ended a console line without CR"
tr -d '\r' < "$windows/console.txt" | cmp -s - "$linux/console.txt" ||
    fail "picduet.exe printed another dialogue than the Linux build"
pass "picduet.exe under wine writes the same demo.asm and dialogue (CR LF)"

# picduet-player.exe, with no gpasm for Windows anywhere, writes the Linux build's demo.hex.
if [ -f "$win/picduet-player.exe" ] && [ -s "$linux/demo.hex" ]; then
    cp "$linux/demo.asm" "$windows/"
    for attempt in 1 2; do
        status=0
        (cd "$windows" && wine "$win/picduet-player.exe" demo.asm > player.txt) || status=$?
        [ -s "$windows/player.txt" ] && break
    done
    [ $status -eq 0 ] || fail "picduet-player.exe ended with status $status under wine: $(cat "$windows/player.txt")"
    cmp -s "$linux/demo.hex" "$windows/demo.hex" || fail "picduet-player.exe wrote another demo.hex than the Linux build"
    pass "picduet-player.exe under wine writes the same demo.hex"
fi

echo "package check: $passed passed, 0 failed"
