// The sales reports of the platforms our users sell on, as data: the columns each report names
// (as the report spells them; matched with case and blanks folded, never by place), those a file must have, those
// that tell the report apart from others, and what the preview says about how it is booked.
// Layouts as of 2026-12-18: itch.io's purchases CSV as public parsers of the seller dashboard's
// export read it; Steam's sales report CSV per "Changes to Sales & Activations CSV" (Steamworks
// Development, 2017-10-03); Google Play's earnings report per Play Console Help answer 6135870
// ("Earnings", older files say "Product id" and "Buyer Postal Code" where newer ones say "Package
// ID" and "Buyer Postcode"); App Store Connect's financial report per developer.apple.com's
// "Financial report fields"; BOOTH's order CSV as the shop manager writes it (UTF-8 with BOM).

// Income source each platform books to until the user maps it elsewhere.
const GAMES = 'ゲーム・アプリ販売（itch.ioなど）';
const CONTENT = 'コンテンツ販売（noteなど）';

export const LAYOUTS = {
  itch: {
    name: 'itch.io',
    source: GAMES,
    cols: {
      id: ['id'],
      product: ['object_name'],
      amount: ['amount'],
      created: ['created_at'],
      marketFee: ['marketplace_fee'],
      sourceFee: ['source_fee'],
      currency: ['currency'],
    },
    required: ['id', 'product', 'amount', 'created', 'currency'],
    sig: ['object_name', 'marketplace_fee', 'source_fee', 'tax_added', 'amount_delivered', 'payout', 'source_id'],
    notes: [
      'itch.io：購入日時（UTC）を日本時間の日付にして計上します。VAT（tax_added）は収入に含めず、itch.io と決済会社の手数料（marketplace_fee・source_fee）は「支払手数料」の経費にします。米国の源泉徴収は支払い（payout）でしか分からないため、ここでは扱いません。',
    ],
  },
  steam: {
    name: 'Steam',
    source: GAMES,
    cols: {
      date: ['Date'],
      bundleId: ['Bundle(ID#)'],
      bundle: ['Bundle Name'],
      productId: ['Product(ID#)'],
      product: ['Product Name'],
      type: ['Type'],
      platform: ['Platform'],
      country: ['Country Code'],
      units: ['Net Units Sold'],
      net: ['Net Steam Sales (USD)'],
    },
    required: ['date', 'productId', 'product', 'type', 'platform', 'country', 'net'],
    sig: ['Gross Steam Sales (USD)', 'Net Steam Sales (USD)', 'Net Units Sold', 'Gross Units Sold', 'Product(ID#)', 'Bundle(ID#)'],
    notes: [
      'Steam：「Net Steam Sales (USD)」（返品・チャージバックと VAT を差し引いた後の額）を収入にします。Steam の取り分（通常30%）はこのレポートに載っていないため、支払手数料は別に記録してください。',
    ],
  },
  gplay: {
    name: 'Google Play',
    source: GAMES,
    cols: {
      order: ['Description'],
      date: ['Transaction Date'],
      time: ['Transaction Time'],
      type: ['Transaction Type'],
      product: ['Product Title'],
      productId: ['Product id', 'Package ID'],
      currency: ['Merchant Currency'],
      amount: ['Amount (Merchant Currency)'],
    },
    required: ['order', 'date', 'time', 'type', 'currency', 'amount'],
    sig: ['Transaction Type', 'Amount (Merchant Currency)', 'Merchant Currency', 'Amount (Buyer Currency)', 'Currency Conversion Rate'],
    notes: [
      'Google Play：取引日時（米国太平洋時間）を日本時間の日付にして計上します。受取通貨が円の行はその円額を使います。Google の手数料は「支払手数料」の経費にし、税（Tax）の行は国に納める分なので収入にも経費にもしません。',
    ],
  },
  apple: {
    name: 'App Store',
    source: GAMES,
    cols: {
      start: ['Start Date'],
      end: ['End Date'],
      quantity: ['Quantity'],
      share: ['Extended Partner Share'],
      currency: ['Partner Share Currency'],
      saleOrReturn: ['Sales or Return', 'Sale or Return'],
      appleId: ['Apple Identifier'],
      product: ['Title'],
      country: ['Country Of Sale'],
    },
    required: ['start', 'end', 'share', 'currency', 'appleId', 'country'],
    sig: ['Extended Partner Share', 'Partner Share Currency', 'Apple Identifier', 'Country Of Sale', 'Partner Share'],
    notes: [
      'App Store：レポートは Apple の会計月ごとなので、その期間の末日に計上します。Partner Share は Apple の手数料と税を差し引いた後の額なので、その額を収入にし、手数料の経費は作りません。',
    ],
  },
  booth: {
    name: 'BOOTH',
    source: CONTENT,
    cols: {
      order: ['注文番号'],
      status: ['注文状況'],
      ordered: ['注文日時'],
      paid: ['支払い日時'],
      total: ['合計金額'],
      items: ['商品ID / 数量 / 商品名'],
    },
    required: ['order', 'status', 'ordered', 'total'],
    sig: ['注文番号', 'ユーザー識別コード', '注文状況', '合計金額', '商品ID / 数量 / 商品名'],
    notes: [
      'BOOTH：円の合計金額を、支払い日時（なければ注文日時）の日付で計上します。キャンセルと支払い前の注文は収入にしません。BOOTH のサービス利用料はこの CSV に載っていないため、支払手数料は別に記録してください。',
    ],
  },
};

export const PLATFORM_IDS = Object.keys(LAYOUTS);
