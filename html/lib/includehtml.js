// Assembles a page from its fragments.

async function include(placeholder, queue) {
    const name = placeholder.getAttribute("html-include");
    const answer = await fetch(`${name}.html`).catch(() => undefined);
    if (!answer?.ok) {
        $(placeholder).replaceWith($("<label>", { class: "include-failed", text: `${name}: Page not found` }));
        return;
    }

    // Scripts are kept: until the server has generated its pages, it sends one that reloads the page when it has.
    const $fragment = $($.parseHTML(await answer.text(), document, true));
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
    await Promise.all([includeAll($("[html-include]"), queue), document.fonts.load("1em Inter")]);
    for (const name of queue.reverse()) functions[name]();
}
