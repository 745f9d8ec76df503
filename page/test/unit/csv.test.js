import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { toCsv } from '../../exchange/csv.js';
import { saveFile, exported } from '../../exchange/save-file.js';

test('toCsv: byte-order mark, CR LF between rows, nothing after the last', () => {
  assert.equal(toCsv([['日付', '区分'], ['2026-01-02', '収入']]), '\uFEFF日付,区分\r\n2026-01-02,収入');
  assert.equal(toCsv([['日付']]), '\uFEFF日付');
  assert.equal(toCsv([]), '\uFEFF');
});

test('toCsv cells', () => {
  const cases = [
    ['plain', 'ドメイン', 'ドメイン'],
    ['null and undefined', null, ''],
    ['undefined', undefined, ''],
    ['comma', 'a,b', '"a,b"'],
    ['double quote doubled', 'say "hi"', '"say ""hi"""'],
    ['line feed kept inside', 'a\nb', '"a\nb"'],
    ['CR LF kept inside', 'a\r\nb', '"a\r\nb"'],
    ['lone carriage return quoted', 'a\rb', '"a\rb"'],
    ['spaces stay bare', ' a ', ' a '],
    ['leading = is text', '=1+1', "'=1+1"],
    ['leading + is text', '+81 90', "'+81 90"],
    ['leading - in text is text', '-7013', "'-7013"],
    ['leading @ is text', '@SUM(A1)', "'@SUM(A1)"],
    ['leading tab is text', '\tx', "'\tx"],
    ['leading CR is text and quoted', '\rx', '"\'\rx"'],
    ['formula with a comma: apostrophe, then quotes', '=HYPERLINK("x","y")', '"\'=HYPERLINK(""x"",""y"")"'],
    ['= later in the text stays', 'a=b', 'a=b'],
    ['decimal number', 149.1, '149.1'],
    ['negative number stays a number', -7013, '-7013'],
    ['zero', 0, '0'],
    ['whole number without grouping', 1234567, '1234567'],
  ];
  for (const [what, v, want] of cases) assert.equal(toCsv([[v]]), '\uFEFF' + want, what);
  assert.equal(toCsv([['a', 1, null, 'b,c']]), '\uFEFFa,1,,"b,c"');
});

afterEach(() => {
  delete globalThis.window;
  delete globalThis.document;
});

test('saveFile posts one export message; the callback reports only where the export started', () => {
  const sent = [];
  const lines = { backupMsg: { textContent: '' }, csvMsg: { textContent: '' } };
  globalThis.window = { webkit: { messageHandlers: { store: { postMessage: (m) => sent.push(m) } } } };
  globalThis.document = { getElementById: (id) => lines[id] || null };

  saveFile('tamarino_2026.csv', '\uFEFFa', 'text/csv', 'csvMsg');
  assert.deepEqual(sent, [{ op: 'export', name: 'tamarino_2026.csv', text: '\uFEFFa' }]);
  assert.deepEqual(Object.keys(sent[0]), ['op', 'name', 'text']);
  exported(false);
  assert.equal(lines.csvMsg.textContent, '書き出せませんでした。保存先を変えてもう一度お試しください。');
  assert.equal(lines.backupMsg.textContent, '', 'a CSV is no backup');

  saveFile('backup.json', '{}', 'application/json', 'backupMsg');
  exported(true);
  assert.equal(lines.backupMsg.textContent, '書き出しました。');
  assert.equal(lines.csvMsg.textContent, '書き出せませんでした。保存先を変えてもう一度お試しください。');

  // An export without a line of its own reports nowhere.
  lines.backupMsg.textContent = '';
  saveFile('other.json', '{}', 'application/json');
  exported(true);
  assert.deepEqual([lines.backupMsg.textContent, lines.csvMsg.textContent.length > 0], ['', true]);
});
