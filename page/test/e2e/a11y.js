// Accessibility audit (axe-core) of every screen: both themes, the full and the 420 px window,
// sample mode and stored entries. A serious or critical finding fails and names rule and element.
// Alone: node page/build.mjs && node --test --test-name-pattern audit page/test/e2e/all.test.js
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openPage, ROOT } from '../../testing/harness.js';
import { audit } from '../../testing/audit.js';

// What is audited: one line per screen or state. `tab` is the tab shown; `open` (optional) brings
// the state about, returns false where it cannot exist (sample mode, say), and runs after the
// plain lines in table order, so it may change the page (the reminder reloads it). A tab hidden in a configuration is skipped there, but
// every line must be audited in one configuration at least.
const SCREENS = [
  { name: '判定', tab: 'judge' },
  { name: 'やること', tab: 'todo' },
  { name: '記録', tab: 'ledger' },
  { name: '切り替え判断', tab: 'plan' },
  { name: '申告に使う数字', tab: 'report' },
  { name: '提出のしかた', tab: 'file' },
  { name: 'あなたの状況', tab: 'setup' },
  { name: '記録の編集（添付ファイルあり）', tab: 'ledger', open: editWithFiles },
  { name: '記録（添付ファイルと検索）', tab: 'ledger', open: searchWithClip },
  { name: '申告に使う数字（青色・仕訳帳）', tab: 'report', open: showBooks },
  { name: 'あなたの状況（給与の欄）', tab: 'setup', open: showSalary },
  { name: 'バックアップの確認', tab: 'setup', open: showRestoreBox },
  { name: 'すべてのバックアップの確認', tab: 'setup', open: showFullRestoreBox },
  { name: '記録と取り込みのページ送り', tab: 'ledger', open: pagedLists },
  { name: '売上レポートの取り込み', tab: 'ledger', open: reportPreview },
  { name: '仕訳帳のページ送り', tab: 'report', open: pagedJournal },
  { name: '会計ソフトに取り込む仕訳の保存', tab: 'report', open: accountingNotes },
  { name: '申告書の形（青色・内訳を開く）', tab: 'report', open: showForms },
  { name: '期限の通知', tab: 'judge', open: showToast },
];

// An entry with files open in the form: its file list with the remove buttons.
async function editWithFiles(page) {
  const edit = page.locator('[data-edit="s4"]');
  if (!(await edit.count())) return false;
  await edit.click();
  return page.locator('#attachList li').first().isVisible();
}

// A search that keeps the entry with files, its clip opened, an unreadable amount marked.
async function searchWithClip(page) {
  const clip = page.locator('#ledgerBody [data-clip]');
  if (!(await clip.count())) return false;
  await page.fill('#searchParty', 'パソコン');
  await page.fill('#searchMax', '円');
  await page.fill('#searchFrom', '2026-06-01');
  await clip.click();
  return true;
}

// An approved blue year draws the balance sheet and the depreciation table; the journal is
// built only while its box is open.
async function showBooks(page) {
  await page.click('#tabs [data-tab="plan"]');
  await page.click('#modes [data-mode="blue"]');
  await page.check('#blueApplied');
  await page.click('#tabs [data-tab="report"]');
  await page.click('#journalBox > summary');
  return page.locator('#journalView table').waitFor({ timeout: 5000 }).then(() => true, () => false);
}

// The notes about the accounting program's file appear once it is saved (stored entries only).
async function accountingNotes(page) {
  await page.click('#acctSave');
  return page.locator('#acctNotes').isVisible();
}

// The reminder shows near a deadline, 800 ms after start, and only for stored entries.
async function showToast(page) {
  await page.clock.setFixedTime(new Date('2027-03-01T09:00:00'));
  await page.reload();
  return page.locator('#dueToast').waitFor({ timeout: 5000 }).then(() => true, () => false);
}

// 160 side-business rows taken in: the ledger and the import preview both show a page and a pager.
async function pagedLists(page) {
  const lines = ['"計算対象","日付","内容","金額（円）","大項目","ID"'];
  for (let i = 0; i < 160; i++) lines.push(`"1","2026/03/${String(1 + (i % 28)).padStart(2, '0')}","取引${i}","${1000 + i}","事業・副業","a${i}"`);
  await page.$eval('#mfImp', (d) => (d.open = true));
  await page.setInputFiles('#mfFile', { name: 'mf.csv', mimeType: 'text/csv', buffer: Buffer.from(lines.join('\n')) });
  await page.locator('#mfPager').waitFor({ timeout: 5000 });
  await page.click('#mfAdd');
  await page.click('#mfPager [data-page="1"]');
  if (await page.isEnabled('#searchClear')) await page.click('#searchClear');
  await page.click('#ledgerPager [data-page="1"]');
  return page.locator('#ledgerPager').isVisible();
}

