// Moves a part of the model, such as one row of a table, to and from a file.

import { msgBoxOk } from "./control/txdialog.js";
import { chooseFiles, readJsonFile, saveFile } from "./script.js";

const DEFAULT_EXTENSION = "json";

export function saveSubtree(variable, { name, extension }) {
    if (document.wssl) saveFile(`${name}.${extension || DEFAULT_EXTENSION}`, document.wssl.export_json(variable));
}

export async function loadSubtree(variable, { extension }) {
    const [file] = await chooseFiles(extension || DEFAULT_EXTENSION);
    if (!file) return;
    const content = await readJsonFile(file);
    if (content === undefined) msgBoxOk("Invalid Data");
    else document.wssl?.import_json(variable, JSON.stringify(content));
}
