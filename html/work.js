// The work area: its tabs, the way to a block, the columns of its rows and its tables.

import { openSetupDialog } from "./lib/control/txdialog.js";

const COLUMNS = 6;
const HIGHLIGHT_MS = 1500;

let highlightTimer;

/** Shows the workspace `name` with its part of the preset bar. */
export function showSettingsTab(event, name) {
    $(".settings-tab.active, .settings-presetbartabs.active").removeClass("active").css("display", "none");
    $(".settings-tab-header-button").removeClass("active");
    for (const id of [`${name}_tabs`, `${name}_presetbartabs`]) {
        $(document.getElementById(id)).addClass("active").css("display", "");
    }
    $(event.currentTarget).addClass("active");
}

/** Scrolls to a block and lights it up. The style sheet keeps it clear of the header and the diagram. */
export function showSettingsBloc(_event, id) {
    const bloc = document.getElementById(id);
    if (!bloc) return;
    clearTimeout(highlightTimer);
    $(".tabs-highlight").removeClass("tabs-highlight");
    $(bloc).addClass("tabs-highlight").triggerHandler("unfold");
    bloc.scrollIntoView({ behavior: "smooth", block: "start" });
    highlightTimer = setTimeout(() => $(bloc).removeClass("tabs-highlight"), HIGHLIGHT_MS);
}

/** `data-column` gives the widths of the first columns in sixths; what is left is one more column. */
function applyColumns(row) {
    const widths = row.dataset.column
        .split(" ")
        .map(Number)
        .filter((width) => width > 0);
    const rest = COLUMNS - widths.reduce((sum, width) => sum + width, 0);
    const tracks = [...widths, ...(rest > 0 ? [rest] : [])].map((width) => `minmax(0, ${width}fr)`);
    row.style.gridTemplateColumns = tracks.join(" ");
}

function openRowDialog({ currentTarget: cell }) {
    const $row = $(cell).closest("tr").addClass("row-marked");
    openSetupDialog(cell.dataset.setupdlgId).one("dialogclose", () => $row.removeClass("row-marked"));
}

export function work_include_done() {
    for (const row of $("#settings [data-column]")) applyColumns(row);
    for (const title of $(":is(.settings-row, .settings-group) > .settings-vumetertext-title")) {
        $(title).next().addBack().wrapAll("<div>"); // a text meter and its title share one column
    }
    $(".settings-table-td-setupdlg").on("click", openRowDialog);
    for (const row of $(".settings-table tr[data-variable]")) {
        $(row).follow(row.dataset.variable, (failed) => $(row).toggleClass("row-error", failed === true));
    }
    $(".diagram").init_diagram?.();
}
