// The currencies an entry may be typed in. Data the store's cleaning and the vocabulary share.
// per: units the TTM rate is quoted for; dec: decimals a foreign amount is shown with;
// ex: placeholder hint for the rate input, never used in a calculation.
export const CUR = {
  JPY: { name: '円', unit: '円', per: 1, dec: 0 },
  USD: { name: '米ドル', unit: 'ドル', sym: '$', per: 1, dec: 2, ex: '160.72' },
  EUR: { name: 'ユーロ', unit: 'ユーロ', sym: '€', per: 1, dec: 2, ex: '185.12' },
  CNY: { name: '人民元', unit: '元', sym: '元', per: 1, dec: 2, ex: '23.81' },
  KRW: { name: '韓国ウォン', unit: 'ウォン', sym: '₩', per: 100, dec: 0, ex: '11.22' },
};
