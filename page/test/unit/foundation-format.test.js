import { test } from 'node:test';
import assert from 'node:assert/strict';
import { yen, man, esc, todayStr } from '../../foundation/format.js';

test('yen rounds halves up and writes a real minus sign', () => {
  const cases = [
    [1234567, '1,234,567円'],
    [-1500, '−1,500円'],
    [-1234.5, '−1,234円'],
    [2.5, '3円'],
    [-0.4, '0円'],
    [0, '0円'],
    [100000000000, '100,000,000,000円'],
  ];
  for (const [n, want] of cases) assert.equal(yen(n), want, String(n));
  assert.equal(yen(-1).codePointAt(0), 0x2212);
});

test('man gives units of 10,000 yen with at most one decimal', () => {
  const cases = [
    [300000, '30万円'],
    [345000, '34.5万円'],
    [-50000, '-5万円'],
    [1049999, '105万円'],
    [1049000, '104.9万円'],
    [-55000, '-5.5万円'],
    [-400, '0万円'],
    [12345678, '1234.6万円'],
  ];
  for (const [n, want] of cases) assert.equal(man(n), want, String(n));
});

test('esc makes any value safe for text and attributes', () => {
  assert.equal(esc(`<img src="x" onerror='a&b'>`), '&lt;img src=&quot;x&quot; onerror=&#39;a&amp;b&#39;&gt;');
  assert.equal(esc(null), '');
  assert.equal(esc(undefined), '');
  assert.equal(esc(0), '0');
  assert.equal(esc('&amp;'), '&amp;amp;');
});

test('todayStr is the local date, zero-padded', (t) => {
  t.mock.timers.enable({ apis: ['Date'], now: new Date(2027, 0, 5, 23, 59) });
  assert.equal(todayStr(), '2027-01-05');
});
