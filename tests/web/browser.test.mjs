// A caller from a web browser, served the way the operator's guide says: its quick try pasted
// into a shell as an operator would (socat starting one game per connection on a
// pseudo-terminal, websockify serving the page of examples/web and bridging it to that port), as
// the game's user, on 127.0.0.1, with only the folders, the program and the ports changed.
// Headless Chromium loads the page, goes through the title screen and set-up with an accented
// name, makes a move with the keypad keys and reads the board back from xterm.js's buffer; then
// the page is closed, which must hang the run up (exit code 1) and leave nothing running.
//
// Settings: TANGORYL_PROGRAM (the game to serve, required), TANGORYL_CHROMIUM (the browser;
// otherwise chromium on PATH), TANGORYL_WEB_SCREENSHOT (where to save a picture of the board).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { spawn, execFileSync } from "node:child_process";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

const SOURCE = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const PROGRAM = process.env.TANGORYL_PROGRAM ?? "";
const STEP = 30_000; // generous: the machine may be busy
const AS_ROOT = process.getuid?.() === 0;
const NOBODY = 65534;

// What the guide's commands name, which the test changes.
const GAME_FOLDER = "/var/games/tangoryl";
const SITE_FOLDER = "/usr/local/share/tangoryl-web";
const INSTALLED_PROGRAM = "/usr/local/bin/tangoryl P1";
const AS_THE_GAME_USER = "sudo -u tangoryl ";
const GAME_PORT = "2325";
const WEB_PORT = "8023";

// The board's geometry on the screen (1-based columns and rows of the cells' centres).
const cell_x = (col) => 19 + 6 * col;
const cell_y = (row) => 4 + 3 * row;
const BLUE = "■";
const RED = "∙";
// The keypad's keys (as with Num Lock off: the browser sends them as cursor keys), and the board
// direction each stands for.
const KEYPAD = [
    { key: "Numpad7", col: -1, row: -1 },
    { key: "Numpad8", col: 0, row: -1 },
    { key: "Numpad9", col: 1, row: -1 },
    { key: "Numpad4", col: -1, row: 0 },
    { key: "Numpad6", col: 1, row: 0 },
    { key: "Numpad1", col: -1, row: 1 },
    { key: "Numpad2", col: 0, row: 1 },
    { key: "Numpad3", col: 1, row: 1 },
];

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The code blocks under the guide's heading, one command per block as an operator would paste it.
function guide_commands(heading) {
    const lines = fs.readFileSync(path.join(SOURCE, "docs/OPERATORS.md"), "utf8").split("\n");
    const blocks = [];
    let block = "";
    let inside = false;
    for (const line of lines) {
        if (line.startsWith("#")) {
            inside = line === heading;
        }
        if (inside && line.startsWith("    ")) {
            block += line.slice(4) + "\n";
        } else if (block !== "") {
            blocks.push(block);
            block = "";
        }
    }
    return blocks;
}

function free_port() {
    return new Promise((resolve, reject) => {
        const server = net.createServer();
        server.on("error", reject);
        server.listen(0, "127.0.0.1", () => {
            const { port } = server.address();
            server.close(() => resolve(port));
        });
    });
}

// True when something listens on that port of 127.0.0.1.
function listening_on(port) {
    const wanted = `0100007F:${port.toString(16).toUpperCase().padStart(4, "0")}`;
    return fs
        .readFileSync("/proc/net/tcp", "utf8")
        .split("\n")
        .slice(1)
        .some((line) => {
            const fields = line.trim().split(/\s+/);
            return fields[1] === wanted && fields[3] === "0A";
        });
}

// Every process: its id, process group, and the folder it works in (null for a zombie).
function processes() {
    const found = [];
    for (const name of fs.readdirSync("/proc")) {
        if (!/^\d+$/.test(name)) {
            continue;
        }
        try {
            const stat = fs.readFileSync(`/proc/${name}/stat`, "utf8");
            const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
            let cwd = null;
            try {
                cwd = fs.readlinkSync(`/proc/${name}/cwd`);
            } catch {
                // a zombie, or gone
            }
            let exe = null;
            try {
                exe = fs.readlinkSync(`/proc/${name}/exe`);
            } catch {
                // the same
            }
            found.push({
                pid: Number(name),
                state: fields[0],
                group: Number(fields[2]),
                uid: fs.statSync(`/proc/${name}`).uid,
                cwd,
                exe,
            });
        } catch {
            // ended while being looked at
        }
    }
    return found;
}

