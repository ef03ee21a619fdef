#!/bin/bash
# Screenshots of every page of the real program under Xvfb with the system's
# fonts, in both skins and both languages, with the simulated mouse and cooler
# attached: home (dashboard, system parameters), the mouse's six pages, the
# cooler's five pages and the settings page.
#
# usage: scripts/screenshots.sh [BUILD_DIR [OUT_DIR]]   (default build, BUILD_DIR/screenshots)
# Runs on a session bus of its own (dbus-run-session), so no bus started for
# the program outlives the run. Needs xvfb-run, xdotool and a C++ compiler
# with the Qt 5 headers (the screen is grabbed by a small Qt program built on
# the fly).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
out=${2:-$build/screenshots}
if [ -z "${KG_SHOTS_IN_XVFB:-}" ]; then
    exec dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" env KG_SHOTS_IN_XVFB=1 bash "$0" "$build" "$out"
fi
mkdir -p "$out"
bin=$build/bin
devsim=$(find "$build" -type f -name kestrovane-devsim -perm -u+x | head -n 1)

world=$(mktemp -d /tmp/kg-shots.XXXXXX)
sim_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    rm -rf "$world"
}
trap cleanup EXIT
mkdir -p "$world"/{home,run,tmp,pd,prog,sim}
chmod 700 "$world/run"
ln "$bin/KestrovaneGearhold" "$world/prog/KestrovaneGearhold" 2>/dev/null || cp "$bin/KestrovaneGearhold" "$world/prog/"
for f in "$bin"/*; do
    name=$(basename "$f")
    case "$name" in KestrovaneGearhold | Qlc31Service | *.ini | *.db) continue ;; esac
    ln -s "$f" "$world/prog/$name"
done

cat >"$world/grab.cpp" <<'CPP'
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    return argc == 2 && QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1220, 820).save(argv[1]) ? 0 : 1;
}
CPP
# shellcheck disable=SC2046
c++ -std=c++17 -fPIC -o "$world/grab" "$world/grab.cpp" $(pkg-config --cflags --libs Qt5Gui)

(cd "$world" && exec "$devsim" --dir "$world/sim" --mouse --cooler-usb) &
sim_pid=$!
for _ in $(seq 100); do [ -f "$world/sim/ready" ] && break; sleep 0.1; done

# Places of the controls in the window (moved to 0,0; 1220 x 820).
declare -A at=(
    [home]="147 164" [mouse]="147 230" [cooler]="147 296" [settings]="105 767"
    [home.parameters]="422 152" [home.dashboard]="336 152" [dashboard]="750 500"
    [device-settings]="1170 163"
)
# The tabs of the device pages, whose places follow the width of their texts.
declare -A tabs=(
    [mouse.zh]="temperature 339 performance 402 lighting 465 keys 528 macros 583"
    [mouse.en]="temperature 371 performance 499 lighting 610 keys 691 macros 768"
    [cooler.zh]="cooling 338 lighting 405 screen 472 scenes 539"
    [cooler.en]="cooling 351 lighting 449 screen 544 scenes 636"
)
device_pages() { # device
    shot "$1.settings"
    local words name x
    read -r -a words <<<"${tabs[$1.${look#*_}]}"
    for ((i = 0; i < ${#words[@]}; i += 2)); do
        name=${words[i]} x=${words[i + 1]}
        # A second click: the first may only close a guidance bubble.
        xdotool mousemove --sync "$x" 163 click 1
        sleep 1.5
        xdotool click 1
        sleep 1
        shot "$1.$name"
    done
    click device-settings
}
click() { # name [seconds to settle]
    local x y
    read -r x y <<<"${at[$1]}"
    xdotool mousemove --sync "$x" "$y" click 1
    sleep "${2:-1.5}"
}
shot() { # name
    QT_QPA_PLATFORM=xcb "$world/grab" "$out/$look.$1.png"
}

# One start of the program per look: skin 0 white, 1 black; language zh-cn or en-us.
run_look() { # skin language
    look=$([ "$1" = 1 ] && echo black || echo white)_${2%%-*}
    # The look goes into the user's settings folder, where the program keeps it.
    local settings="$world/home/.config/KestrovaneGearhold"
    mkdir -p "$settings"
    chmod 700 "$world/home/.config" "$settings"
    rm -f "$settings"/ConfigDictionary.db*
    sqlite3 "$settings/ConfigDictionary.db" "CREATE TABLE t_ConfigDictionary(FKeyName TEXT COLLATE NOCASE UNIQUE,
        FValue TEXT COLLATE NOCASE DEFAULT ''); INSERT INTO t_ConfigDictionary VALUES('Skin', '$1');"
    printf '[Default]\nLang=%s\n' "$2" >"$settings/LangCfg.ini"
    (cd "$world" && exec env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME \
        HOME="$world/home" XDG_RUNTIME_DIR="$world/run" TMPDIR="$world/tmp" PROGRAMDATA="$world/pd" QT_QPA_PLATFORM=xcb \
        KESTROVANE_DEVSIM="$world/sim" "$world/prog/KestrovaneGearhold" >"$world/app.log" 2>&1) &
    app_pid=$!
    local wid=
    for _ in $(seq 120); do
        wid=$(xdotool search --onlyvisible --class KestrovaneGearhold 2>/dev/null | tail -n 1 || true)
        [ -n "$wid" ] && break
        sleep 0.5
    done
    [ -n "$wid" ] || { echo "no window"; cat "$world/app.log"; return 1; }
    xdotool windowmove --sync "$wid" 0 0 || true
    sleep 5 # the devices link up and the figures arrive
    shot home.dashboard
    xdotool mousemove --sync ${at[dashboard]} click --repeat 15 5
    sleep 1
    shot home.dashboard-end
    click home.parameters
    shot home.parameters
    click home.dashboard
    click mouse 3
    device_pages mouse
    click cooler 3
    device_pages cooler
    click settings
    shot settings
    kill "$app_pid"
    wait "$app_pid" || true
    app_pid=
}

for skin in 1 0; do
    for lang in zh-cn en-us; do
        run_look "$skin" "$lang"
    done
done
echo "screenshots in $out"
