// The product's own controls, worked as an operator would, with audio flowing.

import assert from "node:assert/strict";
import { test } from "node:test";
import { bloc, button, control, dialog, drag, inBrowser, wheel } from "./support/browser.js";
import { becomes, eventually, Host } from "./support/servers.js";

test("controls change the instance and show in a second tab", async (t) => {
    const host = await Host.start(t);
    await host.command({ set: { preset: { agc: { drive: [0, 4] }, parameq: { on: true, eq_gain: [0, 0, 0, 0] } } } });
    await inBrowser(async (browser) => {
        const other = await browser.open(host.url);
        const page = await browser.open(host.url);

        await t.test("a knob for all bands keeps their distance", async () => {
            const knob = control(page, "preset.agc.drive").getByRole("slider");
            await drag(knob, 0, -20);
            await becomes(() => host.rounded("preset.agc.drive"), [6, 10]);
            await wheel(knob, -1);
            await becomes(() => host.rounded("preset.agc.drive"), [5.4, 9.4]);
            await drag(knob, 0, -150);
            await becomes(() => host.rounded("preset.agc.drive"), [26, 30]);
            await becomes(() => control(other, "preset.agc.drive").locator(".tx-value").innerText(), "28.0dB");
        });

        await t.test("the saved value is recalled", async () => {
            await button(control(page, "preset.agc.drive"), "Recall").click();
            await page.getByRole("menu").getByRole("button").nth(1).click();
            await becomes(() => host.value("preset.agc.drive"), await host.value("saved.agc.drive"));
            await page.keyboard.press("Escape");
        });

        await t.test("a bypassed block takes no input", async () => {
            const isInert = () => control(other, "preset.agc.drive").evaluate((element) => element.inert);
            for (const on of [false, true]) {
                await bloc(page, "2-Band AGC").locator(".bloc-button-bypass").click();
                await becomes(() => host.value("preset.agc.on"), on);
                await becomes(isInert, !on);
            }
        });

        await t.test("the diagram leads to a block", async () => {
            await page.locator(".diagram-bt", { hasText: "6-Band Process" }).click();
            const gap = async () => {
                const diagram = await page.locator(".diagram").boundingBox();
                return Math.round((await bloc(page, "6-Band Process").boundingBox()).y - diagram.y - diagram.height);
            };
            await eventually(async () => assert.ok(Math.abs((await gap()) - 12) <= 1));
        });

        await t.test("an EQ point sets frequency, gain and Q", async () => {
            const [freq, Q] = [await host.value("preset.parameq.eq_freq.1"), await host.value("preset.parameq.eq_Q.1")];
            const point = bloc(page, "4-Band Param EQ").locator(".eq-point", { hasText: "2" });
            await drag(point, 30, -400);
            await becomes(() => host.rounded("preset.parameq.eq_gain"), [0, 12, 0, 0]);
            assert.ok((await host.value("preset.parameq.eq_freq.1")) > freq);
            await wheel(point, 1);
            await becomes(() => host.rounded("preset.parameq.eq_Q.1"), Number((Q * 1.1).toFixed(2)));
            const shownInOther = () =>
                control(other, "preset.parameq.eq_gain").nth(1).locator(".tx-number").innerText();
            await becomes(shownInOther, "12.0");
            await point.press("ArrowDown");
            await becomes(() => host.rounded("preset.parameq.eq_gain"), [0, 11.8, 0, 0]);
            await becomes(shownInOther, "11.8");
        });

        await t.test("a crossover edge is dragged and typed, and never passes its neighbour", async () => {
            const edge = (tab) => control(tab, "preset.bandprocess.freq").locator(".freq-split").nth(2);
            const type = async (text) => {
                await edge(page).click();
                await page.getByLabel("Frequency").fill(text);
                await page.keyboard.press("Enter");
            };
            for (const tab of [other, page]) await tab.getByRole("tab", { name: "Filters" }).click();
            await type("1.25 k");
            await becomes(() => host.value("preset.bandprocess.freq.2"), 1250);
            await type("19k");
            await becomes(() => edge(other).innerText(), "1.25k");
            await drag(edge(page), 200, 0);
            await becomes(() => host.value("preset.bandprocess.freq.2"), await host.value("preset.bandprocess.freq.3"));
        });
    });
});

test("a finger turns a knob", async (t) => {
    const host = await Host.start(t);
    await host.command({ set: { preset: { setup: { gate: -50 } } } });
    async function turn(browser) {
        const page = await browser.open(host.url);
        const { x, y } = await control(page, "preset.setup.gate").getByRole("slider").boundingBox();
        const device = await browser.context.newCDPSession(page);
        const touch = (type, ...touchPoints) => device.send("Input.dispatchTouchEvent", { type, touchPoints });
        await touch("touchStart", { x: x + 20, y: y + 20 });
        await touch("touchMove", { x: x + 20, y: y - 40 });
        await touch("touchEnd");
        await becomes(() => host.rounded("preset.setup.gate"), -20);
    }
    await inBrowser(turn, { hasTouch: true });
});

test("undo and redo, by one step and from the list", async (t) => {
    const host = await Host.start(t);
    const values = async () => [await host.rounded("preset.agc.drive"), await host.value("preset.parameq.on")];
    const [[low, high], equaliserOn] = await values();
    await host.command({ set: { preset: { agc: { drive: [low, -9] } } } });
    await host.command({ set: { preset: { parameq: { on: !equaliserOn } } } });
    await inBrowser(async (browser) => {
        const page = await browser.open(host.url);
        await button(page, "Undo").click();
        await becomes(values, [[low, -9], equaliserOn]);
        await button(page, "Redo").click();
        await becomes(values, [[low, -9], !equaliserOn]);

        await button(page, "Undo / Redo").click();
        const oldest = page.locator("#undo-list tbody tr").nth(1);
        const details = async () => (await oldest.locator("td").allInnerTexts()).slice(2);
        await becomes(details, ["2-Band AGC (HI)", "Drive", `${high.toFixed(1)} dB`, "-9.0 dB"]);
        await oldest.click();
        await button(dialog(page, "Undo / Redo"), "Undo").click();
        await becomes(values, [[low, high], equaliserOn]);
        await becomes(() => page.locator("#redo-list tbody tr").count(), 2);
    });
});
