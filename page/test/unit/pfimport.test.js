// Platform sales reports: each fixture read and planned into the entries worked out by hand,
// re-imports and overlaps, the one-row mode's refunds, and bad files as an attacker would make them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { zipSync, strToU8 } from 'fflate';
import { pfUnpack, pfReadText, utcMoment, pacificMoment, ymd, money, shownName, PF_MAX_BYTES } from '../../exchange/pfread.js';
import { takenIndex, isTaken, planLines, lineLabel, lineYen, lineEntry, offeredRate, readRate, foreignText } from '../../exchange/pfplan.js';
import { cleanEntry } from '../../foundation/document.js';
import { csv } from '../../exchange/year-csv.js';

const FIX = join(import.meta.dirname, '../fixtures/pf');
const bytes = (name) => new Uint8Array(readFileSync(join(FIX, name)));

// A file's records as the import takes them, given the entries the store holds.
async function records(name, data = bytes(name), entries = []) {
  const u = await pfUnpack(data, name);
  if (u.error) return { error: u.error };
  const ix = takenIndex(entries);
  const out = { records: [], skips: [], taken: 0 };
  for (const t of u.texts) {
    const got = pfReadText(t.text, t.name);
    if (got.error) return { error: got.error };
    out.skips.push(...got.skips.map((s) => `${s.reason}@${s.line}`));
    for (const r of got.records) {
      r.file = t.name;
      if (isTaken(ix, r)) out.taken++;
      else out.records.push(r);
    }
  }
  return out;
}

const RATES = { 'USD 2026-03': 150, 'EUR 2026-03': 160, 'USD 2026-04': 152 };
const show = (l) => `${l.date} ${l.kind} ${foreignText(l.cur, l.sum)} ${lineLabel(l)} ${l.product} = ${lineYen(l, RATES[`${l.cur} ${l.month}`])}`;
const entriesOf = (lines) =>
  lines.map((l) => cleanEntry(lineEntry(l, { source: 'ゲーム・アプリ販売（itch.ioなど）', rate: RATES[`${l.cur} ${l.month}`] ?? null, updatedAt: 'now' })));

// Worked out by hand from the fixtures: UTC 2026-03-31 16:30 and Pacific 09:30 PDT on 03-31 are
// 2026-04-01 in Japan; itch fees are marketplace + source fee; the refund nets into its month.
// Yen is amount × rate in double precision, rounded once: $0.69 × 150 is 103.49999… and gives 103.
const MONTHLY = {
  'itch-2026-03.csv': [
    ['金額が 0 の行@7'],
    '2026-03-31 income $5.00 itch.io 2026年3月 2件（返金 1件を差し引き） Star Garden = 750',
    '2026-03-31 income €4.00 itch.io 2026年3月 1件 Star Garden = 640',
    '2026-03-31 income $3.00 itch.io 2026年3月 1件 =HYPERLINK("http://example.com","Moon Tiles") = 450',
    '2026-03-31 expense $0.95 itch.io 手数料 2026年3月 2件 Star Garden = 143',
    '2026-03-31 expense €0.82 itch.io 手数料 2026年3月 1件 Star Garden = 131',
    '2026-03-31 expense $0.69 itch.io 手数料 2026年3月 1件 =HYPERLINK("http://example.com","Moon Tiles") = 103',
    '2026-04-30 income $10.00 itch.io 2026年4月 1件 Star Garden = 1520',
    '2026-04-30 expense $1.59 itch.io 手数料 2026年4月 1件 Star Garden = 242',
  ],
  'steam-2026-03.csv': [
    [],
    '2026-03-31 income $28.85 Steam 2026年3月 4件（返金 1件を差し引き） Star Garden = 4328',
    '2026-04-30 income $14.99 Steam 2026年4月 1件 Garden Bundle = 2278',
  ],
  'gplay-202603.zip': [
    ['税（国に納める分）の行@10'],
    '2026-03-31 income 749円 Google Play 2026年3月 2件（返金 1件を差し引き） Star Garden (com.example.garden) = 749',
    '2026-03-31 expense 112円 Google Play 手数料 2026年3月 2件 Star Garden (com.example.garden) = 112',
    '2026-04-30 income 749円 Google Play 2026年4月 1件 Star Garden (com.example.garden) = 749',
    '2026-04-30 expense 112円 Google Play 手数料 2026年4月 1件 Star Garden (com.example.garden) = 112',
  ],
  'apple-2026-03.txt.gz': [
    [],
    '2026-03-28 income $1.40 App Store 2026/03/01〜2026/03/28 3件（返金 1件を差し引き） Star Garden = 210',
    '2026-03-28 income 240円 App Store 2026/03/01〜2026/03/28 2件 Star Garden = 240',
  ],
  'booth-2026-03.csv': [
    ['キャンセルされた注文@3', '支払い前の注文@4'],
    '2026-03-31 income 1,500円 BOOTH 2026年3月 1件  = 1500',
    '2026-04-30 income 2,000円 BOOTH 2026年4月 1件  = 2000',
  ],
};

