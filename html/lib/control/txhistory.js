// The history of a meter value: each period's range and average, against a second value and a reference level.

import { readingText } from "../bargraph.js";
import { labelledGraduations, LINE_HEIGHT, Plot, Surface } from "../canvas.js";
import { hideBubble, showBubble } from "../gestures.js";
import { formatNumber, Scale } from "../scale.js";
import { defineWidget } from "../wsjquery-class.js";

const MARGINS = { left: 24, top: 6, right: 2, bottom: LINE_HEIGHT + 2 };
const TIME_LABEL_ROOM_PX = 44;
const DEFAULT_PERIODS = 120;

/** The two series: the attribute that names each one's history, and its place in `data-varvu`. */
const SERIES = [
    { attribute: "data-variable", label: "In", colour: "history-input" },
    { attribute: "data-varcompare", label: "Out", colour: "history-output" },
];

/** A series' periods, oldest first. The last is the one in progress. */
function periodsOf(history) {
    if (!history?.avg) return [];
    const completed = history.avg.map((avg, index) => ({ min: history.min[index], avg, max: history.max[index] }));
    return [...completed, { min: history.cur_min, avg: history.cur_avg, max: history.cur_max }];
}

class History {
    #histories = [];
    #reference;
    #referenceOn;
    #shortUnit = "";
    #plot;

    constructor($control) {
        this.$control = $control.addClass("wsserverlink-vu");
        this.precision = $control.numberAttr("vu-precision", 0.1);
        this.ranges = $control.children("scale").detach().toArray().map($);
        this.$header = $("<div class='history-header'>").appendTo($control);
        const $graph = $("<div class='history-graph'>").appendTo($control);
        this.surface = new Surface($graph, () => this.#paint());

        SERIES.forEach((series, index) => this.#followSeries(series, index));
        this.#referenceOn = !$control.attr("data-varrefon");
        $control.follow($control.attr("data-varref"), (value) => (this.#reference = value));
        $control.follow($control.attr("data-varrefon"), (on) => (this.#referenceOn = on));
        $control.on("refresh", () => this.surface.draw());

        this.#buildRangeMenu();
        this.#buildUnitMenu();
        $graph.on({ pointermove: (event) => this.#showPeriodAt(event), pointerleave: hideBubble });
    }

    #followSeries({ attribute, label, colour }, index) {
        const { $control } = this;
        $control.follow($control.attr(attribute), (history) => (this.#histories[index] = history));

        const meter = $control.listAttr("varvu")[index];
        if (!meter) return;
        const $reading = $("<b>");
        const $legend = $("<span class='history-legend'>").text(label).css("--colour", `var(--${colour})`);
        this.$header.append($legend.append($reading));
        const style = { textMin: $control.attr("data-vu-textmin"), precision: this.precision };
        $control.follow(meter, (value) => $reading.text(readingText(value, style)));
    }

    /** The range of the level axis is this browser's own choice. */
    #buildRangeMenu() {
        const key = `${this.$control.attr("id")}_scale`;
        const options = this.ranges.map(($range) => new Option(`${$range.data("min")}…${$range.data("max")}`));
        this.$rangeMenu = $("<select aria-label='Level range'>").append(options);
        if (options.length < 2) return;

        const menu = this.$rangeMenu.appendTo(this.$header)[0];
        menu.selectedIndex = Math.min(Number(localStorage.getItem(key)), options.length - 1);
        this.$rangeMenu.on("change", () => localStorage.setItem(key, menu.selectedIndex));
    }

    /** The length of a period is a setting of the instance. */
    #buildUnitMenu() {
        const { $control } = this;
        const name = $control.attr("data-varunit");
        const units = $control.listAttr("varunit-item").map((item) => item.split("@"));
        if (!name) return;

        const values = Object.keys(document.variabledescr.getVariableItems(name) ?? {});
        const options = units.map(([title], index) => new Option(title, values[index] ?? title));
        const $menu = $("<select class='accessloadpreset' aria-label='History unit'>").append(options).hide_ctrl();
        $menu.appendTo(this.$header).on("change", () => $control.sendValue(name, $menu.val()));
        $control.follow(name, (unit) => {
            this.#shortUnit = units[$menu.val(unit).show_ctrl()[0].selectedIndex]?.[1] ?? "";
        });
    }

    /** The chosen range; without any, that of the measured variable, else that of the reference. */
    #levelAxis() {
        const { $control } = this;
        const $range = this.ranges[this.$rangeMenu[0].selectedIndex];
        if ($range) {
            const names = ["min", "max", "value-stepminor", "value-stepmajor"];
            const [min, max, minor, major] = names.map((name) => $range.numberAttr(name));
            return { min, max, minor, major };
        }
        const linked = document.variabledescr.getEnumLinkVarScale(
            $control.data("linkenumscale"),
            this.#histories[0]?.var,
        );
        if (linked) return { min: linked.Min, max: linked.Max, minor: linked.StepVMinor, major: linked.StepVMajor };
        return { min: $control.numberAttr("varref-min", 0), max: $control.numberAttr("varref-max", 1) };
    }

    #paint() {
        const { surface, $control } = this;
        const { min, max, minor, major } = this.#levelAxis();
        const time = new Scale({ min: -(this.#histories[0]?.maxsize ?? DEFAULT_PERIODS), max: 0 });
        const plot = (this.#plot = new Plot(surface, time, new Scale({ min, max }), MARGINS));
        plot.drawLevels(minor, major);

        const majorTime = $control.numberAttr("varunit-stepmajor", 10);
        for (const age of time.graduations($control.numberAttr("varunit-stepminor"))) plot.drawRuleAt(age);
        for (const age of labelledGraduations(time, majorTime, plot.width, TIME_LABEL_ROOM_PX)) {
            plot.drawRuleAt(age, "grid-major");
            const align = { [time.min]: "left", [time.max]: "right" }[age];
            surface.text(age === 0 ? this.#shortUnit : age, plot.x(age), plot.bottom + LINE_HEIGHT / 2 + 2, { align });
        }

        SERIES.forEach(({ colour }, index) => this.#paintSeries(periodsOf(this.#histories[index]), colour));
        if (this.#referenceOn && this.#reference !== undefined) {
            const across = [plot.left, plot.right].map((x) => [x, plot.y(this.#reference)]);
            surface.line(across, "warning", { width: 1, dash: [4, 3] });
        }
    }

    #paintSeries(periods, colour) {
        const plot = this.#plot;
        const trace = (part) => periods.map((period, at) => [plot.x(at + 1 - periods.length), plot.y(period[part])]);
        this.surface.area([...trace("max"), ...trace("min").reverse()], colour, 0.3);
        this.surface.line(trace("avg"), colour);
    }

    #showPeriodAt(event) {
        const plot = this.#plot;
        const age = Math.round(plot.xScale.valueAt((event.offsetX - plot.left) / plot.width));
        const number = (value) => formatNumber(value, this.precision);
        const lines = SERIES.flatMap(({ label }, index) => {
            const period = periodsOf(this.#histories[index]).at(age - 1);
            return period ? `${label} ${number(period.avg)} (${number(period.min)} … ${number(period.max)})` : [];
        });
        if (lines.length === 0) hideBubble();
        else showBubble([`${age} ${this.#shortUnit}`, ...lines].join("\n"), event.clientX, event.clientY);
    }
}

defineWidget("history", { ".wsserverlink-history": ($control) => new History($control) });
