// The frequency responses that the equaliser and crossover graphs draw.

import { clamp } from "./scale.js";

const DEFAULT_ORDER = 4;
const Q_WHEEL_FACTOR = 1.1;
const Q_STEP = 0.01;
const Q_MAX = 60;

export const decibels = (magnitude) => 20 * Math.log10(magnitude);

/** The magnitude of an analog peaking filter (`gain` in dB, `freq` in Hz) at `hertz`. */
function peakingMagnitude({ gain, freq, Q }, hertz) {
    const amplitude = 10 ** (gain / 40);
    const ratio = hertz / freq;
    const real = 1 - ratio * ratio;
    return Math.hypot(real, (ratio * amplitude) / Q) / Math.hypot(real, ratio / (amplitude * Q));
}

/** The response of all the bands that are on, in dB. */
export const equaliserGain = (bands, hertz) =>
    decibels(bands.reduce((product, band) => product * (band.on ? peakingMagnitude(band, hertz) : 1), 1));

/** The quality one wheel step up (`direction` 1) or down (-1). */
export function wheeledQ(Q, direction) {
    const next = direction > 0 ? Math.max(Q * Q_WHEEL_FACTOR, Q + Q_STEP) : Math.min(Q / Q_WHEEL_FACTOR, Q - Q_STEP);
    return clamp(Number(next.toFixed(2)), Q_STEP, Q_MAX);
}

/** The order of split `index`, from a list of texts whose last entry stands for all further splits. */
export function splitOrder(orders, index) {
    const order = Number.parseFloat(orders[Math.min(index, orders.length - 1)]);
    return Number.isNaN(order) ? DEFAULT_ORDER : order;
}

/** The magnitude at `hertz` of band `band` of a Butterworth crossover with the `splits` {freq, order}. */
export function crossoverMagnitude(splits, band, hertz) {
    const steepness = ({ freq, order }) => (hertz / freq) ** (2 * order);
    const highPass = band > 0 ? 1 / (1 + 1 / steepness(splits[band - 1])) : 1;
    const lowPass = band < splits.length ? 1 / (1 + steepness(splits[band])) : 1;
    return Math.sqrt(highPass * lowPass);
}