test('each platform: rows into month lines, fees as expenses, taxes and cancellations left out', async () => {
  for (const [name, [skips, ...lines]] of Object.entries(MONTHLY)) {
    const got = await records(name);
    assert.deepEqual(got.skips, skips, name);
    assert.deepEqual(planLines(got.records, 'month').map(show), lines, name);
  }
});

test('entries: foreign amounts with the month rate, fees to 支払手数料, the key and the report named', async () => {
  const lines = planLines((await records('itch-2026-03.csv')).records, 'month');
  const [sale, , , fee] = entriesOf(lines);
  assert.deepEqual(
    { ...sale, id: undefined },
    {
      id: undefined, date: '2026-03-31', kind: 'income', source: 'ゲーム・アプリ販売（itch.ioなど）',
      memo: 'itch.io 2026年3月 2件（返金 1件を差し引き） ・ Star Garden', currency: 'USD', foreign: 5, fx: 150,
      amount: 750, ratio: 100, withholding: 0, evidence: 'itch.io の売上レポート（itch-2026-03.csv）', updatedAt: 'now',
      pf: 'itch', pfKey: lines[0].key,
    },
  );
  assert.deepEqual([fee.kind, fee.source, fee.account, fee.amount], ['expense', 'itch.io', '支払手数料', 143]);
  // Yen reports need no rate; a currency the entries cannot hold is booked in yen with its rate in the memo.
  const [booth] = entriesOf(planLines((await records('booth-2026-03.csv')).records, 'month'));
  assert.deepEqual([booth.currency, booth.foreign, booth.fx, booth.amount], ['JPY', null, null, 1500]);
  const gbp = { pf: 'apple', role: 'i', kind: 'income', date: '2026-03-28', month: '2026-03', product: 'X', cur: 'GBP', sum: 2.1, count: 3, refunds: 0, key: 'r00000000000001i', mode: 'each', file: 'f' };
  const e = cleanEntry(lineEntry(gbp, { source: 's', rate: 190.5, updatedAt: 'now' }));
  assert.deepEqual([e.currency, e.amount, e.memo], ['JPY', 400, 'GBP 2.10 × 190.5円 ・ App Store 3件 ・ X']);
  // The won is quoted per 100.
  assert.equal(lineYen({ cur: 'KRW', sum: 10000 }, 11.22), 1122);
});

test('1件ずつ: one entry per row; a refund is an expense and fees given back an income, never a negative amount', async () => {
  const lines = planLines((await records('itch-2026-03.csv')).records, 'each');
  const refund = lines.filter((l) => l.date === '2026-03-25').map(show);
  assert.deepEqual(refund, [
    '2026-03-25 expense $5.00 itch.io 返金・チャージバック Star Garden = 750',
    '2026-03-25 income $0.95 itch.io 手数料の戻り Star Garden = 143',
  ]);
  const entries = entriesOf(lines);
  assert.equal(entries.length, 12);
  assert.ok(entries.every((e) => e && e.amount > 0));
  assert.deepEqual(entries.filter((e) => e.date === '2026-03-25').map((e) => [e.kind, e.account]), [['expense', '雑費'], ['income', undefined]]);
});

