# SPDX-License-Identifier: Apache-2.0
# Reads an Android.bp in bpfmt's canonical form (bpfmt -o) and prints every
# module's properties, one value a line:
#   MODULE <TAB> TYPE <TAB> PROPERTY <TAB> VALUE
# Nested maps give dotted properties (target.android.srcs); a list gives one
# line per element; a module's `defaults` are merged in first, as the build
# merges them. Anything this reader does not know (variables, `+`, selects)
# is an error rather than a silent gap: exit 3 with the line.
function fail(why) {
  printf "blueprint.awk: line %d: %s: %s\n", NR, why, $0 > "/dev/stderr"
  failed = 1
  exit 3
}
function path(key,    i, p) {
  p = ""
  for (i = 1; i <= depth; ++i)
    p = p stack[i] "."
  return p key
}
function add(key, value) {
  if (key == "name" && depth == 0)
    name[module] = value
  count[module]++
  pkey[module, count[module]] = key
  pval[module, count[module]] = value
}
function unquote(text) {
  if (text ~ /^".*"$/)
    return substr(text, 2, length(text) - 2)
  return text
}
# Prints m's properties after those of its defaults, each defaults module once.
function emit(m, as, type,    i, d, n, parts) {
  for (i = 1; i <= count[m]; ++i) {
    if (pkey[m, i] != "defaults")
      continue
    d = byname[pval[m, i]]
    if (d == "")
      fail("defaults module not found: " pval[m, i])
    if (!((as, d) in merged)) {
      merged[as, d] = 1
      emit(d, as, type)
    }
  }
  for (i = 1; i <= count[m]; ++i) {
    if (m == as || pkey[m, i] != "name")
      printf "%s\t%s\t%s\t%s\n", name[as], type, pkey[m, i], pval[m, i]
  }
}

{ sub(/[ \t]+\/\/.*$/, "") }
/^[ \t]*\/\// || /^[ \t]*$/ { next }
/\/\*/ { fail("block comments are not read") }

# A module opens at the margin and closes there.
module == 0 && /^[a-z_]+ \{$/ {
  module = ++modules
  type[module] = $1
  depth = 0
  next
}
module != 0 && /^\}$/ {
  if (depth != 0 || inlist)
    fail("unbalanced module")
  module = 0
  next
}
module == 0 { fail("only modules are read") }

inlist && /^[ \t]*"([^"\\]|\\.)*",$/ {
  value = $0
  sub(/^[ \t]*/, "", value)
  add(listkey, unquote(substr(value, 1, length(value) - 1)))
  next
}
inlist && /^[ \t]*\],$/ { inlist = 0; next }
inlist { fail("only lists of strings are read") }

/^[ \t]*[A-Za-z_][A-Za-z_0-9]*: \{$/ {
  key = $1
  sub(/:$/, "", key)
  stack[++depth] = key
  next
}
/^[ \t]*\},$/ {
  if (depth == 0)
    fail("unbalanced map")
  --depth
  next
}
/^[ \t]*[A-Za-z_][A-Za-z_0-9]*: \[$/ {
  key = $1
  sub(/:$/, "", key)
  listkey = path(key)
  inlist = 1
  next
}
/^[ \t]*[A-Za-z_][A-Za-z_0-9]*: \[\],$/ { next }
/^[ \t]*[A-Za-z_][A-Za-z_0-9]*: \["([^"\\]|\\.)*"\],$/ {
  key = $1
  sub(/:$/, "", key)
  value = $0
  sub(/^[^[]*\[/, "", value)
  sub(/\],$/, "", value)
  add(path(key), unquote(value))
  next
}
/^[ \t]*[A-Za-z_][A-Za-z_0-9]*: ("([^"\\]|\\.)*"|true|false|-?[0-9]+),$/ {
  key = $1
  sub(/:$/, "", key)
  value = $0
  sub(/^[^:]*: /, "", value)
  sub(/,$/, "", value)
  add(path(key), unquote(value))
  next
}
{ fail("not read") }

END {
  if (failed)
    exit 3
  if (module != 0)
    fail("unterminated module")
  for (m = 1; m <= modules; ++m) {
    # The one package module of a directory has no name of its own.
    if (name[m] == "" && type[m] == "package")
      name[m] = "package"
    if (name[m] == "")
      fail("module without a name")
    if (name[m] in byname)
      fail("two modules named " name[m])
    byname[name[m]] = m
  }
  for (m = 1; m <= modules; ++m) {
    if (type[m] != "cc_defaults")
      emit(m, m, type[m])
  }
}
