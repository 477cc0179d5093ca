// The programs that the browser talks to.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdtempSync, rmSync } from "node:fs";
import { rm } from "node:fs/promises";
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

/** `count` ports that no program listens to at the moment: distinct, as they are all held until each is known. */
export async function freePorts(count) {
    const listeners = await Promise.all(
        Array.from({ length: count }, async () => {
            const listener = net.createServer().listen(0, "127.0.0.1");
            await once(listener, "listening");
            return listener;
        }),
    );
    const ports = listeners.map((listener) => listener.address().port);
    await Promise.all(listeners.map((listener) => once(listener.close(), "close")));
    return ports;
}

const ANSWER_MS = 5000; // a program that took the port may take the request and never answer it

const answersConnectionOk = async (url) => {
    const answer = await fetch(`${url}generated/test_connection`, { signal: AbortSignal.timeout(ANSWER_MS) });
    assert.equal(await answer.text(), "Connection OK");
};

/** True once `server` serves its pages at `url`; false if it ends first, as it does when another program took its port. */
export const servesBeforeItEnds = (server, url) =>
    eventually(async () => {
        if (server.exitCode !== null || server.signalCode !== null) return false;
        await answersConnectionOk(url);
        return true;
    });

/**
 * Starts a server on free ports. A port is free only until the server binds it, and the tests beside this one bind
 * ports too, so the ports are picked again whenever the server ends without serving. `launch(ports)` spawns it and
 * gives `{ server, url }`; `pick(count)` picks the ports.
 */
export async function serveOnFreePorts(count, launch, pick = freePorts) {
    const ATTEMPTS = 5;
    for (let attempt = 1; ; ++attempt) {
        const started = launch(await pick(count));
        if (await servesBeforeItEnds(started.server, started.url)) return started;
        if (attempt === ATTEMPTS) throw new Error(`no server on free ports after ${ATTEMPTS} attempts`);
    }
}

/** vantik-host on its test signal, with a storage directory of its own. */
export class Host {
    #process;

    /** The host ends with the test `t`. `environment` gives it start-up parameters, `pick` its ports. */
    static async start(t, environment = {}, pick = freePorts) {
        const host = Object.assign(new Host(), { environment });
        t.after(async () => {
            await host.stop();
            await rm(host.storage, { recursive: true });
        });
        await serveOnFreePorts(2, (ports) => host.#launch(ports), pick);
        return host;
    }

    /** Starts the host again on the ports and storage it had, as a restart does. */
    async run() {
        this.#spawn();
        assert.ok(await servesBeforeItEnds(this.#process, this.url), "vantik-host ended before it served its pages");
    }

    #launch([httpPort, jsonPort]) {
        // A host that ended on a taken port may have written its first state: the next one starts afresh.
        if (this.storage) rmSync(this.storage, { recursive: true });
        this.storage = mkdtempSync(join(tmpdir(), "vantik-browser-"));
        Object.assign(this, { httpPort, jsonPort, url: `http://127.0.0.1:${httpPort}/` });
        this.#spawn();
        return { server: this.#process, url: this.url };
    }

    #spawn() {
        const options = ["--storage", this.storage, "--http-port", this.httpPort, "--json-port", this.jsonPort];
        const env = { ...process.env, ...this.environment };
        this.#process = spawn(process.env.VANTIK_HOST, ["--live", ...options], { env, stdio: "inherit" });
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
