// The people rules as plain functions of the books and a form's values,
// imported from the client's modules: wages, workers, expenses and the
// report's figures, each as a table over the demo document. The pages and
// dialogs are tested in the page (people.test.mjs).
import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { seed } from '../../web/src/core/document.js';
import { applyExpense } from '../../web/src/rules/operations.js';
import { applyWage, applyWorker } from '../../web/src/rules/people.js';
import { recoveryText, reportFigures } from '../../web/src/rules/reports.js';
import { NEGATIVE, copy } from './rule-fixtures.mjs';

// The names the tables' code reads.
const NAMES = { seed, applyExpense, applyWage, applyWorker, recoveryText, reportFigures };

// Runs the body of a function over the rules' names.
function run(body) {
  return copy(new Function(...Object.keys(NAMES), body)(...Object.values(NAMES)));
}

// Runs a rule on a fresh demo document; returns the document after it and
// the message of a refusal.
function applyOn(code) {
  return run(`const doc = seed(); let error = null; try { ${code}; } catch (e) { error = e.message; } return { doc, error };`);
}

describe('wage rule', () => {
  const WAGES = [
    // name, values, the entry's amount/paid/due, the worker's due after
    ['unpaid wage raises the due', { worker: 'রফিক মিয়া', amount: '1800', paid: '' }, [1800, 0, 1800], 3600],
    ['paid in full leaves the due', { worker: 'রফিক মিয়া', amount: '800', paid: '800' }, [800, 800, 0], 1800],
    ['paid above the amount is cut to it', { worker: 'রফিক মিয়া', amount: '500', paid: '900' }, [500, 500, 0], 1800],
    ['computed figures are rounded to the paisa', { worker: 'রফিক মিয়া', amount: '850.7', paid: '500.3' }, [850.7, 500.3, 350.4], 2150.4],
    ['zero amount is accepted', { worker: 'রফিক মিয়া', amount: '', paid: '' }, [0, 0, 0], 1800],
  ];
  for (const [name, values, [amount, paid, due], workerDue] of WAGES) {
    test(name, () => {
      {
        const full = { date: '2026-10-02', days: '2', note: 'নোট', ...values };
        const { doc, error } = applyOn(`applyWage(doc, ${JSON.stringify(full)})`);
        assert.equal(error, null);
        assert.equal(doc.wages.length, 4);
        const e = doc.wages[0];
        assert.match(e.id, /^WG-[0-9a-z]+-[0-9a-z]{1,5}$/);
        assert.deepEqual(
          { ...e, id: 'x' },
          { id: 'x', date: '2026-10-02', worker: 'রফিক মিয়া', days: 2, amount, paid, due, note: 'নোট' },
        );
        assert.equal(doc.workers[0].due, workerDue);
        assert.deepEqual(doc.workers.slice(1).map((w) => w.due), [700, 0], 'other workers untouched');
      }
    });
  }

  test('first worker of a shared name is charged; an unknown name charges nobody', () => {
    {
      const twin = applyOn(`doc.workers.push({ ...doc.workers[1], id: "twin", due: 5 }); applyWage(doc, { worker: "সুমন আলী", amount: "100", paid: "0" })`);
      assert.deepEqual(twin.doc.workers.map((w) => w.due), [1800, 800, 0, 5]);
      const unknown = applyOn('applyWage(doc, { worker: "নেই", amount: "100", paid: "0" })');
      assert.equal(unknown.error, null);
      assert.deepEqual(unknown.doc.workers.map((w) => w.due), [1800, 700, 0]);
      assert.equal(unknown.doc.wages[0].worker, 'নেই');
    }
  });

  test('negative days, amount or paid are refused and change nothing', async () => {
    {
      const before = seed();
      for (const bad of [{ days: '-1' }, { amount: '-5' }, { paid: '-0.5' }]) {
        const values = { worker: 'রফিক মিয়া', days: '1', amount: '100', paid: '0', ...bad };
        const { doc, error } = applyOn(`applyWage(doc, ${JSON.stringify(values)})`);
        assert.equal(error, NEGATIVE, JSON.stringify(bad));
        assert.deepEqual(doc.wages, before.wages);
        assert.deepEqual(doc.workers, before.workers);
      }
    }
  });
});

