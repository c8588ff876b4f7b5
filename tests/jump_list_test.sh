#!/bin/sh
# Loads callsites' output into an editor, as a user would, and checks the
# places it makes of every line: file, line and (Vim) text. The list has a
# path with a blank in it and one of 600 bytes.
# Arguments: vim or emacs, the callsites program.
# Exit status 77 (skipped) where the editor is missing.
set -eu
editor=$1 callsites=$2
command -v "$editor" >/dev/null 2>&1 || { echo "$editor is missing: skipped"; exit 77; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

long="deep/$(printf '%0591d' 0 | tr 0 d)/x.c"
{
  printf '#calltools located call list 1\n'
  printf '*main.c\nmain 10\n\tinfo 12\n\tsend 13\n\thelper 14\n'
  printf '*net/conn.c\n\tinfo 2\nhelper 5 static\nsend 20\n\thelper 22\n\tinfo 23\n'
  printf '*log/a/info.c\ninfo 7\n*log/b/info.c\ninfo 7\n'
  printf '*my src/tool.c\ntool 3\n\tsend 4\n\tsend 9\n'
  printf '*%s\ndeep 1\n\tsend 2\n' "$long"
} >tree.lst
{
  "$callsites" info tree.lst
  "$callsites" send tree.lst
  "$callsites" -d helper tree.lst
  "$callsites" -c main tree.lst
} >out.txt
{
  printf '%s\n' 'main.c:12: main calls info (ambiguous)' \
    'net/conn.c:2: info called outside any function (ambiguous)' \
    'net/conn.c:23: send calls info (ambiguous)'
  printf '%s:2: deep calls send\n' "$long"
  printf '%s\n' 'main.c:13: main calls send' 'my src/tool.c:4: tool calls send' 'my src/tool.c:9: tool calls send' \
    'net/conn.c:5: definition of helper (static)' \
    'main.c:12: main calls info (ambiguous)' 'main.c:13: main calls send' 'main.c:14: main calls helper'
} >expected.txt
diff -u expected.txt out.txt || { echo "FAIL: callsites wrote otherwise"; exit 1; }

# Each entry as FILE:LINE:TEXT, which gives the line back where the editor
# took all of it; Emacs keeps no text apart, so its entries are FILE:LINE.
case $editor in
  vim)
    timeout 60 vim -es -N -u NONE -i NONE -c 'cfile out.txt' -c 'redir! > entries.raw' \
      -c 'for e in getqflist() | echo (e.valid ? "" : "invalid ") . bufname(e.bufnr) . ":" . e.lnum . ":" . e.text | endfor' \
      -c 'redir END' -c 'qa!' </dev/null
    grep -v '^$' entries.raw >entries.txt || true
    # Vim keeps the blank after the line number as the text's first byte.
    cp expected.txt wanted.txt
    ;;
  emacs)
    cat >entries.el <<'LISP'
(with-current-buffer (find-file-noselect "out.txt")
  (compilation-mode)
  (compilation--ensure-parse (point-max))
  (goto-char (point-min))
  (while (not (eobp))
    (let ((message (get-text-property (point) 'compilation-message)))
      (princ (if message
                 (let ((loc (compilation--message->loc message)))
                   (format "%s:%s\n" (caar (compilation--loc->file-struct loc)) (compilation--loc->line loc)))
               "no place\n")))
    (forward-line 1)))
LISP
    timeout 60 emacs -Q --batch -l entries.el >entries.txt </dev/null
    sed 's/^\(.*\):\([0-9]*\): .*/\1:\2/' expected.txt >wanted.txt
    ;;
  *)
    echo "unknown editor $editor"
    exit 1
    ;;
esac
diff -u wanted.txt entries.txt || { echo "FAIL: $editor made other entries"; exit 1; }
echo "$editor made every entry: $(wc -l <entries.txt) places"
