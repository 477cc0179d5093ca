// What all controls share, as extensions of jQuery's element set.

import { canonicalName } from "./mirror.js";
import { average, moveTogether } from "./scale.js";
import { splitList } from "./script.js";

/** The widgets in the order in which they are built. A page has those whose scripts it has loaded. */
const WIDGETS = [
    ...["text", "preset", "slider", "vumeter", "button", "tabs", "combo", "parameq", "freqedit", "history"],
    ...["dialog", "accordion", "base", "iconstate", "led"],
];

/**
 * Adds a widget's two functions to the element set: init_tx<name>, which runs the `builders` (selector -> function
 * of one element) on all that lies below, and init_wssl_tx<name>, which hands those elements a link or nothing.
 */
export function defineWidget(name, builders) {
    $.fn[`init_tx${name}`] = function (link) {
        for (const [selector, build] of Object.entries(builders)) {
            for (const element of this.find(selector)) build($(element).data("wssl", link ?? null));
        }
        return this;
    };
    $.fn[`init_wssl_tx${name}`] = function (link) {
        this.find(Object.keys(builders).join()).data("wssl", link ?? null);
        return this;
    };
}

let lastId = 0;
let focusLocked = false;

Object.assign($.fn, {
    init_wsjquery(link) {
        for (const name of WIDGETS) this[`init_tx${name}`]?.(link);
        return this;
    },

    init_wssl(link) {
        for (const name of WIDGETS) this[`init_wssl_tx${name}`]?.(link);
        return this;
    },

    /** The link addresses elements by id, and generated ids may repeat. */
    initUniqueId() {
        return this.each((_, element) => {
            if (document.getElementById(element.id) !== element) element.id = `tx-${++lastId}`;
        });
    },

    /** Calls `handler` with each value of the variable, and its `server_variable`. An empty name does nothing. */
    follow(name, handler) {
        if (!name) return this;
        const key = canonicalName(name);
        return this.initUniqueId().each((_, element) => {
            const $element = $(element);
            if (!$element.hasClass("wsserverlink-vu")) $element.addClass("wsserverlink");
            $element.attr("data-follows", [...new Set([...$element.listAttr("follows"), key])].join("|"));
            $element.on("setValue", (_, variable) => {
                if (variable.name === key) handler(variable.value, variable);
            });
            document.wssl?.add_link(element.id, key);
        });
    },

    /** Sends a control's new value, or lists of names and values. The control then gets them like any other. */
    sendValue(name, value) {
        if (!this.closest("[inert]").length) this.data("wssl")?.set_var_value(name, value);
    },

    /** The number in the attribute data-<name>, or `fallback` when it holds none. */
    numberAttr(name, fallback) {
        const number = Number.parseFloat(this.attr(`data-${name}`));
        return Number.isNaN(number) ? fallback : number;
    },

    /** The entries of the attribute data-<name>. */
    listAttr(name) {
        return splitList(this.attr(`data-${name}`));
    },

    show_hide_ctrl(shown) {
        return this.prop("hidden", !shown);
    },

    show_ctrl() {
        return this.show_hide_ctrl(true);
    },

    hide_ctrl() {
        return this.show_hide_ctrl(false);
    },

    /** A control is disabled for as long as any reason to be so holds. The `reason` is one of its classes then. */
    disableFor(reason, holds) {
        return this.each((_, element) => {
            const reasons = $(element).data("disabledFor") ?? new Set();
            reasons[holds ? "add" : "delete"](reason);
            $(element).data("disabledFor", reasons).toggleClass(reason, holds);
            element.inert = reasons.size > 0;
            if ("disabled" in element) element.disabled = element.inert;
            $(element).triggerHandler("setEnable", !element.inert);
        });
    },

    /** Which part of an array the control shows: an index, "all" for the average, or nothing for the whole value. */
    channel_init(channel = this.attr("data-channel")) {
        return this.data("tx-channel", channel);
    },

    channel_get_from_value_const(value) {
        const channel = this.data("tx-channel");
        if (channel === undefined || !(value instanceof Object)) return value;
        if (channel !== "all") return value[channel];
        const elements = Object.values(value);
        return typeof elements[0] === "number" ? average(elements) : elements.reduce((a, b) => a && b);
    },

    /** As the above, and keeps the whole value for `channel_set_value`. */
    channel_get_from_value(value) {
        return this.data("tx-whole", value).channel_get_from_value_const(value);
    },

    /**
     * The whole value to send when the channel takes `value`. For "all", the elements move together within `scale`;
     * without one, each takes the value.
     */
    channel_set_value(value, scale) {
        const channel = this.data("tx-channel");
        const whole = this.data("tx-whole");
        if (channel === undefined || !(whole instanceof Object)) return value;
        if (channel !== "all")
            return Array.isArray(whole) ? whole.with(channel, value) : { ...whole, [channel]: value };

        const elements = Object.values(whole);
        const moved = scale ? moveTogether(elements, value, scale) : elements.map(() => value);
        return Array.isArray(whole) ? moved : Object.fromEntries(Object.keys(whole).map((key, i) => [key, moved[i]]));
    },

    /**
     * Follows `data-bypassvar`: the control's own switch, then those of the blocks around it. "setBypass" tells
     * whether each kind is off. A `passive` element, such as a meter, is dimmed by either and never disabled.
     */
    init_bypass({ passive = false } = {}) {
        const [own, ...blocks] = new Set(this.listAttr("bypassvar"));
        const off = new Map();
        const update = () => {
            const state = { own: off.get(own) ?? false, block: blocks.some((name) => off.get(name)) };
            this.toggleClass("bypassed", state.own || (passive && state.block));
            if (!passive) this.disableFor("block-bypassed", state.block);
            this.triggerHandler("setBypass", state);
        };
        for (const name of [own, ...blocks]) {
            this.follow(name, (value) => {
                off.set(name, this.channel_get_from_value_const(value) === false);
                update();
            });
        }
        return this;
    },

    /** The width in pixels of `text` in the element's font. */
    textWidth(text) {
        const context = document.createElement("canvas").getContext("2d");
        context.font = `${this.css("font-size")} ${this.css("font-family")}`;
        return Math.ceil(context.measureText(text).width);
    },

    resizeObserver(handler) {
        return this.resizeObserverElements(this, handler);
    },

    /** Calls `handler` on this element whenever one of `elements` changes its size. */
    resizeObserverElements(elements, handler) {
        const observer = new ResizeObserver(() => handler.call(this));
        for (const element of elements) observer.observe(element);
        return this;
    },

    mutationObserver(options, handler) {
        const observer = new MutationObserver(handler);
        return this.each((_, element) => observer.observe(element, options));
    },

    /** Keeps the pointer and the focus on this element during a drag. */
    lockFocus(event) {
        focusLocked = true;
        this[0].setPointerCapture(event.pointerId);
        this[0].focus({ preventScroll: true });
        return this.addClass("dragging");
    },

    /** Ends the drag, and passes the focus to the control that the pointer is over now. */
    unlockFocus(event) {
        focusLocked = false;
        const under = document.elementFromPoint(event.clientX, event.clientY);
        under?.closest(".acceptlockfocus")?.focus({ preventScroll: true });
        return this.removeClass("dragging");
    },

    hasLockFocus() {
        return focusLocked && this.hasClass("dragging");
    },
});
