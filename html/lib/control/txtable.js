// Tables that the user sorts by a click on a column's head and narrows by a text.

/** A cell sorts by its `data-sort` when its text, such as a date, would not sort right. */
const sortText = (row, column) => row.cells[column]?.dataset.sort ?? row.cells[column]?.textContent ?? "";

/**
 * Makes the table sortable by the heads that have a text. It answers "setFilter", with a text, and "rowsChanged",
 * after which new rows are sorted and filtered like the old ones.
 */
$.fn.init_txtable = function () {
    const $body = this.children("tbody");
    const $heads = this.find("thead th");
    let column = $heads.index($heads.filter("[aria-sort]"));
    let direction = 1;
    let filter = "";

    function arrange() {
        const rows = $body.children().toArray();
        if (column >= 0) {
            $body.append(rows.sort((a, b) => direction * sortText(a, column).localeCompare(sortText(b, column))));
        }
        for (const row of rows) {
            const passes = [...row.cells].some((cell) => cell.textContent.toLowerCase().includes(filter));
            $(row).show_hide_ctrl(passes);
            if (!passes) $(row).removeClass("selected");
        }
    }

    this.addClass("sortable").on("click", "thead th:not(:empty)", ({ currentTarget: head }) => {
        direction = head.cellIndex === column ? -direction : 1;
        column = head.cellIndex;
        this.find("thead th").removeAttr("aria-sort");
        head.setAttribute("aria-sort", direction > 0 ? "ascending" : "descending");
        arrange();
    });
    this.on("setFilter", (_, text) => {
        filter = text.toLowerCase();
        arrange();
    });
    return this.on("rowsChanged", arrange);
};
