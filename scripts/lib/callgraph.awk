# SPDX-License-Identifier: Apache-2.0
# Worst-case stack of functions over the library's own frames, from GCC's
# -fcallgraph-info=su files (one per object file, given in any order).
#   awk -v roots="GetText SetTestNV ..." -f callgraph.awk FILE.ci...
# Prints, for each root defined in the files:
#   stack <TAB> ROOT <TAB> BYTES <TAB> DEEPEST PATH
# and for each recursion met, once, with its functions from the smallest name:
#   cycle <TAB> F > G > ... > F
# and for anything that leaves the depth unknown:
#   unbounded <TAB> FUNCTION <TAB> WHY
# Calls out of the library (libc, liblog, the device libraries) count nothing.
# A recursion is followed once around: a function appears at most twice on a
# path. Whoever reads the output decides whether the cycles met are bounded.
function unquote(s) {
  sub(/^"/, "", s)
  sub(/"$/, "", s)
  return s
}
# The value of `key: "..."` in a graph line.
function field(line, key,    at, rest) {
  at = index(line, key ": \"")
  if (at == 0)
    return ""
  rest = substr(line, at + length(key) + 3)
  return substr(rest, 1, index(rest, "\"") - 1)
}
# A readable name: the C name itself, or the label's qualified C++ name.
# GCC names a local function "FILE:MANGLED".
function display(title, label,    name) {
  name = title
  sub(/.*:/, "", name)
  if (name !~ /^_Z/)
    return name
  name = label
  sub(/\(.*/, "", name)
  sub(/.* /, "", name)
  sub(/^trellane::/, "", name)
  gsub(/\{anonymous\}::/, "", name)
  return name == "" ? title : name
}

FNR == 1 { ++file }
/^node: / {
  title = field($0, "title")
  label = field($0, "label")
  if (label !~ /[0-9]+ bytes \(/)
    next
  key = file SUBSEP title
  frame = label
  sub(/ bytes \(.*/, "", frame)
  sub(/.*\\n/, "", frame)
  bytes[key] = frame + 0
  qualifier = label
  sub(/.* bytes \(/, "", qualifier)
  sub(/\).*/, "", qualifier)
  if (qualifier == "dynamic")
    printf "unbounded\t%s\tstack grows at run time\n", display(title, label)
  name[key] = display(title, label)
  definers[title] = definers[title] " " file
  next
}
/^edge: / {
  source = file SUBSEP field($0, "sourcename")
  target = field($0, "targetname")
  if (target == "__indirect_call") {
    # The caller's node comes before its edges; the title alone should it not.
    printf "unbounded\t%s\tindirect call\n", \
      (source in name) ? name[source] : display(field($0, "sourcename"), "")
    next
  }
  calls[source] = calls[source] SUBSEP target
  next
}

# The definition a call from `from_file` reaches: its own file's first, as the
# linker binds local symbols; else the one file that defines it.
function resolve(from_file, title,    files, n) {
  if ((from_file SUBSEP title) in bytes)
    return from_file SUBSEP title
  n = split(definers[title], files, " ")
  if (n == 0)
    return ""
  if (n > 1 && !((title, "twice") in said)) {
    said[title, "twice"] = 1
    printf "unbounded\t%s\tdefined in %d files\n", title, n
  }
  return files[1] SUBSEP title
}

function note_cycle(from,    i, start, text, smallest, at, n, parts) {
  for (i = level; i >= 1; --i) {
    if (pathv[i] == from) {
      start = i
      break
    }
  }
  n = 0
  for (i = start; i <= level; ++i)
    parts[++n] = name[pathv[i]]
  smallest = 1
  for (i = 2; i <= n; ++i) {
    if (parts[i] < parts[smallest])
      smallest = i
  }
  text = ""
  for (i = 0; i < n; ++i)
    text = text parts[(smallest - 1 + i) % n + 1] " > "
  text = text parts[smallest]
  if (!(text in cycles)) {
    cycles[text] = 1
    printf "cycle\t%s\n", text
  }
}

# The deepest stack below and including node; its path is left in `walked`.
function walk(node,    split_file, list, n, i, target, best, best_path, d) {
  pathv[++level] = node
  onpath[node]++
  split(node, split_file, SUBSEP)
  best = 0
  best_path = ""
  n = split(calls[node], list, SUBSEP)
  for (i = 2; i <= n; ++i) {
    target = resolve(split_file[1], list[i])
    if (target == "")
      continue
    if (onpath[target] >= 1)
      note_cycle(target)
    if (onpath[target] >= 2)
      continue
    d = walk(target)
    if (d > best || best_path == "") {
      best = d
      best_path = walked
    }
  }
  onpath[node]--
  --level
  walked = best_path == "" ? name[node] : name[node] " > " best_path
  return bytes[node] + best
}

END {
  n = split(roots, wanted, " ")
  for (i = 1; i <= n; ++i) {
    root = resolve(0, wanted[i])
    if (root == "")
      continue
    depth = walk(root)
    printf "stack\t%s\t%d\t%s\n", wanted[i], depth, walked
  }
}
