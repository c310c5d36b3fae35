#!/usr/bin/env bash
# Installs what is missing, then runs every stage below in turn: the release build (warnings as
# errors) with every test, the cipher, jobs and command line under ASan and UBSan, the streaming
# fuzzer (clang, libFuzzer) for a minute, and vaultrix-cli.exe cross-built for Windows with its
# tests under wine and its outputs against the Linux build's. Each preset builds in its own
# folder, so a second run, or a run after tools/run.sh, builds only what changed. A failed stage
# ends the run; the last line counts the tests of every stage run ("N passed, M failed").
set -u
cd "$(dirname "$0")/.."

# One stage a line: its name, then the command that runs it (a command, or a function defined
# above the list). A stage counts its tests by ctest's closing line or by a plain line
# "N passed, M failed"; a stage that prints neither fails.
stages=(
  "ci     cmake --workflow --preset ci"
  "asan   cmake --workflow --preset asan"
  "fuzz   cmake --workflow --preset fuzz"
  "windows tools/test_windows.sh"
)

# ctest runs that many tests at once unless told otherwise; tests that must run alone say so
# (RUN_SERIAL, RESOURCE_LOCK).
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc)}

tools/install-deps.sh test || { echo "install-deps failed"; echo "0 passed, 1 failed"; exit 1; }

logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT
passed=0
failed=0
summary=()
not_run=()
stopped=""
for line in "${stages[@]}"; do
  read -r name command <<<"$line"
  if [ -n "$stopped" ]; then
    not_run+=("$name")
    continue
  fi
  echo "=== stage $name: $command"
  start=$SECONDS
  # shellcheck disable=SC2086 # the command is split into its words on purpose
  $command 2>&1 | tee "$logs/$name"
  status=${PIPESTATUS[0]}
  # The stage's count: ctest's closing line ("100% tests passed, 0 tests failed out of 29"), or a
  # plain "N passed, M failed" line of a stage that runs no ctest.
  counts=$(sed -n -e 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/ctest \1 \2/p' \
    -e 's/^\([0-9]*\) passed, \([0-9]*\) failed.*$/plain \1 \2/p' "$logs/$name" | tail -n 1)
  stage_failed=0
  stage_passed=0
  if [ -n "$counts" ]; then
    read -r form first second <<<"$counts"
    if [ "$form" = ctest ]; then
      stage_failed=$first
      stage_passed=$((second - first))
    else
      stage_passed=$first
      stage_failed=$second
    fi
  fi
  # A stage that counted no test, or failed before its tests counted anything (configure,
  # build, a test runner that died), counts as one failure.
  if [ -z "$counts" ] || { [ "$status" -ne 0 ] && [ "$stage_failed" -eq 0 ]; }; then
    stage_failed=$((stage_failed + 1))
    status=1
  fi
  [ "$stage_failed" -eq 0 ] || status=1
  passed=$((passed + stage_passed))
  failed=$((failed + stage_failed))
  summary+=("$(printf '%-6s %s passed, %s failed, %s s' "$name" "$stage_passed" "$stage_failed" $((SECONDS - start)))")
  [ "$status" -eq 0 ] || stopped=$name
done

echo
echo "=== stages"
printf '%s\n' "${summary[@]}"
if [ -n "$stopped" ]; then
  echo "stage $stopped failed${not_run[*]:+; not run: ${not_run[*]}}"
fi
echo "$passed passed, $failed failed"
[ -z "$stopped" ]