// Waits until condition() gives something; what (a text, or a function that makes it at the
// time) says what was waited for when it never came.
async function wait_until(what, condition, within = STEP) {
    const deadline = Date.now() + within;
    for (;;) {
        const result = await condition();
        if (result) {
            return result;
        }
        if (Date.now() >= deadline) {
            const described = typeof what === "function" ? what() : what;
            assert.fail(`${described}: not within ${within / 1000} s`);
        }
        await sleep(100);
    }
}

const state = {
    root: null,
    launchers: [], // the shells of the guide's commands, each in a process group of its own
    context: null,
};

function folder(name, mode = 0o755) {
    const made = path.join(state.root, name);
    fs.mkdirSync(made, { mode });
    fs.chmodSync(made, mode);
    if (AS_ROOT) {
        fs.chownSync(made, NOBODY, NOBODY);
    }
    return made;
}

function launch(command, log, settings = {}) {
    const output = fs.openSync(log, "a");
    const child = spawn("/bin/sh", ["-c", command], {
        cwd: "/",
        detached: true, // a process group of its own, ended whole at the end
        stdio: ["ignore", output, output],
        env: { PATH: process.env.PATH, HOME: state.home, LANG: "C.UTF-8", ...settings },
        ...(AS_ROOT ? { uid: NOBODY, gid: NOBODY } : {}),
    });
    fs.closeSync(output);
    const launcher = { child, log, exited: false };
    child.on("exit", () => {
        launcher.exited = true;
    });
    state.launchers.push(launcher);
    return launcher;
}

function end_group(launcher, signal) {
    try {
        process.kill(-launcher.child.pid, signal);
    } catch {
        // already gone
    }
}

function chromium_path() {
    if (process.env.TANGORYL_CHROMIUM) {
        return process.env.TANGORYL_CHROMIUM;
    }
    for (const dir of (process.env.PATH ?? "").split(":")) {
        for (const name of ["chromium", "chromium-browser"]) {
            const candidate = path.join(dir, name);
            try {
                fs.accessSync(candidate, fs.constants.X_OK);
                return candidate;
            } catch {
                // not here
            }
        }
    }
    return null;
}

// The screen as xterm.js holds it: 25 rows of 80 cells, each its character and colours.
async function read_screen(page) {
    return page.evaluate(() => {
        const buffer = window.tangoryl.terminal.buffer.active;
        const rows = [];
        for (let y = 0; y < 25; ++y) {
            const line = buffer.getLine(buffer.viewportY + y);
            const cells = [];
            for (let x = 0; x < 80; ++x) {
                const cell = line?.getCell(x);
                cells.push({
                    char: cell?.getChars() || " ",
                    fg: cell?.isFgPalette() ? cell.getFgColor() : -1,
                    bg: cell?.isBgPalette() ? cell.getBgColor() : -1,
                });
            }
            rows.push(cells);
        }
        return rows;
    });
}

const listed = (found) =>
    JSON.stringify(found.map((p) => ({ pid: p.pid, exe: p.exe, cwd: p.cwd, state: p.state })));

const row_text = (screen, row) => screen[row - 1].map((cell) => cell.char).join("");
const text_at = (screen, col, row, length) =>
    row_text(screen, row).slice(col - 1, col - 1 + length);
const dump = (screen) => screen.map((_, i) => row_text(screen, i + 1).trimEnd()).join("\n");

async function wait_for_text(page, text, where = null) {
    let last = null;
    try {
        return await wait_until(`"${text}" on the screen`, async () => {
            last = await read_screen(page);
            if (where) {
                return text_at(last, where.col, where.row, text.length) === text && last;
            }
            return last.some((_, i) => row_text(last, i + 1).includes(text)) && last;
        });
    } catch (error) {
        throw new Error(`${error.message}; the screen:\n${last ? dump(last) : "(none)"}`);
    }
}

// The 8 x 6 cells of the board as the screen shows them: "B", "R" or "." for each.
function board_of(screen) {
    const board = [];
    for (let col = 0; col < 8; ++col) {
        board.push([]);
        for (let row = 0; row < 6; ++row) {
            const cell = screen[cell_y(row) - 1][cell_x(col) - 1];
            const piece = { [BLUE]: "B", [RED]: "R", " ": "." }[cell.char];
            board[col].push(piece ?? "?");
        }
    }
    return board;
}

