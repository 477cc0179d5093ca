// Assembles a page from its fragments.

/** The text of the fragment `name`; undefined when it cannot be had. */
export const fetchFragment = (name) =>
    fetch(`${name}.html`)
        .then((answer) => (answer.ok ? answer.text() : undefined))
        .catch(() => undefined);

async function include(placeholder, queue) {
    const name = placeholder.getAttribute("html-include");
    const html = await fetchFragment(name);
    if (html === undefined) {
        $(placeholder).replaceWith($("<label>", { class: "include-failed", text: `${name}: Page not found` }));
        return;
    }

    // Scripts are kept: until the server has generated its pages, it sends one that reloads the page when it has.
    const $fragment = $($.parseHTML(html, document, true));
    $(placeholder).replaceWith($fragment);
    await includeAll($fragment.find("[html-include]").addBack("[html-include]"), queue);
}

function includeAll($placeholders, queue) {
    queue.push(...$placeholders.map((_, placeholder) => placeholder.getAttribute("html-include-done")));
    return Promise.all($placeholders.toArray().map((placeholder) => include(placeholder, queue)));
}

/**
 * Replaces every element that has `html-include` by the fragment it names. When all have arrived, the `functions`
 * that their `html-include-done` attributes name run, the last one first.
 */
export async function includeHTML(functions = {}) {
    const queue = [];
    const font = document.fonts.load("1em Inter").catch(console.error); // texts are measured in it
    await Promise.all([includeAll($("[html-include]"), queue), font]);
    for (const name of queue.reverse()) functions[name]();
}
