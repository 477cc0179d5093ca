// The monitor page: the meters and nothing else.

import "../lib/control/txbase.js";
import "../lib/control/txfreqedit.js";
import "../lib/control/txhistory.js";
import "../lib/control/txled.js";
import "../lib/control/txvumeter.js";
import { includeHTML } from "../lib/includehtml.js";
import { connect } from "../lib/session.js";
import { initErrorBlinking } from "./status.js";

const processTitle = document.title;

await includeHTML();
$(document.body).init_wsjquery();
$(document.body).follow("processorname", (name) => (document.title = `${name} - ${processTitle}`));
initErrorBlinking();
connect();
