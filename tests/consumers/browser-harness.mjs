// What the browser tests share: their flags, a local server of the test's pages and its work
// folder, headless Chromium, and the report with its exit status.
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';

import {chromium} from 'playwright-core';

// --name VALUE pairs into {name: VALUE}; throws `give ${usage}` when a required one is missing.
export function options(required, usage) {
    const out = {};
    const argv = process.argv.slice(2);
    for (let i = 0; i < argv.length; i += 2) {
        if (!argv[i].startsWith('--') || i + 1 >= argv.length) throw new Error(`unexpected argument ${argv[i]}`);
        out[argv[i].slice(2)] = argv[i + 1];
    }
    if (required.some((name) => !out[name])) throw new Error(`give ${usage}`);
    return out;
}

// Serves the routes and, under /work/, the files of the work folder (nothing outside it).
function serve(work, routes, types) {
    const server = http.createServer((request, response) => {
        const url = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
        let file = routes[url];
        if (!file && url.startsWith('/work/')) {
            const candidate = path.resolve(work, url.slice('/work/'.length));
            if (candidate.startsWith(path.resolve(work) + path.sep)) file = candidate;
        }
        if (!file || !fs.existsSync(file)) {
            response.writeHead(404).end();
            return;
        }
        response.writeHead(200, {'content-type': types[path.extname(file)] || 'application/octet-stream'});
        fs.createReadStream(file).pipe(response);
    });
    return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Runs body(browser, base, lines, failures) against the server, then prints the lines and the
// failures; exits 1 when there are failures. The work folder goes unless the caller named it.
export async function inBrowser({work, keepWork, routes, types, executablePath}, body) {
    const server = await serve(work, routes, types);
    const base = `http://127.0.0.1:${server.address().port}`;
    const browser = await chromium.launch({
        executablePath,
        headless: true,
        chromiumSandbox: typeof process.getuid === 'function' && process.getuid() !== 0,  // no sandbox only as root
        args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
               '--disable-component-update', '--disable-sync'],
    });
    const failures = [], lines = [];
    try {
        await body(browser, base, lines, failures);
    } finally {
        await browser.close();
        server.close();
        if (!keepWork) fs.rmSync(work, {recursive: true, force: true});
    }
    console.log(lines.join('\n'));
    if (failures.length) {
        console.error(failures.join('\n'));
        process.exit(1);
    }
}

// Runs main, reporting an error it throws under the test's name.
export function runTest(name, main) {
    main().catch((e) => {
        console.error(`${name}: ${e.stack || e.message}`);
        process.exit(1);
    });
}
