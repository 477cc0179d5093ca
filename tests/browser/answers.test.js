// The control surface's mirror, fed with the answers of a running instance.

import assert from "node:assert/strict";
import { once } from "node:events";
import net from "node:net";
import { createInterface } from "node:readline";
import { test } from "node:test";
import { setTimeout as sleep } from "node:timers/promises";
import { merge } from "../../html/lib/mirror.js";
import { Host, PATIENCE_MS } from "./support/servers.js";

const POLL_MS = 100;

/** One client of the JSON port; it asks one thing at a time. */
async function connect(t, port) {
    const socket = net.connect(port, "127.0.0.1");
    t.after(() => socket.end());
    await once(socket, "connect");
    const lines = createInterface(socket)[Symbol.asyncIterator]();
    return async (request) => {
        socket.write(`${JSON.stringify(request)}\n`);
        return JSON.parse((await lines.next()).value);
    };
}

test("every answer applies to the mirror, whatever a client's first change asked for", async (t) => {
    const host = await Host.start(t);
    await host.command({ set: { preset: { agc: { drive: [0, 4] } } } });
    for (const first of [{ change: { settings: { gain: null } } }, { change: { vu: 1 } }]) {
        const ask = await connect(t, host.jsonPort);
        await ask(first);
        let mirror = {};
        const deadline = Date.now() + PATIENCE_MS;
        while (!(mirror.history?.var1?.min?.length > 0)) {
            assert.ok(Date.now() < deadline, "the history has no point yet");
            mirror = merge(mirror, (await ask({ change: null })).change);
            await sleep(POLL_MS);
        }
        assert.ok(mirror.undoredo.undo.length > 0);
    }
});
