// The situation questions, in the order the situation screen asks them. `askIf` says when a question is
// shown (given the current answers); answers live in settings.q under `key`.
export const QUESTIONS = [
  {
    key: 'yearEnd',
    q: '本業の給与は1か所だけで、年末調整を受けている',
    help: '「いいえ」の方は、すぐ下の質問にも答えてください。',
    def: true,
    askIf: () => true,
  },
  {
    key: 'multiSal',
    q: '給与は2か所以上で、年末調整はそのうち1か所（本業）で受けている',
    help: '「はい」なら、年末調整をしていない側の給与の年収を下に入れてください。「いいえ」（給与が2,000万円を超える、どこでも年末調整を受けていないなど）は、確定申告が必要として判定します。',
    def: false,
    askIf: (q) => !q.yearEnd,
  },
  {
    key: 'otherFiling',
    q: '医療費控除・住宅ローン控除の初年度など、別の理由で確定申告をする',
    help: '確定申告をするなら、20万円以下の副業所得も含めて申告します。',
    def: false,
    askIf: () => true,
  },
  {
    key: 'furusato',
    q: 'ふるさと納税でワンストップ特例を使っている',
    help: '確定申告をするとワンストップ特例は使えなくなり、寄附を申告し直す必要があります。',
    def: false,
    askIf: () => true,
  },
  {
    key: 'itch',
    q: '海外のプラットフォーム（itch.io・Steam・AdSenseなど）から売上を受け取る',
    help: '出金前に米国の税務フォーム（W-8BENなど）の入力を求められることがあります。',
    def: false,
    askIf: () => true,
  },
];
