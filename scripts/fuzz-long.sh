#!/usr/bin/env bash
# Longer fuzzing than the ctest entries. Each fuzz target of a build made with
# -DKG_FUZZ=ON runs for a while, starting from its checked-in seeds, on a
# working corpus of its own under BUILD/fuzz-long/NAME that grows from run to
# run; nothing is written into the source tree. Findings (crash-*, leak-*,
# timeout-*, oom-*) land in BUILD/fuzz-long/artifacts; the script ends with
# status 1 when there is one.
#
#   scripts/fuzz-long.sh [-b BUILD] [-t SECONDS] [NAME...]
#
# BUILD defaults to build, SECONDS (per target) to 600, the names to every
# target in BUILD/fuzz-bin. A finding that shows a fault belongs, once mended,
# in the target's seed folder (tests/.../corpus/NAME) so that ctest runs it.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build
seconds=600
while getopts "b:t:h" option; do
    case "$option" in
    b) build=$OPTARG ;;
    t) seconds=$OPTARG ;;
    *)
        sed -n '2,13p' "$0"
        exit 2
        ;;
    esac
done
shift $((OPTIND - 1))

bin="$build/fuzz-bin"
if [ ! -d "$bin" ]; then
    echo "fuzz-long: no $bin; configure with -DKG_FUZZ=ON and build first" >&2
    exit 2
fi
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    for f in "$bin"/*; do
        if [ -f "$f" ] && [ -x "$f" ]; then
            names+=("$(basename "$f")")
        fi
    done
fi

out="$build/fuzz-long"
mkdir -p "$out/artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
failed=()
for name in "${names[@]}"; do
    if [ ! -x "$bin/$name" ] || [ ! -f "$bin/$name.seeds" ]; then
        echo "fuzz-long: $name is not a fuzz target of $bin" >&2
        exit 2
    fi
    mkdir -p "$out/$name"
    echo "== $name: $seconds s, corpus $out/$name"
    # The first folder named is where libFuzzer adds what it finds.
    if ! "$bin/$name" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
        -seed_inputs="@$bin/$name.seeds" -artifact_prefix="$out/artifacts/$name-" "$out/$name" \
        >"$out/$name.log" 2>&1; then
        failed+=("$name")
        echo "   found something: $out/$name.log"
    fi
    grep -E '^Done [0-9]+ runs|^stat::new_units_added' "$out/$name.log" | sed 's/^/   /' || true
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz-long: findings in ${failed[*]} (inputs in $out/artifacts)"
    exit 1
fi
echo "fuzz-long: nothing found"
