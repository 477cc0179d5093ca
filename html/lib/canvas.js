// The drawing surface of meters and graphs: as sharp as the screen allows, in the colours of the theme.

import { formatFrequency } from "./scale.js";

export const LINE_HEIGHT = 14; // px, one line of scale text

const FONT_SIZE = 10; // px
const HALO_WIDTH = 3; // px
const LABELLED_HERTZ = [50, 100, 200, 500, 1000, 2000, 5000, 10000];
const ALL_HERTZ_WIDTH = 280; // px; a narrower graph labels only the decades
const TRACE_STEP = 1.5; // px
const BAND_COLOURS = 6;

const colours = new Map();

/** The theme's colour --<name>. A change of theme reloads the page, so each is looked up once. */
function colour(name) {
    if (!colours.has(name)) colours.set(name, getComputedStyle(document.body).getPropertyValue(`--${name}`));
    return colours.get(name);
}

/** The colour of a band, spread over the palette from low to high whatever the number of bands. */
export const bandColour = (band, count) =>
    `band-${count > 1 ? Math.round((band * (BAND_COLOURS - 1)) / (count - 1)) : 4}`;

/** A canvas that fills an element. All lengths are CSS pixels and all colours are names of the theme. */
export class Surface {
    width = 0;
    height = 0;
    #canvas;
    #context;
    #paint;
    #ratio = 1;
    #pending = false;

    /** `paint` draws the whole picture on this surface. */
    constructor($host, paint) {
        this.#canvas = $("<canvas class='surface'>").prependTo($host)[0];
        this.#context = this.#canvas.getContext("2d");
        this.#paint = paint;
        $(this.#canvas).resizeObserver(() => this.draw());
    }

    /** Draws once before the next frame, however often it is asked. */
    invalidate() {
        if (this.#pending) return;
        this.#pending = true;
        requestAnimationFrame(() => {
            this.#pending = false;
            this.draw();
        });
    }

    draw() {
        ({ clientWidth: this.width, clientHeight: this.height } = this.#canvas);
        if (this.width === 0 || this.height === 0) return;

        this.#ratio = devicePixelRatio;
        const size = { width: Math.round(this.width * this.#ratio), height: Math.round(this.height * this.#ratio) };
        if (this.#canvas.width !== size.width || this.#canvas.height !== size.height) Object.assign(this.#canvas, size);
        this.#context.setTransform(this.#ratio, 0, 0, this.#ratio, 0, 0);
        this.#context.clearRect(0, 0, this.width, this.height);
        this.#paint(this);
    }

    /** Fills the rectangle between two corners. Its edges fall on whole pixels of the screen. */
    box(x0, y0, x1, y1, fill, alpha = 1) {
        const [left, top, right, bottom] = [x0, y0, x1, y1].map((at) => Math.round(at * this.#ratio) / this.#ratio);
        Object.assign(this.#context, { fillStyle: colour(fill), globalAlpha: alpha });
        this.#context.fillRect(left, top, right - left, bottom - top);
    }

    /** A `halo` keeps the text legible over lines. */
    text(text, x, y, { fill = "text-muted", align = "center", bold = false, halo = false } = {}) {
        const font = `${bold ? 600 : 400} ${FONT_SIZE}px Inter, sans-serif`;
        Object.assign(this.#context, { font, textAlign: align, textBaseline: "middle" });
        if (halo) {
            const style = { strokeStyle: colour("well"), lineWidth: HALO_WIDTH, lineJoin: "round", globalAlpha: 0.7 };
            Object.assign(this.#context, style).setLineDash([]);
            this.#context.strokeText(text, x, y + 0.5);
        }
        Object.assign(this.#context, { fillStyle: colour(fill), globalAlpha: 1 }).fillText(text, x, y + 0.5);
    }

    /** Strokes the line through the points [x, y]. */
    line(points, stroke, { width = 1.5, alpha = 1, dash = [] } = {}) {
        const style = { strokeStyle: colour(stroke), lineWidth: width, lineJoin: "round", globalAlpha: alpha };
        Object.assign(this.#context, style).setLineDash(dash);
        this.#context.stroke(pathThrough(points));
    }

    /** Fills the polygon of the points [x, y]. */
    area(points, fill, alpha = 1) {
        Object.assign(this.#context, { fillStyle: colour(fill), globalAlpha: alpha }).fill(pathThrough(points));
    }

    /** Runs `paint` with everything outside the polygon masked. */
    clipped(points, paint) {
        this.#context.save();
        this.#context.clip(pathThrough(points));
        paint();
        this.#context.restore();
    }
}

function pathThrough(points) {
    const path = new Path2D();
    for (const [x, y] of points) path.lineTo(x, y);
    return path;
}

/** The graduations that have room for a label `room` pixels long: every one, every second one, and so on. */
export function labelledGraduations(scale, step, length, room) {
    const pitch = (length * step) / (scale.max - scale.min);
    return scale.graduations(step * Math.max(1, Math.ceil(room / pitch)));
}

/** A rectangle of a surface with a scale along each side. */
export class Plot {
    constructor(surface, xScale, yScale, { left = 0, top = 0, right = 0, bottom = 0 }) {
        Object.assign(this, { surface, xScale, yScale, left, top });
        this.right = surface.width - right;
        this.bottom = surface.height - bottom;
        this.width = this.right - left;
        this.height = this.bottom - top;
    }

    x(value) {
        return this.left + this.xScale.positionOf(value) * this.width;
    }

    y(value) {
        return this.bottom - this.yScale.positionOf(value) * this.height;
    }

    /** The points of `curve`, a function from an x value to a y value, close enough to look smooth. */
    trace(curve) {
        const count = Math.max(1, Math.round(this.width / TRACE_STEP));
        return Array.from({ length: count + 1 }, (_, index) => {
            const part = index / count;
            return [this.left + part * this.width, this.y(curve(this.xScale.valueAt(part)))];
        });
    }

    /** The polygon between a traced curve and the level `value`. */
    closeTo(points, value) {
        return [...points, [points.at(-1)[0], this.y(value)], [points[0][0], this.y(value)]];
    }

    /** The background and the horizontal lines, labelled on the left when there is a margin for that. */
    drawLevels(minorStep, majorStep) {
        const { surface, yScale, left, right } = this;
        surface.box(left, this.top, right, this.bottom, "well");
        const rule = (value, fill) => surface.box(left, this.y(value) - 0.5, right, this.y(value) + 0.5, fill);
        for (const value of yScale.graduations(minorStep)) rule(value, "grid-minor");
        for (const value of yScale.graduations(majorStep)) rule(value, "grid-major");
        if (left === 0) return;
        for (const value of labelledGraduations(yScale, majorStep, this.height, LINE_HEIGHT)) {
            surface.text(value, left - 4, this.y(value), { align: "right" });
        }
    }

    drawRuleAt(value, fill = "grid-minor") {
        this.surface.box(this.x(value) - 0.5, this.top, this.x(value) + 0.5, this.bottom, fill);
    }

    /** The vertical lines of a frequency axis; with `labels`, their frequencies below. */
    drawFrequencies({ labels }) {
        for (const hertz of LABELLED_HERTZ.filter((at) => at > this.xScale.min && at < this.xScale.max)) {
            const isDecade = Number.isInteger(Math.log10(hertz));
            this.drawRuleAt(hertz, isDecade ? "grid-major" : "grid-minor");
            if (!labels || (!isDecade && this.width < ALL_HERTZ_WIDTH)) continue;
            this.surface.text(formatFrequency(hertz), this.x(hertz), this.bottom + LINE_HEIGHT / 2 + 1);
        }
    }
}
