// The widgets that the product's own screens do not use.

import assert from "node:assert/strict";
import { test } from "node:test";
import { answer, button, control, dialog, downloadBy, inBrowser, uploadBy } from "./support/browser.js";
import { becomes } from "./support/servers.js";
import { Showcase } from "./support/showcase.js";

const field = (page, variable) => page.locator(`[data-variable="${variable}"]:visible`);

async function enter(target, text) {
    await target.fill(text);
    await target.blur();
}

test("entries, menus, code and files of a block", async (t) => {
    const showcase = await Showcase.start(t);
    const { effect } = showcase.model.preset;
    await inBrowser(async (browser) => {
        const page = await browser.open(showcase.url);
        await control(page, "preset.effect.source").getByRole("combobox").selectOption("Line");
        await becomes(() => effect.source, "a");

        showcase.model.vu.effect.drive_max = 2.5;
        const knob = control(page, "preset.effect.drive").getByRole("slider", { name: "Drive LO" });
        await becomes(() => knob.getAttribute("aria-valuemax"), "2.5");

        await page.getByRole("tab", { name: "Text Entries" }).click();
        await enter(field(page, "preset.effect.label"), 'A "label"');
        await becomes(() => effect.label, 'A "label"');

        await button(page, "Edit").click();
        const editor = dialog(page, "Edit Script");
        assert.equal(await editor.locator(".token.keyword").innerText(), "return");
        await editor.locator(".code-editor").fill("return 2");
        await button(editor, "Apply").click();
        await becomes(() => effect.script, "return 2");
        await button(editor, "Close").click();

        await page.locator(".btsetupdlg").click();
        await uploadBy(page.getByText("Load Curve").last(), "curve.bin", [255, 0, 128]);
        await becomes(() => effect.curve, "/wCA");
        const file = await downloadBy(button(page, "Save Curve"));
        assert.deepEqual([file.name, ...file.buffer], ["Showcase-Studio 1-curve.bin", 255, 0, 128]);
    });
});

test("a table's rows are edited, saved, cleared and loaded", async (t) => {
    const showcase = await Showcase.start(t);
    const { stream } = showcase.model.preset;
    await inBrowser(async (browser) => {
        const page = await browser.open(showcase.url);
        const menuItem = async (row, name) => {
            await page.locator("tbody th", { hasText: row }).click({ button: "right" });
            return page.getByRole("menuitem", { name });
        };
        await button(page, "Streams").click();
        assert.equal(await page.locator(".row-error th").innerText(), "Stream 3");
        await enter(field(page, "preset.stream.1.port"), "99999");
        await becomes(() => stream[1].port, 65535);

        const file = await downloadBy(await menuItem("Stream 2", "Save Stream 2"));
        assert.equal(file.name, "Stream 2.stream");
        assert.deepEqual(JSON.parse(file.buffer), { ...stream[1], key: "" });

        await (await menuItem("Stream 2", "Clear selection")).click();
        await becomes(() => field(page, "preset.stream.1.name").inputValue(), 'The "Main" Feed');
        await uploadBy(await menuItem("Stream 1", "Load"), "broken.stream", "{");
        await answer(page, "Invalid Data", "Ok");
        await uploadBy(await menuItem("Stream 1", "Load"), file.name, file.buffer);
        await becomes(() => stream[0].name, "Mobile");
    });
});

test("a section with Apply keeps its edits until they are applied", async (t) => {
    const showcase = await Showcase.start(t);
    const { link } = showcase.model.settings;
    await inBrowser(async (browser) => {
        const page = await browser.open(showcase.url);
        const question = "Changes have not been applied.\nDo you want to apply them now?";
        const tab = (name) => page.getByRole("tab", { name }).click();
        const onOff = control(page, "settings.link.on").getByRole("switch");
        await button(page, "Setup").click();
        await tab("Link Studio");
        assert.ok(await button(page, "Apply").isDisabled());

        await onOff.click();
        await tab("General");
        await answer(page, question, "No");
        await tab("Link Studio");
        assert.ok(await onOff.isChecked());
        assert.deepEqual(showcase.commands, []);

        await field(page, "settings.link.address").getByLabel("Field 1").selectText();
        await page.keyboard.type("192.168.1.20");
        await dialog(page, "Setup").getByLabel("Name", { exact: true }).fill("Tower");
        await button(page, "Apply").click();
        await becomes(() => [link.address, link.name], ["192.168.1.20", "Tower"]);
        await becomes(() => button(page, "Apply").isDisabled(), true);

        const peer = field(page, "settings.link.peer");
        await peer.click({ position: { x: (await peer.boundingBox()).width - 15, y: 12 } });
        const advertise = dialog(page, "Advertise");
        await advertise.getByRole("textbox").fill("BACK");
        await advertise.locator("tbody tr:visible").click();
        await button(advertise, "Select").click();
        await becomes(() => link.peer, "10.0.0.21");
    });
});

test("conditions, lamps and error marks follow the instance", async (t) => {
    const showcase = await Showcase.start(t);
    const { vu } = showcase.model;
    await inBrowser(async (browser) => {
        const page = await browser.open(showcase.url);
        const lamps = () => page.locator(".vumeters .led").evaluateAll((all) => all.map((led) => led.dataset.value));
        assert.deepEqual(await lamps(), ["false", "true"]);
        await page.locator(".vumeters .led").last().hover();
        assert.equal(await page.getByRole("tooltip").innerText(), "Gate 2 closed");

        await page.getByRole("tab", { name: "Text Entries" }).click();
        Object.assign(vu.effect, { ready: false, gated: [true, false] });
        vu.settings.link.lost = true;
        await becomes(lamps, ["true", "false"]);
        await page.getByRole("tab", { name: "Sound", selected: true }).waitFor();
        await page.locator(".sysinfo-error").waitFor();
        await page.locator("sysinfo:not(.sysinfo-error)").waitFor();

        const [panel] = await Promise.all([page.waitForEvent("popup"), page.getByText("VU Panel").click()]);
        await button(panel, "Preset").click();
        await dialog(panel, "User Presets").getByText("Night").waitFor();
    });
});
