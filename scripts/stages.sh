# Sourced by scripts/test: runs its stages and says how long each took.
# A stage is a shell function. `stage NAME FUNCTION [ARGS...]` runs one in
# the foreground; `stage_start` starts one in the background, its output
# kept in a log of its own, and `stage_wait` waits for it and prints that
# log in one piece, so that stages running side by side never mix their
# lines. The first command that fails ends the run (set -e), and
# `stage_report_exit` (the EXIT trap's part) names the stage it failed in.
STAGE_LOGS=$(mktemp -d)
STAGE_CURRENT=""
declare -A STAGE_PIDS=()

# CPU seconds (user + system) of this shell's finished children; `times`
# runs in this shell (in a pipe or $(...) it would count a subshell's).
stage_cpu_seconds() {
  times >"$STAGE_LOGS/times"
  awk 'NR == 2 {
    cpu = 0
    for (i = 1; i <= 2; i++) { split($i, ms, /[ms]/); cpu += ms[1] * 60 + ms[2] }
    printf "%.0f\n", cpu }' "$STAGE_LOGS/times"
}

# stage NAME FUNCTION [ARGS...]
stage() {
  local name=$1
  shift
  local start=$SECONDS cpu
  stage_cpu_seconds >"$STAGE_LOGS/cpu"
  cpu=$(<"$STAGE_LOGS/cpu")
  STAGE_CURRENT=$name
  echo "== $name"
  "$@"
  STAGE_CURRENT=""
  stage_cpu_seconds >"$STAGE_LOGS/cpu"
  echo "== $name: done in $((SECONDS - start)) s ($(($(<"$STAGE_LOGS/cpu") - cpu)) s CPU)"
}

# stage_start NAME FUNCTION [ARGS...]
stage_start() {
  local name=$1
  shift
  echo "== $name: started beside the next stages"
  # A process group of its own (set -m), so that it can be stopped whole.
  set -m
  (
    start=$SECONDS
    "$@"
    stage_cpu_seconds >"$STAGE_LOGS/$name.cpu"
    echo "== $name: done in $((SECONDS - start)) s ($(<"$STAGE_LOGS/$name.cpu") s CPU)"
  ) >"$STAGE_LOGS/$name.log" 2>&1 &
  STAGE_PIDS[$name]=$!
  set +m
}

# stage_wait NAME: prints its output; a failure ends the run.
stage_wait() {
  local name=$1 rc=0
  wait "${STAGE_PIDS[$name]}" || rc=$?
  unset "STAGE_PIDS[$name]"
  echo "== $name: its output"
  cat "$STAGE_LOGS/$name.log"
  if [ "$rc" -ne 0 ]; then
    STAGE_CURRENT=$name
    exit "$rc"
  fi
}

# stage_report_exit STATUS: names the failed stage and stops the stages
# still running in the background.
stage_report_exit() {
  local status=$1 name
  for name in "${!STAGE_PIDS[@]}"; do
    kill -- "-${STAGE_PIDS[$name]}" 2>/dev/null || true
    if [ "$status" -ne 0 ]; then
      echo "== $name: stopped; its output so far" >&2
      cat "$STAGE_LOGS/$name.log" >&2
    fi
  done
  rm -rf "$STAGE_LOGS"
  if [ "$status" -ne 0 ]; then
    echo "FAILED${STAGE_CURRENT:+ in stage: $STAGE_CURRENT} (exit code $status)" >&2
  fi
}