// Two sales reports chosen: the preview with its mode, sources, a rate still missing, the lines
// and the skipped rows.
async function reportPreview(page) {
  const fix = (name) => join(ROOT, 'page/test/fixtures/pf', name);
  await page.$eval('#pfImp', (d) => (d.open = true));
  await page.setInputFiles('#pfFile', [fix('itch-2026-03.csv'), fix('booth-2026-03.csv')]);
  return page.locator('#pfPreview').waitFor({ timeout: 5000 }).then(() => true, () => false);
}

// The journal of a blue year with the rows taken in above: its second page and the pager.
async function pagedJournal(page) {
  await page.click('#tabs [data-tab="plan"]');
  await page.click('#modes [data-mode="blue"]');
  await page.click('#tabs [data-tab="report"]');
  await page.$eval('#journalBox', (d) => (d.open = true));
  const pager = page.locator('#journalPager');
  if (!(await pager.waitFor({ timeout: 5000 }).then(() => true, () => false))) return false;
  await page.click('#journalPager [data-page="1"]');
  return true;
}

// The forms of an approved blue year, the entries behind ① listed.
async function showForms(page) {
  await page.click('#tabs [data-tab="plan"]');
  await page.click('#modes [data-mode="blue"]');
  if (!(await page.isChecked('#blueApplied'))) await page.check('#blueApplied');
  await page.click('#tabs [data-tab="report"]');
  await page.click('[data-forms="open"]');
  await page.click('#fp-k1 .box-fig');
  return page.locator('#formsBody .items').isVisible();
}

// 年末調整 "いいえ" and a second salary "はい" bring up the salary field.
async function showSalary(page) {
  await page.locator('[data-q="yearEnd"][data-v="0"]').click();
  await page.locator('[data-q="multiSal"][data-v="1"]').click();
  return page.locator('#subSalBox').isVisible();
}

// A backup chosen: the box that asks before the records are replaced.
async function showRestoreBox(page) {
  const backup = { app: 'tamarino', version: 2, exportedAt: '2026-05-01T00:00:00.000Z', entries: STORED.entries, settings: {} };
  await page.setInputFiles('#importFile', { name: 'tamarino_backup.json', mimeType: 'application/json', buffer: Buffer.from(JSON.stringify(backup)) });
  return page.locator('#importConfirm').waitFor({ timeout: 5000 }).then(() => true, () => false);
}

// A full backup folder checked by the host: its box, with a file that cannot come back listed.
async function showFullRestoreBox(page) {
  const backup = { app: 'tamarino', version: 2, exportedAt: '2026-05-01T00:00:00.000Z', entries: STORED.entries, settings: {} };
  const checked = { folder: '/media/usb/b', records: JSON.stringify(backup), files: 2, fresh: 1, same: 0, differ: 1, failed: ['証憑/2026/x.pdf'] };
  await page.evaluate((c) => window.__nativeFullChecked(c), checked);
  return page.locator('#fullConfirm').isVisible();
}

const LOOKS = [
  { colorScheme: 'light', width: 1100 },
  { colorScheme: 'light', width: 420 },
  { colorScheme: 'dark', width: 1100 },
  { colorScheme: 'dark', width: 420 },
];

const entry = (id, date, kind, amount, extra = {}) => ({
  id, date, kind, source: kind === 'income' ? 'コンテンツ販売（noteなど）' : 'ソフト・素材', memo: 'テスト', currency: 'JPY',
  foreign: null, fx: null, amount, ratio: 100, withholding: 0, evidence: '', ...extra,
});
// Enough for every screen to show its parts: a return is needed, foreign income, a business share,
// a depreciated asset, withholding and one ticked to-do.
const STORED = {
  app: 'tamarino', version: 2, savedAt: '2026-01-01T00:00:00.000Z',
  entries: [
    entry('s1', '2026-03-10', 'income', 320000, { withholding: 10210, memo: '原稿料' }),
    entry('s2', '2026-05-02', 'income', 14910, { source: 'ゲーム・アプリ販売（itch.ioなど）', currency: 'USD', foreign: 100, fx: 149.1 }),
    entry('s3', '2026-06-15', 'expense', 3000, { ratio: 50 }),
    entry('s4', '2026-07-01', 'expense', 180000, {
      source: 'パソコン・機材', memo: 'ノートPC', asset: { method: 'teigaku', life: 4 },
      files: [
        { path: '証憑/2026/20260701_180000_パソコン・機材_領収書.pdf', name: '領収書.pdf', size: 183500, sha256: 'ab'.repeat(32) },
        { path: '証憑/2026/20260701_180000_パソコン・機材_納品書.pdf', name: '納品書.pdf', size: 2048, sha256: 'cd'.repeat(32) },
      ],
    }),
  ],
  settings: { done: { '2026:record': true }, city: '横浜市' },
};

