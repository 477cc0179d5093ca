// The bars of one meter, with their scale, labels and readings. The drawing is written for both orientations at once:
// "along" runs from 0 to 1 with the scale, "across" counts pixels from one bar to the next.

import { labelledGraduations, LINE_HEIGHT } from "./canvas.js";
import { formatNumber } from "./scale.js";

const MARK_PX = 2;
const SCALE_WIDTH_PX = 24; // the numbers beside upright bars
const LABEL_WIDTH_PX = 32; // the labels before, and
const VALUE_WIDTH_PX = 36; // the readings after, lying bars
const SCALE_TEXT_ROOM_PX = 26;

const FILLS = { input: "meter-level", att: "meter-reduction", gain: "meter-gain", dbl: "meter-width" };

/** A meter's reading. `textMin` stands for all at the bottom: a number is that bottom, a word means the scale's. */
export function readingText(value, { textMin, min, precision }) {
    const bottom = Number.isFinite(Number(textMin)) ? Number(textMin) : min;
    return textMin !== undefined && value <= bottom ? textMin : formatNumber(value, precision);
}

export class BarGraph {
    /** Each series has one element for each bar. */
    values = { bar: [], peak: [], mean: [], gate: [] };
    /** The index of the bar whose label stands out. */
    selected;

    #surface;
    #start; // the pixel at which "along" is 0
    #length; // from there to 1, in pixels; upwards is negative

    constructor(options) {
        Object.assign(this, options);
    }

