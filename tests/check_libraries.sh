#!/usr/bin/env bash
# The libraries' symbols, as nm shows them: the ground and middle libraries
# (those before --) hold no writable state, no symbol the project defines
# lying in a data or BSS section that stays writable; and no global symbol
# is defined in two of the project's libraries.
# usage: check_libraries.sh LIB... -- LIB...
set -euo pipefail
ground=() others=()
while [ $# -gt 0 ] && [ "$1" != -- ]; do ground+=("$1"); shift; done
[ $# -gt 0 ] && shift
others=("$@")
status=0

# Compiler-made: the personality routine's reference of exception tables.
made_by_the_compiler='DW\.ref\.__gxx_personality_v0'
for lib in "${ground[@]}"; do
  # d/D data, b/B BSS, g/G and s/S their small forms; a unique or weak
  # object (u, V) is looked up in its section.
  bad=$(nm -C --defined-only "$lib" | grep -E ' [bBdDgGsS] ' | grep -vE "$made_by_the_compiler" || true)
  unique=$(objdump -t "$lib" | grep -E ' O (\.data|\.bss|\.tdata|\.tbss)(\.[^[:space:]]*)?[[:space:]]' |
    grep -vE '\.data\.rel\.ro' | grep -vE "$made_by_the_compiler" | awk '{ print $NF }' || true)
  if [ -n "$bad$unique" ]; then
    echo "$(basename "$lib"): writable state:"
    printf '%s\n' "$bad" "$unique" | grep -v '^$' | sed 's/^/  /'
    status=1
  fi
done

# Strong global definitions (text, data, BSS, read-only data) of every library.
shared=$(for lib in "${ground[@]}" "${others[@]}"; do
  nm -C --defined-only -g "$lib" | awk -v lib="$(basename "$lib")" '$2 ~ /^[TDBR]$/ {
    $1 = ""; $2 = ""; sub(/^  /, ""); print lib "\t" $0 }' | sort -u
done | awk -F'\t' '{ libs[$2] = libs[$2] " " $1; n[$2]++ } END { for (s in n) if (n[s] > 1) print s ":" libs[s] }')
if [ -n "$shared" ]; then
  echo "defined in two libraries:"
  printf '%s\n' "$shared" | sed 's/^/  /'
  status=1
fi
[ $status -eq 0 ] && echo "no writable state in ${#ground[@]} libraries; no symbol defined twice in $(( ${#ground[@]} + ${#others[@]} ))"
exit $status
