// The dialog from which a text field takes one of the entries that others announce on the network.

import { closeDialog, makeDialog } from "../lib/control/txdialog.js";
import "../lib/control/txtable.js";

const MARKER_WIDTH_PX = 30;

/** `data-field` names the columns: "member@width", where the width is a fraction or "-". */
function columnsOf($field) {
    return $field.listAttr("field").map((entry) => {
        const [member, width] = entry.split("@");
        return { member, width: Number(width) > 0 ? `${100 * width}%` : "" };
    });
}

function makeTable($field) {
    const heads = columnsOf($field).map(({ member, width }) => $("<th>").text(member.toUpperCase()).css({ width }));
    const $table = $("<table class='list'><thead><tr></tr></thead><tbody></tbody></table>");
    $table.find("tr").append(heads);
    return $table.init_txtable().on("click", "tbody tr", ({ currentTarget: row }) => {
        $(row).addClass("selected").siblings().removeClass("selected");
    });
}

function followEntries($table, $field) {
    const columns = columnsOf($field);
    const makeRow = (entry) => {
        const cells = columns.map(({ member }) => $("<td>").text(entry[member] ?? ""));
        return $("<tr>").data("entry", entry).append(cells);
    };
    $table.follow($field.attr("data-var-advertise"), (entries) => {
        $table.children("tbody").empty().append(Object.values(entries).map(makeRow));
        $table.triggerHandler("rowsChanged");
    });
}

export function advertise_include_done() {
    const $dialog = $("#advertisedlg");
    const $search = $dialog.find(".search");
    let $field;
    let $table;

    function open(field) {
        $field = $(field);
        $field.triggerHandler("cancelEdit");
        $table = makeTable($field).appendTo($dialog.find(".list-frame"));
        followEntries($table, $field);
        $search.val("");
        $dialog.dialog("open");
    }

    function select() {
        const entry = $table.find(".selected").data("entry");
        if (!entry) return;
        const value = $field.channel_set_value(entry[$field.attr("data-select")]);
        document.wssl?.set_var_value($field.attr("data-variable"), value);
        $dialog.dialog("close");
    }

    function close() {
        document.wssl?.unregister_link($table[0]);
        $table.remove();
    }

    makeDialog($dialog, { width: 590, height: 600, close, buttons: { Select: select, Close: closeDialog } });
    $search.on("input", () => $table.triggerHandler("setFilter", $search.val()));

    const onMarker = ({ target, offsetX }) => offsetX >= target.clientWidth - MARKER_WIDTH_PX;
    $(".input-advertise").on({
        pointermove: (event) => $(event.target).toggleClass("on-marker", onMarker(event)),
        pointerleave: ({ target }) => $(target).removeClass("on-marker"),
        click(event) {
            if (onMarker(event)) open(event.target);
        },
    });
}
