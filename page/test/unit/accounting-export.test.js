// The journal in the import layouts of 弥生, freee and マネーフォワード: a year written byte for byte
// against hand-made files (made in UTF-8 and turned into code page 932 by glibc's iconv, another
// encoder than the page's), the tax classes by registration and date, the account and tax-class
// names against the programs' lists, the limits of each import, and the Shift_JIS edge.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import Encoding from 'encoding-japanese';
import { setState, income, expense } from '../../testing/tax-fixture.js';
import { yearEntries } from '../../model/totals.js';
import { PROGRAMS, PROGRAM_IDS } from '../../exchange/accounting-programs.js';
import { accountingExport, exportNotes } from '../../exchange/accounting-export.js';
import { records, fileBytes, accountsToCreate, fileName } from '../../exchange/accounting-file.js';
import { sjis } from '../../exchange/sjis.js';
import { taxClassOf, taxableOn } from '../../tax/consumption-class.js';

const fixture = (id) => readFileSync(new URL(`../fixtures/accounting/${id}-2026.csv`, import.meta.url));
const text = (bytes) => Encoding.convert(Array.from(bytes), { to: 'UNICODE', from: 'SJIS', type: 'string' });

// The fixture year: a fee with tax withheld, a dollar receipt from abroad, a half-used PC and its
// write-off, a cost at a business share, the user's own account with a memo holding a comma, a
// quote, a line break and an emoji, a long memo, a reduced-rate cost, tax stamps, and two
// purchases from an unregistered seller on either side of 2026-10-01.
function fixtureYear(y2026 = { mode: 'blue', applied: true, blue: 65, invoice: true, invoiceFrom: '' }) {
  const entries = [
    income(110000, '2026-03-31', { source: '制作・コンサルの報酬', memo: 'ロゴ制作', withholding: 11231 }),
    income(6262, '2026-10-12', { source: 'ゲーム・アプリ販売（itch.ioなど）', memo: '投げ銭', currency: 'USD', foreign: 42, fx: 149.1 }),
    expense(300000, '2026-04-15', { source: 'パソコン・機材', memo: 'ノートPC', ratio: 50, asset: { method: 'teigaku', life: 4 } }),
    expense(5500, '2026-06-01', { source: 'その他の経費', account: '研究開発費', memo: 'ゲームエンジン, "Pro"\r\nプラン🎮' }),
    expense(3000, '2026-11-05', { source: 'AIツール利用料', memo: '月額', ratio: 50 }),
    expense(3520, '2026-07-07', { source: '書籍・資料', memo: 'Unity実践ガイド 第3版 ゲーム開発のための設計とパターン集（電子書籍）' }),
    expense(2160, '2026-09-30', { source: '外注費', memo: 'イラスト', sellerRegistered: false }),
    expense(4400, '2026-10-01', { source: '外注費', memo: '効果音', sellerRegistered: false }),
    expense(1080, '2026-08-08', { source: 'その他の経費', memo: '打ち合わせの飲み物', taxRate: 8 }),
    expense(1000, '2026-05-01', { source: 'その他の経費', account: '租税公課', memo: '収入印紙' }),
  ];
  setState({ year: 2026, entries, years: { 2026: y2026 } });
  return yearEntries(2026);
}

test('the fixture year in each layout, byte for byte', () => {
  const list = fixtureYear();
  for (const id of PROGRAM_IDS) {
    const r = accountingExport(id, list, 2026);
    assert.equal(r.name, `shiwake_${id}_2026.csv`);
    assert.deepEqual(Buffer.from(r.bytes), fixture(id), id);
    assert.equal(r.rows, 12, id);
    assert.equal(r.replacedRows, 1, id);
    assert.equal(r.cutRows, id === 'yayoi' ? 1 : 0, id);
    assert.deepEqual(r.create, ['研究開発費'], id);
  }
});