export default function () {
  const audited = new Set();

  for (const data of ['sample', 'stored']) {
    test(`audit: ${data}, both themes, 1100 and 420 px`, async () => {
      // Real timers: axe waits on them. No deadline is near, so no reminder covers the screens.
      // Reduced motion: colours are measured at rest, not halfway through a theme's transition.
      const h = await openPage({ store: data === 'stored' ? STORED : null, now: '2026-06-01T09:00:00', reducedMotion: 'reduce' });
      const { page } = h;
      const found = [];
      const staged = SCREENS.filter((s) => s.open);
      for (const s of [...SCREENS.filter((x) => !x.open), ...staged]) {
        const button = page.locator(`#tabs [data-tab="${s.tab}"]`);
        if (!(await button.isVisible())) continue;
        await button.click();
        if (s.open && !(await s.open(page))) continue;
        audited.add(s.name);
        for (const look of LOOKS) {
          await page.emulateMedia({ colorScheme: look.colorScheme, reducedMotion: 'reduce' });
          await page.setViewportSize({ width: look.width, height: 900 });
          for (const line of await audit(page)) found.push(`[${s.name}, ${look.colorScheme}, ${look.width} px] ${line}`);
        }
      }
      await h.close();
      assert.deepEqual(found, [], `\n${found.join('\n')}`);
    });
  }

  test('audit: every line of the table was audited somewhere', () => {
    assert.deepEqual(SCREENS.map((s) => s.name).filter((n) => !audited.has(n)), []);
  });

  test('keyboard path: the reminder, the tabs and a to-do, with the focus always in sight', async () => {
    const h = await openPage({ store: STORED, now: '2027-03-01T09:00:00', fakeTimers: true });
    const { page } = h;
    const kb = page.keyboard;
    // What has the focus, and whether it draws a ring of at least 2 px.
    const focus = () =>
      page.evaluate(() => {
        const el = document.activeElement;
        const cs = getComputedStyle(el);
        const what = el.dataset.tab ? `tab:${el.dataset.tab}` : el.dataset.todo ? 'todo' : el.className || el.tagName;
        return { what, ring: cs.outlineStyle !== 'none' && parseFloat(cs.outlineWidth) >= 2 };
      });
    const selected = () => page.locator('#tabs [aria-selected="true"]').getAttribute('data-tab');
    const path = [];
    const step = async (key) => {
      await kb.press(key);
      path.push(await focus());
    };

    await page.clock.runFor(800);
    await step('Tab');
    await step('Tab');
    await step('Enter'); // "やることを開く"
    assert.equal(await page.locator('#dueToast').count(), 0);
    assert.equal(await selected(), 'todo');
    assert.ok(await page.locator('#tab-todo').isVisible());
    for (const key of ['ArrowLeft', 'ArrowRight', 'End', 'Home', 'ArrowLeft', 'Home', 'ArrowRight']) await step(key);
    assert.equal(await page.locator('#tab-todo').getAttribute('aria-labelledby'), 'todoTabBtn');
    const badge = await page.locator('#todoBadge').textContent();
    await step('Tab'); // into the panel: the first tick box
    await step('Space');
    assert.equal(Number(await page.locator('#todoBadge').textContent()), Number(badge) - 1);
    await page.clock.runFor(300);
    const [saved] = await h.waitForSaves(1);
    assert.equal(Object.keys(saved.settings.done).length, 2);
    await step('Tab'); // its link
    assert.deepEqual(path.map((p) => p.what), [
      'toast-close', 'btn toast-open', 'tab:todo',
      'tab:judge', 'tab:todo', 'tab:setup', 'tab:judge', 'tab:setup', 'tab:judge', 'tab:todo',
      'todo', 'todo', 'todo-go',
    ]);
    assert.deepEqual(path.filter((p) => !p.ring), [], 'every focused control shows its ring');
    // One tab stop for the whole bar: Shift+Tab from the panel lands on the selected tab.
    await kb.press('Shift+Tab');
    await kb.press('Shift+Tab');
    assert.deepEqual(await focus(), { what: 'tab:todo', ring: true });

    // The close button and Escape only close the box; the focus goes to the tab on show.
    for (const keys of [['Tab', 'Enter'], ['Tab', 'Tab', 'Escape']]) {
      await h.reload();
      await page.clock.runFor(800);
      for (const k of keys) await kb.press(k);
      assert.equal(await page.locator('#dueToast').count(), 0, keys.join());
      assert.deepEqual(await focus(), { what: 'tab:todo', ring: true }, keys.join());
    }
    await h.close();
  });
}
