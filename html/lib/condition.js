// Conditions such as `vu.in.standby && preset.setup.mode != "TZ"`, which show, hide, enable and disable elements.
// They are parsed into functions: a value from the model is never part of any text that is run.

const MAX_PARENTHESES = 50;
const TOKEN = /\s*(&&|\|\|?|[!<>=]=|[<>=!()]|"[^"]*"|'[^']*'|[\w%:;][\w%:;@.[\] -]*|[-+.][\d.]+)\s*/gy;

const COMPARISONS = new Map([
    ["=", (a, b) => a === b],
    ["==", (a, b) => a === b],
    ["!=", (a, b) => a !== b],
    ["<", (a, b) => a < b],
    ["<=", (a, b) => a <= b],
    [">", (a, b) => a > b],
    [">=", (a, b) => a >= b],
]);

/** A recursive descent over the tokens. Each rule returns a function of the variables' values. */
class Parser {
    names = new Set();
    #parentheses = 0;
    #text;
    #tokens;

    constructor(text) {
        const matches = [...text.matchAll(TOKEN)];
        this.#text = text;
        this.#tokens = matches.map((match) => match[1].trimEnd());
        this.#expect(matches.map((match) => match[0]).join("") === text);
    }

    parse() {
        const test = this.#anyOf();
        this.#expect(this.#tokens.length === 0);
        return test;
    }

    /** A single bar separates the alternatives of a variable path, of which one must hold. */
    #anyOf() {
        const terms = [this.#allOf()];
        while (this.#accept("||") || this.#accept("|")) terms.push(this.#allOf());
        return (values) => terms.some((term) => term(values));
    }

    #allOf() {
        const terms = [this.#term()];
        while (this.#accept("&&")) terms.push(this.#term());
        return (values) => terms.every((term) => term(values));
    }

    #term() {
        if (this.#accept("!")) {
            const negated = this.#term();
            return (values) => !negated(values);
        }
        if (this.#accept("(")) {
            this.#expect(++this.#parentheses <= MAX_PARENTHESES);
            const inner = this.#anyOf();
            this.#expect(this.#accept(")"));
            return inner;
        }
        return this.#comparison();
    }

    #comparison() {
        const name = this.#take(/^[\w%:;]/);
        this.names.add(name);
        const compare = COMPARISONS.get(this.#tokens[0]);
        if (!compare) return (values) => Boolean(values.get(name));

        this.#tokens.shift();
        const literal = this.#take(/^[^&|!<>=()]/);
        if (Number.isFinite(Number(literal))) return (values) => compare(Number(values.get(name)), Number(literal));
        const text = /^["']/.test(literal) ? literal.slice(1, -1) : literal;
        return (values) => compare(String(values.get(name)), text);
    }

    #accept(token) {
        return this.#tokens[0] === token && Boolean(this.#tokens.shift());
    }

    #take(pattern) {
        this.#expect(pattern.test(this.#tokens[0] ?? ""));
        return this.#tokens.shift();
    }

    #expect(holds) {
        if (!holds) throw new SyntaxError(`Invalid condition: ${this.#text}`);
    }
}

/**
 * Returns the `names` of the condition's variables and `evaluate`, which takes a Map of their values and gives
 * undefined until all of them are known. Throws on a malformed condition; `evaluate` throws on an array value.
 */
export function parseCondition(text) {
    const parser = new Parser(text);
    const test = parser.parse();
    const names = [...parser.names];

    function evaluate(values) {
        const array = names.find((name) => Array.isArray(values.get(name)));
        if (array) throw new TypeError(`The array ${array} can not be used in the condition ${text}`);
        return names.every((name) => values.has(name)) ? test(values) : undefined;
    }
    return { names, evaluate };
}
