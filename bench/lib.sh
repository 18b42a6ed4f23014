# What the comparison benchmarks share (sourced by bench/overhead and bench/remote, not
# run): the private X server, the Release build, the fake /proc/stat, the peers' command
# lines and configurations, and loadlane driven as a user drives it. The sourcing script
# names itself in $bench, which begins every message.

say() { echo "$bench: $*" >&2; }

# build_release SOURCE_DIR: builds loadlane (Release, without tests and benchmarks) in
# SOURCE_DIR/build/bench-release and prints the binary's path; fails when it does not build.
build_release() {
    local build="$1/build/bench-release"
    cmake -S "$1" -B "$build" -DCMAKE_BUILD_TYPE=Release -DLOADLANE_TESTS=OFF \
          -DLOADLANE_BENCH=OFF >/dev/null && cmake --build "$build" -j "$(jobs)" >/dev/null &&
        echo "$build/app/loadlane"
}

# start_xvfb FIFO XVFB_ARGS...: a private Xvfb (1280x1024x24) on a display number of the
# server's choosing, told through the FIFO; sets xpid and num.
start_xvfb() {
    local fifo=$1; shift
    mkfifo "$fifo"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset "$@" 3>"$fifo" 2>/dev/null &
    xpid=$!
    num=""
    read -r -t 20 num <"$fifo"
    [ -n "$num" ]
}

# --- The fake /proc/stat ---------------------------------------------------------------------
# A generator of its own (bench/stat_feed.cpp) rewrites one file in place, which each
# subject sees bind-mounted over /proc/stat in a mount namespace of its own.

# fake_stat_ready SOURCE_DIR FEED ERRFILE: builds the generator as FEED and checks that this
# process may make a private mount namespace with a /proc/stat of its own; fails, saying
# why, when the fake workloads cannot run here.
fake_stat_ready() {
    local err=$3
    if ! c++ -std=c++17 -O2 -o "$2" "$1/bench/stat_feed.cpp" 2>"$err"; then
        say "bench/stat_feed.cpp did not build; no fake workloads: $(head -c 300 "$err")"
        return 1
    fi
    if ! { printf 'cpu  1 1 1 1\n' >"$2.probe" &&
           unshare -m sh -c 'mount --bind "$0" /proc/stat' "$2.probe" 2>"$err"; }; then
        say "no private mount namespace with a /proc/stat of its own here" \
            "(unshare -m needs root); no fake workloads: $(head -c 300 "$err")"
        return 1
    fi
}

# fake_cpu_dir DIR N: a stand-in for /sys/devices/system/cpu with N CPUs in DIR/cpu-N,
# printed, which goes over the real one too: conky takes its core count from "present",
# mpstat from the cpuN directories and glibc's get_nprocs from "online", and without it they
# would show this machine's cores out of the fake file.
fake_cpu_dir() {
    local d="$1/cpu-$2" i
    if [ ! -d "$d" ]; then
        mkdir -p "$d"
        for i in $(seq 0 $(($2 - 1))); do mkdir "$d/cpu$i" && echo 1 >"$d/cpu$i/online"; done
        for i in present possible online; do echo "0-$(($2 - 1))" >"$d/$i"; done
        : >"$d/offline"
    fi
    echo "$d"
}

# start_fake_stat FEED FILE CORES SEED DIR ERRFILE: the generator writing FILE, a /proc/stat
# of CORES cores at about 30 % load, each core's share drawn anew every 20 ms; sets feed_pid
# and WRAP, what goes before a subject's command line so that it sees FILE and the CPU
# directory DIR. Fails, saying so, when the generator wrote nothing.
start_fake_stat() {
    local feed=$1 file=$2 n=$3 seed=$4 dir=$5 err=$6 i
    rm -f "$file"
    "$feed" "$file" "$n" 0.30 20 "$seed" 2>"$err" </dev/null >/dev/null &
    feed_pid=$!
    for i in $(seq 50); do [ -s "$file" ] && break; sleep 0.1; done
    if [ ! -s "$file" ]; then
        say "stat_feed wrote nothing for $n cores: $(head -c 300 "$err")"
        stop_fake_stat
        return 1
    fi
    # unshare without --fork execs sh, and sh execs the subject: the PID that $! gives
    # is the subject's own.
    WRAP=(unshare -m sh -c 'mount --bind "$0" /proc/stat &&
        mount --bind "$1" /sys/devices/system/cpu && shift && exec "$@"' "$file" "$dir")
}
stop_fake_stat() {
    if [ -n "${feed_pid:-}" ]; then
        kill "$feed_pid" 2>/dev/null; wait "$feed_pid" 2>/dev/null; feed_pid=""
    fi
    WRAP=()
}

# --- The peers ---------------------------------------------------------------------------------

# xosview's CPU meters alone, one per core; the interval follows as a resource in tenths of
# a second ("xosview*cpuPriority: 1").
XOSVIEW=(xosview +cpus -load -mem -swap -page -net -disk -int -irqrate -lmstemp -battery -gfx
         -wireless -coretemp -acpitemp -xrm)

# conky_config_file FILE CORES INTERVAL: writes FILE, a conky configuration with a bar per
# core of CORES and a graph, at INTERVAL seconds.
conky_config_file() {
    local i
    {
        echo "conky.config = { out_to_x = true, out_to_console = false, own_window = true,"
        echo "  own_window_type = 'normal', background = false, double_buffer = true,"
        echo "  update_interval = $3, use_xft = false, font = 'fixed', minimum_width = 300 }"
        echo 'conky.text = [['
        for i in $(seq 1 "$2"); do echo "cpu$((i - 1)) \${cpu cpu$i}% \${cpubar cpu$i}"; done
        echo '${cpugraph cpu0}'
        echo ']]'
    } >"$1"
}

# gkrellm_home DIR: makes DIR a home whose gkrellm samples ten times a second.
gkrellm_home() {
    mkdir -p "$1/.gkrellm2"
    echo "update_HZ 10" >"$1/.gkrellm2/user-config"
}

# --- loadlane as a user drives it (xdotool on $DISPLAY) ------------------------------------------

# loadlane_window PID: the loadlane window once mapped, printed; nothing when it did not
# appear within 10 s or PID ended first.
loadlane_window() {
    local i win
    for i in $(seq 100); do
        kill -0 "$1" 2>/dev/null || return 0
        win=$(xdotool search --onlyvisible --name '^loadlane - toolbench$' 2>/dev/null | head -n1)
        [ -n "$win" ] && { echo "$win"; return 0; }
        sleep 0.1
    done
}

# set_interval WIN INTERVAL: types INTERVAL into the interval entry as a user does: click
# it, erase, type.
set_interval() {
    xdotool mousemove --window "$1" 135 562 click 1 key End \
        key BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace \
        type "$2" 2>/dev/null
}

park_pointer() { xdotool mousemove 1279 1023 2>/dev/null; }

# frames FILE: the sample frames loadlane printed into FILE.
frames() { grep -c '^all   \[' "$1" 2>/dev/null || true; }
