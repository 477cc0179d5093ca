// The menu of a table's row: save it to a file, load it from one, or put it back to its defaults.

import { openMenu } from "../lib/menu.js";
import { loadSubtree, saveSubtree } from "../lib/subtree.js";

function openRowMenu(event) {
    const $row = $(event.currentTarget).closest("tr");
    const { preset, presetName } = $row[0].dataset;
    const { presetExtension, presetDefaultvalue } = $row.closest("table")[0].dataset;
    const file = { name: presetName, extension: presetExtension };
    const actions = {
        save: presetName && (() => saveSubtree(preset, file)),
        load: presetName && (() => loadSubtree(preset, file)),
        clear: presetDefaultvalue && (() => document.wssl?.set_json(preset, `{${presetDefaultvalue}}`)),
    };

    const $items = $($("#table-menu")[0].content.children).clone();
    const $offered = $items.filter((_, item) => actions[item.dataset.action]);
    if ($offered.length === 0) return;

    event.preventDefault();
    $offered.children("span").text(presetName);
    const close = openMenu($row[0], $offered, { event, onClose: () => $row.removeClass("row-marked") });
    $row.addClass("row-marked");
    $offered.on("click", ({ currentTarget: item }) => {
        close();
        actions[item.dataset.action]();
    });
}

export function tablecontextmenu_include_done() {
    $(".settings-table[data-allowcopy=true] tr[data-preset] > th").on("click contextmenu", openRowMenu);
}
