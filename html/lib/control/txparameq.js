// The curve of a parametric equaliser. A band's point is dragged, or moved by the arrow keys, for frequency and gain,
// and wheeled for Q.

import { bandColour, LINE_HEIGHT, Plot, Surface } from "../canvas.js";
import { equaliserGain, wheeledQ } from "../curves.js";
import { followOwnValue } from "../frame.js";
import { onDrag, onWheel, showBubbleOver } from "../gestures.js";
import { formatSigned, Scale } from "../scale.js";
import { asArray } from "../script.js";
import { defineWidget } from "../wsjquery-class.js";

const FREQUENCIES = new Scale({ min: 20, max: 20000, log: true });
const GAIN_STEP_DB = 0.1;
const MINOR_GRID_DB = 3;
const MAJOR_GRID_DB = 6;
const MARGINS = { left: 24, top: 8, right: 8, bottom: LINE_HEIGHT + 2 };
const KEY_MOVES = { ArrowLeft: ["freq", -1], ArrowRight: ["freq", 1], ArrowDown: ["gain", -1], ArrowUp: ["gain", 1] };

class Equaliser {
    #values = { gain: [], freq: [], Q: [], on: [] };
    #points = [];
    #plot;

    constructor($graph) {
        const { vargain, varfreq, varq, varon } = $graph[0].dataset;
        this.$graph = $graph;
        this.names = { gain: vargain, freq: varfreq, Q: varq, on: varon };
        this.editable = !$graph.hasClass("parameq-displayonly");
        this.miniature = $graph.hasClass("parameq-nozoom");
        this.gains = new Scale({
            min: $graph.numberAttr("mingain", -10),
            max: $graph.numberAttr("maxgain", 10),
            step: GAIN_STEP_DB,
        });

        const surface = new Surface($graph, () => this.#paint(surface));
        for (const [part, name] of Object.entries(this.names)) {
            const store = (value) => {
                this.#values[part] = asArray(value);
                surface.invalidate();
            };
            followOwnValue($graph, store, name);
        }
        $graph.init_bypass({ passive: !this.editable });
    }

    get #bands() {
        const { gain, freq, Q, on } = this.#values;
        const count = Math.min(gain.length, freq.length, Q.length);
        return Array.from({ length: count }, (_, i) => ({ gain: gain[i], freq: freq[i], Q: Q[i], on: on[i] ?? true }));
    }

    #paint(surface) {
        const plot = (this.#plot = new Plot(surface, FREQUENCIES, this.gains, this.miniature ? {} : MARGINS));
        const bands = this.#bands;
        plot.drawLevels(this.miniature ? undefined : MINOR_GRID_DB, MAJOR_GRID_DB);
        if (!this.miniature) plot.drawFrequencies({ labels: true });

        const curveOf = (some) => plot.trace((hertz) => equaliserGain(some, hertz));
        bands.forEach((band, index) => {
            surface.area(plot.closeTo(curveOf([band]), 0), bandColour(index, bands.length), 0.3);
        });
        surface.line(curveOf(bands), this.miniature ? "accent" : "text");
        if (this.editable) bands.forEach((band, index) => this.#placePoint(band, index, bands.length));
    }

    #placePoint(band, index, count) {
        this.#points[index] ??= this.#makePoint(index);
        this.#points[index].toggleClass("eq-point-off", !band.on).css({
            left: this.#plot.x(band.freq),
            top: this.#plot.y(band.gain),
            "--colour": `var(--${bandColour(index, count)})`,
        });
    }

    #makePoint(index) {
        const label = this.$graph.listAttr("dims")[index] ?? `Band ${index + 1}`;
        const $point = $("<div class='eq-point' tabindex='0'>").text(index + 1);
        const describeBand = () => {
            const { freq, gain, Q } = this.#bands[index];
            return `${label}: ${Math.round(freq)} Hz, ${formatSigned(gain, 1)} dB, Q ${Q.toFixed(2)}`;
        };
        const send = (changes) => {
            const parts = Object.keys(changes);
            const names = parts.map((part) => this.names[part]);
            const values = parts.map((part) => this.#values[part].with(index, changes[part]));
            this.$graph.sendValue(names, values);
            showBubbleOver($point, describeBand());
        };

        let grabbed;
        onDrag($point, {
            start: () => (grabbed = this.#bands[index]),
            move: ({ dx, dy }) =>
                send({
                    freq: Math.round(FREQUENCIES.valueAt(FREQUENCIES.positionOf(grabbed.freq) + dx / this.#plot.width)),
                    gain: this.gains.snapTo(this.gains.positionOf(grabbed.gain) - dy / this.#plot.height),
                }),
        });
        onWheel($point, (direction) => send({ Q: wheeledQ(this.#bands[index].Q, direction) }));
        // The keys reach a point that another covers, since each point takes the focus in turn.
        $point.on("keydown", (event) => {
            const [part, direction] = KEY_MOVES[event.key] ?? [];
            if (!part) return;
            event.preventDefault();
            const scale = part === "freq" ? FREQUENCIES : this.gains;
            send({ [part]: scale.wheeled(this.#bands[index][part], direction) });
        });
        return $point.tip(describeBand).appendTo(this.$graph);
    }
}

defineWidget("parameq", { ".wsserverlink-parameq": ($graph) => new Equaliser($graph) });