test('re-import adds nothing, in either mode; an overlapping later report adds only what the first did not cover', async () => {
  for (const name of Object.keys(MONTHLY)) {
    for (const [first, second] of [['month', 'month'], ['each', 'month'], ['month', 'each'], ['each', 'each']]) {
      const stored = entriesOf(planLines((await records(name)).records, first));
      const again = await records(name, undefined, stored);
      assert.equal(planLines(again.records, second).length, 0, `${name} ${first} then ${second}`);
      assert.ok(again.taken > 0);
    }
  }
  // The first report ends on 03-15; the second runs to the month's end.
  const text = readFileSync(join(FIX, 'itch-2026-03.csv'), 'utf8').split('\n');
  const early = text.filter((l, i) => i === 0 || /2026-03-(0|1[0-5])/.test(l)).join('\n');
  const stored = entriesOf(planLines((await records('early.csv', new TextEncoder().encode(early))).records, 'month'));
  assert.equal(stored.length, 4);
  const later = await records('itch-2026-03.csv', undefined, stored);
  assert.deepEqual(later.records.map((r) => r.key), ['1004', '1005', '1002']);
  assert.deepEqual(planLines(later.records, 'month').map(show).slice(0, 2), [
    '2026-03-31 income $3.00 itch.io 2026年3月 1件 =HYPERLINK("http://example.com","Moon Tiles") = 450',
    '2026-03-31 expense $5.00 itch.io 返金・チャージバック 2026年3月 1件 Star Garden = 750',
  ]);
});

test('dates: UTC and Pacific times to the Japan date, report days kept, impossible days refused', () => {
  const jst = (ms) => new Date(ms + 9 * 3600e3).toISOString().slice(0, 16);
  assert.equal(jst(utcMoment('2026-03-31 16:30:00 UTC')), '2026-04-01T01:30');
  assert.equal(jst(utcMoment('2026-03-31T23:00:00+01:00')), '2026-04-01T07:00');
  assert.equal(utcMoment('2026-02-30 10:00:00'), null);
  // Without a zone, Pacific summer time follows the US rule (2026: March 8 to November 1).
  assert.equal(jst(pacificMoment('Mar 7, 2026', '9:00:00 PM')), '2026-03-08T14:00');
  assert.equal(jst(pacificMoment('Mar 9, 2026', '9:00:00 PM')), '2026-03-10T13:00');
  assert.equal(jst(pacificMoment('2026-12-31', '12:30:00 PM PST')), '2027-01-01T05:30');
  assert.equal(pacificMoment('Mar 9, 2026', '13:00:00 PM'), null);
  assert.equal(pacificMoment('Mar 9, 2026', '1:00:00 PM CET'), null);
  assert.deepEqual(ymd('02/29/2028'), [2028, 2, 29]);
  assert.equal(ymd('02/29/2027'), null);
  assert.deepEqual([money('$1,234.50'), money(''), money('-0.99'), money('1.2.3'), money('1e999')], [1234.5, 0, -0.99, NaN, NaN]);
});

test('rates: the month given, else the nearest earlier one of that currency; typed rates read strictly', () => {
  const saved = { 'USD 2026-01': 148, 'USD 2026-03': 150, 'EUR 2026-05': 160, 'USD 2026-06': 151 };
  assert.equal(offeredRate(saved, 'USD', '2026-03'), 150);
  assert.equal(offeredRate(saved, 'USD', '2026-05'), 150);
  assert.equal(offeredRate(saved, 'EUR', '2026-04'), null);
  assert.deepEqual(['149.5', ' 1,149.5円 ', '0', '-1', 'abc', '1e3', ''].map(readRate), [149.5, 1149.5, null, null, null, null, null]);
});

// Bad files: the message names the file and the row, and the file gives nothing.
const csvOf = (lines) => new TextEncoder().encode(lines.join('\n'));
const ITCH = readFileSync(join(FIX, 'itch-2026-03.csv'), 'utf8').trimEnd().split('\n');

