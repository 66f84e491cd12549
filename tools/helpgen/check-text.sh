#!/bin/sh
# Fails unless the help PDF's text layer holds each word given: what a
# reader's search finds.
#   check-text.sh FILE.pdf WORD...
set -eu
pdf=$1
shift
text=$(pdftotext -enc UTF-8 "$pdf" -)
status=0
for word in "$@"; do
  case $text in
    *"$word"*) ;;
    *) echo "$pdf: no \"$word\" in its text"; status=1 ;;
  esac
done
exit $status
