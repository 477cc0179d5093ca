// Displays of the instance's state: the marks of a changed preset, and errors that blink.

import { server_variable } from "../lib/ws.js";

const STATUS_VARIABLES = ["status.preset_changed", "presetinfo.name"];
const BLINK_MS = 1000;

/** An element follows the variable in its `data-status`, and has the class "status-on" unless that is false. */
export function initStatusDisplays() {
    const $displays = $("[data-status]");
    $displays.on("statusChange", ({ target }, { value }) => $(target).toggleClass("status-on", value));
    for (const name of STATUS_VARIABLES) {
        const $followers = $displays.filter((_, display) => display.dataset.status === name);
        $(document.body).follow(name, (value) => {
            $followers.trigger("statusChange", new server_variable(name, value !== false));
        });
    }
}

/** One timer serves all blinking elements, so that they blink together. */
class Blinker {
    #classes = new Map(); // element -> the class that it has while lit
    #lit = false;
    #timer;

    set(element, litClass, blinks) {
        if (blinks) this.#classes.set(element, litClass);
        else this.#classes.delete(element);
        $(element).toggleClass(litClass, blinks && this.#lit);

        if (this.#classes.size > 0) this.#timer ??= setInterval(() => this.#toggle(), BLINK_MS);
        else this.#timer = clearInterval(this.#timer);
    }

    #toggle() {
        this.#lit = !this.#lit;
        for (const [element, litClass] of this.#classes) $(element).toggleClass(litClass, this.#lit);
    }
}

export function initErrorBlinking() {
    const blinker = new Blinker();
    for (const [selector, litClass] of Object.entries({ sysinfo: "sysinfo-error", ".vutable tr": "vustatus-error" })) {
        for (const element of $(`${selector}[data-variable-error]`)) {
            const $element = $(element).channel_init();
            $element.follow(element.dataset.variableError, (value) => {
                blinker.set(element, litClass, $element.channel_get_from_value(value) === true);
            });
        }
    }
}
