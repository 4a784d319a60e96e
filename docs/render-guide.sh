#!/bin/sh
# Renders the user guide from its Markdown source to PDF: cmark writes man-page markup, groff
# typesets it. Usage: render-guide.sh <guide.md> <output.pdf>
set -eu
{
    echo '.TH NORVANE 7 "" "Norvane" "User Guide"'
    cmark -t man "$1"
} | groff -man -Tpdf > "$2.tmp"
mv "$2.tmp" "$2"
