// Chooses the theme before the page is first drawn. The page links the sheets of all themes, the default one first.

const themes = (() => {
    const STORAGE_KEY = "theme";
    const FORMER_NAMES = new Map([
        ["tarvex_dark_highcontrast", "round_dark"],
        ["tarvex_default", "round_white"],
        ["tarvex_white", "round_white"],
    ]);

    const sheets = [...document.querySelectorAll("link[data-theme]")];
    const stored = localStorage.getItem(STORAGE_KEY);
    const chosen = sheets.find((sheet) => sheet.dataset.theme === (FORMER_NAMES.get(stored) ?? stored)) ?? sheets[0];
    for (const sheet of sheets) sheet.disabled = sheet !== chosen;

    addEventListener("storage", ({ key }) => {
        if (key === STORAGE_KEY) location.reload();
    });

    return {
        all: sheets.map(({ dataset }) => ({ path: dataset.theme, title: dataset.title })),
        current: chosen.dataset.theme,
        choose(path) {
            localStorage.setItem(STORAGE_KEY, path);
            location.reload();
        },
    };
})();
