#!/usr/bin/env bash
# same-frames.sh -- shows that a change left the picture alone: renders the show headless,
# frame-exact, with a reference commit and with this tree, and compares every frame pixel
# for pixel (the decoded RGB of each frame, not the PNG files, so a change in how frames
# are written does not count).
#
# usage: scripts/same-frames.sh [--build DIR] REF [RATE[:FROM-TO]]...
#   REF          the commit to compare with: a branch, a tag, a commit id
#   RATE         frames a second as lasiko-capture takes them (5, 30, 60000/1001);
#                without any, 5 (the whole show is 1075 frames, 70 s to 2.5 minutes a render)
#   :FROM-TO     only the frames from FROM up to TO seconds; the earlier ones are still drawn,
#                since each frame of the show builds on the ones before
#   --build DIR  this tree's build folder (default: build), configured and built as needed
#
# Examples:
#   scripts/same-frames.sh main                 # the whole show at 5 fps
#   scripts/same-frames.sh main 5 7 30:0-70     # also at 7 fps, and the first 70 s at 30 fps
#
# The reference is built once, in a worktree under DIR/same-frames/ that is removed again,
# and the hashes of its frames are kept there under its commit id: a second run renders only
# this tree. Both renders read this tree's data/. Exit status 0 when every frame is the same,
# 1 when a frame differs (the differing frames of this tree are kept and named), 2 when
# something could not be built or run.
set -euo pipefail
export LC_ALL=C  # one sort order for ls, join and cmp
cd "$(dirname "$0")/.."
root=$(pwd)

usage() {
    sed -n '7,17p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

build=build
ref=
specs=()
while [ $# -gt 0 ]; do
    case $1 in
    --build)
        [ $# -ge 2 ] || usage
        build=$2
        shift 2
        ;;
    -h | --help) usage ;;
    -*) echo "same-frames: unknown option $1" >&2; usage ;;
    *)
        if [ -z "$ref" ]; then ref=$1; else specs+=("$1"); fi
        shift
        ;;
    esac
done
[ -n "$ref" ] || usage
[ ${#specs[@]} -gt 0 ] || specs=(5)
for spec in "${specs[@]}"; do
    if ! [[ $spec =~ ^[0-9]+([./][0-9]+)?(:[0-9.]+-[0-9.]+)?$ ]]; then
        echo "same-frames: '$spec' is not RATE or RATE:FROM-TO (e.g. 5, 30000/1001, 30:0-70)" >&2
        exit 2
    fi
done
for tool in ffmpeg git cmake; do
    command -v $tool >/dev/null || { echo "same-frames: needs $tool" >&2; exit 2; }
done

sha=$(git rev-parse --verify --quiet "$ref^{commit}") || { echo "same-frames: no commit '$ref'" >&2; exit 2; }
. scripts/setup.sh
cache="$build/same-frames/$sha"
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/same-frames.XXXXXX")
trap 'rm -rf "$work"' EXIT

# This tree: the capture tool and the data both renders read.
echo "same-frames: building this tree in $build"
configure_build "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
build_targets "$build" lasiko-capture showdata || exit 2
current="$build/tools/capture/lasiko-capture"

# The reference: its capture tool, built once from a clean worktree. The worktree sits
# beside the build folder so that ccache finds what the tree's own build compiled.
refTool="$cache/lasiko-capture"
if [ ! -x "$refTool" ]; then
    tree="$cache/tree"
    echo "same-frames: building $ref ($sha) in $tree"
    git worktree remove --force "$tree" 2>/dev/null || rm -rf "$tree"
    git worktree add --detach --quiet "$tree" "$sha"
    if ! (cd "$tree" && configure_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLASIKO_MAKE_DATA=OFF &&
        build_targets build lasiko-capture); then
        git worktree remove --force "$tree"
        exit 2
    fi
    cp "$tree/build/tools/capture/lasiko-capture" "$refTool"
    git worktree remove --force "$tree"
fi

# hashes TOOL SPEC OUT: renders SPEC with TOOL and writes one line a frame, "NAME MD5".
# The PNGs are kept in $work/frames until the next render.
hashes() {
    local tool=$1 spec=$2 out=$3
    local rate=${spec%%:*} range=()
    if [[ $spec == *:* ]]; then
        local span=${spec#*:}
        range=(--from "${span%-*}" --to "${span#*-}")
    fi
    rm -rf "$work/frames"
    "$tool" --data "$root" --fps "$rate" "${range[@]}" --frames "$work/frames" >"$work/capture.log" 2>&1 || {
        tail -n 5 "$work/capture.log" >&2
        echo "same-frames: $tool failed" >&2
        exit 2
    }
    tr '\r' '\n' <"$work/capture.log" | grep -E '^lasiko-capture: [0-9]+ frames' | sed 's/^lasiko-capture: /  /' >&2
    (cd "$work/frames" && ls) | grep -E '^frame[0-9]+\.png$' >"$work/names"
    ffmpeg -v error -f image2 -pattern_type glob -i "$work/frames/*.png" -pix_fmt rgb24 -f framemd5 - |
        grep -v '^#' | awk -F', *' '{print $NF}' >"$work/sums"
    if [ "$(wc -l <"$work/names")" -ne "$(wc -l <"$work/sums")" ]; then
        echo "same-frames: ffmpeg read $(wc -l <"$work/sums") of $(wc -l <"$work/names") frames" >&2
        exit 2
    fi
    paste -d ' ' "$work/names" "$work/sums" >"$out"
}

status=0
for spec in "${specs[@]}"; do
    label=$(echo "$spec" | tr '/:' '_@')
    refSums="$cache/$label.txt"
    if [ ! -s "$refSums" ]; then
        echo "same-frames: rendering $spec fps with $ref"
        hashes "$refTool" "$spec" "$work/ref.txt"
        mv "$work/ref.txt" "$refSums"
    fi
    echo "same-frames: rendering $spec fps with this tree"
    hashes "$current" "$spec" "$work/this.txt"
    frames=$(wc -l <"$work/this.txt")
    if cmp -s "$refSums" "$work/this.txt"; then
        echo "same: $spec fps, all $frames frames identical to $ref ($sha)"
        continue
    fi
    status=1
    kept="$build/same-frames/differing-$label"
    rm -rf "$kept"
    mkdir -p "$kept"
    differing=$(join -a1 -a2 -e missing -o 0,1.2,2.2 "$refSums" "$work/this.txt" | awk '$2 != $3 {print $1}')
    for name in $differing; do
        [ -f "$work/frames/$name" ] && cp "$work/frames/$name" "$kept/"
    done
    echo "DIFFERENT: $spec fps, $(echo "$differing" | wc -w) of $frames frames differ from $ref ($sha)," \
        "first $(echo "$differing" | head -n 1); this tree's differing frames are in $kept"
done
exit $status
