#!/bin/sh
# Note latency from virmidi card 0 to card 1 through three routers, in one
# boot of the alsa-vm VM: Korvane's engine, a minimal read-then-send router
# (for scale), the kernel's own connection (aconnect 16:0 20:0) and
# qmidiroute with one pass-through map. Prints p50
# and p99 in microseconds and their ratios to the kernel path and to the
# minimal router. Under emulation absolute times mean little; compare the ratios.
# Then bursts: a sequencer client sends BURST note-ons as fast as it can
# (ALSA_LATENCY_BURSTS times, default 3) through Korvane and through the minimal
# router, and the table counts what each lost and how often its input queue
# overflowed. ALSA_LATENCY_QMIDIROUTE=0 leaves qmidiroute out (it is slow under emulation).
# ALSA_LATENCY_BASELINE=OTHER_BUILD_DIR (a build of another commit) measures that
# build's Korvane too, in the same boot and taking turns with this one, as the
# path "baseline", with the ratios of each path to it.
# Usage: bench/alsa-latency.sh [BUILD_DIR] [NOTES] [BURST]   (default build, 2000, 10000)
set -e
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
notes=${2:-2000}
burst=${3:-10000}
bursts=${ALSA_LATENCY_BURSTS:-3}
rounds=${ALSA_LATENCY_ROUNDS:-4}
probe=$build/bench/alsa_latency_probe

if [ "$ALSA_LATENCY_IN_VM" = 1 ]; then
  set +e
  # The baseline build's probe runs Korvane as it was; its lines are relabelled.
  run() {  # path [probe arguments]
    if [ "$1" = baseline ]; then
      shift
      "$ALSA_LATENCY_BASELINE_PROBE" --path korvane "$@" |
        sed -e 's/^SAMPLE korvane /SAMPLE baseline /' -e 's/^RESULT korvane /RESULT baseline /' \
            -e 's/^BURST korvane /BURST baseline /'
    else
      path=$1
      shift
      "$probe" --path "$path" "$@"
    fi
  }
  # Korvane and the minimal router (and the baseline) take turns, each going
  # first in its share of the rounds, so a change in the host's load over the
  # run weighs on all alike; their samples are pooled.
  paths="korvane minimal"
  [ -n "$ALSA_LATENCY_BASELINE_PROBE" ] && paths="korvane baseline minimal"
  rotated() {  # n words...: the words from the n-th on (0-based), then those before it
    n=$1
    shift
    i=0 front= back=
    for word in "$@"; do
      if [ "$i" -lt "$n" ]; then back="$back $word"; else front="$front $word"; fi
      i=$((i + 1))
    done
    echo $front $back
  }
  count=$(echo $paths | wc -w)
  per=$((notes / rounds))
  for round in $(seq 1 "$rounds"); do
    for path in $(rotated $(((round - 1) % count)) $paths); do run "$path" --notes "$per" --samples 1; done
  done
  aconnect 16:0 20:0
  "$probe" --path kernel --notes "$notes"
  aconnect -d 16:0 20:0
  if [ "$ALSA_LATENCY_QMIDIROUTE" != 0 ]; then
    qmidiroute -p 1 "$ALSA_LATENCY_MAP" >/dev/null 2>&1 &
    qmidiroute=$!
    router=
    for _ in $(seq 1 60); do
      router=$(aconnect -l | sed -n "s/^client \([0-9]*\): 'qmidiroute'.*/\1/p")
      [ -n "$router" ] && break
      sleep 0.5
    done
    if [ -z "$router" ]; then
      echo "qmidiroute did not start" >&2
    else
      sleep 1
      aconnect 16:0 "$router:0" && aconnect "$router:1" 20:0
      "$probe" --path qmidiroute --notes "$notes"
    fi
    kill "$qmidiroute" 2>/dev/null
    wait "$qmidiroute" 2>/dev/null
  fi
  for path in $paths; do run "$path" --burst "$burst" --bursts "$bursts"; done
  exit 0
fi