test('not registered and not taxable by the base period: every line outside the tax', () => {
  const list = fixtureYear({ mode: 'blue', applied: true, blue: 65 });
  for (const id of PROGRAM_IDS) {
    const lines = text(accountingExport(id, list, 2026).bytes).split('\r\n').filter(Boolean);
    const p = PROGRAMS[id];
    const taxCols = p.columns.flatMap(([, key], i) => (/Tax$|Invoice$/.test(key) ? [i] : []));
    for (const line of lines.slice(p.header ? 1 : 0)) {
      const cells = line.replace(/"[^"]*(""[^"]*)*"/g, 'X').split(',');
      for (const i of taxCols) assert.ok(['対象外', ''].includes(cells[i]), `${id}: ${line}`);
    }
  }
  const notes = exportNotes('mf', accountingExport('mf', list, 2026));
  assert.ok(notes.includes('消費税の課税事業者ではないため、税区分はすべて「対象外」です。'));
});

test('taxable from the registration day, or all year by the base period', () => {
  const at = { invoice: true, invoiceFrom: '2026-10-01' };
  assert.deepEqual(['2026-09-30', '2026-10-01'].map((d) => taxableOn(d, at, false)), [false, true]);
  assert.equal(taxableOn('2026-01-05', { invoice: false }, true), true);
  assert.equal(taxableOn('2026-01-05', { invoice: false }, false), false);

  // Sales of 2024 above 10 million make 2026 taxable without a registration.
  fixtureYear({ mode: 'blue', applied: true, blue: 65 });
  const S2024 = income(12000000, '2024-06-01');
  setState({ year: 2026, entries: [...yearEntries(2026), S2024], years: {} });
  const lines = text(accountingExport('freee', yearEntries(2026), 2026).bytes).split('\r\n');
  assert.ok(lines[1].includes(',売上高,課税売上10%,110000,'), lines[1]);
});

test('the tax class of each kind of line', () => {
  const e = (more = {}) => ({ source: 'ソフト・素材', ...more });
  const cases = [
    [{ kind: 'sale', entry: e({ source: '制作・コンサルの報酬' }), date: '2026-03-01' }, { side: 'sale', rate: 10 }],
    [{ kind: 'sale', entry: e({ source: '広告収入（AdSenseなど）' }), date: '2026-03-01' }, { side: 'outside' }],
    [{ kind: 'sale', entry: e({ source: 'コンテンツ販売（noteなど）', taxRate: 8 }), date: '2026-03-01' }, { side: 'sale', rate: 8 }],
    [{ kind: 'cost', entry: e(), debit: '消耗品費', date: '2023-09-30' }, { side: 'purchase', rate: 10, invoice: 'none' }],
    [{ kind: 'cost', entry: e(), debit: '消耗品費', date: '2023-10-01' }, { side: 'purchase', rate: 10, invoice: 'qualified' }],
    [{ kind: 'asset', entry: e({ sellerRegistered: false }), debit: '工具器具備品', date: '2028-10-01' }, { side: 'purchase', rate: 10, invoice: 0.5 }],
    [{ kind: 'cost', entry: e({ sellerRegistered: false }), debit: '消耗品費', date: '2031-10-01' }, { side: 'outside' }],
    [{ kind: 'cost', entry: e(), debit: '租税公課', date: '2026-03-01' }, { side: 'outside' }],
    [{ kind: 'dep', entry: e(), debit: '減価償却費', date: '2026-12-31' }, { side: 'outside' }],
    [{ kind: 'private', entry: e(), debit: '事業主貸', date: '2026-12-31' }, { side: 'outside' }],
  ];
  for (const [line, cls] of cases) assert.deepEqual({ ...taxClassOf(line, true) }, cls, JSON.stringify(line));
  assert.deepEqual({ ...taxClassOf(cases[0][0], false) }, { side: 'outside' });
});

// The programs' lists of default accounts for a sole proprietor, as their help pages and a new
// book show them; only the names the app books are listed.
const DOCUMENTED_ACCOUNTS = {
  yayoi: ['売上高', '事業主貸', '事業主借', '通信費', '消耗品費', '新聞図書費', '支払手数料', '広告宣伝費', '旅費交通費', '外注工賃', '減価償却費', '地代家賃', '水道光熱費', '接待交際費', '租税公課', '雑費', '工具器具備品', '一括償却資産'],
  freee: ['売上高', '事業主貸', '事業主借', '通信費', '消耗品費', '新聞図書費', '支払手数料', '広告宣伝費', '旅費交通費', '外注費', '減価償却費', '地代家賃', '水道光熱費', '接待交際費', '租税公課', '雑費', '工具器具備品', '一括償却資産'],
  mf: ['売上高', '事業主貸', '事業主借', '通信費', '消耗品費', '新聞図書費', '支払手数料', '広告宣伝費', '旅費交通費', '外注工賃', '減価償却費', '地代家賃', '水道光熱費', '接待交際費', '租税公課', '雑費', '工具器具備品', '一括償却資産'],
};

// The tax classes each program lists for a taxable sole proprietor who keeps the books with tax
// included; the transitional ones carry the deductible share in the program's own way.
const DOCUMENTED_TAX = {
  yayoi: ['対象外', '課税売上込10%', '課税売上込軽減8%', '課対仕入込10%', '課対仕入込軽減8%', '課対仕入込10%適格', '課対仕入込軽減8%適格', '課対仕入込10%区分80%', '課対仕入込軽減8%区分80%'],
  freee: ['対象外', '課税売上10%', '課税売上8%（軽）', '課対仕入10%', '課対仕入8%（軽）', '課対仕入（控80）10%', '課対仕入（控80）8%（軽）'],
  mf: ['対象外', '課税売上 10%', '課税売上 (軽)8%', '課税仕入 10%', '課税仕入 (軽)8%'],
};
const DOCUMENTED_MF_INVOICE = ['', '80%控除'];

test('every account the app books has the program\'s default name; the user\'s own go through and are listed', () => {
  const booked = ['売上高', '事業主貸', '事業主借', '通信費', '消耗品費', '新聞図書費', '支払手数料', '広告宣伝費', '旅費交通費', '外注工賃', '減価償却費', '地代家賃', '水道光熱費', '接待交際費', '租税公課', '雑費', '工具器具備品', '一括償却資産'];
  for (const id of PROGRAM_IDS) {
    const p = PROGRAMS[id];
    assert.deepEqual(booked.map((a) => p.accounts[a]).sort(), [...DOCUMENTED_ACCOUNTS[id]].sort(), id);
    const lines = [{ debit: '外注工賃', credit: '事業主借' }, { debit: '研修費', credit: '事業主借' }, { debit: '研修費', credit: '事業主借' }];
    assert.deepEqual(accountsToCreate(p, lines), ['研修費'], id);
  }
  assert.equal(PROGRAMS.freee.accounts['外注工賃'], '外注費');
});

test('弥生: an account of the user longer than its 24 bytes is named in the notes', () => {
  const long = 'クリエイター向けサブスクリプション費';
  setState({ year: 2026, entries: [expense(1000, '2026-05-01', { account: long }), expense(1000, '2026-05-02', { account: '研修費' })], years: {} });
  const notes = (id) => exportNotes(id, accountingExport(id, yearEntries(2026), 2026));
  assert.ok(notes('yayoi').includes(`弥生の勘定科目名は全角12文字までです。先に短い名前に変えてください: ${long}`));
  assert.ok(!notes('freee').some((n) => n.includes('文字までです')));
});

test('every tax class a layout writes is one its program lists (the later transitional steps by the same pattern)', () => {
  for (const id of PROGRAM_IDS) {
    const t = PROGRAMS[id].tax;
    const written = new Set([t.outside]);
    for (const rate of [10, 8]) {
      written.add(t.sale(rate));
      for (const invoice of ['none', 'qualified', 0.8]) written.add(t.purchase(rate, invoice));
    }
    for (const name of written) assert.ok(DOCUMENTED_TAX[id].includes(name), `${id}: ${name}`);
    if (t.invoice) for (const inv of ['qualified', 0.8]) assert.ok(DOCUMENTED_MF_INVOICE.includes(t.invoice(inv)));
  }
  assert.equal(PROGRAMS.yayoi.tax.purchase(10, 0.7), '課対仕入込10%区分70%');
  assert.equal(PROGRAMS.freee.tax.purchase(8, 0.5), '課対仕入（控50）8%（軽）');
  assert.equal(PROGRAMS.mf.tax.invoice(0.3), '30%控除');
});

const line = (o) => ({ kind: 'cost', entry: { source: 'ソフト・素材' }, date: '2026-06-01', debit: '消耗品費', credit: '事業主借', amount: 1000, text: '', ...o });
const never = () => false;

test('弥生: an amount above nine digits becomes rows of at most 999,999,999; zero amounts are left out', () => {
  const recs = records(PROGRAMS.yayoi, [line({ amount: 2000000001 }), line({ amount: 0 })], never);
  assert.deepEqual(recs.map((r) => r.amount), [999999999, 999999999, 3]);
  assert.deepEqual(recs.map((r) => r.no), [1, 2, 3]);
});

test('a year above the import\'s rows per file is written in parts with numbered names', () => {
  const p = PROGRAMS.yayoi;
  const recs = records(p, Array.from({ length: 2001 }, (_, i) => line({ text: `品目${i + 1}` })), never);
  const parts = [0, 1, 2].map((k) => fileBytes(p, recs, k));
  assert.deepEqual(parts.map((f) => f.rows), [1000, 1000, 1]);
  assert.ok(text(parts[2].bytes).includes(',品目2001,'));
  assert.deepEqual([0, 2].map((k) => fileName(p, 2026, k, 3)), ['shiwake_yayoi_2026_1.csv', 'shiwake_yayoi_2026_3.csv']);
  assert.equal(fileName(PROGRAMS.mf, 2026, 0, 1), 'shiwake_mf_2026.csv');
  // freee takes 5,000 rows a file; マネーフォワード states no limit.
  assert.equal(fileBytes(PROGRAMS.freee, recs).rows, 2001);
});

test('hostile and odd descriptions: taken as they are, one line, quoted when needed', () => {
  const cases = [
    ['=HYPERLINK("http://x")', '"=HYPERLINK(""http://x"")"'],
    ['-1+2', '-1+2'],
    ['@SUM(A1)', '@SUM(A1)'],
    ['a\tb\u2028c\u0000d', 'a b c d'],
    ['ｱｲｳ ￥100 ～', 'ｱｲｳ ￥100 ～'],
    ['髙橋 ① ㈱', '髙橋 ① ㈱'],
    ['', ''],
  ];
  const p = PROGRAMS.mf;
  for (const [memo, cell] of cases) {
    const f = fileBytes(p, records(p, [line({ text: memo })], never));
    const row = text(f.bytes).split('\r\n')[1];
    assert.ok(row.startsWith(`1,2026/06/01,消耗品費,,,,対象外,,1000,,事業主借,,,,対象外,,1000,,${cell},`), `${memo}: ${row}`);
    assert.equal(f.replacedRows, 0, memo);
  }
});

test('an empty year: 弥生 an empty file, the others their header row', () => {
  setState({ year: 2026, entries: [], years: {} });
  assert.equal(accountingExport('yayoi', [], 2026).bytes.length, 0);
  assert.equal(text(accountingExport('freee', [], 2026).bytes), PROGRAMS.freee.columns.map(([n]) => n).join(',') + '\r\n');
  assert.deepEqual(exportNotes('mf', accountingExport('mf', [], 2026)), ['この年の仕訳はありません。空のファイルになります。']);
  assert.equal(accountingExport('nosuch', [], 2026), null);
});

test('Shift_JIS: "?" for what the code page lacks, counted apart from the text\'s own; a cut never splits a character', () => {
  const cases = [
    // text, max, decoded, replaced, cut
    ['abc', Infinity, 'abc', 0, false],
    ['本当?😀', Infinity, '本当??', 1, false],
    ['𠮷野家é', Infinity, '?野家?', 2, false],
    ['あいう', 5, 'あい', 0, true],
    ['aあいう', 5, 'aあい', 0, true],
    ['ｱｲｳｴｵ', 3, 'ｱｲｳ', 0, true],
    ['あ', 1, '', 0, true],
  ];
  for (const [s, max, decoded, replaced, cut] of cases) {
    const r = sjis(s, max);
    assert.deepEqual([text(r.bytes), r.replaced, r.cut], [decoded, replaced, cut], s);
    assert.ok(r.bytes.length <= max, s);
  }
});
