// The client's pure functions: the mirror, conditions, scales and curves.

import assert from "node:assert/strict";
import { test } from "node:test";
import { parseCondition } from "../../html/lib/condition.js";
import { crossoverMagnitude, decibels, equaliserGain, splitOrder, wheeledQ } from "../../html/lib/curves.js";
import { exportText, HIDDEN_PASSWORD, merge, pathOf, setArgument, valueAt, withValue } from "../../html/lib/mirror.js";
import { formatNumber, moveTogether, parseFrequency, Scale } from "../../html/lib/scale.js";

const near = (actual, expected) => assert.ok(Math.abs(actual - expected) < 0.02, `${actual} is not ${expected}`);

test("an answer changes what it names and shares the rest", () => {
    const kept = { preset: { agc: { drive: [1, 2], on: true } }, vu: { level: -20 } };
    const next = merge(kept, { preset: { agc: { drive: [1, 2], on: null } }, vu: { level: -18, gated: false } });
    assert.deepEqual(next, { preset: { agc: { drive: [1, 2], on: true } }, vu: { level: -18, gated: false } });
    assert.equal(next.preset, kept.preset);
    assert.equal(kept.vu.level, -20);
    assert.equal(merge(kept, null), kept);
});

test("stacks and maps are rebuilt from their differences", () => {
    const apply = (kept, change) => merge({ value: kept }, { value: { tarvex_class: change } }).value;
    const cases = [
        [undefined, { name: "stack", set: [1, 2] }, [1, 2]],
        [[1, 2], { name: "stack", push: [3, 4] }, [1, 2, 3, 4]],
        [[1, 2, 3, 4], { name: "stack", prune: 1, pop: 2, push: [9] }, [2, 9]],
        [[1, 2], { name: "stack", pop: 2 }, []],
        [
            { a: 1, b: 2 },
            { name: "map", remove: ["a"], set: { c: 3 } },
            { b: 2, c: 3 },
        ],
        [{ a: 1, b: 2 }, { name: "map", prune: true, set: { c: 3 } }, { c: 3 }],
    ];
    for (const [kept, change, expected] of cases) assert.deepEqual(apply(kept, change), expected);
    assert.throws(() => apply(undefined, { name: "stack", push: [1] }), /Initial stack creation/);
});

test("an element is addressed in either spelling and sent with its whole array", () => {
    const model = { preset: { eq: { gain: [0, 1, 2], on: true } } };
    for (const name of ["preset.eq.gain.2", "preset.eq.gain[2]"]) {
        assert.equal(valueAt(model, pathOf(name)), 2);
        const argument = setArgument(withValue(model, pathOf(name), 7), [pathOf(name)]);
        assert.deepEqual(argument, { preset: { eq: { gain: [0, 1, 7] } } });
    }
    assert.equal(valueAt(model, pathOf("preset.constructor")), undefined);
    assert.equal(exportText({ user: "a", key: HIDDEN_PASSWORD }), '{"user":"a","key":""}');
});

test("conditions", () => {
    const values = new Map(Object.entries({ a: 1, "my.mode": "TZ II", on: true, off: false, evil: '"||true||"' }));
    const cases = [
        ["on", true],
        ["!on", false],
        ['a == 1 && my.mode = "TZ II"', true],
        ["my.mode != TZ II", false],
        ["a > -0.5 && a <= 1", true],
        ["on || off && off", true],
        ["(on || off) && off", false],
        ["off|on", true],
        ["off == false", true],
        ["evil == 'x'", false],
        ["on || absent", undefined],
    ];
    for (const [text, expected] of cases) assert.equal(parseCondition(text).evaluate(values), expected, text);

    const tooDeep = `${"(".repeat(51)}a${")".repeat(51)}`;
    for (const text of ["", "a ==", "(a", "a && || on", "alert(1)", "a # b", tooDeep]) {
        assert.throws(() => parseCondition(text), SyntaxError, text);
    }
    assert.throws(() => parseCondition("a").evaluate(new Map([["a", [true]]])), TypeError);
});

test("values keep to their steps and limits", () => {
    const linear = new Scale({ min: 0.5, max: 10.5, step: 1 });
    assert.deepEqual(
        [-3, 0.99, 1, 99].map((value) => linear.align(value)),
        [0.5, 0.5, 1.5, 10.5],
    );
    assert.equal(new Scale({ min: -30, max: 30, step: 0.1 }).wheeled(0, 1), 0.6);
    assert.equal(new Scale({ min: 1, max: 6, step: 1 }).wheeled(3, -1), 2);

    const hertz = new Scale({ min: 20, max: 20000, step: 1, log: true });
    assert.equal(hertz.snapTo(0.503), 632);
    assert.equal(hertz.wheeled(632, 1), 678);
    assert.equal(new Scale({ min: 1, max: 320, step: 0.1, log: true }).wheeled(1.1, -1), 1);

    const range = new Scale({ min: -10, max: 10, step: 1 });
    assert.deepEqual(moveTogether([0, 2, 3], 4, range), [2, 4, 5]);
    assert.deepEqual(moveTogether([0, 2, 9], 9, range), [1, 3, 10]);
    assert.deepEqual([formatNumber(-0.04, 1), formatNumber(1.234, 0.01), formatNumber(7.6, 0)], ["0.0", "1.23", "8"]);
    assert.deepEqual(["250", "1.53k", "2 K", "2 kHz", ""].map(parseFrequency), [250, 1530, 2000, NaN, NaN]);
});

test("curves agree with their closed forms", () => {
    const band = { gain: 6, freq: 1000, Q: 1, on: true };
    near(equaliserGain([band], 1000), 6);
    near(equaliserGain([band], 10), 0);
    near(equaliserGain([band], 500 * (1 + Math.sqrt(5))), 3); // half the gain at the edge of the band
    near(equaliserGain([band, band, { ...band, on: false }], 1000), 12);
    assert.deepEqual([wheeledQ(1, 1), wheeledQ(0.02, 1), wheeledQ(59, 1), wheeledQ(0.01, -1)], [1.1, 0.03, 60, 0.01]);

    const splits = [{ freq: 1000, order: 2 }];
    for (const side of [0, 1]) near(decibels(crossoverMagnitude(splits, side, 1000)), -3.01);
    near(decibels(crossoverMagnitude(splits, 0, 10000)), -40);
    assert.deepEqual([splitOrder(["2", "8"], 5), splitOrder(["x"], 0), splitOrder([], 0)], [8, 4, 4]);
});
