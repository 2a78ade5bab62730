#!/usr/bin/env bash
# The real program under Xvfb (openbox, xcompmgr) beside oneko, a classic X11 pet, in one run:
# - CPU share of one core left alone (awake, asleep, walking), from the process's own CPU time
#   (/proc/PID/schedstat) matched to its state log, with oneko's share over the same intervals;
# - tease mode chasing a circling pointer, and resting beside a pointer that does not move;
# - private and total resident memory after a cold (no frame cache) and a warm start, and their
#   peaks while starting;
# - the time from exec to the first cat pixels on screen, found by polling the screen itself;
# at scale 1 and 2.
#   bench/pet_runtime_bench.sh build/app/tibbly [seconds-left-alone-per-scale]
# BENCH_SCALES="1 2", BENCH_PARTS="starts alone tease" and BENCH_TEASE_SECONDS=60 pick a part of it.
E2E_DISPLAY="${E2E_DISPLAY:-198}"  # none the tests use
. "$(dirname "$0")/../tests/e2e/xsession.sh"
TIBBLY="$(realpath "$1")"
FIRST_PIXELS="$(dirname "$TIBBLY")/../bench/first_pixels"
[ -x "$FIRST_PIXELS" ] || { echo "build bench/first_pixels first (it sits beside the program's build)" >&2; exit 2; }
SECONDS_PER_SCALE="${2:-300}"
if ! command -v oneko >/dev/null && [ ! -x /usr/games/oneko ]; then
  apt-get install -y -qq oneko >/dev/null 2>&1 || echo "oneko is not installed: no side-by-side figures" >&2
fi
ONEKO="$(command -v oneko || echo /usr/games/oneko)"
e2e_start_x 1280x800
mkdir -p "$XDG_DATA_HOME/com.tibbly.tibbly"
echo '{"onboardingSeen":true}' >"$XDG_DATA_HOME/com.tibbly.tibbly/settings.json"
echo "load at start: $(cut -d' ' -f1-3 /proc/loadavg), $(nproc) cores"

cpu_ns() { awk '{print $1}' "/proc/$1/schedstat" 2>/dev/null || echo 0; }
uptime_s() { awk '{print $1}' /proc/uptime; }
# Private (anonymous and private file pages) and total resident KiB.
private_kib() { awk '/^(Private_Clean|Private_Dirty):/{s += $2} END {print s + 0}' "/proc/$1/smaps_rollup"; }
resident_kib() { awk '/^Rss:/{print $2}' "/proc/$1/smaps_rollup"; }
peak_kib() { awk '/VmHWM/{print $2}' "/proc/$1/status"; }

# The shown pet window's "x y w h" at this edge, or nothing.
pet_geometry() {
  local id x y w h
  for id in $(xdotool search --name '^Tibbly$' 2>/dev/null); do
    read -r x y w h <<<"$(abs_geometry "$id")"
    [ "$w" = "$1" ] && is_viewable "$id" && { echo "$x $y $w $h"; return 0; }
  done
  return 1
}

# first_cat cold|warm SCALE -> "ms private-KiB resident-KiB peak-KiB ms-per-look"
# first_pixels starts the program and looks at each newly mapped window's part of the screen (one
# column in sixteen) until it holds a pixel as dark as the cat's outline: the desktop (xcompmgr's
# grey, 128) and the cat's shadow over it (about 105) are lighter.
first_cat() {
  [ "$1" = cold ] && rm -rf "$XDG_CACHE_HOME/com.tibbly.tibbly"
  local painted pid looks poll
  QT_SCALE_FACTOR="$2" QT_LOGGING_RULES="tibbly.pet.timing.debug=true" \
    "$FIRST_PIXELS" 80 20000 "$TIBBLY" >"$E2E_TMP/first.out" 2>"$E2E_TMP/first.log" || true
  read -r painted pid looks poll <"$E2E_TMP/first.out"
  [ -n "$pid" ] && [ "$pid" != 0 ] || { echo "the program did not start" >&2; return 1; }
  [ "$painted" != - ] || { echo "no cat on screen" >&2; kill "$pid"; return 1; }
  # Steady once every frame is loaded (cold: cut and cached for the warm start).
  wait_for 120 grep -qE "(^|: )(all frames cut|frames read from the cache)$" "$E2E_TMP/first.log" || echo "frames still loading" >&2
  local i c0 c1  # then until a second passes with under 20 ms of CPU: the cache is written, the rest done
  for i in $(seq 60); do
    c0=$(cpu_ns $pid); sleep 1; c1=$(cpu_ns $pid)
    [ $((c1 - c0)) -lt 20000000 ] && break
  done
  echo "$painted $(private_kib $pid) $(resident_kib $pid) $(peak_kib $pid) $poll"
  kill $pid; while kill -0 "$pid" 2>/dev/null; do sleep 0.05; done  # not our child: first_pixels started it
}

