#!/usr/bin/env bash
# Tab completion of haoduan against the built program: what the user gets
# after typing each line below and pressing Tab.
#   completion_test.sh COMPLETION_SCRIPT PROGRAM_DIR
set -uo pipefail
script=$1
export PATH="$2:$PATH"
# shellcheck source=/dev/null
source "$script"

failures=0
# complete LINE: the offers for the last word of LINE (empty after a space).
complete_line() {
  local line=$1
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _haoduan
  printf '%s\n' "${COMPREPLY[@]}"
}
# expect LINE WORD...: every WORD is offered. exactly LINE WORD...: only they are.
expect() {
  local line=$1 got word
  shift
  got=$(complete_line "$line")
  for word in "$@"; do
    if ! grep -qxF -- "$word" <<<"$got"; then
      echo "FAIL: '$line' does not offer '$word'; offers: $(tr '\n' ' ' <<<"$got")"
      ((failures++))
    fi
  done
}
exactly() {
  local line=$1 got want
  shift
  got=$(complete_line "$line" | sort)
  want=$(printf '%s\n' "$@" | sort)
  if [[ $got != "$want" ]]; then
    echo "FAIL: '$line' offers: $(tr '\n' ' ' <<<"$got"); expected: $*"
    ((failures++))
  fi
}

expect "haoduan " provinces cities segments generate --help --version
exactly "haoduan gen" generate
exactly "haoduan cities 浙" 浙江省 浙江
# Provinces by their full names and pinyin, municipalities by their own.
exactly "haoduan segments 黑龙" 黑龙江 黑龙江省
exactly "haoduan segments 广西" 广西 广西壮族自治区
exactly "haoduan cities hei" heilongjiang
exactly "haoduan generate 北" 北京
exactly "haoduan generate heilongjiang haer" haerbin
exactly "haoduan generate 浙江省 hang" hangzhou
exactly "haoduan generate 浙江省 杭" 杭州
expect "haoduan segments 浙江 " 全部 杭州 hangzhou 宁波 ningbo
exactly "haoduan generate --source " site offline auto merge
exactly "haoduan generate --source=o" --source=offline
exactly "haoduan segments --so" --source
# Option values are not arguments; flags take none.
exactly "haoduan generate --folder /tmp 浙江省 hang" hangzhou
exactly "haoduan generate -q 浙江省 hang" hangzhou
exactly "haoduan generate 浙江省 杭州 " ""
expect "haoduan generate --folder /" /tmp
expect "haoduan generate --segments " -
exactly "haoduan generate --format " txt csv vcf
exactly "haoduan generate --format=c" --format=csv
expect "haoduan segments --carrier " 移动 联通 电信 广电 虚拟 cmcc
expect "haoduan generate --carrier 移动,联" 移动,联通 移动,联通虚拟
exactly "haoduan generate --carrier cm" cmcc
# Each offer once.
dups=$(complete_line "haoduan --" | sort | uniq -d)
if [[ -n $dups ]]; then
  echo "FAIL: 'haoduan --' offers twice: $dups"
  ((failures++))
fi
exactly "haoduan --v" --version
# data's own commands, and file names after import and export.
exactly "haoduan data " export import reset update
exactly "haoduan data im" import
expect "haoduan data import /t" /tmp
expect "haoduan data export /t" /tmp
exactly "haoduan data reset " ""

if ((failures)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "all completion cases passed"
