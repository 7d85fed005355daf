#!/usr/bin/env bash
# The worked examples of README.md run as a user runs them (each block in one
# shell, the built program first on PATH, a fresh home and temporary folder),
# and what they print compared with what the README quotes, so the figures
# there cannot drift away from the program's.
#   readme_examples_test.sh README PROGRAM_DIR
#
# A block is a fenced block with lines "$ command"; the lines after a command,
# up to the next one, are what it prints (standard output and error). Blank
# lines do not count, nor the CR of CR LF files, and an absolute path after
# "：" (a folder that differs from machine to machine) stands as PATH.
set -uo pipefail
readme=$1
export PATH="$(cd "$2" && pwd):$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home TMPDIR=$work/tmp LC_ALL=C.UTF-8
mkdir -p "$HOME" "$TMPDIR"

normalise() {
  tr -d '\r' | grep -v '^$' | sed -E 's#：/.*$#：PATH#'
}

failures=0
run_block() {
  local -a commands=("$@")
  local script="$work/block.sh" k
  # Each command's output is framed so one shell can run the whole block.
  {
    # A whole city's file is hundreds of MB: a plain generate into a folder
    # writes to /dev/null instead (the message still gives the counts).
    cat <<'WRAP'
haoduan() {
  local a plain=1 folder=0
  for a in "$@"; do
    case $a in --carrier | --prefix | --mask | --sample | --format | --split | --exclude | -o | --output) plain=0 ;; --folder) folder=1 ;; esac
  done
  if [ "$1" = generate ] && ((plain && folder)); then
    local -a args=() skip=0
    for a in "$@"; do
      if ((skip)); then skip=0; continue; fi
      if [ "$a" = --folder ]; then skip=1; continue; fi
      args+=("$a")
    done
    command haoduan "${args[@]}" -o /dev/null
  else
    command haoduan "$@"
  fi
}
WRAP
    for k in "${!commands[@]}"; do
      printf 'echo "@@@ %d"\n%s 2>&1\n' "$k" "${commands[$k]}"
    done
  } >"$script"
  (cd "$work" && bash "$script" 2>&1) >"$work/out.txt"
}

in_block=0
commands=()
expected=()
current=-1
finish_block() {
  ((${#commands[@]})) || return 0
  run_block "${commands[@]}"
  local k got want
  for k in "${!commands[@]}"; do
    got=$(awk -v k="$k" '/^@@@ [0-9]+$/ {on = ($2 == k); next} on' "$work/out.txt" | normalise)
    want=$(printf '%s' "${expected[$k]}" | normalise)
    if [ "$got" != "$want" ]; then
      echo "FAIL: \$ ${commands[$k]}"
      diff <(echo "$want") <(echo "$got") | sed 's/^/  /'
      ((failures++))
    fi
  done
}

while IFS= read -r line; do
  if [[ $line == '```'* ]]; then
    if ((in_block)); then
      finish_block
      in_block=0
    else
      in_block=1
      commands=()
      expected=()
      current=-1
    fi
    continue
  fi
  ((in_block)) || continue
  if [[ $line == '$ '* ]]; then
    commands+=("${line#'$ '}")
    expected+=("")
    current=$((${#commands[@]} - 1))
  elif ((current >= 0)); then
    expected[$current]+="$line"$'\n'
  fi
done <"$readme"

examples=$(grep -c '^\$ ' "$readme")
if ((examples < 5)); then
  echo "FAIL: README.md has only $examples example commands"
  ((failures++))
fi
if ((failures)); then
  echo "$failures README example(s) print something else than README.md quotes"
  exit 1
fi
echo "all $examples README example commands print what README.md quotes"
