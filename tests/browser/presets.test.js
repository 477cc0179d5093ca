// The preset dialog.

import assert from "node:assert/strict";
import { test } from "node:test";
import { answer, button, dialog, downloadBy, inBrowser, uploadBy } from "./support/browser.js";
import { becomes, Host } from "./support/servers.js";
import { Showcase } from "./support/showcase.js";

const row = (page, name) => page.locator(".list:visible tbody tr", { has: page.getByText(name, { exact: true }) });
const listed = (page) => page.locator(".preset-name:visible").allInnerTexts();
const press = (page, name) => button(page.locator("#presetdlg"), name).click();
const openDialog = (page) => page.getByRole("button", { name: "OnAir Preset:" }).click();

/** Waits for the page, not for the instance: a click on a list that is being rebuilt would be lost. */
const showsOnAir = (page, name) => becomes(() => page.locator(".onair-name").innerText(), name);

async function confirmName(scope, name) {
    await scope.getByRole("textbox", { name: "Name" }).fill(name);
    await button(scope, "Ok").click();
}

test("a preset's life: save as, load, rename, export, import, delete", async (t) => {
    const host = await Host.start(t);
    const first = await host.value("presetinfo.name");
    const others = async () => (await host.presetNames()).filter((name) => !initial.includes(name));
    const initial = await host.presetNames();
    await inBrowser(async (browser) => {
        const page = await browser.open(host.url);
        await button(page, "Save As").click();
        await confirmName(dialog(page, "Save As"), "Morning");
        await showsOnAir(page, "Morning");

        await host.command({ set: { preset: { agc: { drive: [7, 8] } } } });
        await page.locator(".onair.status-on").waitFor();
        await row(page, first).dblclick();
        await answer(page, `Preset 'Morning' is modified, do you want to save it before loading '${first}' ?`, "Save");
        await showsOnAir(page, first);

        await row(page, "Morning").click();
        await press(page, "Rename");
        await confirmName(dialog(page, "Rename Preset"), first);
        await answer(page, `Preset ${first} already exist!`, "Ok");
        await confirmName(dialog(page, "Rename Preset"), "Evening");
        await becomes(others, ["Evening"]);

        await row(page, "Evening").click();
        const file = await downloadBy(button(page, "Export"));
        assert.equal(file.name, "Evening.zarvo");
        await uploadBy(button(page, "Import"), "Late: night.zarvo", file.buffer);
        await row(page, "Late_ night").click();
        await press(page, "Load");
        await becomes(() => host.value("preset.agc.drive"), [7, 8]);

        await showsOnAir(page, "Late_ night");
        await press(page, "Delete");
        await answer(page, "It is impossible to delete the On Air Preset!", "Ok");
        await row(page, "Evening").click();
        await press(page, "Delete");
        await answer(page, 'Do you really want to delete Preset "Evening"?', "Ok");
        await becomes(others, ["Late_ night"]);
    });
});

test("new presets come from the filtered factory list", async (t) => {
    const host = await Host.start(t);
    await inBrowser(async (browser) => {
        const page = await browser.open(host.url);
        await openDialog(page);
        await press(page, "New");
        await page.getByRole("button", { name: "Library >" }).click();
        await page.getByRole("checkbox", { name: "Vexmor" }).check();
        await page.keyboard.press("Escape");
        await becomes(() => host.value("presetfilters.newlibrary"), ["Vexmor"]);
        for (const text of ["ja.z", "ja.z("]) await page.getByRole("textbox", { name: "Search" }).fill(text);
        assert.deepEqual(await listed(page), ["Jazz Hot", "Jazz Soft"]);

        await row(page, "Jazz Soft").click();
        assert.equal(await page.getByRole("textbox", { name: "Name", exact: true }).inputValue(), "Jazz Soft");
        await confirmName(dialog(page, "New Preset"), "Sunday");
        await becomes(() => host.value("presetinfo.factory_name"), "Vexmor - Jazz Soft");
        assert.equal(await host.value("presetinfo.name"), "Sunday");
    });
});

test("a name that looks like markup shows as text", async (t) => {
    const name = "<img src=x onerror=alert(1)>";
    const host = await Host.start(t);
    await host.command({ save: name });
    await host.command({ set: { preset: { agc: { drive: [7, 8] } } } });
    await inBrowser(async (browser) => {
        const page = await browser.open(host.url);
        assert.equal(await page.locator(".onair-name").innerText(), name);
        await openDialog(page);
        await row(page, name).dblclick();
        await answer(page, `Preset '${name}' is modified, do you want to save it before loading '${name}' ?`, "Cancel");
        await button(row(page, name), "Preset Info").click();
        await dialog(page, "Preset Info").getByText(name).waitFor();
        assert.equal(await page.locator("img[src=x]").count(), 0);
    });
});

test("nothing is loaded over changes that could not be saved", async (t) => {
    const showcase = await Showcase.start(t);
    showcase.model.status.preset_changed = true;
    showcase.refused.add("save");
    await inBrowser(async (browser) => {
        const page = await browser.open(showcase.url);
        const question = "Preset 'Day' is modified, do you want to save it before loading 'Night' ?";
        await openDialog(page);
        await row(page, "Night").dblclick();
        await answer(page, question, "Save");
        await answer(page, "Failed to save Preset!\n<b>disk full</b>", "Ok");
        await row(page, "Night").dblclick();
        await answer(page, question, "Don't Save");
        await becomes(() => showcase.commands, [{ save: null }, { load: "Night" }]);
    });
});

test("the wizard makes the first presets", async (t) => {
    const showcase = await Showcase.start(t);
    showcase.model.presetlist = [];
    await inBrowser(async (browser) => {
        const wizard = dialog(await browser.open(showcase.url), "Preset Wizard");
        await wizard.getByText("Which families?").waitFor();
        await wizard.getByLabel("Pop").check();
        await wizard.getByLabel("Soft").first().uncheck();
        await button(wizard, "Ok").click();
        await becomes(() => showcase.commands, [{ new: ["Pop Loud"] }, { load: "Pop Loud" }]);
    });
});
