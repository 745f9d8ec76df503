// Fields that store what is typed once the typing pauses. Leaving the field stores at once: the
// render that follows would otherwise refill it from the old value, and the timer left running
// would then store that old value over what was typed.
export function storeAfterPause(el, ms, store) {
  let timer = null;
  const run = () => {
    timer = null;
    store(el);
  };
  el.addEventListener('input', () => {
    clearTimeout(timer);
    timer = setTimeout(run, ms);
  });
  el.addEventListener('blur', () => {
    if (timer === null) return;
    clearTimeout(timer);
    run();
  });
}

// Whether a render may write this field: never while the user is in it.
export const focused = (el) => el === document.activeElement;
