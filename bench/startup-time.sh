#!/usr/bin/env bash
# The program's start: seconds from exec to the start-up log's last line ("Finished displaying main
# frame window."), each start on a fresh profile. Prints each start and the median. With perf installed,
# also the CPU time of the program and the processes it started until then (task-clock).
# Usage: DISPLAY=:NN bench/startup-time.sh [build folder] [starts]
set -uo pipefail
build=${1:-build}
starts=${2:-5}
bin=$(cd "$build/bin" && pwd)
log="$bin/Kalvo3DInitialization.txt"
times=()
cpus=()
stat=$(mktemp)
wrap=()
command -v perf >/dev/null && wrap=(perf stat -x, -e task-clock -o "$stat" --)
for ((i = 0; i < starts; i++)); do
    home=$(mktemp -d)
    rm -f "$log"
    begin=$(date +%s.%N)
    (cd "$bin" && HOME="$home" XDG_CONFIG_HOME="$home/.config" exec "${wrap[@]}" ./Kalvo3D) >/dev/null 2>&1 &
    pid=$!
    ended=""
    for ((t = 0; t < 6000; t++)); do
        if grep -q "Finished displaying main frame window." "$log" 2>/dev/null; then
            ended=$(date +%s.%N)
            break
        fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.01
    done
    # Under perf stat the program is perf's child; perf writes its count once the program has ended.
    program=$pid
    [ ${#wrap[@]} -gt 0 ] && program=$(ps -o pid= --ppid "$pid" | head -1)
    kill "${program:-$pid}" 2>/dev/null
    wait "$pid" 2>/dev/null
    rm -rf "$home"
    if [ -z "$ended" ]; then
        echo "start $i: no complete log" >&2
        exit 1
    fi
    times+=("$(echo "$ended - $begin" | bc)")
    cpu=""
    if [ ${#wrap[@]} -gt 0 ]; then
        cpu=$(awk -F, '$3 == "task-clock" {printf "%.0f", $1}' "$stat")
        cpus+=("$cpu")
    fi
    echo "start $i: ${times[-1]} s${cpu:+, CPU $cpu ms}"
done
rm -f "$stat"
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "median: $(printf '%s\n' "${times[@]}" | median) s"
[ ${#cpus[@]} -gt 0 ] && echo "median CPU: $(printf '%s\n' "${cpus[@]}" | median) ms"
exit 0
