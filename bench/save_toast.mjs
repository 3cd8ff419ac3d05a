// The time of one save through a dialog, as the browser benchmarks measure
// it: from the press of the dialog's save button to the frame drawn after
// the saved toast appears (the toast comes once the host has flushed the
// change). The dialog must already be filled and open.
//
//   import { timeSave } from './save_toast.mjs';
//   const ms = await timeSave(page);
const SAVED = 'সংরক্ষণ হয়েছে';

// A save whose toast says more after the word (a sale into a wallet says
// where its money went) passes `{ more: true }`; any other toast is a refusal.
export function timeSave(page, { more = false } = {}) {
  return page.evaluate(async ({ saved, more }) => {
    const t = document.querySelector('#toast');
    t.textContent = '';
    t.className = 'toast hidden';
    const shown = new Promise((resolve) => {
      const watch = new MutationObserver(() => {
        if (!t.classList.contains('hidden') && t.textContent) {
          watch.disconnect();
          resolve(t.textContent);
        }
      });
      watch.observe(t, { attributes: true, childList: true, characterData: true, subtree: true });
    });
    const t0 = performance.now();
    document.querySelector('#modalForm button[type="submit"]').click();
    const text = await Promise.race([shown, new Promise((r) => setTimeout(() => r('(no toast)'), 60000))]);
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    if (more ? !text.startsWith(saved) : text !== saved) throw new Error('the save was refused: ' + text);
    return performance.now() - t0;
  }, { saved: SAVED, more });
}