run_starts() {  # run_starts SCALE
  local kind i r
  for kind in cold warm; do
    local ms=() priv=() rss=() peak=() poll=0
    for i in 1 2 3; do
      read -r -a r <<<"$(first_cat $kind "$1")"
      ms+=("${r[0]}"); priv+=("$((r[1] / 1024))"); rss+=("$((r[2] / 1024))"); peak+=("$((r[3] / 1024))"); poll=${r[4]}
    done
    echo "scale $1, $kind start: first cat pixels on screen after ${ms[*]} ms (a look takes ${poll} ms);" \
      "private ${priv[*]} MB, resident ${rss[*]} MB, peak ${peak[*]} MB (every frame loaded, then quiet)"
  done
}

run_left_alone() {  # run_left_alone SCALE: CPU % by state beside oneko, and resident memory
  local scale="$1" log="$E2E_TMP/alone.log" samples="$E2E_TMP/samples.txt" neko=0
  QT_SCALE_FACTOR="$scale" QT_LOGGING_RULES="tibbly.pet.debug=true" QT_MESSAGE_PATTERN='%{time boot} %{message}' \
    "$TIBBLY" >"$log" 2>&1 & local pid=$!
  [ -x "$ONEKO" ] && { "$ONEKO" >/dev/null 2>&1 & neko=$!; }
  xdotool mousemove 5 400
  sleep 5
  : >"$samples"
  local end=$(( $(e2e_now_ms) + SECONDS_PER_SCALE * 1000 ))
  while [ "$(e2e_now_ms)" -lt "$end" ]; do
    # boot-clock seconds, CPU ns of the pet, resident KiB, CPU ns of oneko
    echo "$(uptime_s) $(cpu_ns $pid) $(awk '/VmRSS/{print $2}' /proc/$pid/status) $(cpu_ns $neko)" >>"$samples"
    sleep 0.25
  done
  kill $pid; [ "$neko" != 0 ] && kill $neko; wait $pid 2>/dev/null || true
  # Each sample interval is charged to the state the log shows at its start.
  { echo "0 idle"; grep -E '^ *[0-9.]+ state [a-z_]+$' "$log" | awk '{print $1, $3}'; } >"$E2E_TMP/states.txt"
  awk -v scale="$scale" '
    BEGIN { n = 0; m = 0 }  # numeric: an unset counter would index its first entry as ""
    NR == FNR { t[n] = $1; s[n] = $2; n++; next }
    NF == 4 { time[m] = $1; cpu[m] = $2; rss[m] = $3; neko[m] = $4; m++ }
    END {
      k = 0; state = "idle"
      for (i = 1; i < m; i++) {
        while (k < n && t[k] <= time[i - 1]) { state = s[k]; k++ }
        dt = time[i] - time[i - 1]; dc = (cpu[i] - cpu[i - 1]) / 1e9; dn = (neko[i] - neko[i - 1]) / 1e9
        kind = (state == "walk" || state == "crawl") ? "walking" : (state ~ /^sleep/ ? "asleep" : "awake")
        T[kind] += dt; C[kind] += dc; N[kind] += dn; T["all"] += dt; C["all"] += dc; N["all"] += dn
        if (kind != "asleep") { T["up"] += dt; C["up"] += dc; N["up"] += dn }
        if (rss[i] > peak) peak = rss[i]
      }
      split("up walking asleep all", kinds, " ")
      split("left alone awake (walks included)|walking|asleep|left alone overall", names, "|")
      for (j = 1; j <= 4; j++) {
        x = kinds[j]
        if (T[x] > 0) printf "scale %s, %s: %.2f %% of a core over %.0f s; oneko %.2f %%\n", scale, names[j],
          100 * C[x] / T[x], T[x], 100 * N[x] / T[x]
      }
      printf "scale %s, left alone: resident %.1f MB (peak %.1f MB)\n", scale, rss[m - 1] / 1024, peak / 1024
    }' "$E2E_TMP/states.txt" "$samples"
}

