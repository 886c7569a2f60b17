#!/bin/sh
# Writes the gzipped man page of the program from its own --help text:
#   make-manpage.sh PROGRAM VERSION OUT.1.gz
# Made from the built program, the page cannot drift from what the program
# accepts. The --help text's layout is what this relies on: a "Usage:" line,
# entries "  tallyscope ARGS  what it does" whose descriptions go on in lines
# indented further, then unindented notes. Entries become SYNOPSIS and
# OPTIONS, the notes NOTES.
#
# SOURCE_DATE_EPOCH, when set, dates the page, so that a rebuild of the same
# sources gives the same bytes (gzip -n keeps its own time stamp out too).
set -eu

program=${1:?usage: make-manpage.sh PROGRAM VERSION OUT.1.gz}
version=${2:?usage: make-manpage.sh PROGRAM VERSION OUT.1.gz}
out=${3:?usage: make-manpage.sh PROGRAM VERSION OUT.1.gz}

# --help never opens a display; offscreen is only a safety net, should
# Qt be asked for a platform before the program decides on one.
help=$(QT_QPA_PLATFORM=offscreen "$program" --help) || {
  echo "make-manpage.sh: '$program --help' failed" >&2
  exit 1
}
case $help in
  Usage:*) ;;
  *) echo "make-manpage.sh: '$program --help' printed no usage text" >&2; exit 1 ;;
esac
date=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" +%Y-%m-%d)

# Written aside and moved into place, so that a failed run never leaves a
# half page the build would then take as up to date.
roff="$out.roff.tmp"
tmp="$out.tmp"
trap 'rm -f "$roff" "$tmp"' EXIT
printf '%s\n' "$help" | awk -v version="$version" -v date="$date" '
# Roff text from plain text: a backslash is the escape character, "-" set
# as \- stays an ASCII hyphen-minus (options can be copied from the page),
# and a line must not start with a control character.
function esc(s,    out, i, c) {
  out = ""
  for (i = 1; i <= length(s); i++) {
    c = substr(s, i, 1)
    if (c == "\\") out = out "\\e"
    else if (c == "-") out = out "\\-"
    else out = out c
  }
  if (out ~ /^[.\047]/) out = "\\&" out
  return out
}
# An entry "tallyscope [--auto] [FILE]": the program and options bold,
# the values to give (FILE, DIR, WxH, ...) italic, brackets and bars plain.
function command(s,    out, tok, c) {
  out = ""
  while (s != "") {
    if (match(s, /^[^][ |]+/)) {
      tok = substr(s, 1, RLENGTH)
      s = substr(s, RLENGTH + 1)
      if (tok ~ /^-/ || tok == "tallyscope") out = out "\\fB" esc(tok) "\\fR"
      else if (tok ~ /^[A-Z]/) out = out "\\fI" esc(tok) "\\fR"
      else out = out esc(tok)
    } else {
      c = substr(s, 1, 1)
      s = substr(s, 2)
      out = out c
    }
  }
  return out
}
NR == 1 && /^Usage:/ { next }
/^[ \t]*$/ { if (innotes) notes[++m] = ""; next }
/^  [^ ]/ && !innotes {
  line = substr($0, 3)
  n++
  if (match(line, /  +/)) {
    cmd[n] = substr(line, 1, RSTART - 1)
    desc[n] = substr(line, RSTART + RLENGTH)
  } else {
    cmd[n] = line
    desc[n] = ""
  }
  next
}
/^   +[^ ]/ && n && !innotes {
  sub(/^ +/, "")
  desc[n] = desc[n] == "" ? $0 : desc[n] "\n" $0
  next
}
{ innotes = 1; notes[++m] = $0 }
END {
  print ".TH TALLYSCOPE 1 \"" date "\" \"Tallyscope " version "\" \"User Commands\""
  # Option names and values such as SECONDS must not break across lines
  # (the paragraph macros turn hyphenation back on to the value of HY).
  print ".nr HY 0"
  print ".nh"
  print ".SH NAME"
  print "tallyscope \\- viewer for the result files of a GNSS receiver test rig"
  print ".SH SYNOPSIS"
  for (i = 1; i <= n; i++) {
    # .SY hangs what does not fit on a line under the program name.
    print ".SY tallyscope"
    rest = cmd[i]
    sub(/^tallyscope */, "", rest)
    if (rest != "") print command(rest)
    print ".YS"
  }
  print ".SH DESCRIPTION"
  print "Tallyscope reads the comma\\-separated result file of a test rig that"
  print "tests four GNSS receivers side by side, and shows per receiver and"
  print "quantity raw and 3\\-sigma\\-cleaned statistics, five graphs, per\\-round"
  print "details and a log. It follows the file as the rig writes it."
  print "Without one of the mode options below it opens the viewer; a mode"
  print "prints or writes its result and never uses a display."
  print ".SH OPTIONS"
  for (i = 1; i <= n; i++) {
    print ".TP"
    print command(cmd[i])
    k = split(desc[i], parts, "\n")
    for (j = 1; j <= k; j++) print esc(parts[j])
  }
  if (m) {
    print ".SH NOTES"
    # The notes are sentences wrapped at a fixed width: a line ending a
    # sentence ends a paragraph (as does a blank line).
    for (i = 1; i <= m; i++) {
      if (notes[i] == "") { print ".PP"; continue }
      print esc(notes[i])
      if (notes[i] ~ /[.!?]["\047)]*$/ && i < m && notes[i + 1] != "") print ".PP"
    }
  }
}' >"$roff"
gzip -9n <"$roff" >"$tmp"
mv "$tmp" "$out"