    get #count() {
        return Math.max(1, this.values.bar.length, this.values.peak.length);
    }

    /** The pixels from one bar to the next, and those that a bar covers. */
    get #spacing() {
        if (this.miniature) return this.#count > 2 ? { pitch: 8, bar: 6 } : { pitch: 13, bar: 11 };
        if (this.vertical) return this.withValues ? { pitch: 31, bar: 17 } : { pitch: 16, bar: 12 };
        return this.roomy || this.#count === 1 ? { pitch: 20, bar: 14 } : { pitch: 15, bar: 10 };
    }

    get #firstBar() {
        return this.vertical && !this.miniature ? SCALE_WIDTH_PX - 4 : 0;
    }

    /** The pixels that the graph needs across its bars. */
    get thickness() {
        return this.#firstBar + this.#count * this.#spacing.pitch + (this.vertical ? 0 : LINE_HEIGHT + 2);
    }

    /** An `overlay` adds its bars to those that another graph has drawn. */
    draw(surface, overlay) {
        this.#layOut(surface);
        if (!overlay) this.#drawScale();
        for (let index = 0; index < this.#count; index++) {
            this.#drawBar(index, overlay);
            if (!overlay && !this.miniature) this.#drawTexts(index);
        }
    }

    #layOut(surface) {
        this.#surface = surface;
        if (this.vertical) {
            const margin = this.miniature ? 0 : LINE_HEIGHT + 2;
            this.#start = surface.height - margin;
            this.#length = -(surface.height - 2 * margin);
        } else {
            this.#start = LABEL_WIDTH_PX;
            this.#length = surface.width - LABEL_WIDTH_PX - VALUE_WIDTH_PX;
        }
    }

    #centreOf(index) {
        return this.#firstBar + (index + 0.5) * this.#spacing.pitch;
    }

    #pixelOf(along) {
        return this.#start + along * this.#length;
    }

    /** Where a value lies: once, or on both sides of the centre of a "dbl" meter. */
    #placesOf(value) {
        const position = this.scale.positionOf(value);
        if (this.type !== "dbl") return [this.inverted ? 1 - position : position];
        const reach = (this.inverted ? 1 - position : position) / 2;
        return [0.5 - reach, 0.5 + reach];
    }

    /** Fills bar `index` between two pixels. */
    #fill(index, from, to, fill, alpha) {
        const [near, far] = [-0.5, 0.5].map((side) => this.#centreOf(index) + side * this.#spacing.bar);
        if (this.vertical) this.#surface.box(near, from, far, to, fill, alpha);
        else this.#surface.box(from, near, to, far, fill, alpha);
    }

    #span(index, fromValue, toValue, fill) {
        const ends = this.#placesOf(toValue);
        this.#placesOf(fromValue).forEach((from, half) => {
            this.#fill(index, this.#pixelOf(from), this.#pixelOf(ends[half]), fill);
        });
    }

    /** A line across bar `index`, kept inside the bar at its ends. */
    #mark(index, value, fill, width, alpha) {
        const extent = (Math.sign(this.#length) * width) / 2;
        for (const along of this.#placesOf(value)) {
            const pixel = this.#pixelOf(along) + extent * (1 - 2 * along);
            this.#fill(index, pixel - extent, pixel + extent, fill, alpha);
        }
    }

    #drawBar(index, overlay) {
        const { min, max } = this.scale;
        const { bar, peak, mean, gate } = this.values;
        const origin = this.type === "att" || this.type === "gain" ? 0 : min;
        const gated = gate[index] ?? gate[0];
        if (!overlay) this.#span(index, min, max, "meter-track");

        if (bar[index] !== undefined) {
            this.#span(index, origin, bar[index], gated ? "meter-gated" : (FILLS[this.type] ?? FILLS.input));
            if (!gated && bar[index] > this.warnFrom) this.#span(index, this.warnFrom, bar[index], "meter-warning");
        }
        if (!overlay) {
            for (const value of this.scale.graduations(this.majorStep)) {
                if (value > min && value < max) this.#mark(index, value, "panel", 1, 0.5);
            }
        }
        const showsMark = (value) => this.scale.positionOf(value ?? origin) !== this.scale.positionOf(origin);
        if (showsMark(mean[index])) this.#mark(index, mean[index], "meter-mean", MARK_PX);
        if (showsMark(peak[index])) this.#mark(index, peak[index], "meter-peak", MARK_PX);
    }

    #drawTexts(index) {
        const surface = this.#surface;
        const centre = this.#centreOf(index);
        const gated = this.values.gate[index] ?? this.values.gate[0];
        const label = this.labels[index] ?? "";
        const labelStyle = { fill: gated ? "warning" : "text-muted", bold: gated || index === this.selected };

        const value = this.values.peak[index] ?? this.values.bar[index];
        const { textMin, precision, scale } = this;
        const reading =
            this.withValues && value !== undefined ? readingText(value, { textMin, precision, min: scale.min }) : "";

        if (this.vertical) {
            surface.text(label, centre, surface.height - LINE_HEIGHT / 2, labelStyle);
            surface.text(reading, centre, LINE_HEIGHT / 2, { fill: "text" });
        } else {
            surface.text(label, this.#start - 5, centre, { ...labelStyle, align: "right" });
            surface.text(reading, surface.width, centre, { fill: "text", align: "right" });
        }
    }

    #drawScale() {
        if (this.miniature) return;
        const surface = this.#surface;
        const edge = this.vertical ? SCALE_WIDTH_PX : this.#count * this.#spacing.pitch - 1;
        const tick = (value, size) => {
            for (const pixel of this.#placesOf(value).map((along) => this.#pixelOf(along))) {
                if (this.vertical) surface.box(edge + 2 - size, pixel - 0.5, edge + 2, pixel + 0.5, "scale");
                else surface.box(pixel - 0.5, edge, pixel + 0.5, edge + size, "scale");
            }
        };
        for (const value of this.scale.graduations(this.minorStep)) tick(value, 2);
        for (const value of this.scale.graduations(this.majorStep)) tick(value, 4);

        const length = Math.abs(this.#length) / (this.type === "dbl" ? 2 : 1);
        const room = this.vertical ? LINE_HEIGHT : SCALE_TEXT_ROOM_PX;
        for (const value of labelledGraduations(this.scale, this.majorStep, length, room)) {
            for (const pixel of new Set(this.#placesOf(value).map((along) => this.#pixelOf(along)))) {
                if (this.vertical) surface.text(value, edge - 4, pixel, { align: "right" });
                else surface.text(value, pixel, edge + 4 + LINE_HEIGHT / 2);
            }
        }
    }
}
