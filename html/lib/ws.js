// The WebSocket link to the instance: it keeps the mirror of the model current and tells the linked elements.

import { msgBoxOk } from "./control/txdialog.js";
import { canonicalName, exportText, merge, pathOf, sameValue, setArgument, valueAt, withValue } from "./mirror.js";
import { asArray, download, right_read, right_write, splitList } from "./script.js";

const SOCKET_NAME = "wsskyvane";
const REFRESH_PAUSE_MS = 100;
const ANSWER_TIMEOUT_MS = 5000;

/** The attributes through which an element of each class names its variables. `follow` fills the first. */
const LINK_ATTRIBUTES = {
    wsserverlink: ["follows", "variable", "variable-enable", "variable-disable", "variable-show", "variable-hide"],
    "wsserverlink-vu": ["follows", "variable", "variable-peak", "variable-vu", "variable-gate"],
    "wsserverlink-preset": ["follows", "presetlist", "presetonair", "presetchanged"],
};

const ERROR_TEXTS = new Map([
    ["get", "Failed to get value!"],
    ["set", "Failed to set value!"],
    ["save", "Failed to save Preset!"],
    ["load", "Failed to load Preset!"],
    ["delete", "Failed to delete Preset!"],
    ["rename", "Failed to rename Preset!"],
    ["import", "Failed to import Preset!"],
    ["export", "Failed to export Preset!"],
    ["undo", "Failed to apply undo!"],
    ["redo", "Failed to apply redo!"],
    ["change", "Internal error (server sent invalid data)"],
]);

/** What a "setValue" event carries. */
export class server_variable {
    constructor(name, value, right = right_read | right_write) {
        Object.assign(this, { name, value, right });
    }
}

function linkedNames(element) {
    return Object.entries(LINK_ATTRIBUTES)
        .filter(([linkClass]) => element.classList.contains(linkClass))
        .flatMap(([, attributes]) => attributes)
        .flatMap((attribute) => splitList(element.getAttribute(`data-${attribute}`)));
}

function isOnScreen(element) {
    const { top, bottom } = element.getBoundingClientRect();
    return bottom > 0 && top < innerHeight;
}

function deliver(id, variable) {
    $(document.getElementById(id)).triggerHandler("setValue", variable);
}

export class ws_server_link {
    #socket;
    #mirror; // absent until the first answer
    #links = new Map(); // canonical name -> { path, ids of the linked elements }
    #awaiting = []; // the instance answers every request with one document, in order
    #unanswered = new Set(); // the arguments of `set` requests on their way
    #handlers = {};
    #watchdog;
    #refreshTimer;
    #loggedIn = false;
    #onSilence;
    #onLogin;

    /** `onSilence` runs when the instance has stopped answering, `onLogin` once the page can be shown. */
    constructor(onSilence, onLogin) {
        this.#onSilence = onSilence;
        this.#onLogin = onLogin;
    }

    /** `event` is "open", "close" or "error". */
    on(event, handler) {
        this.#handlers[event] = handler;
    }

    off(event) {
        delete this.#handlers[event];
    }

