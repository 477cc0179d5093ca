// The bands of a crossover. Its splits are dragged or typed; with meters, each band shows what it does to the level.

import { readingText } from "../bargraph.js";
import { bandColour, LINE_HEIGHT, Plot, Surface } from "../canvas.js";
import { crossoverMagnitude, decibels, splitOrder } from "../curves.js";
import { followOwnValue, titleLine } from "../frame.js";
import { onDrag } from "../gestures.js";
import { clamp, formatFrequency, formatSigned, parseFrequency, Scale } from "../scale.js";
import { asArray } from "../script.js";
import { defineWidget } from "../wsjquery-class.js";

const SEND_DELAY_MS = 25;
const TEXT_ROW_PX = LINE_HEIGHT + 2;
const READING_ROOM_PX = 30; // a band narrower than this has no room for its levels
const FREQUENCY_ROOM_PX = 36; // splits closer than this would write over each other
const MANY_SPLITS = 3;

class Crossover {
    #splits = []; // Hz, rising
    #isArray = false;
    #levels = { input: [], output: [] }; // dB
    #handles = [];
    #queue = [];
    #plot;

    constructor($control) {
        const number = (name, fallback) => $control.numberAttr(name, fallback);
        this.$control = $control;
        this.type = $control.attr("data-type");
        this.editable = !$control.hasClass("freq-displayonly");
        this.frequenciesOnTop = $control.attr("data-freq-pos") === "top";
        this.frequencies = new Scale({ min: number("minfreq", 20), max: number("maxfreq", 20000), log: true });
        this.gains = new Scale({ min: number("mingain", -80), max: number("maxgain", 0) });
        this.metered = $control.listAttr("vu-variable").some(Boolean);

        if (this.editable) $control.addClass("tx-control").append(titleLine($control));
        this.$graph = $("<div class='freq-graph'>").appendTo($control);
        this.surface = new Surface(this.$graph, () => this.#paint());
        if (this.metered) this.#followLevels();
        $control.init_bypass({ passive: !this.editable });

        const store = (value) => {
            this.#isArray = Array.isArray(value);
            $control.toggleClass("freq-many-bands", asArray(value).length >= MANY_SPLITS);
            if (this.#queue.length === 0) this.#splits = asArray(value);
            this.surface.invalidate();
        };
        if (this.editable) followOwnValue($control, store);
        else $control.follow($control.attr("data-variable"), store);
    }

    #followLevels() {
        const [output, input] = this.$control.listAttr("vu-variable").reverse();
        this.$control.addClass("wsserverlink-vu").on("refresh", () => this.surface.draw());
        this.$control.follow(input, (value) => (this.#levels.input = asArray(value)));
        this.$control.follow(output, (value) => (this.#levels.output = asArray(value)));
    }

    #paint() {
        const { $control, surface } = this;
        const margins = { left: 24, right: 2, top: TEXT_ROW_PX, bottom: TEXT_ROW_PX };
        const plot = (this.#plot = new Plot(surface, this.frequencies, this.gains, margins));
        plot.drawLevels($control.numberAttr("value-stepminor", 10), $control.numberAttr("value-stepmajor", 20));
        plot.drawFrequencies({ labels: false });

        const edges = [this.frequencies.min, ...this.#splits, this.frequencies.max].map((hertz) => plot.x(hertz));
        const labels = $control.listAttr("dims");
        const labelStyle = this.editable ? { fill: "text", bold: true, halo: true } : {};
        for (const band of this.#drawnBands()) this.#paintBand(band);
        for (const band of this.#drawnBands()) {
            const [centre, width] = [(edges[band] + edges[band + 1]) / 2, edges[band + 1] - edges[band]];
            if (this.metered) this.#paintReadings(band, centre, width);
            if (labels.length > this.#splits.length) surface.text(labels[band], centre, this.#labelY(), labelStyle);
        }
        this.#splits.forEach((hertz, index) => this.#paintSplit(hertz, index));
    }

    /** The bands' labels stand beside the graph, or just inside it where the frequencies take that place. */
    #labelY() {
        const onTop = this.$control.attr("data-label-pos") === "top";
        const outwards = (onTop === this.frequenciesOnTop ? -1 : 1) * (TEXT_ROW_PX / 2);
        return onTop ? this.#plot.top - outwards : this.#plot.bottom + outwards;
    }

    #drawnBands() {
        if (this.type === "Lowpass") return [0];
        if (this.type === "Highpass") return [this.#splits.length];
        return [...Array(this.#splits.length + 1).keys()];
    }

    #paintBand(band) {
        const { surface, gains } = this;
        const plot = this.#plot;
        const orders = this.$control.listAttr("bandorder");
        const splits = this.#splits.map((freq, index) => ({ freq, order: splitOrder(orders, index) }));
        const colour = bandColour(band, splits.length + 1);
        const response = (hertz) => decibels(crossoverMagnitude(splits, band, hertz));
        const curve = plot.trace(this.type === "Att" ? (hertz) => gains.min - response(hertz) : response);
        const shape = plot.closeTo(curve, this.type === "Att" ? gains.max : gains.min);

        if (this.metered) this.#paintLevels(band, shape, colour);
        else surface.area(shape, colour, 0.13);
        const visible = curve.filter((_, at) =>
            curve.slice(Math.max(0, at - 1), at + 2).some(([, y]) => y < plot.bottom),
        );
        surface.line(visible, colour, this.metered ? { width: 1, alpha: 0.3 } : {});
    }

    /** The output level fills the band; a dashed line marks the input level. */
    #paintLevels(band, shape, colour) {
        const { surface } = this;
        const plot = this.#plot;
        const [input, output] = [this.#levels.input[band], this.#levels.output[band]];
        const left = plot.x(this.#splits[band - 1] ?? this.frequencies.min);
        const right = plot.x(this.#splits[band] ?? this.frequencies.max);
        const across = (level) => [left + 1, right - 1].map((x) => [x, plot.y(level)]);
        const paint = () => {
            if (output > this.gains.min) {
                surface.area(plot.closeTo(across(output), this.gains.min), colour, 0.3);
                surface.line(across(output), colour, { width: 2.5 });
            }
            if (input > this.gains.min) surface.line(across(input), "meter-peak", { width: 1, dash: [3, 2] });
        };
        if (this.$control.hasClass("freq-clipvuvalues")) surface.clipped(shape, paint);
        else paint();
    }

    /** From the bottom up: the difference that the band makes, its output level and its input level. */
    #paintReadings(band, centre, width) {
        const [input, output] = [this.#levels.input[band], this.#levels.output[band]];
        if (output === undefined) return;
        const precision = this.$control.numberAttr("vu-precision", 0.1);
        const style = { textMin: this.$control.attr("data-vu-textmin"), min: this.gains.min, precision };
        const levels = [output, input].filter((level) => level !== undefined).map((level) => readingText(level, style));
        const difference = input === undefined ? [] : [formatSigned(output - input, precision)];

        const lines = width < READING_ROOM_PX ? difference : [...difference, ...levels];
        lines.forEach((text, line) => {
            const y = this.#plot.bottom - (line + 0.7) * (LINE_HEIGHT - 2);
            this.surface.text(text, centre, y, { fill: "text", bold: line === 0, halo: true });
        });
    }

    #paintSplit(hertz, index) {
        const x = this.#plot.x(hertz);
        const neighbours = [this.#splits[index - 1], this.#splits[index + 1]];
        const crowded = neighbours.some((other) => Math.abs(this.#plot.x(other) - x) < FREQUENCY_ROOM_PX);
        if (this.editable) {
            const $handle = (this.#handles[index] ??= this.#makeHandle(index));
            const onTop = this.frequenciesOnTop !== (crowded && index % 2 === 1);
            $handle.css("left", x).toggleClass("freq-split-top", onTop).children("span").text(formatFrequency(hertz));
            return;
        }
        const y = this.frequenciesOnTop ? TEXT_ROW_PX / 2 : this.#plot.bottom + TEXT_ROW_PX / 2;
        this.#plot.drawRuleAt(hertz, "scale");
        this.surface.text(formatFrequency(hertz, crowded ? 2 : 3), x, y);
    }

    /** A split stays on the axis and between its neighbours. */
    #limitsOf(index) {
        return [this.#splits[index - 1] ?? this.frequencies.min, this.#splits[index + 1] ?? this.frequencies.max];
    }

    #makeHandle(index) {
        const $handle = $("<div class='freq-split' tabindex='0'><span></span></div>").appendTo(this.$graph);
        let startPosition;
        onDrag($handle, {
            start: () => (startPosition = this.frequencies.positionOf(this.#splits[index])),
            move: ({ dx }) => {
                const hertz = this.frequencies.valueAt(startPosition + dx / this.#plot.width);
                this.#moveSplit(index, clamp(hertz, ...this.#limitsOf(index)));
            },
            end: (moved) => moved || this.#askFrequency(index),
        });
        return $handle.on("keydown", ({ key }) => {
            if (key === "Enter") this.#askFrequency(index);
        });
    }

    #askFrequency(index) {
        const $entry = $("<input type='text' class='freq-entry' aria-label='Frequency'>");
        $entry.val(Math.round(this.#splits[index])).css("--x", `${this.#plot.x(this.#splits[index])}px`);
        $entry.on("keydown", ({ key }) => {
            if (key === "Escape") $entry.val("");
            if (key === "Escape" || key === "Enter") $entry[0].blur();
        });
        $entry.on("blur", () => {
            const hertz = parseFrequency($entry.val());
            const [lowest, highest] = this.#limitsOf(index);
            if (hertz >= lowest && hertz <= highest) this.#moveSplit(index, hertz);
            $entry.remove();
        });
        $entry.appendTo(this.$graph).trigger("focus").trigger("select");
    }

    #moveSplit(index, hertz) {
        if (Math.round(hertz) === Math.round(this.#splits[index])) return;
        this.#splits = this.#splits.with(index, hertz).map(Math.round);
        this.surface.invalidate();
        if (this.#queue.push(this.#splits) > 1) return;

        setTimeout(() => {
            for (const splits of this.#queue.splice(0)) {
                this.$control.sendValue(this.$control.attr("data-variable"), this.#isArray ? splits : splits[0]);
            }
        }, SEND_DELAY_MS);
    }
}

defineWidget("freqedit", { ".wsserverlink-freq": ($control) => new Crossover($control) });
