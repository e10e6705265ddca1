#!/usr/bin/env bash
# Starts a program headless (or with its window, drawn offscreen), waits
# until it handles the end of the session itself (SIGTERM blocked, taken by
# its own watch), checks that it is still running, ends it with SIGTERM and
# expects a clean exit, all within bounds.
#   run-until-term.sh PROGRAM [window]
set -u
program="$1"
if [ "${2:-}" = window ]; then
  QT_QPA_PLATFORM=offscreen "$program" &
else
  ORVANE_HEADLESS=1 "$program" &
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
