// A stand-in for an instance that has every kind of control, behind the real web server. It keeps its model as plain
// JSON, which the test changes at will, and records the commands that it gets.

import { spawn } from "node:child_process";
import { once } from "node:events";
import { readFileSync } from "node:fs";
import net from "node:net";
import { createInterface } from "node:readline";
import { serveOnFreePorts } from "./servers.js";

const read = (path) => readFileSync(new URL(path, import.meta.url), "utf8");

const WIZARD = `<options><create_preset_wizard>
    <intro>Which families?</intro><library/><tags><style/></tags>
</create_preset_wizard></options>`;

/** The plug-in's description, as the description of a whole instance. */
const DESCRIPTION = read("../../support/showcase.xml")
    .replaceAll("/showcase.", "/")
    .replace("<defines>", `${WIZARD}<presetbar id="process"/><defines>`);

const INFO = { product: "Showcase", version: "2.0", title: "Showcase", preset_extension: "show", devmode: true };
const PICTURE = btoa("no picture");
const NO_ACCOUNTS = { get: { api_version: 2, realm: "", setup_account: { user: "", secret: "" } } };

function assignDeep(target, source) {
    for (const [key, value] of Object.entries(source)) {
        if (value?.constructor === Object) assignDeep(target[key], value);
        else target[key] = value;
    }
}

export class Showcase {
    model = JSON.parse(read("showcase_model.json"));
    /** All requests but those that only read. */
    commands = [];
    /** The commands that are answered with an error. */
    refused = new Set();

    /** The instance and its server end with the test `t`. */
    static async start(t) {
        const showcase = new Showcase();
        const listener = net.createServer((socket) => showcase.#serve(socket)).listen(0, "127.0.0.1");
        await once(listener, "listening");

        const { server, url } = await serveOnFreePorts(1, ([httpPort]) => ({
            server: spawn(process.env.ATTACHED_SERVER, [httpPort, listener.address().port], {
                stdio: ["pipe", "inherit", "inherit"],
            }),
            url: `http://127.0.0.1:${httpPort}/`,
        }));
        t.after(async () => {
            server.stdin.end();
            await once(server, "exit");
            listener.close();
        });
        showcase.url = url;
        return showcase;
    }

    #serve(socket) {
        const lines = createInterface(socket).on("error", () => socket.destroy());
        lines.on("line", (line) => socket.write(`${JSON.stringify(this.#answer(JSON.parse(line)))}\n`));
    }

    #answer(request) {
        const [[command, argument]] = Object.entries(request);
        const data = { _info: INFO, _vars_xml: DESCRIPTION, _auth: NO_ACCOUNTS, _image: PICTURE, _ico: PICTURE };
        const result = command === "get" || command === "change" ? this.model : data[command];
        if (result !== undefined) return { [command]: result };

        this.commands.push(request);
        if (this.refused.has(command)) return { ERROR: { command, message: "<b>disk full</b>" } };
        if (command === "set") assignDeep(this.model, argument);
        return command === "new" ? { new: argument } : { OK: { command } };
    }
}