run_in_vm=$here/../../shared/tools/alsa-vm/run-in-vm
[ -x "$run_in_vm" ] || run_in_vm=$here/../../../shared/tools/alsa-vm/run-in-vm
[ -x "$probe" ] || { echo "build $probe first" >&2; exit 1; }
baseline_probe=
if [ -n "$ALSA_LATENCY_BASELINE" ]; then
  baseline_probe=$(cd "$ALSA_LATENCY_BASELINE" && pwd)/bench/alsa_latency_probe
  [ -x "$baseline_probe" ] || { echo "build $baseline_probe first" >&2; exit 1; }
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# One map: every note on every channel, unchanged, to "out 1".
cat > "$work/pass.qmr" <<'MAP'
1 0
MIDI Map 1
0 0
0 15 0
0 127 0
0 127 0 127
0 0
0
MAP
"$run_in_vm" -q -c "${ALSA_VM_CPUS:-2}" -t 900 -e ALSA_LATENCY_IN_VM=1 -e ALSA_LATENCY_MAP="$work/pass.qmr" \
  -e ALSA_LATENCY_BURSTS="$bursts" -e ALSA_LATENCY_ROUNDS="$rounds" -e ALSA_LATENCY_QMIDIROUTE="${ALSA_LATENCY_QMIDIROUTE:-1}" \
  -e ALSA_LATENCY_BASELINE_PROBE="$baseline_probe" "$probe" $baseline_probe "$here/alsa-latency.sh" "$work/pass.qmr" qmidiroute -- \
  "$here/alsa-latency.sh" "$build" "$notes" "$burst" |
  tee "$work/out.txt" | grep -v "^SAMPLE"
# Latency: Korvane's and the minimal router's rounds pooled; one line per other path.
pooled() {  # path fraction -> the pooled sample at that fraction
  grep "^SAMPLE $1 " "$work/out.txt" | awk '{print $3}' | sort -n |
    awk -v f="$2" '{ v[NR] = $1 } END { if (NR) { i = int(f * (NR - 1) + 0.5) + 1; print v[i] } else print 0 }'
}
{
  for k in korvane baseline minimal; do
    grep -q "^SAMPLE $k " "$work/out.txt" || continue
    n=$(grep -c "^SAMPLE $k " "$work/out.txt")
    lost=$(awk -v k=$k '$1 == "RESULT" && $2 == k { l += $6 } END { print l + 0 }' "$work/out.txt")
    echo "RESULT $k $(pooled $k 0.5) $(pooled $k 0.99) $n $lost"
  done
  grep '^RESULT' "$work/out.txt" | grep -v -e ' korvane ' -e ' minimal ' -e ' baseline '
} > "$work/pooled.txt"
awk 'function ratio(a, b) { return b > 0 ? sprintf("%.2f", a / b) : "-" }
  $1 == "RESULT" { p50[$2] = $3; p99[$2] = $4; n[$2] = $5; lost[$2] = $6; order[++count] = $2 }
  END {
    printf "%-11s %10s %10s %7s %6s %11s %11s %12s %12s %13s %13s\n", "path", "p50 us", "p99 us", "notes", "lost",
      "p50/kernel", "p99/kernel", "p50/minimal", "p99/minimal", "p50/baseline", "p99/baseline"
    for (i = 1; i <= count; ++i) {
      k = order[i]
      printf "%-11s %10.1f %10.1f %7d %6d %11s %11s %12s %12s %13s %13s\n", k, p50[k], p99[k], n[k], lost[k],
        ratio(p50[k], p50["kernel"]), ratio(p99[k], p99["kernel"]), ratio(p50[k], p50["minimal"]),
        ratio(p99[k], p99["minimal"]), ratio(p50[k], p50["baseline"]), ratio(p99[k], p99["baseline"])
    }
  }' "$work/pooled.txt"
# Bursts: lost at the input = sent - refused - captured (Korvane) or - routed (others);
# refused notes (written while the router's queue was full) are lost as well.
awk '$1 == "BURST" {
    k = $2; if (!(k in bursts)) order[++count] = k
    bursts[k]++; sent[k] += $4; refused[k] += $5; routed[k] += $7; overflows[k] += $8
    taken = $6 >= 0 ? $6 : $7
    lostIn = $4 - $5 - taken; inputLost[k] += lostIn; if (lostIn + $5 > 0) lossy[k]++
    if ($6 >= 0) { captured[k] += $6; hasCaptured[k] = 1 }
  }
  END {
    if (!count) exit
    printf "\n%-11s %7s %8s %8s %9s %8s %10s %10s %12s\n", "bursts", "count", "sent", "refused", "captured",
      "routed", "input lost", "overflows", "lossy bursts"
    for (i = 1; i <= count; ++i) {
      k = order[i]
      printf "%-11s %7d %8d %8d %9s %8d %10d %10d %12d\n", k, bursts[k], sent[k], refused[k],
        hasCaptured[k] ? captured[k] : "-", routed[k], inputLost[k], overflows[k], lossy[k]
    }
  }' "$work/out.txt"
