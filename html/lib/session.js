// Keeps a page connected to its instance and its login alive.

import { msgBoxOk } from "./control/txdialog.js";
import { delay } from "./script.js";
import { ws_server_link } from "./ws.js";

const REOPEN_DELAY_MS = 2000;
const SESSION_CHECK_MS = 5000;
const KEEP_ALIVE_MS = 60000;
const HTTP_FORBIDDEN = 403;

/** The status with which the server answers for this session; 0 when it does not answer. */
async function sessionStatus(signal) {
    const answer = await fetch("refresh", { cache: "no-store", signal }).catch(() => undefined);
    return answer?.status ?? 0;
}

let leaving;
function leaveLoggedOut() {
    leaving ??= msgBoxOk("You've been logged out").then(() => location.assign("."));
}

/** Asks the server to keep the login, and leaves once it refuses. A server that does not answer may be restarting. */
export async function keepSessionAlive() {
    do {
        await delay(KEEP_ALIVE_MS);
    } while ((await sessionStatus()) !== HTTP_FORBIDDEN);
    leaveLoggedOut();
}

function showPage() {
    $(".splash").remove();
    $(".waitlogin").removeClass("waitlogin");
    $(document.body).trigger("onlogin");
}

/** Hands the link to all controls, or takes it from them. The page says so while its meters stand still. */
function handOver(link) {
    $(document.body).toggleClass("offline", !link).init_wssl(link);
}

/** Opens the page's link, `document.wssl`, and opens it again whenever it ends. */
export function connect({ checkSession = false } = {}) {
    function discardLink() {
        const link = document.wssl;
        document.wssl = undefined;
        link.close();
    }

    async function reopen() {
        handOver(undefined);
        const status = checkSession ? await sessionStatus(AbortSignal.timeout(SESSION_CHECK_MS)) : 0;
        if (status === HTTP_FORBIDDEN) leaveLoggedOut();
        else setTimeout(open, REOPEN_DELAY_MS);
    }

    function open() {
        const link = (document.wssl ??= new ws_server_link(discardLink, showPage));
        link.on("open", () => {
            handOver(link);
            link.refresh();
        });
        link.on("close", reopen);
        link.open();
    }

    open();
}
