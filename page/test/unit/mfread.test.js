import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import {
  mfDecode, mfParseCSV, mfHead, mfGuessAcct, mfReadText, mfDate, mfAmount, mfKey, MF_RULES,
} from '../../exchange/mfread.js';

const fixture = (name) => readFileSync(new URL(`../fixtures/mf/${name}`, import.meta.url));

test('CSV parsing: quotes, doubled quotes, line ends, blank rows', () => {
  const cases = [
    ['a,b,c', [['a', 'b', 'c']]],
    ['a,b\nc,d', [['a', 'b'], ['c', 'd']]],
    ['a,b\r\nc,d\r\n', [['a', 'b'], ['c', 'd']]],
    ['a\rb\r', [['a'], ['b']]],
    ['a\r\rb', [['a'], ['b']]],
    ['"x, y","say ""hi""",z', [['x, y', 'say "hi"', 'z']]],
    ['"line\nbreak",2\r\n"cr\r\nlf",3', [['line\nbreak', '2'], ['cr\r\nlf', '3']]],
    ['ab"c,d"e,f', [['abc,de', 'f']]], // a quote in the middle opens a quoted part
    ['a,,c', [['a', '', 'c']]],
    ['a,', [['a', '']]],
    ['"",""\nx', [['x']]],
    ['  , \u3000\n\n,,\nkeep', [['keep']]],
    ['"open, never closed\nstill', [['open, never closed\nstill']]],
    ['', []],
    ['\n\r\n', []],
  ];
  for (const [text, rows] of cases) assert.deepEqual(mfParseCSV(text), rows, JSON.stringify(text));
});

test('header names lose blanks and parenthesised parts of either width', () => {
  const cases = [
    ['金額（円）', '金額'],
    ['金額 (円)', '金額'],
    [' 日\u3000付\n', '日付'],
    ['金額（円)', '金額'],
    ['(注)メモ(任意）', 'メモ'],
    ['ID', 'ID'],
  ];
  for (const [cell, name] of cases) assert.equal(mfHead(cell), name, cell);
});

test('account guesses follow the rules in order, ignoring Latin case where marked', () => {
  const cases = [
    [['', '', 'Adobe Creative Cloud'], '通信費'], // rule 1 before "ソフト" of rule 11
    [['交通費', 'タクシー', ''], '旅費交通費'],
    [['食費', '食料品', 'スーパー'], '雑費'],
    [['', '', 'wi-fi ルーター'], '通信費'],
    [['', '', 'WIFI'], '通信費'],
    [['', '', 'googlecloud'], '通信費'],
    [['', '', 'Google Cloud'], '通信費'],
    [['', '', 'suica チャージ'], '旅費交通費'],
    [['', '', '交通信号'], '通信費'], // 通信 occurs, although 交通 comes first in the text
    [['教養・教育', '書籍', ''], '新聞図書費'],
    [['', '', 'kindle本'], '新聞図書費'],
    [['', '', '振込手数料'], '支払手数料'],
    [['', '', 'SNS広告'], '広告宣伝費'],
    [['', '', 'イラスト外注'], '外注工賃'],
    [['住宅', '家賃', ''], '地代家賃'],
    [['水道・光熱費', '電気代', ''], '水道光熱費'],
    [['交際費', '飲み会', ''], '接待交際費'],
    [['税・社会保障', '住民税', ''], '租税公課'],
    [['', '', 'ガジェット'], '消耗品費'],
    [['', '', 'pc スタンド'], '消耗品費'],
    [['', '', 'ガソリン'], '旅費交通費'], // not ガス of rule 8
  ];
  for (const [args, acct] of cases) assert.equal(mfGuessAcct(...args), acct, args.join(' '));
  // Categories are joined with spaces: words do not form across them.
  assert.equal(mfGuessAcct('交', '通', ''), '雑費');
  assert.deepEqual(
    MF_RULES.map((r) => r.acct),
    ['通信費', '旅費交通費', '新聞図書費', '支払手数料', '広告宣伝費', '外注工賃', '地代家賃', '水道光熱費', '接待交際費', '租税公課', '消耗品費'],
  );
});

test('dates and amounts as the export writes them', () => {
  const dates = [
    ['2026/1/5', '2026-01-05'],
    ['2026-01-05', '2026-01-05'],
    ['2026.12.31 10:00', '2026-12-31'],
    ['2026/1-5(月)', '2026-01-05'],
    ['2026/13/45', '2026-13-45'], // ranges are for the cleaning of the entry
    ['2026年1月5日', null],
    ['26/1/5', null],
    ['', null],
  ];
  for (const [cell, d] of dates) assert.equal(mfDate(cell), d, cell);
  const amounts = [
    ['-1,234', -1234],
    ['1,234円', 1234],
    ['￥1，234', 1234],
    ['¥ -50', -50],
    ['+12.5', 12.5],
    ['1e3', 1000],
    ['', 0],
    ['abc', NaN],
    ['1-2', NaN],
    ['.5', NaN],
  ];
  for (const [cell, v] of amounts) assert.equal(mfAmount(cell), v, cell);
  // The same cells in a file.
  const row = (date, amount) => mfReadText(`日付,金額\n"${date}","${amount}"`, 'a.csv').rows[0];
  for (const [cell, d] of dates) assert.equal(row(cell, '-1')?.date ?? null, d, cell);
  for (const [cell, v] of amounts) {
    const amount = Math.round(Math.abs(v));
    assert.deepEqual(row('2026/1/1', cell)?.amount, Number.isFinite(v) && amount ? amount : undefined, cell);
  }
});