const on_board = (col, row) => col >= 0 && col < 8 && row >= 0 && row < 6;

// A jump of Blue's: a piece that touches a Red one and the direction of that Red piece, a
// diagonal one first (the keypad's corner keys), the first in reading order.
function choose_jump(board) {
    const ordered = [...KEYPAD].sort((a, b) => Math.abs(b.col * b.row) - Math.abs(a.col * a.row));
    for (const direction of ordered) {
        for (let row = 0; row < 6; ++row) {
            for (let col = 0; col < 8; ++col) {
                const to = { col: col + direction.col, row: row + direction.row };
                const opposing = on_board(to.col, to.row) && board[to.col][to.row] === "R";
                if (board[col][row] === "B" && opposing) {
                    return { from: { col, row }, to, key: direction.key };
                }
            }
        }
    }
    return null;
}

// The board after Blue's jump: the square left empties, the piece landed on and every Red piece
// around it turn Blue.
function after_jump(board, jump) {
    const next = board.map((column) => [...column]);
    next[jump.from.col][jump.from.row] = ".";
    for (let col = jump.to.col - 1; col <= jump.to.col + 1; ++col) {
        for (let row = jump.to.row - 1; row <= jump.to.row + 1; ++row) {
            if (on_board(col, row) && next[col][row] === "R") {
                next[col][row] = "B";
            }
        }
    }
    next[jump.to.col][jump.to.row] = "B";
    return next;
}

// A player's share of the 48 cells as the panel shows it: to one decimal, a half to the even
// digit (27 pieces are 56.25%, shown 56.2%).
function share_of(pieces) {
    const tenths_times_six = pieces * 125; // pieces / 48 * 1000, times 6
    let tenths = Math.floor(tenths_times_six / 6);
    const rest = tenths_times_six % 6;
    if (rest > 3 || (rest === 3 && tenths % 2 === 1)) {
        tenths += 1;
    }
    return `${Math.floor(tenths / 10)}.${tenths % 10}%`;
}

const board_picture = (board) =>
    [0, 1, 2, 3, 4, 5].map((row) => board.map((column) => column[row]).join("")).join("\n");

before(() => {
    assert.ok(PROGRAM !== "" && fs.existsSync(PROGRAM), "TANGORYL_PROGRAM names no built game");
    for (const tool of ["/usr/bin/socat", "/usr/bin/websockify"]) {
        assert.ok(fs.existsSync(tool), `${tool} is missing: install socat and websockify`);
    }
    state.root = fs.mkdtempSync(path.join(os.tmpdir(), "tangoryl-web-"));
    fs.chmodSync(state.root, 0o755);
    state.home = folder("home", 0o700);
});

after(async () => {
    if (state.context) {
        await state.context.close().catch(() => {});
    }
    for (const launcher of state.launchers) {
        end_group(launcher, "SIGKILL");
    }
    // What the connections started has sessions of its own.
    if (state.game_folder) {
        for (const process_ of processes()) {
            if (process_.cwd === state.game_folder) {
                try {
                    process.kill(process_.pid, "SIGKILL");
                } catch {
                    // gone
                }
            }
        }
    }
    if (state.root) {
        fs.rmSync(state.root, { recursive: true, force: true });
    }
});

