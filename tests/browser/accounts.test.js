// Logging in, managing users, and what a user with few rights gets.

import assert from "node:assert/strict";
import { test } from "node:test";
import { answer, button, connected, control, dialog, inBrowser } from "./support/browser.js";
import { becomes, Host } from "./support/servers.js";

const GUEST = "<i>Zoë</i>";

async function logIn(page, user, password) {
    await page.getByLabel("User").fill(user);
    await page.getByLabel("Password").fill(password);
    await button(page, "Login").click();
}

/** Presses a button that posts a form, and waits for the page that comes back. */
async function post(page, target) {
    await Promise.all([page.waitForEvent("load"), target.click()]);
}

async function addUser(page, user) {
    await button(page, "Add user").click();
    const form = dialog(page, "Add user");
    await form.getByLabel("User", { exact: true }).fill(user);
    await form.getByLabel("New Password", { exact: true }).fill("sésame");
    await button(form, "Add").click();
    await answer(page, "Passwords do not match", "Ok");
    await form.getByLabel("Re-type New Password").fill("sésame");

    await form.getByRole("checkbox", { name: "Save preset", exact: true }).check();
    assert.ok(await form.getByLabel('View preset (associated with "Save preset")').isDisabled());
    await form.getByRole("checkbox", { name: "Save preset", exact: true }).uncheck();
    await form.getByLabel("View preset").check();
    await post(page, button(form, "Add"));
}

test("an administrator adds a user, who gets a restricted page", async (t) => {
    const host = await Host.start(t, { ADMIN_USER: "chief", ADMIN_SECRET: "on air" });
    await inBrowser(async (browser) => {
        const main = await browser.open(host.url);
        await main.getByRole("link", { name: "Login" }).click();
        await logIn(main, "chief", "off air");
        await answer(main, "Login failed.", "Ok");
        await logIn(main, "chief", "on air");
        await main.getByText("You are logged as chief").waitFor();

        await button(main, "Setup").click();
        await main.getByRole("tab", { name: "Product Rights Management" }).click();
        const [page] = await Promise.all([
            main.waitForEvent("popup"),
            main.getByRole("link", { name: "Open" }).click(),
        ]);
        await page.waitForLoadState();
        await addUser(page, GUEST);
        await post(page, button(page, "Disable unlogged user"));

        await inBrowser(async (guestBrowser) => {
            const guest = await guestBrowser.visit(host.url);
            await logIn(guest, GUEST, "sésame");
            await guest.getByText(`You are logged as ${GUEST}`).waitFor();
            const isLocked = () => control(guest, "preset.agc.drive").evaluate((element) => element.inert);
            assert.ok(await isLocked());
            assert.equal(await guest.getByRole("button", { name: /^(Save|Undo|OnAir)/ }).count(), 0);

            await button(page, "Change rights").click();
            await answer(page, "Select a user first", "Ok");
            await page.getByText(GUEST).click();
            await button(page, "Change rights").click();
            await page.getByRole("checkbox", { name: "Write preset" }).check();
            await post(page, button(page, "Change"));
            await guest.reload();
            await connected(guest);
            await becomes(isLocked, false);

            await page.getByText(GUEST).click();
            await button(page, "Delete").click();
            await answer(page, `Are you sure you want to delete the user '${GUEST}' ?`, "Ok");
            await answer(guest, "You've been logged out", "Ok");
            await guest.waitForURL("**/login.html");
            guestBrowser.faults = guestBrowser.faults.filter((fault) => !fault.includes("403"));
        });
    });
});

test("the setup account changes its password, and adds and removes the administrator", async (t) => {
    const host = await Host.start(t, { SETUP_USER: "installer", SETUP_SECRET: "first" });
    await inBrowser(async (browser) => {
        const page = await browser.visit(`${host.url}login.html`);
        const manageAs = async (password) => {
            await logIn(page, "installer", password);
            await page.getByText("You are logged as installer").waitFor();
            await page.goto(`${host.url}auth.html`);
        };
        await manageAs("first");
        await button(page, "Change my password").click();
        const form = dialog(page, "Change my password [installer]");
        await form.getByLabel("Old Password").fill("first");
        for (const field of await form.getByLabel("New Password").all()) await field.fill("second");
        await post(page, button(form, "Change the password"));
        await post(page, page.getByRole("link", { name: "Login" }));
        await manageAs("second");

        await button(page, "Add administrator").click();
        await page.getByRole("dialog").getByLabel("User", { exact: true }).fill("chief");
        await post(page, button(page, "Add"));
        for (const lastWord of ["Cancel", "Ok"]) {
            await button(page, "Delete").click();
            await answer(page, "Are you sure you want to delete the administator 'chief' ?", "Ok");
            await page.getByText("WARNING!").waitFor();
            await button(page, lastWord).click();
        }
        await page.getByText("There is currently no user and no administator").waitFor();
    });
});
