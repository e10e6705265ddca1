#!/usr/bin/env bash
# Starts a program headless (or with its window, drawn offscreen), waits
# until it handles the end of the session itself (SIGTERM blocked, taken by
# its own watch), checks that it is still running and that it raised its
# soft limit of open files, ends it with SIGTERM and expects a clean exit,
# all within bounds.
#   run-until-term.sh PROGRAM [window]
set -u
program="$1"
# Started as a desktop session starts it: a low soft limit of open files
# under a higher hard one. It takes the hard limit, up to 65536.
hard=$(ulimit -Hn)
soft=256
if [ "$hard" = unlimited ] || [ "$hard" -gt 65536 ]; then
  expected=65536
else
  expected=$hard
fi
[ "$expected" -gt "$soft" ] || soft=$expected
if [ "${2:-}" = window ]; then
  (ulimit -Sn "$soft" && QT_QPA_PLATFORM=offscreen exec "$program") &
else
  (ulimit -Sn "$soft" && ORVANE_HEADLESS=1 exec "$program") &
fi
pid=$!
program_file=$(readlink -f "$program")

ready=0
for _ in $(seq 1 200); do
  # Until it runs the program, the child is the shell, which holds SIGTERM
  # blocked from its fork to its exec: the mask counts only once the
  # process is the program.
  mask=""
  if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$program_file" ]; then
    mask=$(awk '/^SigBlk:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  fi
  # SIGTERM is signal 15: bit 14 of the blocked-signal mask.
  if [ -n "$mask" ] && (( (16#$mask >> 14) & 1 )); then
    ready=1
    break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if [ "$ready" -ne 1 ]; then
  # What it waited for and what it saw last; the program's own output is
  # above, in this test's log.
  if ! kill -0 "$pid" 2>/dev/null; then
    seen="the program had ended"
  elif [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$program_file" ]; then
    seen="the process was not yet the program ($(readlink "/proc/$pid/exe" 2>/dev/null))"
  else
    seen="its blocked-signal mask was ${mask:-unreadable}"
  fi
  echo "the program did not start its session watch (SIGTERM blocked) within 10 s: $seen" >&2
  kill -KILL "$pid" 2>/dev/null
  exit 1
fi
sleep 0.3
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "the program ended by itself (status $?)" >&2
  exit 1
fi

limit=$(awk '/^Max open files/ {print $4}' "/proc/$pid/limits" 2>/dev/null)
if [ "$limit" != "$expected" ]; then
  echo "the program's soft limit of open files is ${limit:-unreadable}, not $expected" \
    "(started with $soft, hard $hard)" >&2
  kill -KILL "$pid"
  exit 1
fi

kill -TERM "$pid"
for _ in $(seq 1 200); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.05
done
if kill -0 "$pid" 2>/dev/null; then
  echo "the program did not end within 10 s of SIGTERM" >&2
  kill -KILL "$pid"
  exit 1
fi
wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
  echo "the program ended with status $status" >&2
  exit 1
fi
