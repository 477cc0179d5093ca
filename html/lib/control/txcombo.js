// Selection menus: for an enumeration, a switch, a list that the instance keeps in a variable, or the presets.

import { buildFramed } from "../frame.js";
import { asArray, valueText } from "../script.js";
import { defineWidget } from "../wsjquery-class.js";

const fill = ($select, titles) => $select.empty().append(titles.map((title) => new Option(title)));

/** The entries that the page gives as options. A switch has two: off, then on. */
function pageItems($control) {
    const name = $control.attr("data-variable");
    const isSwitch = $control.attr("data-varmode") === "bool";
    const options = $control.children("option").detach().toArray();
    return options.map(({ value }, index) =>
        isSwitch ? { value: index > 0, title: value } : { value, title: valueText(name, value) },
    );
}

function buildCombo($control) {
    const { listitemvar, listitemvarid, modeLabel } = $control[0].dataset;
    const fixedItems = pageItems($control);
    const listed = { titles: [], ids: [] };

    /** An entry of a listed menu stands for its id; without ids, for its position or its text. */
    function itemsFor(value) {
        if (!listitemvar) return fixedItems;
        const valueOf = (title, index) => listed.ids[index] ?? (typeof value === "number" ? index : title);
        return listed.titles.map((title, index) => ({ value: valueOf(title, index), title }));
    }

    function buildCell($cell, send) {
        if (modeLabel && !$control.attr("data-title")) $cell.append($("<span class='tx-cell-label'>").text(modeLabel));
        const $select = $("<select>").appendTo($cell);
        let items = [];
        $select.on("change", () => send(items[$select[0].selectedIndex].value));
        return (value) => {
            items = itemsFor(value);
            const titles = items.map((item) => item.title);
            fill($select, titles)[0].selectedIndex = items.findIndex((item) => item.value === value);
        };
    }

    const showAgain = buildFramed($control, buildCell);
    for (const [part, name] of Object.entries({ titles: listitemvar, ids: listitemvarid })) {
        $control.follow(name, (list) => {
            listed[part] = asArray(list);
            showAgain();
        });
    }
}

function buildPresetMenu($control) {
    const $select = $("<select aria-label='Preset'>").appendTo($control.empty());
    let names = [];
    let onAir;
    const show = () => (fill($select, names)[0].selectedIndex = names.indexOf(onAir));

    $control.follow("presetlist", (presets) => {
        names = presets.map((preset) => preset.name);
        show();
    });
    $control.follow("presetinfo.name", (name) => {
        onAir = name;
        show();
    });
    $select.on("change", () => {
        $control.data("wssl")?.set_value_cmd("load", names[$select[0].selectedIndex]);
        show();
    });
}

defineWidget("combo", {
    ".wsserverlink-combo": ($control) => {
        const isPresetMenu = $control.is("[data-mode=preset], [data-varmode=preset]");
        (isPresetMenu ? buildPresetMenu : buildCombo)($control);
    },
});
