#!/usr/bin/env bash
# The installer's pages by their texts: the script built again without compression, so that its
# strings (UTF-16) can be read, and the texts the user sees looked for: the finish page's ticked
# "タマリノを起動する" and its Start-menu line, the window title without a space, the app's name in
# place of NSIS's branding, no font named (the system's own dialog font is used), and the licence
# in the version information.
# Usage: installer_pages_test.sh <makensis> <installer.nsi> <tamarino.exe> <icon.ico>
set -euo pipefail
makensis="$1"
script="$2"
exe="$3"
icon="$4"
plain="$(mktemp -d)"
trap 'rm -rf "$plain"' EXIT
"$makensis" -V1 -INPUTCHARSET UTF8 -DPLAIN "-DEXE=$exe" "-DICON=$icon" \
  "-DOUTFILE=$plain/setup.exe" -DVERSION=0.0.0 "$script"
node - "$plain/setup.exe" <<'JS'
const bytes = require('node:fs').readFileSync(process.argv[2]);
const has = (text) => bytes.includes(Buffer.from(text, 'utf16le'));
const failures = [];
const expect = (text, wanted, what) => has(text) === wanted || failures.push(`${what}: ${text}`);
expect('タマリノを起動する', true, 'the finish page offers to start the app');
expect('スタートメニューに入っています', true, 'the finish page says where the app is');
expect('タマリノのインストール', true, 'the window title');
expect('タマリノ のインストール', false, 'no space in the window title');
expect('Nullsoft Install System', false, "no NSIS branding");
expect('ＭＳ Ｐゴシック', false, 'no font named');
expect('タマリノの開発者 (MIT License)', true, 'the licence in the version information');
if (failures.length) {
  console.error('FAIL:\n' + failures.join('\n'));
  process.exit(1);
}
console.log('installer pages: finish page, title, branding and font as they should be');
JS
