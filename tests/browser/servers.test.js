// The servers that the other tests start: tests beside them bind ports too, so a port picked free can be gone.

import assert from "node:assert/strict";
import { once } from "node:events";
import net from "node:net";
import { test } from "node:test";
import { Host, freePorts } from "./support/servers.js";

test("a host whose port another program took before it listened starts again on other ports", async (t) => {
    const picked = [];
    const takeTheFirst = async (count) => {
        const ports = await freePorts(count);
        if (picked.length === 0) {
            // It takes the connection and never answers, the worst a stranger on the port can do.
            const stranger = net.createServer().listen(ports[0], "127.0.0.1");
            await once(stranger, "listening");
            t.after(() => stranger.close());
        }
        picked.push(ports);
        return ports;
    };
    const host = await Host.start(t, {}, takeTheFirst);
    assert.equal(picked.length, 2);
    assert.deepEqual([host.httpPort, host.jsonPort], picked[1]);
    assert.ok((await host.value("presetlist")).length > 0);
});
