// The browser's copy of the instance's parameter model. It is plain JSON and never changed in place: every function
// here returns a new model that shares the untouched parts of the old one.

const CLASS_MEMBER = "tarvex_class";

/** What an instance sends in place of a password. */
export const HIDDEN_PASSWORD = "*password hidden*";

const isObject = (value) => typeof value === "object" && value !== null && !Array.isArray(value);
const memberOf = (value, key) => (value instanceof Object && Object.hasOwn(value, key) ? value[key] : undefined);

/** The steps from the root to a variable. An array element is written either gain.2 or gain[2]. */
export const pathOf = (name) => name.replace(/\[(\d+)\]/g, ".$1").split(".");

/** One spelling for all the ways to write a variable's name. */
export const canonicalName = (name) => pathOf(name).join(".");

export const valueAt = (model, path) => path.reduce(memberOf, model);

export const sameValue = (a, b) => a === b || (a instanceof Object && JSON.stringify(a) === JSON.stringify(b));

/** A copy of `model` that holds `value` at `path`. */
export function withValue(model, [key, ...rest], value) {
    const member = rest.length > 0 ? withValue(memberOf(model, key), rest, value) : value;
    return Array.isArray(model) ? Object.assign([...model], { [key]: member }) : { ...model, [key]: member };
}

/** The argument of a `set` that carries the model's values at `paths`. Arrays travel whole. */
export function setArgument(model, paths) {
    return paths.reduce((argument, path) => {
        const firstArray = path.findIndex((_, depth) => Array.isArray(valueAt(model, path.slice(0, depth))));
        const sent = firstArray < 0 ? path : path.slice(0, firstArray);
        return withValue(argument, sent, valueAt(model, sent));
    }, {});
}

/** The model after a `get` or `change` answer. A part that the answer leaves as it was stays the same object. */
export function merge(kept, incoming) {
    if (incoming === null) return kept;
    if (isObject(incoming) && !(CLASS_MEMBER in incoming)) return mergeMembers(isObject(kept) ? kept : {}, incoming);

    const next = isObject(incoming) ? applyClassValue(kept, incoming[CLASS_MEMBER]) : incoming;
    return sameValue(kept, next) ? kept : next;
}

function mergeMembers(kept, incoming) {
    let merged = kept;
    for (const [key, value] of Object.entries(incoming)) {
        const member = merge(memberOf(kept, key), value);
        if (member !== memberOf(kept, key)) merged = { ...merged, [key]: member };
    }
    return merged;
}

function applyClassValue(kept, change) {
    if (change.name === "stack") return applyToStack(kept, change);
    if (change.name === "map") return applyToMap(kept, change);
    console.warn(`Unknown ${CLASS_MEMBER}`, change.name);
    return kept;
}

function applyToStack(kept, { set, prune = 0, pop = 0, push = [] }) {
    if (set) return set;
    if (!Array.isArray(kept)) throw new Error('Initial stack creation should have "set" property');
    return [...kept.slice(prune, Math.max(0, kept.length - pop)), ...push];
}

function applyToMap(kept, { prune, remove = [], set = {} }) {
    const remaining = prune ? [] : Object.entries(kept ?? {}).filter(([key]) => !remove.includes(key));
    return { ...Object.fromEntries(remaining), ...set };
}

/** The JSON text of a part of the model, with hidden passwords left empty. */
export const exportText = (value) => JSON.stringify(value, (_, member) => (member === HIDDEN_PASSWORD ? "" : member));
