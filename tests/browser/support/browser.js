// Chromium, and the gestures of an operator.

import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { createRequire } from "node:module";
import { after } from "node:test";
import { PATIENCE_MS } from "./servers.js";

const { chromium } = createRequire(import.meta.url)("playwright-core"); // found through NODE_PATH

// The tests of a script share one Chromium, which is slow to start.
const program = await chromium.launch({ executablePath: process.env.CHROMIUM, args: ["--disable-gpu"] });
after(() => program.close());

/** One user's browser, with cookies and storage of its own. */
class Browser {
    /** Console errors, uncaught exceptions, alerts and failed requests. */
    faults = [];

    static async start(options = {}) {
        const browser = new Browser();
        browser.context = await program.newContext({ viewport: { width: 1280, height: 900 }, ...options });
        browser.context.setDefaultTimeout(PATIENCE_MS);
        browser.context.on("page", (page) => browser.#watch(page));
        return browser;
    }

    #watch(page) {
        const note = (fault) => this.faults.push(fault);
        page.on("pageerror", (error) => note(error.stack));
        page.on("console", (message) => {
            // Chromium reports every failed request here as well.
            if (message.type() === "error") note(`${message.text()} ${message.location().url}`);
        });
        page.on("dialog", (alert) => {
            note(`alert: ${alert.message()}`);
            alert.dismiss();
        });
    }

    async visit(url) {
        const page = await this.context.newPage();
        await page.goto(url);
        return page;
    }

    /** Opens a page that connects to its instance, and waits until it has. */
    async open(url) {
        return connected(await this.visit(url));
    }
}

/** Runs `steps` with a new browser, and fails when that has met a fault. */
export async function inBrowser(steps, options) {
    const browser = await Browser.start(options);
    try {
        await steps(browser);
        assert.deepEqual(browser.faults, []);
    } finally {
        if (browser.faults.length > 0) console.error(browser.faults);
        await browser.context.close();
    }
}

export async function connected(page) {
    await page.locator("main > *:visible, .header:visible").first().waitFor();
    return page;
}

export const button = (scope, name) => scope.getByRole("button", { name, exact: true });

export const dialog = (page, name) => page.getByRole("dialog", { name, exact: true });

/** The control of a variable on the page of its block that is open. */
export const control = (page, variable) => page.locator(`.tx-control[data-variable="${variable}"]:visible`);

/** The block of the work area with the given title. */
export const bloc = (page, title) =>
    page.locator(".tabs:visible", { has: page.locator(".tabs-spanbt").getByText(title, { exact: true }) });

/** Waits for the message box that reads `text`, and presses one of its buttons. */
export async function answer(page, text, choice) {
    const box = page.getByRole("dialog").filter({ has: page.locator(".message-box") });
    assert.equal(await box.locator(".message-box").innerText(), text);
    await button(box, choice).click();
}

export async function drag(target, dx, dy) {
    const { mouse } = target.page();
    await target.hover();
    const { x, y, width, height } = await target.boundingBox();
    await mouse.down();
    await mouse.move(x + width / 2 + dx, y + height / 2 + dy, { steps: 5 });
    await mouse.up();
}

/** One notch up for a positive `direction`. */
export async function wheel(target, direction) {
    await target.hover();
    await target.page().mouse.wheel(0, -100 * direction);
}

/** Clicks `target` and returns the name and the bytes of the file that this downloads. */
export async function downloadBy(target) {
    const [download] = await Promise.all([target.page().waitForEvent("download"), target.click()]);
    return { name: download.suggestedFilename(), buffer: await readFile(await download.path()) };
}

/** Clicks `target` and hands a file to the choice that this opens. */
export async function uploadBy(target, name, content) {
    const [chooser] = await Promise.all([target.page().waitForEvent("filechooser"), target.click()]);
    await chooser.setFiles({ name, mimeType: "application/octet-stream", buffer: Buffer.from(content) });
}