test('one file: header below a title, skipped rows counted, rows in file order', () => {
  const text = [
    '入出金明細',
    '計算対象,日付,内容,金額（円）,保有金融機関,大項目,中項目,メモ,振替,ID,日付',
    '1,2026/1/5, Adobe Creative Cloud ,"-6,480",銀行,事業・副業,仕入,月額,0,"mf/A:01",x',
    '1,2026/1/7,タクシー,-1234.5,カード,交通費,タクシー,,0,,x',
    '1,2026/1/10,売上,"12,000円",銀行,副業,売上,,0,mfA03',
    '1,2026/1/11,振替,-3000,銀行,,,,1,mfA04',
    '0,2026/1/12,対象外,-3000,銀行,,,,0,mfA05',
    '1,2026年1月13日,書き方違い,-300,銀行,,,,0,mfA06',
    '1,2026/1/14,ゼロ,0,銀行,,,,0,mfA07',
    '1,2026/1/15,空,,銀行,,,,0,mfA08',
    '1,2026/1/16,文字,abc,銀行,,,,0,mfA09',
    '1,2026/1/17,半円未満,0.4,銀行,,,,0,mfA10',
    '1,2026/1/18,短い行,-100',
  ].join('\n');
  const { rows, skipped, error } = mfReadText(text, 'a.csv');
  assert.equal(error, undefined);
  assert.equal(skipped, 7);
  assert.deepEqual(rows[0], {
    date: '2026-01-05', kind: 'expense', amount: 6480, ct: 'Adobe Creative Cloud', l: '事業・副業', m: '仕入',
    memo: '月額', bank: '銀行', mfId: 'mfA01', acct: '通信費', biz: true,
  });
  assert.deepEqual(
    rows.map((r) => [r.date, r.kind, r.amount, r.acct, r.biz, r.mfId]),
    [
      ['2026-01-05', 'expense', 6480, '通信費', true, 'mfA01'],
      ['2026-01-07', 'expense', 1235, '旅費交通費', false, ''],
      ['2026-01-10', 'income', 12000, '', true, 'mfA03'],
      ['2026-01-18', 'expense', 100, '雑費', false, ''],
    ],
  );
});

test('one file: the errors name the file', () => {
  assert.deepEqual(mfReadText('\n \n', 'empty.csv'), { error: 'empty.csv：中身が空です' });
  assert.deepEqual(mfReadText('name,price\napple,100', 'x.csv'), {
    error: 'x.csv：マネーフォワード ME の家計簿の CSV ではないようです（「日付」「金額（円）」の列が見つかりません）',
  });
  // Only date and amount are required; missing columns read as empty and skip nothing.
  const { rows, skipped } = mfReadText('日付,金額\n2026/3/1,-500', 'min.csv');
  assert.equal(skipped, 0);
  assert.deepEqual(rows, [
    { date: '2026-03-01', kind: 'expense', amount: 500, ct: '', l: '', m: '', memo: '', bank: '', mfId: '', acct: '雑費', biz: false },
  ]);
});

test('keys: the identifier, else the row facts', () => {
  const r = { date: '2026-01-05', ct: '喫茶', kind: 'expense', amount: 880, mfId: '' };
  assert.equal(mfKey(r), 'x2026-01-05|喫茶|expense|880');
  assert.equal(mfKey({ ...r, mfId: 'mfA1' }), 'mfA1');
  const id = 'a'.repeat(70);
  const got = mfReadText(`日付,金額,ID\n2026/1/1,1,${id}`, 'a.csv').rows[0];
  assert.equal(got.mfId.length, 60);
});

test('decoding: UTF-8 with and without a byte-order mark, else Shift_JIS, a character cut by a bad byte', () => {
  const bom = mfDecode(fixture('mf-2026-02-utf8.csv'));
  assert.ok(bom.startsWith('計算対象,日付'));
  const { rows, skipped } = mfReadText(bom, 'b.csv');
  assert.equal(skipped, 0);
  assert.equal(rows.length, 7);
  assert.deepEqual(rows[0].ct, 'ドメイン更新, 1年');
  assert.deepEqual(rows[0].memo, '"example.jp"');
  const sjis = mfDecode(fixture('mf-2026-01-sjis.csv'));
  assert.ok(sjis.startsWith('"家計簿 入出金明細（2026年1月）"\r\n"計算対象","日付"'), sjis.slice(0, 40));
  assert.equal(mfReadText(sjis, 'a.csv').rows.length, 5);
  const bytes = (...parts) => Uint8Array.from(parts.flatMap((p) => (typeof p === 'string' ? [...Buffer.from(p)] : p)));
  const cases = [
    ['UTF-8 without a mark', bytes('日付,金額'), '日付,金額'],
    ['UTF-8 with a mark', bytes([0xef, 0xbb, 0xbf], 'A'), 'A'],
    ['a mark alone', bytes([0xef, 0xbb, 0xbf]), ''],
    // A lead byte before a quote: the character is lost, the quote still closes the field.
    ['a Shift_JIS character cut by a quote', bytes('"', [0x82, 0xa0, 0x82], '",x'), '"あ\ufffd",x'],
    ['a UTF-8 character cut short is read as Shift_JIS', bytes([0xe3, 0x81], ',a'), '縺,a'],
  ];
  for (const [what, b, text] of cases) assert.equal(mfDecode(b), text, what);
  assert.deepEqual(mfParseCSV(mfDecode(bytes('"', [0x82, 0xa0, 0x82], '",x'))), [['あ\ufffd', 'x']]);
});