test("the guide's quick try serves the page as the game's user on this machine only", () => {
    const commands = guide_commands("### A quick try in a browser");
    assert.equal(commands.length, 2, "two commands: the game's port and the bridge");
    const start = `cd ${GAME_FOLDER} &&\n${AS_THE_GAME_USER}`;
    const [game, bridge] = commands;
    assert.ok(game.startsWith(start + "socat "), game);
    assert.ok(game.includes(`TCP-LISTEN:${GAME_PORT},bind=127.0.0.1,`), game);
    assert.ok(game.includes(`TANGORYL_CHARSET=utf-8 ${INSTALLED_PROGRAM},pty,`), game);
    // Without end-close socat ends the game with SIGTERM, not by hanging its terminal up.
    assert.ok(game.includes(",end-close'"), game);
    assert.ok(bridge.startsWith(AS_THE_GAME_USER + "websockify "), bridge);
    const bridged = `--web ${SITE_FOLDER} 127.0.0.1:${WEB_PORT} 127.0.0.1:${GAME_PORT}`;
    assert.ok(bridge.includes(bridged), bridge);

    // The systemd units run the same: the per-connection service the game's command, the
    // bridge's service the bridge's.
    const unit = (name) => fs.readFileSync(path.join(SOURCE, "examples/web", name), "utf8");
    const exec_start = (text) => text.split("\n").find((line) => line.startsWith("ExecStart="));
    const game_exec = exec_start(unit("tangoryl-web-game@.service"));
    const game_run = `"EXEC:/usr/bin/env TANGORYL_CHARSET=utf-8 ${INSTALLED_PROGRAM},pty,`;
    assert.ok(game_exec?.includes(game_run), game_exec);
    const quoted = game.match(/'(EXEC:[^']*)'/)?.[1];
    assert.ok(quoted && game_exec.includes(`"${quoted}"`), `${game_exec} runs ${quoted}`);
    assert.ok(unit("tangoryl-web-game.socket").includes(`ListenStream=127.0.0.1:${GAME_PORT}\n`));
    const bridge_exec = exec_start(unit("tangoryl-web.service"));
    assert.ok(bridge_exec?.endsWith(bridged), bridge_exec);
});

const UNITS = ["tangoryl-web.service", "tangoryl-web-game.socket", "tangoryl-web-game@.service"];

test("systemd accepts the example units", () => {
    const analyze = "/usr/bin/systemd-analyze";
    assert.ok(fs.existsSync(analyze), `${analyze} is missing: install systemd`);
    const units = fs.mkdtempSync(path.join(state.root, "units-"));
    for (const name of UNITS) {
        fs.copyFileSync(path.join(SOURCE, "examples/web", name), path.join(units, name));
    }
    // A template is read through one of its instances.
    const read = UNITS.map((name) => path.join(units, name.replace("@.", "@1.")));
    try {
        execFileSync("systemd-analyze", ["verify", "--man=no", ...read], {
            stdio: ["ignore", "pipe", "pipe"],
            encoding: "utf8",
        });
    } catch (error) {
        assert.fail(`systemd-analyze verify: ${error.stderr || error.message}`);
    }
});

