// What knobs, switches and menus have around them: a title line with the control's own on/off switch and its recall
// button, and one cell for each channel. Also the values that wait for "Apply".

import { recallButton } from "./control/txrecallbt.js";
import { sameValue } from "./mirror.js";
import { channelTitle, right_none, right_write, setRight } from "./script.js";

/** Like `follow`, for the variable that a control sets: the control obeys the rights that come with the value. */
export function followOwnValue($control, handler, name = $control.attr("data-variable")) {
    $control.follow(name, (value, { right }) => {
        const allowed = setRight(right);
        $control.toggleClass("right-none", allowed === right_none);
        if (allowed !== right_write || $control.hasClass("right-disabled")) {
            $control.disableFor("right-disabled", allowed !== right_write);
        }
        if (allowed !== right_none) handler(value);
    });
}

/** Makes `$button` show and toggle the boolean `name`, or its `channel`. `$owner` is the control that sends. */
export function bindSwitch($button, $owner, name, channel) {
    $button.channel_init(channel).attr("role", "switch");
    $owner.follow(name, (value) => $button.attr("aria-checked", String($button.channel_get_from_value(value))));
    return $button.on("click", () => {
        $owner.sendValue(name, $button.channel_set_value($button.attr("aria-checked") !== "true"));
    });
}

/** The title line. Without a title it holds nothing but the recall button. */
export function titleLine($control) {
    const title = $control.attr("data-title");
    const channel = $control.attr("data-channel");
    const [ownSwitch] = $control.listAttr("bypassvar");
    const $line = $("<div class='tx-title'>").toggleClass("tx-title-empty", !title);

    if (title && ownSwitch) {
        const $button = $("<button>", { type: "button", class: "tx-power", "aria-label": `${title} on` });
        $line.append(bindSwitch($button, $control, ownSwitch, channel));
    }
    if (title) {
        const words = channelTitle(title, Number(channel) || 0).split(" "); // so that no line ends at a hyphen
        $line.append($("<span class='tx-title-text'>").append(words.map((word) => $("<span>").text(`${word} `))));
    }
    return $line.append(recallButton($control));
}

/** The channels that a control shows of `value`, each with its label. */
function channelsOf($control, value, withAll) {
    const labels = $control.listAttr("dims").length ? $control.listAttr("dims") : $control.listAttr("channels");
    const channel = $control.attr("data-channel");
    if (channel !== undefined || !(value instanceof Object)) {
        return [{ channel, label: labels.length === 1 ? labels[0] : labels[channel] }];
    }
    const each = Object.keys(value).map((key, index) => ({ channel: key, label: labels[index] ?? String(index + 1) }));
    return withAll ? [{ channel: "all", label: "All" }, ...each] : each;
}

/**
 * Builds a control with one cell for each channel. `buildCell($cell, send)` fills a cell and returns the function
 * that shows a value in it; `send(value, scale)` passes on the cell's new value. Returns a function that shows the
 * current value again.
 */
export function buildFramed($control, buildCell, { withAll = false, canWait = false } = {}) {
    const $cells = $("<div class='tx-cells'>");
    $control.addClass("tx-control").channel_init().append(titleLine($control), $cells).init_bypass();
    let cells = [];

    function makeCell({ channel, label }) {
        const $cell = $("<div class='tx-cell'>").channel_init(channel).appendTo($cells);
        $cell.attr({ "data-cell": channel, "data-label": label });
        if (label) $cell.append($("<span class='tx-cell-label'>").text(label));
        const show = buildCell($cell, (value, scale) => edited.set($cell.channel_set_value(value, scale)));
        $cell.find("[role], select").attr("aria-label", [$control.attr("data-title"), label].filter(Boolean).join(" "));
        return (whole) => show($cell.channel_get_from_value(whole));
    }

    function render(whole) {
        const channels = channelsOf($control, whole, withAll);
        if (channels.length !== cells.length) {
            $cells.empty();
            cells = channels.map(makeCell);
            $control.toggleClass("tx-multi", cells.length > 1);
        }
        for (const show of cells) show(whole);
    }

    const edited = new EditedValue($control, render, { canWait });
    return () => edited.show();
}

/**
 * The value of a control. Where the control `canWait` and stands in a section with an "Apply" button, an edit is
 * kept here until the section triggers "applyLocal" or "revertLocal".
 */
export class EditedValue {
    #control;
    #render;
    #received;
    #local; // an edit that was not sent yet

    constructor($control, render, { canWait = false, alwaysApply = false } = {}) {
        this.#control = $control;
        this.#render = render;
        this.waits = canWait && $control.attr("data-localvar") === "true";
        followOwnValue($control, (value) => {
            this.#received = value;
            this.#keep(this.#local);
        });
        if (!this.waits) return;

        $control.addClass("tx-local").on("revertLocal", () => this.#keep(undefined));
        $control.on("applyLocal", () => {
            const value = this.#local ?? (alwaysApply ? this.#received : undefined);
            this.#local = undefined;
            if (value !== undefined) $control.sendValue($control.attr("data-variable"), value);
            this.#keep(undefined);
        });
    }

    set(value) {
        if (this.waits) {
            this.#keep(value);
            return;
        }
        if (!sameValue(value, this.#received)) this.#control.sendValue(this.#control.attr("data-variable"), value);
        this.show();
    }

    show() {
        if (this.#received !== undefined) this.#render(this.#local ?? this.#received);
    }

    #keep(local) {
        this.#local = sameValue(local, this.#received) ? undefined : local;
        this.show();
        if (this.waits) this.#control.toggleClass("tx-unapplied", this.#local !== undefined).trigger("localChange");
    }
}
