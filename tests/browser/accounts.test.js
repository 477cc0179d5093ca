// Logging in, managing users, and what a user with few rights gets.

import assert from "node:assert/strict";
import { once } from "node:events";
import { createServer } from "node:http";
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

test("a page on another port gains nothing from a session that it planted before the login", async (t) => {
    const host = await Host.start(t, { ADMIN_USER: "chief", ADMIN_SECRET: "on air" });
    // A stranger's own session, and the token that the login page gives it.
    const visit = await fetch(`${host.url}login.html`);
    const [name, value] = visit.headers.get("set-cookie").split(";")[0].split("=");
    const token = (await visit.text()).match(/name="_csrf" value="(\w+)"/)[1];
    // The stranger's page, on another port of the same host: browsers do not keep cookies apart by port.
    const lure = createServer((request, response) => {
        response.setHeader("Content-Type", "text/html");
        response.end(
            `<form method="post" action="${host.url}auth.html">` +
                `<input name="_csrf" value="${token}"><input name="action" value="add_user">` +
                `<input name="user" value="mallory"><input name="pwd_new" value="0"><input name="admin" value="on">` +
                `</form><script>document.forms[0].submit()</script>`,
        );
    }).listen(0, "127.0.0.1");
    await once(lure, "listening");
    t.after(() => lure.close());

    await inBrowser(async (browser) => {
        await browser.context.addCookies([{ name, value, url: host.url }]);
        const page = await browser.visit(`${host.url}login.html`);
        await logIn(page, "chief", "on air");
        await page.getByText("You are logged as chief").waitFor();

        const [posted] = await Promise.all([
            page.waitForResponse(`${host.url}auth.html`),
            page.goto(`http://127.0.0.1:${lure.address().port}/`),
        ]);
        assert.notEqual(posted.status(), 302);
        browser.faults = browser.faults.filter((fault) => !fault.includes("auth.html"));
    });
    const { _auth } = await host.command({ _auth: { list: null } });
    assert.deepEqual(_auth.list, []);
});
