// Page state: the one object that holds the store document and the choices of the moment.
export const S = {
  entries: [],
  settings: {},
  year: null,
  tab: 'judge',
  kind: 'income',
  editing: null,
  acctTouched: false,
};