test('bad files: another program, missing columns, cut short, unreadable rows, broken or empty archives', async () => {
  const cases = [
    ['mf.csv', csvOf(['日付,内容,金額（円）', '2026/03/01,x,100']), 'mf.csv：対応している販売サイトのレポートではないようです（itch.io・Steam・Google Play・App Store・BOOTH の売上レポートを選んでください）'],
    ['empty.csv', new Uint8Array(0), 'empty.csv：中身が空です'],
    ['cols.csv', csvOf([ITCH[0].replace('created_at', 'made').replace(',currency', ',cur'), ITCH[1]]), 'cols.csv：itch.io のレポートに必要な列がありません（「created_at」「currency」）'],
    ['cut.csv', csvOf([...ITCH.slice(0, 3), ITCH[3].slice(0, 30)]), 'cut.csv 4行目：行が途中で切れています（ファイルの終わりが欠けているようです）'],
    ['quote.csv', csvOf([...ITCH.slice(0, 4), ITCH[4].slice(0, 20)]), 'quote.csv 5行目：行が途中で切れています（ファイルの終わりが欠けているようです）'],
    ['date.csv', csvOf([ITCH[0], ITCH[1], ITCH[2].replace('2026-03-10 03:00:00 UTC', '10.03.2026')]), 'date.csv 3行目：日付「10.03.2026」が読めません'],
    ['amount.csv', csvOf([ITCH[0], ITCH[1].replace(',5.00,', ',5.00 ドル,')]), 'amount.csv 2行目：金額「5.00 ドル」が読めません'],
    ['gz.csv.gz', gzipSync(Buffer.from(ITCH.join('\n'))).subarray(0, 60), 'gz.csv.gz：圧縮ファイル（gzip）が壊れているか、途中で切れています'],
    ['none.zip', zipSync({ 'readme.md': strToU8('hello'), 'PlayApps.pdf': strToU8('x') }), 'none.zip：ZIP の中に売上レポート（.csv・.tsv・.txt）がありません'],
    ['cut.zip', zipSync({ 'PlayApps_202603.csv': strToU8(ITCH.join('\n')) }).subarray(0, 90), 'cut.zip：ZIP ファイルが壊れているか、途中で切れています'],
  ];
  for (const [name, data, message] of cases) assert.deepEqual(await records(name, data), { error: message }, name);
});

test('hostile input: bombs stop at the limit, names are cleaned, formula-like names stay text in exports', async () => {
  // 80 MiB of zeros packs into a small gzip and a small ZIP entry.
  const zeros = Buffer.alloc(PF_MAX_BYTES + 16 * 1024 * 1024);
  assert.match((await records('bomb.gz', gzipSync(zeros))).error, /^bomb\.gz：展開すると大きすぎます$/);
  assert.match((await records('bomb.zip', zipSync({ 'a.csv': zeros }))).error, /^bomb\.zip：展開すると大きすぎます$/);
  // A ZIP whose directory says its entry is small yields no more than it said, whatever it unpacks to.
  const head = ITCH.join('\n');
  const liar = zipSync({ 'a.csv': strToU8(head + '\n' + 'x'.repeat(4 << 20)) });
  const dv = new DataView(liar.buffer);
  for (let i = 0; i < liar.length - 4; i++) {
    if (dv.getUint32(i, true) === 0x02014b50) dv.setUint32(i + 24, head.length, true);
    if (dv.getUint32(i, true) === 0x04034b50) dv.setUint32(i + 22, head.length, true);
  }
  assert.equal((await records('liar.zip', liar)).records.length, 6);
  assert.equal(shownName('evil\u202egpj.csv\u0007\n'), 'evilgpj.csv');
  assert.equal(shownName('a'.repeat(200)).length, 80);
  // A product named like a formula reaches the records CSV as text.
  const entries = entriesOf(planLines((await records('itch-2026-03.csv')).records, 'each'));
  const text = csv(entries, 2026);
  assert.ok(text.includes('=HYPERLINK'));
  for (const cell of text.split(/[\n,]/)) assert.ok(!/^"?[=+\-@]/.test(cell) || /^"?'/.test(cell), cell);
});

test('UTF-16 without a byte-order mark, Shift_JIS and a tab-separated report read the same', async () => {
  const plain = await records('itch-2026-03.csv');
  const utf16 = new Uint8Array(Buffer.from(readFileSync(join(FIX, 'itch-2026-03.csv'), 'utf8'), 'utf16le'));
  assert.deepEqual((await records('u16.csv', utf16)).records.map((r) => r.key), plain.records.map((r) => r.key));
  const tabbed = csvOf(ITCH.map((l) => l.replace(/"[^"]*(""[^"]*)*"/g, 'x').replaceAll(',', '\t')));
  assert.equal((await records('tab.tsv', tabbed)).records.length, plain.records.length);
});