describe('worker rule', () => {
  test('a new worker goes first with its entries; an edit keeps place, id and foreign keys', async () => {
    {
      const values = { name: 'করিম', phone: '017', role: 'ড্রাইভার', wageType: 'মাসিক', rate: '15000.5', due: '', status: 'ছুটিতে' };
      const added = applyOn(`applyWorker(doc, ${JSON.stringify(values)})`);
      assert.equal(added.doc.workers.length, 4);
      const w = added.doc.workers[0];
      assert.match(w.id, /^WK-/);
      assert.deepEqual({ ...w, id: 'x' }, { id: 'x', name: 'করিম', phone: '017', role: 'ড্রাইভার', wageType: 'মাসিক', rate: 15000.5, due: 0, status: 'ছুটিতে' });

      // An advance is a negative due; lowering the due touches no wage entry.
      const edited = applyOn(`doc.workers[1].extra = "keep"; applyWorker(doc, { ...doc.workers[1], rate: "750", due: "-200" }, "wk2")`);
      assert.equal(edited.error, null);
      assert.deepEqual(edited.doc.workers.map((x) => x.id), ['wk1', 'wk2', 'wk3']);
      assert.equal(edited.doc.workers[1].due, -200);
      assert.equal(edited.doc.workers[1].rate, 750);
      assert.equal(edited.doc.workers[1].extra, 'keep');
      assert.deepEqual(edited.doc.wages, seed().wages);
      assert.deepEqual(edited.doc.payments, seed().payments);

      const refused = applyOn(`applyWorker(doc, { name: "x", rate: "-1" })`);
      assert.equal(refused.error, NEGATIVE);
      assert.equal(refused.doc.workers.length, 3);
    }
  });
});

describe('expense rule', () => {
  test('new first, edit in place, negative refused', async () => {
    {
      const values = { date: '2026-10-02', category: 'ভাড়া', title: 'গুদাম ভাড়া', amount: '4500.25', note: '' };
      const added = applyOn(`applyExpense(doc, ${JSON.stringify(values)})`);
      assert.match(added.doc.expenses[0].id, /^E-/);
      assert.deepEqual({ ...added.doc.expenses[0], id: 'x' }, { id: 'x', ...values, amount: 4500.25 });
      assert.equal(added.doc.expenses.length, 4);

      const edited = applyOn(`applyExpense(doc, { ...doc.expenses[1], amount: "19000" }, "e2")`);
      assert.deepEqual(edited.doc.expenses.map((e) => [e.id, e.amount]), [['e1', 12500], ['e2', 19000], ['e3', 6500]]);

      const refused = applyOn(`applyExpense(doc, { ...doc.expenses[0], amount: "-1" }, "e1")`);
      assert.equal(refused.error, NEGATIVE);
      assert.equal(refused.doc.expenses[0].amount, 12500);
    }
  });
});

describe('report figures', () => {
  const CASES = [
    ['demo document', '', {
      sales: 148450, salesCount: 3, logs: 975000, logCount: 3, cost: 40300,
      input: 310, output: 232, waste: 78, recovery: '74.8%', result: -866850,
      customerDue: 43000, supplierDue: 103000, workerDue: 2500,
    }],
    ['no production batch', 'doc.production = []', { input: 0, output: 0, waste: 0, recovery: '0.0%' }],
    ['output above input, recorded waste taken as is', 'doc.production = [{ inputCft: 100, outputCft: 112.5, wasteCft: 4 }]',
      { input: 100, output: 112.5, waste: 4, recovery: '112.5%' }],
    ['empty collections and unreadable figures count as 0',
      'for (const k of ["sales","logs","expenses","wages","customers","suppliers","workers"]) doc[k] = []; doc.sales.push({ total: "x" })',
      { sales: 0, salesCount: 1, logs: 0, logCount: 0, cost: 0, result: 0, customerDue: 0, supplierDue: 0, workerDue: 0 }],
    ['sums without floating-point noise', 'doc.expenses = [{ amount: 0.1 }, { amount: 0.2 }]; doc.wages = []',
      { cost: 0.3 }],
  ];
  for (const [name, setup, want] of CASES) {
    test(name, () => {
      {
        const got = run(`const doc = seed(); ${setup}; const f = reportFigures(doc); f.recovery = recoveryText(f.recovery); return f;`);
        for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, k);
      }
    });
  }

});

