// Ranges of values: where a value lies on a control, which values a control may take, and how they are written.

const POSITIONS = 100; // wheel steps from one end of a control to the other

export const clamp = (value, min, max) => Math.min(max, Math.max(min, value));

export const average = (values) => values.reduce((sum, value) => sum + value, 0) / values.length;

/** Drops the dust that binary fractions leave behind: 0.1 + 0.2 becomes 0.3. */
const tidy = (value) => Number(value.toFixed(9));

/** A precision is either a number of decimals (2) or the smallest difference that is shown (0.01). */
const decimalsOf = (precision) =>
    Number.isInteger(precision) ? precision : Math.max(0, Math.ceil(tidy(-Math.log10(precision))));

export function formatNumber(value, precision = 0.1) {
    const text = value.toFixed(decimalsOf(precision));
    return Number(text) === 0 ? text.replace("-", "") : text;
}

export function formatSigned(value, precision) {
    const text = formatNumber(value, precision);
    return Number(text) > 0 ? `+${text}` : text;
}

/** 800 is "800" and 1530 is "1.53k", or "1.5k" with two `digits`. */
export const formatFrequency = (hertz, digits = 3) =>
    hertz < 1000 ? String(Math.round(hertz)) : `${Number((hertz / 1000).toPrecision(digits))}k`;

/** Reads "1530", "1.53k" or "1.53 K" as hertz; anything else is NaN. */
export function parseFrequency(text) {
    const match = /^\s*(\d+\.?\d*|\.\d+)\s*(k?)\s*$/i.exec(text);
    return match ? tidy(Number(match[1]) * (match[2] ? 1000 : 1)) : NaN;
}

export class Scale {
    constructor({ min = 0, max = 1, step = 1, log = false } = {}) {
        Object.assign(this, { min, max, step, log: log && min > 0 });
    }

    /** 0 at the minimum and 1 at the maximum. */
    positionOf(value) {
        if (this.max === this.min) return 0;
        const inRange = clamp(value, this.min, this.max);
        return this.log
            ? Math.log(inRange / this.min) / Math.log(this.max / this.min)
            : (inRange - this.min) / (this.max - this.min);
    }

    valueAt(position) {
        const part = clamp(position, 0, 1);
        return this.log ? this.min * (this.max / this.min) ** part : this.min + part * (this.max - this.min);
    }

    /** The nearest value that lies a whole number of steps above the minimum. */
    align(value) {
        const steps = Math.round(tidy((value - this.min) / this.step));
        return clamp(tidy(this.min + steps * this.step), this.min, this.max);
    }

    /** The value that a control takes when it is moved to `position`. */
    snapTo(position) {
        return this.align(this.valueAt(this.log ? Math.round(position * POSITIONS) / POSITIONS : position));
    }

    /** The value one wheel step up (`direction` 1) or down (-1): a hundredth of the way, and at least one step. */
    wheeled(value, direction) {
        if (!this.log) {
            const steps = Math.max(1, Math.round((this.max - this.min) / POSITIONS / this.step));
            return this.align(value + direction * steps * this.step);
        }
        const moved = this.snapTo(this.positionOf(value) + direction / POSITIONS);
        return (moved - value) * direction > 0 ? moved : this.align(value + direction * this.step);
    }

    /** The multiples of `step` within the range. */
    graduations(step) {
        if (!(step > 0)) return [];
        const first = Math.ceil(tidy(this.min / step));
        const count = Math.floor(tidy(this.max / step)) - first + 1;
        return Array.from({ length: count }, (_, index) => tidy((first + index) * step));
    }
}

/** Moves all `values` by the same whole steps, to bring their average near `target`. One at a limit stops all. */
export function moveTogether(values, target, { min, max, step }) {
    const roomBelow = Math.min(0, min - Math.min(...values));
    const roomAbove = Math.max(0, max - Math.max(...values));
    const steps = Math.round(tidy((target - average(values)) / step));
    const shift = clamp(steps * step, roomBelow, roomAbove);
    return values.map((value) => tidy(value + shift));
}
