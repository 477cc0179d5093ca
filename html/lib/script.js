// Small helpers that all pages share: rights, lists, titles, the texts of values, and files.

import { pathOf } from "./mirror.js";
import { formatNumber } from "./scale.js";

export const right_none = 0;
export const right_read = 1;
export const right_write = 2;

/** The strongest thing that the bits of `right` allow. Nothing may be written that may not be read. */
export function setRight(right) {
    if (!(right & right_read)) return right_none;
    return right & right_write ? right_write : right_read;
}

/** The entries of an attribute such as "LO|HI". */
export const splitList = (text) => (text ? text.split("|") : []);

/** A variable's elements, whether it is an array or a single value. */
export const asArray = (value) => (Array.isArray(value) ? value : [value]);

/** Puts a channel's number (from 1) and index (from 0) into a title. */
export const channelTitle = (title, index) => title.replaceAll("%NUM%", index + 1).replaceAll("%IDX%", index);

/** The generated description of a variable, or of the array that it is an element of; empty when there is none. */
export function describe(name) {
    const path = pathOf(name);
    const owner = /^\d+$/.test(path.at(-1)) ? path.slice(0, -1) : path;
    return document.variabledescr?.getObjJSON(owner.join(".")) ?? {};
}

/** A value as the user reads it: numbers at their precision, switches and list entries by their titles. */
export function valueText(name, value, precision = describe(name).precision) {
    if (Array.isArray(value)) return value.map((element) => valueText(name, element, precision)).join(", ");
    if (typeof value === "number") return precision === undefined ? String(value) : formatNumber(value, precision);
    if (value instanceof Object) return JSON.stringify(value);
    return String(document.variabledescr?.replaceValueText(name, value) ?? value);
}

export const withUnit = (text, unit) => (unit ? `${text} ${unit}` : text);

/** Reads an ISO date, or the older form "2024-03-05 14:07:09", which is UTC. Nothing gives undefined. */
export function parseDate(text) {
    if (!text) return undefined;
    return new Date(text.includes(" ") ? `${text.replace(" ", "T")}Z` : text);
}

export const delay = (milliseconds) => new Promise((resolve) => setTimeout(resolve, milliseconds));

/** The characters that a file name may not hold on some system. */
export const FILE_NAME_FORBIDDEN = /[<>:"/\\|?*]/g;

/** The name of a download: the product, its serial number, the processor, then the file's own name. */
export function downloadName(fileName) {
    const { product, serial } = document.body.dataset;
    return [product, serial, document.wssl?.get_var_value("processorname"), fileName].filter(Boolean).join("-");
}

/** Has the browser fetch `address` as a file, without leaving the page. */
export function download(address, fileName = "") {
    Object.assign(document.createElement("a"), { href: address, download: fileName }).click();
}

export function saveFile(fileName, content) {
    const address = URL.createObjectURL(new Blob([content], { type: "application/octet-stream" }));
    download(address, fileName);
    URL.revokeObjectURL(address);
}

/** Lets the user choose files with the given extension. Cancelling gives none. */
export function chooseFiles(extension, { multiple = false } = {}) {
    const input = Object.assign(document.createElement("input"), { type: "file", accept: `.${extension}`, multiple });
    return new Promise((resolve) => {
        input.onchange = input.oncancel = () => resolve([...input.files]);
        input.click();
    });
}

/** The JSON value in a file, whose line breaks do not count; undefined when it holds none. */
export async function readJsonFile(file) {
    const text = await file.text();
    try {
        return JSON.parse(text.replace(/[\r\n]/g, ""));
    } catch {
        return undefined;
    }
}
