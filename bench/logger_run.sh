#!/usr/bin/env bash
# Runs telvane-log against the simulator over UDP at a given rate until it has logged a given
# number of readings, and samples the logger once a second: readings in its journal, resident
# memory, CPU. With --mqtt it also starts a mosquitto broker on a free loopback port, publishes
# to it and counts what an independent mosquitto_sub receives.
#   bench/logger_run.sh build/bench --rate 20000 --count 10000000
#   bench/logger_run.sh build/bench --rate 20000 --count 1200000 --mqtt
set -euo pipefail
dir=${1:?usage: bench/logger_run.sh BUILD_DIR --rate R --count N [--mqtt]}
shift
rate=20000 count=1000000 mqtt=0
while [ $# -gt 0 ]; do
    case $1 in
    --rate) rate=$2; shift 2 ;;
    --count) count=$2; shift 2 ;;
    --mqtt) mqtt=1; shift ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
for exe in telvane-log telvane-sim; do
    [ -x "$dir/$exe" ] || { echo "no $dir/$exe: build it first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/logger-run.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

port=$(free_port)
"$dir/telvane-sim" --udp "127.0.0.2:$port" --rate "$rate" --sequence >"$work/sim.txt" 2>&1 &
pids+=($!)
sleep 1

mqtt_args=()
if [ "$mqtt" = 1 ]; then
    mport=$(free_port)
    printf 'listener %s 127.0.0.1\nallow_anonymous true\npersistence false\nmax_queued_messages 0\n' \
        "$mport" >"$work/mosquitto.conf"
    /usr/sbin/mosquitto -c "$work/mosquitto.conf" >"$work/mosquitto.log" 2>&1 &
    broker=$!
    pids+=($broker)
    sleep 0.5
    mosquitto_sub -h 127.0.0.1 -p "$mport" -q 1 -t 'telvane/+/reading' | wc -l >"$work/sub_count" &
    counter=$!
    pids+=($counter)
    sleep 0.5
    mqtt_args=(--mqtt "mqtt://127.0.0.1:$mport")
fi

start=$(date +%s.%N)
"$dir/telvane-log" --udp "127.0.0.2:$port" --quiet --journal-dir "$work/journal" \
    --count "$count" "${mqtt_args[@]}" 2>"$work/log.txt" &
log=$!
pids+=($log)

ticks=$(getconf CLK_TCK)
# Resident memory in all, and its anonymous part: what the logger itself holds, without the
# pages of its libraries that the system keeps in memory or drops as it likes.
printf '%8s %12s %10s %10s %8s\n' seconds readings rss_kb anon_kb cpu
rss_at_million=""
while kill -0 "$log" 2>/dev/null; do
    sleep 1
    [ -r "/proc/$log/status" ] || break
    rss=$(awk '/VmRSS/ {print $2}' "/proc/$log/status" 2>/dev/null || echo 0)
    anon=$(awk '/RssAnon/ {print $2}' "/proc/$log/status" 2>/dev/null || echo 0)
    cpu=$(awk -v t="$ticks" '{print ($14 + $15) / t}' "/proc/$log/stat" 2>/dev/null || echo 0)
    file=$(ls "$work"/journal/session-*.sqlite 2>/dev/null | head -1 || true)
    n=0
    [ -n "$file" ] && n=$(sqlite3 "$file" 'SELECT coalesce(max(seq), 0) FROM reading' 2>/dev/null || echo 0)
    now=$(date +%s.%N)
    printf '%8.1f %12s %10s %10s %8s\n' "$(echo "$now - $start" | bc)" "$n" "$rss" "$anon" "$cpu"
    if [ -z "$rss_at_million" ] && [ "$n" -ge 1000000 ]; then
        rss_at_million=$rss anon_at_million=$anon
    fi
    [ "$rss" -gt "${max_rss:-0}" ] && max_rss=$rss
    last_rss=$rss last_anon=$anon
done
wait "$log" && code=0 || code=$?
end=$(date +%s.%N)
file=$(ls "$work"/journal/session-*.sqlite | head -1)
echo "== exit code $code"
cat "$work/log.txt" | tail -5
echo "readings in the journal: $(sqlite3 "$file" 'SELECT count(*) FROM reading')"
echo "gaps in the sequence: $(sqlite3 "$file" 'SELECT count(*) FROM reading WHERE main_value <> seq')"
echo "seconds: $(echo "$end - $start" | bc)"
echo "resident memory: ${rss_at_million:-?} kB at 1,000,000 readings, ${last_rss:-?} kB at the last sample, ${max_rss:-?} kB at most"
echo "anonymous part: ${anon_at_million:-?} kB at 1,000,000 readings, ${last_anon:-?} kB at the last sample"
if [ "$mqtt" = 1 ]; then
    echo "published (acknowledged, from the journal): $(sqlite3 "$file" "SELECT value FROM session WHERE key = 'published'")"
    # What the subscriber has when it is stopped, a moment after the logger's end.
    sleep 2
    pkill -f "mosquitto_sub -h 127.0.0.1 -p $mport" || true
    wait "$counter" || true
    echo "received by mosquitto_sub: $(cat "$work/sub_count")"
fi