    open() {
        const address = new URL(SOCKET_NAME, location.href);
        address.protocol = location.protocol === "https:" ? "wss:" : "ws:";
        this.#socket = Object.assign(new WebSocket(address), {
            onopen: () => this.#handlers.open?.(),
            onerror: () => this.#handlers.error?.(),
            onmessage: ({ data }) => this.#receive(data),
            onclose: () => this.#socketEnded(),
        });
    }

    /** Reports "close" at once: a peer that has gone silent would never confirm it. */
    close() {
        if (!this.#socket) return;
        Object.assign(this.#socket, { onmessage: null, onclose: null }).close();
        this.#loggedIn = false;
        this.#socketEnded();
    }

    /** Sends one request. Resolves with its answer, or with nothing when the socket is or gets closed. */
    async send_string(text) {
        if (this.#socket?.readyState !== WebSocket.OPEN) return undefined;
        this.#socket.send(text);
        return new Promise((resolve) => this.#awaiting.push(resolve));
    }

    set_value_cmd(command, value) {
        return this.send_string(JSON.stringify({ [command]: value }));
    }

    refresh() {
        this.set_value_cmd("change", null);
        clearTimeout(this.#watchdog);
        this.#watchdog = setTimeout(this.#onSilence, ANSWER_TIMEOUT_MS);
    }

    /** Sets one variable, or a list of them in one request. The element `sourceId` is not told. */
    async set_var_value(name, value, sourceId) {
        if (!this.#mirror || this.#socket?.readyState !== WebSocket.OPEN) return undefined;
        const paths = asArray(name).map(pathOf);
        const values = Array.isArray(name) ? value : [value];
        const next = paths.reduce((model, path, index) => withValue(model, path, values[index]), this.#mirror);
        const argument = setArgument(next, paths);
        const answer = this.set_value_cmd("set", argument);
        this.#unanswered.add(argument);
        this.#adopt(next, sourceId);
        return answer.finally(() => this.#unanswered.delete(argument));
    }

    set_value(element, value) {
        return this.set_var_value(element.dataset.variable, value, element.id);
    }

    /** Sets a part of the model from an object or its JSON text, and reads back what the instance made of it. */
    set_json(name, value) {
        const path = pathOf(name);
        this.set_value_cmd("set", withValue({}, path, typeof value === "string" ? JSON.parse(value) : value));
        this.set_value_cmd("get", withValue({}, path, null));
    }

    import_json(name, text) {
        this.set_json(name, text);
    }

    export_json(name) {
        return exportText(this.get_var_value(name));
    }

    /** The variable as the mirror holds it, or nothing. */
    get_serverdata(name) {
        const value = this.get_var_value(name);
        return value === undefined ? undefined : new server_variable(canonicalName(name), value);
    }

    get_var_value(name) {
        return valueAt(this.#mirror, pathOf(name));
    }

    /** The value that a preset variable has in the "factory" or the "saved" preset. */
    get_preset_value(name, preset) {
        const path = pathOf(name);
        const list = path.indexOf("preset");
        return list < 0 ? undefined : valueAt(this.#mirror, path.with(list, preset));
    }

    /** The element gets the variable's value now, if there is one, and whenever it changes. */
    add_link(id, name) {
        const key = canonicalName(name);
        if (!this.#links.has(key)) this.#links.set(key, { path: pathOf(name), ids: new Set() });
        this.#links.get(key).ids.add(id);

        const variable = this.get_serverdata(name);
        if (variable) deliver(id, variable);
    }

    remove_link(id, name) {
        this.#links.get(canonicalName(name))?.ids.delete(id);
    }

    register_link(element) {
        for (const name of new Set(linkedNames(element))) this.add_link(element.id, name);
    }

    unregister_link(element) {
        for (const name of linkedNames(element)) this.remove_link(element.id, name);
    }

    #socketEnded() {
        clearTimeout(this.#watchdog);
        clearTimeout(this.#refreshTimer);
        this.#socket = undefined;
        for (const resolve of this.#awaiting.splice(0)) resolve(undefined);
        this.#handlers.close?.();
    }

    #receive(text) {
        if (!text) return;
        const resolve = this.#awaiting.shift();
        let answer;
        try {
            answer = JSON.parse(text);
            for (const [member, value] of Object.entries(answer)) this.#handle(member, value);
        } catch (error) {
            console.error(error);
        }
        resolve?.(answer);
    }

    #handle(member, value) {
        switch (member) {
            case "get":
            case "change":
                return this.#applyModel(value);
            case "FORBIDDEN":
                return this.#logIn();
            case "export":
            case "exportfactory":
                return value && download(`preset${member}/${value}`);
            case "ERROR":
                return this.#showError(typeof value === "string" ? { command: value } : value);
        }
    }

    #applyModel(changes) {
        this.#refreshSoon();
        if (!this.#mirror) {
            this.#mirror = merge({}, changes);
            for (const element of $(`.${Object.keys(LINK_ATTRIBUTES).join(", .")}`)) this.register_link(element);
            return;
        }
        this.#logIn();
        // This answer is older than any unanswered `set`, whose values the instance will not send back.
        this.#adopt([changes, ...this.#unanswered].reduce(merge, this.#mirror));
        for (const meter of $(".wsserverlink-vu")) {
            if (isOnScreen(meter)) $(meter).triggerHandler("refresh");
        }
    }

    /** Makes `next` the mirror and tells the elements whose variables differ in it. */
    #adopt(next, sourceId) {
        const previous = this.#mirror;
        this.#mirror = next;
        for (const [name, { path, ids }] of this.#links) {
            const value = valueAt(next, path);
            if (value === undefined || sameValue(value, valueAt(previous, path))) continue;
            const variable = new server_variable(name, value);
            for (const id of ids) {
                if (id !== sourceId) deliver(id, variable);
            }
        }
    }

    /** The next request follows the answer, so that a slow link lowers the rate and builds no queue. */
    #refreshSoon() {
        clearTimeout(this.#watchdog);
        clearTimeout(this.#refreshTimer);
        this.#refreshTimer = setTimeout(() => this.refresh(), REFRESH_PAUSE_MS);
    }

    #logIn() {
        if (this.#loggedIn) return;
        this.#loggedIn = true;
        this.#onLogin();
    }

    async #showError({ command, message }) {
        this.#logIn();
        if (command === "change") this.#refreshSoon();
        const text = ERROR_TEXTS.get(command) ?? "Unknow error command";
        await msgBoxOk(message ? [text, $("<br>"), message] : text);
        this.set_value_cmd("get", null); // the mirror may hold a value that was refused
    }
}