test("a caller plays from the page in UTF-8, and closing it hangs the run up", async () => {
    const executable = chromium_path();
    assert.ok(executable, "no chromium on PATH: install chromium, or set TANGORYL_CHROMIUM");

    // The page, the program and the game folder, where the game's user may read and write them.
    const site = folder("site");
    execFileSync(path.join(SOURCE, "examples/web/assemble"), [site], {
        stdio: ["ignore", "ignore", "inherit"],
    });
    const program_folder = folder("program");
    const program = path.join(program_folder, "tangoryl");
    fs.copyFileSync(PROGRAM, program);
    fs.chmodSync(program, 0o755);
    const endings = folder("endings");
    // The game, with a note of its exit code; it ignores the hang-up signal itself so that the
    // game, which takes it, is the one that decides how the run ends.
    const witness = path.join(program_folder, "tangoryl-noted");
    const script = [
        "#!/bin/sh",
        "trap '' HUP",
        `${program} "$@"`,
        "code=$?",
        `echo "$code" >${endings}/run-$$`,
        'exit "$code"',
    ];
    fs.writeFileSync(witness, script.join("\n") + "\n", { mode: 0o755 });
    state.game_folder = folder("game");
    const logs = folder("logs");
    state.game_log = path.join(logs, "tangoryl.log");

    // The guide's two commands on free ports; P2 rather than P1: the machine's first serial port
    // is not ours. A port taken by another program meanwhile means trying again elsewhere.
    const [game_command, bridge_command] = guide_commands("### A quick try in a browser");
    let web_port = 0;
    for (let attempt = 0; attempt < 5 && web_port === 0; ++attempt) {
        const game_port = await free_port();
        const candidate = await free_port();
        if (candidate === game_port) {
            continue;
        }
        const change = (command) =>
            command
                .replaceAll(AS_THE_GAME_USER, "")
                .replaceAll(GAME_FOLDER, state.game_folder)
                .replaceAll(SITE_FOLDER, site)
                .replaceAll(INSTALLED_PROGRAM, `${witness} P2`)
                .replaceAll(GAME_PORT, String(game_port))
                .replaceAll(WEB_PORT, String(candidate));
        const launched = [
            // The game's log, which env passes on, tells how the run ended.
            launch(change(game_command), path.join(logs, "game-port.log"), {
                TANGORYL_LOG: state.game_log,
            }),
            launch(change(bridge_command), path.join(logs, "bridge.log")),
        ];
        const deadline = Date.now() + STEP;
        while (Date.now() < deadline) {
            if (listening_on(game_port) && listening_on(candidate)) {
                web_port = candidate;
                break;
            }
            if (launched.some((launcher) => launcher.exited)) {
                break;
            }
            await sleep(50);
        }
        if (web_port === 0) {
            launched.forEach((launcher) => end_group(launcher, "SIGKILL"));
        }
    }
    const messages = () =>
        fs
            .readdirSync(logs)
            .map((name) => `--- ${name}\n${fs.readFileSync(path.join(logs, name), "utf8")}`)
            .join("\n");
    assert.ok(web_port !== 0, `the guide's commands never listened, saying:\n${messages()}`);

    // What runs before the call: the shells and the two listeners.
    const groups = new Set(state.launchers.map((launcher) => launcher.child.pid));
    const of_the_service = () =>
        processes().filter(
            (p) => p.state !== "Z" && (groups.has(p.group) || p.cwd === state.game_folder),
        );
    const listeners = new Set(of_the_service().map((p) => p.pid));
    const of_the_call = () => of_the_service().filter((p) => !listeners.has(p.pid));

    const profile = path.join(state.root, "chromium-profile"); // a new one for each run
    state.context = await chromium.launchPersistentContext(profile, {
        executablePath: executable,
        headless: true,
        chromiumSandbox: !AS_ROOT, // as root Chromium starts only without its sandbox
        viewport: { width: 1120, height: 720 },
        args: [
            "--headless",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
        ],
        timeout: STEP,
    });
    const page = state.context.pages()[0] ?? (await state.context.newPage());
    const problems = [];
    page.on("pageerror", (error) => problems.push(error.message));
    await page.goto(`http://127.0.0.1:${web_port}/`, { timeout: STEP });
    await wait_until("the page's line to the game", () =>
        page.evaluate(() => window.tangoryl?.socket?.readyState === WebSocket.OPEN),
    );
    const size = await page.evaluate(() => {
        const term = window.tangoryl.terminal;
        return [term.cols, term.rows];
    });
    assert.deepEqual(size, [80, 25]);
    // The page sizes the screen to the window: all of it in sight, and filling it one way.
    const fitted = await page.evaluate(() => {
        const box = window.tangoryl.terminal.element.querySelector(".xterm-screen");
        const { left, top, right, bottom } = box.getBoundingClientRect();
        return { left, top, right, bottom, width: window.innerWidth, height: window.innerHeight };
    });
    assert.ok(
        fitted.left >= 0 && fitted.top >= 0 && fitted.right <= fitted.width,
        JSON.stringify(fitted),
    );
    assert.ok(fitted.bottom <= fitted.height, JSON.stringify(fitted));
    const used = Math.max(
        (fitted.right - fitted.left) / fitted.width,
        (fitted.bottom - fitted.top) / fitted.height,
    );
    assert.ok(used > 0.75, `the screen fills ${Math.round(used * 100)}% of the window`);

    // The title screen, the question for instructions, two players, the names.
    await wait_for_text(page, "to begin.");
    await page.keyboard.press("Space");
    await wait_for_text(page, "Do you need instructions?");
    await page.keyboard.press("Enter");
    await wait_for_text(page, "Number of players? (1/2)");
    await page.keyboard.press("2");
    await wait_for_text(page, "Player one's name:");
    await page.keyboard.type("Zoé");
    await page.keyboard.press("Enter");
    await wait_for_text(page, "Player two's name:");
    await page.keyboard.press("Enter");

    // The board, dealt full: the names, the legend, 24 pieces of each in their colours.
    let screen = await wait_for_text(page, "Move [#,?]", { col: 2, row: 17 });
    assert.equal(text_at(screen, 3, 5, 11), "Zoé        ", dump(screen));
    assert.equal(text_at(screen, 67, 5, 11), "   Player 2", dump(screen));
    assert.equal(text_at(screen, 2, 7, 13), ` ${BLUE} Blue      `, dump(screen));
    assert.equal(text_at(screen, 66, 7, 13), `       Red ${RED} `, dump(screen));
    assert.equal(text_at(screen, 17, 3, 5), "┌───┐", "the boxes drawn from UTF-8");
    const dealt = board_of(screen);
    const count = (board, piece) => board.flat().filter((cell) => cell === piece).length;
    assert.equal(count(dealt, "B"), 24, board_picture(dealt));
    assert.equal(count(dealt, "R"), 24, board_picture(dealt));
    for (let col = 0; col < 8; ++col) {
        for (let row = 0; row < 6; ++row) {
            const cell = screen[cell_y(row) - 1][cell_x(col) - 1];
            // ANSI background 4 is the PC's blue, 1 its red.
            const background = dealt[col][row] === "B" ? 4 : 1;
            assert.equal(cell.bg, background, `the colours of cell ${col},${row}`);
        }
    }

    // Blue's move: the cursor, from the top left cell, to a piece with an arrow key and the
    // keypad, Enter to choose it, the keypad key of the direction to the Red piece, Enter to jump.
    // (The keypad's 5 sends nothing without Num Lock in xterm.js.)
    const jump = choose_jump(dealt);
    assert.ok(jump, `Blue has a move on\n${board_picture(dealt)}`);
    for (let col = 0; col < jump.from.col; ++col) {
        await page.keyboard.press("ArrowRight");
    }
    for (let row = 0; row < jump.from.row; ++row) {
        await page.keyboard.press("Numpad2");
    }
    await page.keyboard.press("Enter");
    await wait_for_text(page, "Jump [#,?]", { col: 2, row: 17 });
    await page.keyboard.press(jump.key);
    await page.keyboard.press("Enter");

    // Red's turn comes once the jump is made and shown.
    screen = await wait_for_text(page, "Move [#,?]", { col: 67, row: 17 });
    const expected = after_jump(dealt, jump);
    assert.equal(
        board_picture(board_of(screen)),
        board_picture(expected),
        `the board after Blue's jump from ${jump.from.col},${jump.from.row} with ${jump.key}`,
    );
    assert.equal(text_at(screen, 2, 17, 10).trim(), "", "Blue's prompt is gone");
    const share = share_of(count(expected, "B"));
    assert.equal(text_at(screen, 3, 11, share.length), share, dump(screen));

    if (process.env.TANGORYL_WEB_SCREENSHOT) {
        await page.screenshot({ path: process.env.TANGORYL_WEB_SCREENSHOT });
    }
    assert.deepEqual(problems, [], "the page ran without errors");

    // The run of this call: the game in the game folder, as the game's user.
    const game = of_the_call().find((p) => p.exe === program);
    assert.ok(game, `no game in the game folder; the call's processes: ${listed(of_the_call())}`);
    if (AS_ROOT) {
        assert.equal(game.uid, NOBODY, "the game runs as the user the guide's commands run as");
    }

    // The caller closes the page: the run is hung up and ends at once, saving nothing.
    await page.close();
    const ending = await wait_until("the run's end after the page was closed", () => {
        const noted = fs.readdirSync(endings);
        return noted.length > 0 && fs.readFileSync(path.join(endings, noted[0]), "utf8").trim();
    });
    assert.equal(ending, "1", "a hung-up run ends with exit code 1");
    assert.equal(fs.readdirSync(endings).length, 1, "one run for one call");
    const log = fs.readFileSync(state.game_log, "latin1");
    assert.match(log, / mode=remote end=hang-up /, "the game's log tells how the run ended");
    const scores = path.join(state.game_folder, "SCORES.DAT");
    assert.ok(!fs.existsSync(scores), "a lost caller saves nothing");
    const game_side = () => of_the_call().filter((p) => !p.exe?.includes("python"));
    await wait_until(
        () => `the end of socat's part of the call: ${listed(game_side())}`,
        () => game_side().length === 0,
    );

    // The browser gone, websockify's handlers of the page's requests end too: nothing of the call
    // is left but the two listeners, which wait for the next caller.
    await state.context.close();
    state.context = null;
    await wait_until(
        () => `the end of the call's processes: ${listed(of_the_call())}`,
        () => of_the_call().length === 0,
    );
    assert.ok(
        state.launchers.every((launcher) => !launcher.exited),
        `the listeners go on for the next caller; their messages:\n${messages()}`,
    );
});
