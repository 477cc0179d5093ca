// The plain controls: conditions, values shown as text, the state of a block, files and small helpers.

import { parseCondition } from "../condition.js";
import { hideBubble, showBubbleOver } from "../gestures.js";
import { asArray, describe, downloadName, saveFile, splitList, valueText, withUnit } from "../script.js";
import { defineWidget } from "../wsjquery-class.js";
import { updateBox } from "./txdialog.js";

const LONG_PRESS_MS = 500;
const PLACEHOLDER = "%VALUE%";
const ESCAPED_STYLE_TAG = /&lt;(\/?(?:b|i|u|br|small|sub|sup)\/?)&gt;/g;

/** Calls `handler` with the truth of the element's condition of the given kind, once all its variables are known. */
function followCondition($element, kind, handler) {
    const values = new Map();
    const text = $element.attr(`data-variable-${kind}`);
    try {
        const { names, evaluate } = parseCondition(text);
        for (const name of names) {
            $element.follow(name, (value) => {
                try {
                    const holds = evaluate(values.set(name, value));
                    if (holds !== undefined) handler(holds);
                } catch (error) {
                    console.error(error);
                }
            });
        }
    } catch (error) {
        console.error(error);
    }
}

function buildVisibility($element) {
    const hiddenBy = { show: $element.is("[data-variable-show]"), hide: false };
    const update = (change) => {
        Object.assign(hiddenBy, change);
        $element.show_hide_ctrl(!hiddenBy.show && !hiddenBy.hide);
    };
    update();
    if ($element.is("[data-variable-show]")) followCondition($element, "show", (holds) => update({ show: !holds }));
    if ($element.is("[data-variable-hide]")) followCondition($element, "hide", (holds) => update({ hide: holds }));
}

/** The empty element that enables a whole block stands for the block's pages. */
function buildEnabling($element, kind) {
    const $target = $element.hasClass("tabs-enablevar") ? $element.siblings(".tabs-content") : $element;
    followCondition($element, kind, (holds) => $target.disableFor(`off-by-${kind}`, holds !== (kind === "enable")));
}

const escaped = (text) => $("<i>").text(text).html();

/**
 * Shows `format` with the values of the variables `names` in place of its placeholders, in order. The format may
 * hold tags for the style of text; all else in it, and every value, is text.
 */
export function followFormatted($element, names, format) {
    const pattern = format?.includes(PLACEHOLDER) ? format : PLACEHOLDER;
    const pieces = escaped(pattern).replace(ESCAPED_STYLE_TAG, "<$1>").split(PLACEHOLDER);
    const texts = [];
    const show = () => $element.html(pieces.reduce((html, piece, at) => html + (texts[at - 1] ?? "") + piece));
    if (pattern === format) show();

    names.forEach((name, index) => {
        $element.follow(name, (value) => {
            texts[index] = escaped(valueText(name, value));
            show();
        });
    });
}

const showValue = ($element, format) => followFormatted($element, $element.listAttr("variable"), format);

/** The entries of a block's state line: "variable:second variable@label", separated by bars. */
function stateEntries(text) {
    return splitList(text).map((entry) => {
        const [variables, label] = entry.split("@");
        const [name, secondName] = variables.split(":");
        return { name, secondName, label: label ?? describe(name).title ?? name };
    });
}

/** A state is lit while it is true. An error is shown only then. */
function buildStates($host) {
    const isError = $host.is("[data-errorvarshow]");
    for (const { name, label } of stateEntries($host.attr("data-errorvarshow") ?? $host.attr("data-statevar"))) {
        const $chip = $("<span class='chip'>").text(label).appendTo($host);
        $host.follow(name, (value) => {
            const on = asArray(value).some(Boolean);
            $chip.toggleClass(isError ? "chip-error" : "chip-on", on).show_hide_ctrl(on || !isError);
        });
    }
}

/** A value of `data-valuevarshow` is shown while its second variable, or else the value itself, is set. */
function buildStateValues($host) {
    const optional = $host.is("[data-valuevarshow]");
    for (const entry of stateEntries($host.attr("data-valuevarshow") ?? $host.attr("data-valuevar"))) {
        const { name, secondName, label } = entry;
        const $chip = $("<span class='chip'>").appendTo($host);
        $host.follow(name, (value) => $chip.text(`${label}: ${withUnit(valueText(name, value), describe(name).unit)}`));
        if (optional) $host.follow(secondName ?? name, (value) => $chip.show_hide_ctrl(Boolean(value)));
    }
}

/** A binary variable holds its bytes in Base64. */
function buildDownload($button) {
    const { variable, mode, filename } = $button[0].dataset;
    $button.on("click", () => {
        const value = $button.data("wssl")?.get_var_value(variable);
        if (value === undefined) return;
        const content = mode === "binary" ? Uint8Array.from(atob(value), (byte) => byte.charCodeAt(0)) : value;
        saveFile(downloadName(filename), content);
    });
}

/** Opens the file choice of an upload control. */
export function getUploadFile(inputId) {
    document.getElementById(inputId).click();
}

/** Sends the file chosen in an upload control as the value of its variable. */
export async function changeUploadFile(input) {
    const [file] = input.files;
    if (!file) return;
    const bytes = new Uint8Array(await file.arrayBuffer());
    const toBase64 = () => btoa(Array.from(bytes, (byte) => String.fromCharCode(byte)).join(""));
    const content = input.dataset.mode === "binary" ? toBase64() : new TextDecoder().decode(bytes);
    input.value = "";
    await updateBox("Please wait...", document.wssl?.set_value(input, content));
}

function buildClearButton($field) {
    const $clear = $("<button type='button' class='clear-text' aria-label='Clear'>");
    $field.wrap("<span class='clearable'>").after($clear);
    $clear.on("click", () => $field.val("").trigger("input").trigger("focus"));
}

Object.assign($.fn, {
    /** Calls `handler` with the element matching `selector` on which a finger rests. */
    longPress(selector, handler) {
        let timer;
        this.on("pointerdown", selector, ({ pointerType, currentTarget }) => {
            if (pointerType === "touch") timer = setTimeout(() => handler(currentTarget), LONG_PRESS_MS);
        });
        return this.on("pointerup pointercancel", () => clearTimeout(timer));
    },

    /** Shows what `getText` returns while the pointer is over the element. */
    tip(getText) {
        return this.on({ pointerenter: () => showBubbleOver(this, getText()), pointerleave: hideBubble });
    },
});

defineWidget("base", {
    ".wsserverlink-showvar, .wsserverlink-hidevar": buildVisibility,
    ".wsserverlink-enablevar": ($element) => buildEnabling($element, "enable"),
    ".wsserverlink-disablevar": ($element) => buildEnabling($element, "disable"),
    ".wsserverlink-bypassvar": ($element) => $element.init_bypass(),
    ".wsserverlink-varvalue": ($element) => $element.initUniqueId().addClass("wsserverlink"),
    "label.wsserverlink-varvalue": ($title) => showValue($title, $title.text().trim()),
    ".wsserverlink_content, .wsserverlink-html, .wsserverlink-settingstabconfiginfo": ($element) => {
        showValue($element, $element.attr("data-format"));
    },
    ".wsserverlink-varconsole": ($element) => {
        $element.follow($element.attr("data-variable"), (value, { name }) => console.log(name, value));
    },
    ".bloc-statevar": buildStates,
    ".bloc-valuevar": buildStateValues,
    ".download-file": buildDownload,
    ".input-clear-text": buildClearButton,
});
