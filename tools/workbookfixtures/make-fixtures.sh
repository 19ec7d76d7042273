#!/usr/bin/env bash
# Rebuilds the workbook fixtures under tests/desk/data: the .xlsx files with libxlsxwriter,
# their .xls twins with gnumeric's ssconvert. Needs libxlsxwriter-dev, libzip-dev and gnumeric.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
out=$(cd "$here/../../tests/desk/data" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cc -std=c11 -Wall -o "$work/generate" "$here/generate.c" $(pkg-config --cflags --libs xlsxwriter libzip)
"$work/generate" "$out/orders.xlsx" "$out/dates1904.xlsx"
for name in orders dates1904; do
  ssconvert --export-type=Gnumeric_Excel:excel_biff8 "$out/$name.xlsx" "$out/$name.xls" 2>/dev/null
done
# The Excel 95 format stores texts in a Western code page here, so its Chinese texts become "?".
ssconvert --export-type=Gnumeric_Excel:excel_biff7 "$out/orders.xlsx" "$out/orders95.xls" 2>/dev/null
ls -l "$out"
