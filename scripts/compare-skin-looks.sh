#!/usr/bin/env bash
# Draws every page and dialog the look tests reach (through the real main
# window, both skins, both languages) with the product of another revision and
# with this tree's, both driven by this tree's tests, and compares the drawings
# pixel by pixel. Each test saves a drawing wherever it checks a window against
# the windows' own sheets (DrawsAsWithOwnSheets, KG_LOOK_DIR); the older
# revision fails those checks, its drawings are what count here.
#
# usage: scripts/compare-skin-looks.sh [OLD-REV [NEW-BUILD-DIR [WORK-DIR]]]
#   OLD-REV        the revision to compare with (default main, the landed tree)
#   NEW-BUILD-DIR  a configured build of this tree with KG_TESTS=ON (default build)
#   WORK-DIR       where the old tree, its build and the drawings go
#                  (default build-looks)
# Prints one line per drawing that differs, and "N of M drawings differ".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
old_rev=${1:-main}
new_build=$(realpath "${2:-$root/build}")
work=$(realpath -m "${3:-$root/build-looks}")
jobs=${JOBS:-4}

# binary:gtest filter — the tests that check windows against their own sheets.
runs=(
  "kg_gui_test:ScreenshotTest.*:FrameTest.SkinApplicationOnPolishAndSwitch:MainWindowTest.SkinSwitch*"
  "home_pages_test:HomeScreenshotTest.*:SettingsTest.SkinSwitchStoresAndRestyles:SettingsTest.AboutBox*"
  "mouse_pages_test:MousePages.EveryPageRenders*"
  "mouse_keys_pages_test:MouseKeysScreenshot.PagesAndDialogs*"
  "mouse_keys_sim_test:KeyPageSim.KeyAndMacroPagesDrawAs*"
  "cooler_skin_folders_test:CoolerPagesTest.PagesRenderInAllFourSkins"
)
targets=()
for r in "${runs[@]}"; do targets+=("${r%%:*}"); done

# The old product with this tree's tests.
mkdir -p "$work/old-src"
git -C "$root" archive "$old_rev" | tar -x -C "$work/old-src"
rm -rf "$work/old-src/tests"
cp -r "$root/tests" "$work/old-src/tests"
if [ ! -f "$work/old-build/build.ninja" ]; then
  CC=${CC:-clang} CXX=${CXX:-clang++} cmake -S "$work/old-src" -B "$work/old-build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Debug -DKG_TESTS=ON -DKG_BENCH=OFF -DKG_FUZZ=OFF -DKG_SANITIZE=OFF \
    -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache >/dev/null
fi
cmake --build "$work/old-build" -j "$jobs" --target "${targets[@]}" >/dev/null
cmake --build "$new_build" -j "$jobs" --target "${targets[@]}" >/dev/null

draw() { # build dir, output dir
  rm -rf "$2" "$1"/*-screens
  mkdir -p "$2"
  for r in "${runs[@]}"; do
    (cd "$1" && QT_QPA_PLATFORM=offscreen KG_LOOK_DIR="$2" ASAN_OPTIONS=detect_leaks=0 \
      "tests-bin/${r%%:*}" --gtest_filter="${r#*:}" >"$2/${r%%:*}.log" 2>&1) || true
  done
  # The screenshots the tests keep in the build folder as well.
  for f in "$1"/*-screens/*.png; do
    case "$f" in *.joined.png | *.own.png) continue ;; esac
    cp "$f" "$2/$(basename "$(dirname "$f")").$(basename "$f")"
  done
}
draw "$work/old-build" "$work/old"
draw "$new_build" "$work/new"

python3 - "$work/old" "$work/new" <<'PY'
import os, subprocess, sys

def pixels(path):
    # The PNG as PPM (width, height, RGB bytes).
    data = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    return int(fields[1]), int(fields[2]), data[pos + 1:]

old_dir, new_dir = sys.argv[1:]
names = sorted(set(n for n in os.listdir(old_dir) if n.endswith(".png")) & set(os.listdir(new_dir)))
only = sorted(set(n for n in os.listdir(old_dir) + os.listdir(new_dir) if n.endswith(".png")) - set(names))
differ = 0
for name in names:
    (w1, h1, a), (w2, h2, b) = pixels(os.path.join(old_dir, name)), pixels(os.path.join(new_dir, name))
    if (w1, h1) != (w2, h2):
        print(f"{name}: {w1}x{h1} before, {w2}x{h2} now")
        differ += 1
        continue
    bad = [i // 3 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3]]
    if bad:
        xs, ys = [p % w1 for p in bad], [p // w1 for p in bad]
        print(f"{name}: {len(bad)} pixels differ within x {min(xs)}..{max(xs)}, y {min(ys)}..{max(ys)}")
        differ += 1
for name in only:
    print(f"{name}: drawn by one build only")
print(f"{differ} of {len(names)} drawings differ")
PY
