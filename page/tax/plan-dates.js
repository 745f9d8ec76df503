// Dates of a filing-mode switch: the warnings under the mode choice and the deadline list of the plan.
import { todayStr } from '../foundation/format.js';
import { deadlines, blueDeadline, kaigyoDeadline, nextBlueChange } from './deadlines.js';
import { fmtDY, passed } from './dates.js';

// The 15 March rule of the next year, the date a late applicant can still meet.
const nextYearBlue = (Y) => blueDeadline(Y + 1).date;

// c: the year's settings. Only the stored opening date counts here: without one the 15 March rule applies.
export function modeWarnings(Y, c, today = todayStr()) {
  const out = [];
  if (c.mode === 'blue' && !c.applied) {
    const d = blueDeadline(Y, c.kaigyo);
    out.push(
      passed(d.date, today)
        ? `${Y}年分の青色申告承認申請の期限（${fmtDY(d.date)}）を過ぎています。この年は白色申告として扱い、${Y + 1}年分から青色にするなら${fmtDY(nextYearBlue(Y))}までに申請してください。`
        : `青色申告承認申請書は${fmtDY(d.date)}まで（${d.why}）に出してください。出すまでは白色申告として計算しています。`,
    );
  }
  if (c.mode !== 'zatsu' && c.kaigyo && String(c.kaigyo) > `${Y}-12-31`) out.push('開業日がこの年より後になっています。');
  return out;
}

// Items { date, text, past } by date; equal dates keep the order they were added in.
export function switchDeadlines(Y, c, best, today = todayStr()) {
  const items = [];
  const add = (date, text) => items.push({ date, text });
  if (c.mode !== 'zatsu' || best !== 'zatsu') {
    const base = c.kaigyo || today;
    const k = kaigyoDeadline(base);
    add(k.date, `開業届の提出期限（${k.why}）${c.kaigyo ? '' : '※今日を開業日にした場合'}`);
    const b = blueDeadline(Y, base);
    add(b.date, `${Y}年分から青色にする承認申請の期限（${b.why}）`);
    add(nextYearBlue(Y), `${Y + 1}年分から青色にする承認申請の期限`);
  }
  add(deadlines(Y).fileEnd, `${Y}年分の確定申告の期限`);
  const change = nextBlueChange(Y);
  if (change) add(change.date, `${change.year}年分から：${change.row.change}`);
  return items.sort((a, b) => a.date - b.date).map((x) => ({ ...x, past: passed(x.date, today) }));
}