share_over() {  # share_over PID SECONDS: % of a core the process used over that time
  local t0 c0 t1 c1
  t0=$(uptime_s); c0=$(cpu_ns "$1"); sleep "$2"; t1=$(uptime_s); c1=$(cpu_ns "$1")
  awk -v dt="$(echo "$t1 - $t0" | bc -l)" -v dc="$((c1 - c0))" 'BEGIN { printf "%.2f %% of a core over %.0f s", 100 * dc / 1e9 / dt, dt }'
}

run_tease() {  # run_tease SCALE SECONDS: chasing a circling pointer, then resting beside a still one
  local scale="$1" edge=$((176 * $1)) half=$((88 * $1)) log="$E2E_TMP/tease.log"
  QT_SCALE_FACTOR="$scale" "$TIBBLY" >"$log" 2>&1 & local pid=$!
  wait_for 20 pet_geometry $edge || { echo "no pet window" >&2; kill $pid; return 1; }
  sleep 3
  local x y w h
  read -r x y w h <<<"$(pet_geometry $edge)"
  xdotool mousemove $((x + half)) $((y + 94 * scale)) click 3; sleep 0.3
  xdotool mousemove $((x + (58 + 58) * scale)) $((y + (94 + 19) * scale)) click 1; sleep 0.3
  local t0 c0 t1 c1 i=0
  t0=$(uptime_s); c0=$(cpu_ns $pid)
  local end=$(( $(e2e_now_ms) + $2 * 1000 ))
  while [ "$(e2e_now_ms)" -lt "$end" ]; do
    i=$((i + 1))
    xdotool mousemove "$(awk -v i=$i 'BEGIN{printf "%d", 640 + 450 * cos(i / 25)}')" "$(awk -v i=$i 'BEGIN{printf "%d", 400 + 300 * sin(i / 25)}')"
    sleep 0.05
  done
  t1=$(uptime_s); c1=$(cpu_ns $pid)
  awk -v dt="$(echo "$t1 - $t0" | bc -l)" -v dc="$((c1 - c0))" -v scale="$scale" \
    'BEGIN { printf "scale %s, tease mode, chasing a circling pointer: %.2f %% of a core over %.0f s\n", scale, 100 * dc / 1e9 / dt, dt }'
  # The pointer onto the cat and still: two swats, then rest.
  sleep 1
  read -r x y w h <<<"$(pet_geometry $edge)"
  xdotool mousemove $((x + half)) $((y + half))
  sleep 8
  echo "scale $scale, tease mode, resting beside a still pointer: $(share_over $pid "$2")"
  kill $pid; wait $pid 2>/dev/null || true
}

for scale in ${BENCH_SCALES:-1 2}; do
  for part in ${BENCH_PARTS:-starts alone tease}; do
    case $part in
      starts) run_starts $scale ;;
      alone) run_left_alone $scale ;;
      tease) run_tease $scale "${BENCH_TEASE_SECONDS:-60}" ;;
    esac
  done
done
echo "load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
