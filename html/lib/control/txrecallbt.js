// The recall button of a control. It is lit while the control differs from the saved preset, and offers the factory,
// the saved and the current value of each channel.

import { openMenu } from "../menu.js";
import { pathOf, sameValue } from "../mirror.js";
import { average } from "../scale.js";
import { describe, splitList, valueText, withUnit } from "../script.js";

const SOURCES = ["Factory", "Saved", "Current"];
const SAME_NUMBER = 1e-5; // relative: the instance keeps numbers in single precision

function differs(a, b) {
    if (Array.isArray(a) && Array.isArray(b)) return a.some((element, index) => differs(element, b[index]));
    return typeof a === "number" ? Math.abs(a - b) > SAME_NUMBER * Math.abs(a) : !sameValue(a, b);
}

/** The lines of the menu: a `label`, and the `index` of one element or none for the whole value. */
function linesOf($control, name, value) {
    if (!Array.isArray(value)) return [{ label: "" }];
    const labels = splitList(describe(name).dims);
    const single = (index) => ({ label: labels[index] ?? String(index + 1), index });
    const channel = $control.attr("data-channel");
    if (channel === "all") return [{ label: "All" }];
    if (channel !== undefined) return [single(Number(channel))];

    const each = value.map((_, index) => single(index));
    return $control.attr("data-noall") === undefined ? [{ label: "All" }, ...each] : each;
}

function choiceText($control, name, value) {
    const text = (shown) => withUnit(valueText(name, shown), describe(name).unit);
    if (!Array.isArray(value)) return text(value);
    const averaged = typeof value[0] === "number" && $control.attr("data-allmode") !== "label";
    return averaged ? text(average(value)) : "Recall";
}

/** "Current" is the value at the opening, so that the user can listen to the others and come back. */
function openRecallMenu($control, $button, name) {
    const link = $control.data("wssl");
    if (!link) return;
    const current = link.get_var_value(name);
    const values = [link.get_preset_value(name, "factory"), link.get_preset_value(name, "saved"), current];

    function choice(whole, index) {
        if (whole === undefined) return $("<td>");
        const value = index === undefined ? whole : whole[index];
        const $choice = $("<button type='button'>").text(choiceText($control, name, value));
        $choice.on("click", () => {
            $control.sendValue(name, index === undefined ? value : link.get_var_value(name).with(index, value));
        });
        return $("<td>").append($choice);
    }

    const $table = $("<table class='recall-table'>");
    $table.append($("<tr>").append(["", ...SOURCES].map((source) => $("<th>").text(source))));
    for (const { label, index } of linesOf($control, name, current)) {
        const choices = values.map((whole) => choice(whole, index));
        $table.append($("<tr>").append($("<th>").text(label), choices));
    }
    openMenu($button[0], $table);
}

/** The button for a control of a preset variable; nothing for any other control. */
export function recallButton($control) {
    const name = $control.attr("data-variable") ?? "";
    const path = pathOf(name);
    if (!path.includes("preset")) return $();

    const $button = $("<button type='button' class='tx-recall' title='Recall a value' aria-label='Recall'>");
    const savedName = path.with(path.indexOf("preset"), "saved").join(".");
    const shownPart = (whole) =>
        $control.attr("data-channel") === "all" ? whole : $control.channel_get_from_value_const(whole);

    function markModified() {
        const [current, saved] = [name, savedName].map((variable) => document.wssl.get_var_value(variable));
        $control.toggleClass("modified", saved !== undefined && differs(shownPart(current), shownPart(saved)));
    }
    $control.follow(name, markModified).follow(savedName, markModified);
    return $button.on("click", () => openRecallMenu($control, $button, name));
}
