#!/usr/bin/env bash
# The real program under Xvfb (openbox, xcompmgr), left alone: CPU share of one core while the cat
# rests and while it walks (from /proc samples matched to its state log), resident memory, at
# scale 1 and 2; and the time from exec to the first painted cat, cold (no frame cache) and warm.
#   bench/pet_runtime_bench.sh build/app/tibbly [seconds-per-scale]
E2E_DISPLAY="${E2E_DISPLAY:-191}"
. "$(dirname "$0")/../tests/e2e/xsession.sh"
TIBBLY="$(realpath "$1")"
SECONDS_PER_SCALE="${2:-300}"
TICKS=$(getconf CLK_TCK)
e2e_start_x 1280x800
mkdir -p "$XDG_DATA_HOME/com.tibbly.tibbly"
echo '{"onboardingSeen":true}' >"$XDG_DATA_HOME/com.tibbly.tibbly/settings.json"

now_ms() { date +%s%3N; }

first_cat() {  # first_cat cold|warm -> ms from exec to the first painted cat
  [ "$1" = cold ] && rm -rf "$XDG_CACHE_HOME/com.tibbly.tibbly"
  local log="$E2E_TMP/first.log" start
  start=$(now_ms)
  QT_LOGGING_RULES="tibbly.pet.timing.debug=true" "$TIBBLY" >"$log" 2>&1 & local pid=$!
  wait_for 20 grep -q "first cat painted at" "$log" || { echo "no cat painted" >&2; kill $pid; return 1; }
  local painted; painted=$(grep -oE "first cat painted at [0-9]+" "$log" | awk '{print $NF}')
  [ "$1" = cold ] && sleep 3  # the rest of the atlas is cut and cached for the warm start
  kill $pid; wait $pid 2>/dev/null || true
  echo $((painted - start))
}

run_left_alone() {  # run_left_alone SCALE -> prints CPU % resting, walking, overall, and RSS
  local scale="$1" log="$E2E_TMP/alone.log" samples="$E2E_TMP/samples.txt"
  QT_SCALE_FACTOR="$scale" QT_LOGGING_RULES="tibbly.pet.debug=true" QT_MESSAGE_PATTERN='%{time boot} %{message}' \
    "$TIBBLY" >"$log" 2>&1 & local pid=$!
  sleep 5
  : >"$samples"
  local end=$(( $(date +%s) + SECONDS_PER_SCALE ))
  while [ "$(date +%s)" -lt "$end" ]; do
    # boot-clock seconds, CPU ticks (user + system), resident KiB
    echo "$(awk '{print $1}' /proc/uptime) $(awk '{print $14 + $15}' /proc/$pid/stat) $(awk '/VmRSS/{print $2}' /proc/$pid/status)" >>"$samples"
    sleep 0.25
  done
  kill $pid; wait $pid 2>/dev/null || true
  # Each sample interval is charged to the state the log shows at its start.
  { echo "0 idle"; grep -E '^ *[0-9.]+ state [a-z_]+$' "$log" | awk '{print $1, $3}'; } >"$E2E_TMP/states.txt"
  awk -v ticks="$TICKS" -v scale="$scale" '
    BEGIN { n = 0; m = 0 }  # numeric: an unset counter would index its first entry as ""
    NR == FNR { t[n] = $1; s[n] = $2; n++; next }
    NF == 3 { time[m] = $1; cpu[m] = $2; rss[m] = $3; m++ }  # the sample taken as the process ended is partial
    END {
      k = 0; state = "idle"
      for (i = 1; i < m; i++) {
        while (k < n && t[k] <= time[i - 1]) { state = s[k]; k++ }
        dt = time[i] - time[i - 1]; dc = (cpu[i] - cpu[i - 1]) / ticks
        kind = (state == "walk" || state == "crawl") ? "walking" : (state == "idle" ? "resting" : "other")
        T[kind] += dt; C[kind] += dc; T["all"] += dt; C["all"] += dc
        if (rss[i] > peak) peak = rss[i]
      }
      printf "scale %s: resting %.2f %% (%.0f s), walking %.2f %% (%.0f s), left alone overall %.2f %% (%.0f s), resident %.1f MB (peak %.1f MB)\n",
        scale, 100 * C["resting"] / T["resting"], T["resting"], 100 * C["walking"] / (T["walking"] ? T["walking"] : 1),
        T["walking"], 100 * C["all"] / T["all"], T["all"], rss[m - 1] / 1024, peak / 1024
    }' "$E2E_TMP/states.txt" "$samples"
}

run_tease() {  # run_tease SECONDS: CPU % while the cat chases a pointer circling the screen
  local log="$E2E_TMP/tease.log"
  "$TIBBLY" >"$log" 2>&1 & local pid=$!
  sleep 4
  local id x y w h
  for id in $(xdotool search --name '^Tibbly$'); do
    read -r x y w h <<<"$(abs_geometry "$id")"; [ "$w" = 176 ] && break
  done
  xdotool mousemove $((x + 88)) $((y + 94)) click 3; sleep 0.3
  xdotool mousemove $((x + 58 + 58)) $((y + 94 + 19)) click 1; sleep 0.3
  local t0 c0 t1 c1 i=0
  t0=$(awk '{print $1}' /proc/uptime); c0=$(awk '{print $14 + $15}' /proc/$pid/stat)
  local end=$(( $(date +%s) + $1 ))
  while [ "$(date +%s)" -lt "$end" ]; do
    i=$((i + 1))
    xdotool mousemove "$(awk -v i=$i 'BEGIN{printf "%d", 640 + 450 * cos(i / 25)}')" "$(awk -v i=$i 'BEGIN{printf "%d", 400 + 300 * sin(i / 25)}')"
    sleep 0.05
  done
  t1=$(awk '{print $1}' /proc/uptime); c1=$(awk '{print $14 + $15}' /proc/$pid/stat)
  kill $pid; wait $pid 2>/dev/null || true
  awk -v dt="$(echo "$t1 - $t0" | bc -l)" -v dc="$((c1 - c0))" -v ticks="$TICKS" \
    'BEGIN { printf "tease mode, chasing a circling pointer: %.2f %% of a core over %.0f s\n", 100 * dc / ticks / dt, dt }'
}

cold=(); warm=()
for i in 1 2 3; do cold+=("$(first_cat cold)"); warm+=("$(first_cat warm)"); done
echo "first cat after exec: cold ${cold[*]} ms, warm ${warm[*]} ms"
run_left_alone 1
run_left_alone 2
run_tease 60
