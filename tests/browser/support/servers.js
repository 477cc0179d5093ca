// The programs that the browser talks to.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtemp, rm } from "node:fs/promises";
import net from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { setTimeout as sleep } from "node:timers/promises";

export const PATIENCE_MS = 60000; // runs out only in a test that fails
const POLL_MS = 25;

/** Runs `check` until it no longer throws. */
export async function eventually(check) {
    for (const deadline = Date.now() + PATIENCE_MS; ; await sleep(POLL_MS)) {
        try {
            return await check();
        } catch (error) {
            if (Date.now() > deadline) throw error;
        }
    }
}

/** Waits until `read` gives `expected`. */
export const becomes = (read, expected) => eventually(async () => assert.deepEqual(await read(), expected));

export async function freePort() {
    const server = net.createServer().listen(0, "127.0.0.1");
    await once(server, "listening");
    const { port } = server.address();
    await once(server.close(), "close");
    return port;
}

export const pagesAreServed = (url) =>
    becomes(async () => (await fetch(`${url}generated/test_connection`)).text(), "Connection OK");

/** vantik-host on its test signal, with a storage directory of its own. */
export class Host {
    #process;

    /** The host ends with the test `t`. `environment` gives it start-up parameters. */
    static async start(t, environment = {}) {
        const host = Object.assign(new Host(), { environment, httpPort: await freePort(), jsonPort: await freePort() });
        host.storage = await mkdtemp(join(tmpdir(), "vantik-browser-"));
        host.url = `http://127.0.0.1:${host.httpPort}/`;
        t.after(async () => {
            await host.stop();
            await rm(host.storage, { recursive: true });
        });
        await host.run();
        return host;
    }

    async run() {
        const options = ["--storage", this.storage, "--http-port", this.httpPort, "--json-port", this.jsonPort];
        const env = { ...process.env, ...this.environment };
        this.#process = spawn(process.env.VANTIK_HOST, ["--live", ...options], { env, stdio: "inherit" });
        await pagesAreServed(this.url);
    }

    async stop() {
        if (this.#process.kill("SIGINT")) await once(this.#process, "exit");
        assert.equal(this.#process.exitCode, 0);
    }

    /** Stops and resumes the whole process, as a machine that hangs would. */
    freeze(frozen) {
        this.#process.kill(frozen ? "SIGSTOP" : "SIGCONT");
    }

    /** Runs a command on the JSON port, which the browser has no part in. */
    async command(request) {
        const socket = net.connect(this.jsonPort, "127.0.0.1");
        socket.write(`${JSON.stringify(request)}\n`);
        const [line] = await once(createInterface(socket), "line");
        socket.end();
        return JSON.parse(line);
    }

    async value(name) {
        const { get } = await this.command({ get: null });
        return name.split(".").reduce((part, key) => part[key], get);
    }

    /** A number, or the numbers of an array, to the two decimals that single precision leaves intact. */
    async rounded(name) {
        const value = await this.value(name);
        const round = (number) => Number(number.toFixed(2));
        return Array.isArray(value) ? value.map(round) : round(value);
    }

    async presetNames() {
        return (await this.value("presetlist")).map((preset) => preset.name).sort();
    }
}
