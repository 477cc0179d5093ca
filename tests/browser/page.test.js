// The main page as a whole: its meters, its setup, its connection and its layout.

import assert from "node:assert/strict";
import { test } from "node:test";
import { button, connected, control, inBrowser } from "./support/browser.js";
import { becomes, eventually, Host } from "./support/servers.js";

const SCROLL_BAR_PX = 16; // a browser without a screen draws none
const KEEP_ALIVE_MS = 61000; // a little over the time between two questions of the page's keep-alive

const picture = (canvas) => canvas.evaluate((element) => element.toDataURL());

async function moves(canvas) {
    const first = await picture(canvas);
    await eventually(async () => assert.ok((await picture(canvas)) !== first, "the picture stands still"));
}

/** Runs `action`, and waits until the `pages` have been loaded anew and are connected. */
async function reloads(pages, action) {
    await Promise.all([...pages.map((page) => page.waitForEvent("load")), action()]);
    await Promise.all(pages.map(connected));
}

test("the meters move, on the main page and on the monitor", async (t) => {
    const host = await Host.start(t);
    await host.command({ set: { processorname: "Radio One" } });
    await inBrowser(async (browser) => {
        for (const [address, title] of [
            ["", "Radio One"],
            ["monitor.html", "Radio One - Vantik.SK"],
        ]) {
            const page = await browser.open(host.url + address);
            assert.equal(await page.title(), title);
            for (const meter of ['[data-variable="vu.out.vu.pk"]', ".wsserverlink-freq", ".wsserverlink-history"]) {
                await moves(page.locator(`.vumeters ${meter} canvas:visible`).first());
            }
        }
    });
});

test("the setup dialog changes settings and the theme of every tab", async (t) => {
    const host = await Host.start(t);
    await inBrowser(async (browser) => {
        const theme = (tab) =>
            tab.evaluate(() => document.querySelector("link[data-theme]:not([disabled])").dataset.theme);
        const other = await browser.open(host.url);
        const page = await browser.open(host.url);
        await button(page, "Setup").click();
        await page.getByRole("tab", { name: "Input/Output Gain" }).click();
        await control(page, "settings.gain.in").getByRole("slider").press("ArrowDown");
        await becomes(() => host.rounded("settings.gain.in"), -0.1);
        await page.getByRole("tab", { name: "R128" }).click();
        await control(page, "settings.r128.vutype").getByRole("combobox").selectOption("Momentary");
        await becomes(() => host.value("settings.r128.vutype"), "Momentary");

        await page.getByRole("tab", { name: "General" }).click();
        await reloads([page, other], () => page.getByLabel("Theme").selectOption("Square White"));
        assert.equal(await theme(other), "square_white");
        for (const [stored, shown] of Object.entries({ tarvex_white: "round_white", neon: "round_dark" })) {
            await reloads([other], () => page.evaluate((name) => localStorage.setItem("theme", name), stored));
            assert.equal(await theme(other), shown);
        }
    });
});

test("the page recovers from a restart and from a server that hangs", async (t) => {
    const host = await Host.start(t);
    await inBrowser(async (browser) => {
        await browser.context.clock.install();
        const page = await browser.open(host.url);
        const notice = page.getByText("Connection lost");
        const keepAliveFails = async () => {
            const failure = page.waitForEvent("requestfailed", (request) => request.url().endsWith("/refresh"));
            await page.clock.fastForward(KEEP_ALIVE_MS);
            await failure;
        };
        const outages = [
            { begin: () => host.stop(), end: () => host.run(), drive: 3, meanwhile: keepAliveFails },
            { begin: () => host.freeze(true), end: () => host.freeze(false), drive: 5, meanwhile: async () => {} },
        ];
        for (const { begin, end, drive, meanwhile } of outages) {
            await begin();
            await notice.waitFor().then(meanwhile).finally(end);
            await host.command({ set: { preset: { agc: { drive: [drive, drive] } } } });
            await notice.waitFor({ state: "hidden" });

            const knob = control(page, "preset.agc.drive").getByRole("slider");
            await becomes(() => knob.getAttribute("aria-valuenow"), drive.toFixed(1));
            await knob.press("ArrowUp");
            await becomes(() => host.rounded("preset.agc.drive.0"), drive + 0.1);
        }
        assert.equal(await page.getByText("You've been logged out").count(), 0);
        browser.faults = browser.faults.filter((fault) => !/ERR_CONNECTION_|^WebSocket connection/.test(fault));
    });
});

test("a fragment that is missing leaves the rest of the page working", async (t) => {
    const host = await Host.start(t);
    await inBrowser(async (browser) => {
        await browser.context.route(/\/(preset|setup)\.html$|\.woff2$/, (route) => route.abort());
        const page = await browser.open(host.url);
        const labels = await page.locator(".include-failed").allInnerTexts();
        assert.deepEqual(labels, ["preset: Page not found", "setup: Page not found"]);
        await control(page, "preset.setup.gate").getByRole("slider").waitFor();
        browser.faults = browser.faults.filter((fault) => !/ERR_FAILED|NetworkError/.test(fault));
    });
});

test("nothing is cut off, from the smallest window to the largest", async (t) => {
    const host = await Host.start(t);
    await host.command({ factoryload: "TZ III - 3x6 - HF V3" });
    const stages = ["tonefx", "bandexp", "bandlook", "bassclip", "bandattack", "bandsustain", "bandthickness"];
    await host.command({
        set: { preset: { setup: Object.fromEntries(stages.map((name) => [`display_${name}`, true])) } },
    });
    await host.command({ set: { preset: { bandlook: { release: Array(6).fill(32000) } } } });
    const overflowing = (boxes) =>
        boxes.filter((box) => box.scrollWidth > box.clientWidth + 1).map((box) => `${box.className}: ${box.innerText}`);

    await inBrowser(async (browser) => {
        const page = await browser.open(host.url);
        for (const tab of await page.getByRole("tab", { name: "Advanced" }).all()) await tab.click();
        for (const [width, height] of [
            [1024 - SCROLL_BAR_PX, 768],
            [1400, 900],
            [1920, 1080],
        ]) {
            await page.setViewportSize({ width, height });
            const boxes = page.locator("html, .bars, .vumeters, .diagram, .diagram-bt, .tabs, .tx-cell, .tx-title");
            await becomes(() => boxes.evaluateAll(overflowing), []);
        }
    });
});
