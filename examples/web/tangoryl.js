// The caller's terminal: an 80 x 25 xterm.js screen in the PC's colours, joined to the game by a
// WebSocket to the bridge that served this page. Each page load is one call; closing the page or
// losing the line hangs that call up.
"use strict";

(function () {
    const COLUMNS = 80;
    const ROWS = 25;
    const FONT = '"Tangoryl Screen", "Terminus (TTF)", "Unifont", monospace';
    const SMALLEST_FONT = 8;
    const LARGEST_FONT = 48;

    // The colours of the PC's text screen, in the order of the ANSI colour numbers.
    const PC_COLOURS = {
        background: "#000000",
        foreground: "#aaaaaa",
        cursor: "#aaaaaa",
        black: "#000000",
        red: "#aa0000",
        green: "#00aa00",
        yellow: "#aa5500",
        blue: "#0000aa",
        magenta: "#aa00aa",
        cyan: "#00aaaa",
        white: "#aaaaaa",
        brightBlack: "#555555",
        brightRed: "#ff5555",
        brightGreen: "#55ff55",
        brightYellow: "#ffff55",
        brightBlue: "#5555ff",
        brightMagenta: "#ff55ff",
        brightCyan: "#55ffff",
        brightWhite: "#ffffff",
    };

    const line = document.getElementById("line");

    function tell(text) {
        line.textContent = text;
    }

    // The address of the bridge: the page's own host and folder, ws: or wss: as the page came.
    function socket_address() {
        const address = new URL("websockify", window.location.href);
        address.protocol = window.location.protocol === "https:" ? "wss:" : "ws:";
        address.hash = "";
        address.search = "";
        return address.href;
    }

    function send(socket, bytes) {
        if (socket.readyState === WebSocket.OPEN) {
            socket.send(bytes);
        }
    }

    // The largest font size at which the whole 80 x 25 screen fits the window.
    function fit(term) {
        const screen = term.element.querySelector(".xterm-screen");
        const room_width = window.innerWidth - 16;
        const room_height = window.innerHeight - 40;
        for (let tries = 0; tries < 4; ++tries) {
            const box = screen.getBoundingClientRect();
            if (box.width === 0 || box.height === 0) {
                return;
            }
            const size = term.options.fontSize;
            const scale = Math.min(room_width / box.width, room_height / box.height);
            let wanted = Math.floor(size * scale);
            if (wanted === size && (box.width > room_width || box.height > room_height)) {
                wanted = size - 1;
            }
            wanted = Math.max(SMALLEST_FONT, Math.min(LARGEST_FONT, wanted));
            if (wanted === size) {
                return;
            }
            term.options.fontSize = wanted;
        }
    }

    async function start() {
        // The font is served with the page; xterm.js measures its cells once it is there.
        try {
            await document.fonts.load('16px "Tangoryl Screen"');
        } catch (ignored) {
            // Another font of the list serves.
        }

        const term = new Terminal({
            cols: COLUMNS,
            rows: ROWS,
            fontFamily: FONT,
            fontSize: 16,
            fontWeightBold: "normal",
            drawBoldTextInBrightColors: true,
            customGlyphs: true,
            cursorBlink: false,
            scrollback: 0,
            theme: PC_COLOURS,
        });
        term.open(document.getElementById("terminal"));
        fit(term);
        window.addEventListener("resize", () => fit(term));

        const socket = new WebSocket(socket_address(), ["binary"]);
        socket.binaryType = "arraybuffer";
        // For the operator's own scripts and the project's test, which read the screen.
        window.tangoryl = { terminal: term, socket: socket };

        let connected = false;
        socket.addEventListener("open", () => {
            connected = true;
            // The add-on shows what the game sends. The keys go back as binary frames: the
            // add-on would send text frames, which websockify refuses by closing the line.
            term.loadAddon(new AttachAddon.AttachAddon(socket, { bidirectional: false }));
            const encoder = new TextEncoder();
            term.onData((keys) => send(socket, encoder.encode(keys)));
            term.onBinary((keys) =>
                send(socket, Uint8Array.from(keys, (c) => c.charCodeAt(0) & 0xff)),
            );
            term.focus();
            tell("Connected. The keypad or the arrow keys move, Enter chooses.");
        });
        socket.addEventListener("close", () => {
            tell(connected ? "The line is closed. Reload the page to call again."
                           : "Tangoryl cannot be reached just now. Try again later.");
        });
        document.getElementById("terminal").addEventListener("click", () => term.focus());
    }

    start();
})();
