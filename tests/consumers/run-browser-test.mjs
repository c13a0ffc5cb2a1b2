// Browser test: sheets and JSON made by aseflatten, loaded by Phaser 3, Phaser 4, PixiJS and
// melonJS in headless Chromium. Every tag's animation is played; each of its frames must
// resolve and show, at a few points, the colours of the frame flattened on its own, and each
// loader must play every tag (reversed and ping-pong ones too) in the order it plays the same
// JSON labelled as the editor's.
//
// node run-browser-test.mjs --aseflatten PATH --fixture PATH [--exports DIR] [--chromium PATH] [--work DIR]
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {PNG} from 'pngjs';

import {inBrowser, options, runTest} from './browser-harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

function findChromium(given) {
    if (given) return given;
    if (process.env.KORRO_CHROMIUM) return process.env.KORRO_CHROMIUM;
    for (const dir of (process.env.PATH || '').split(':'))
        for (const name of ['chromium', 'chromium-browser'])
            if (dir && fs.existsSync(path.join(dir, name))) return path.join(dir, name);
    throw new Error('chromium not found on PATH (set KORRO_CHROMIUM)');
}

// Points of a frame whose expected colour is exact after a browser's premultiplied decode:
// opaque pixels (all four channels) and clear ones (alpha only).
function samplePoints(png) {
    const points = [];
    const alpha = (x, y) => png.data[(y * png.width + x) * 4 + 3];
    const exact = (x, y) => alpha(x, y) === 0 || alpha(x, y) === 255;
    const candidates = [[0, 0], [png.width >> 1, png.height >> 1], [png.width - 1, png.height - 1]];
    const opaque = [];
    for (let y = 0; y < png.height; ++y)
        for (let x = 0; x < png.width; ++x)
            if (alpha(x, y) === 255) opaque.push([x, y]);
    if (opaque.length) candidates.push(opaque[0], opaque[opaque.length >> 1], opaque[opaque.length - 1]);
    for (const [x, y] of candidates)
        if (exact(x, y) && !points.some(([px, py]) => px === x && py === y)) points.push([x, y]);
    return points;
}

function pixel(png, x, y) {
    const i = (y * png.width + x) * 4;
    return Array.from(png.data.slice(i, i + 4));
}

function sameColour(expected, actual) {
    if (!actual) return false;
    if (expected[3] === 0) return actual[3] === 0;
    return expected.every((v, i) => v === actual[i]);
}

// The sheet and JSON of the sprites (several make one atlas) as a game's build would export
// them, and their frames flattened one by one (at the sheet's scale) as the reference (sheet
// order: sprite by sprite, frame by frame). With an inner padding the loader's source box is
// that much larger on each side, so the points move with it.
function prepare(aseflatten, sprites, format, filenameFormat, work, layout, editorMeta) {
    const titles = sprites.map((sprite) => path.basename(sprite, path.extname(sprite)));
    const title = titles.join('+');
    const dir = path.join(work, `${title}-${format}${filenameFormat ? '-numbered' : ''}${layout.name ? '-' + layout.name : ''}`);
    fs.mkdirSync(dir, {recursive: true});
    const naming = filenameFormat ? ['--filename-format', filenameFormat] : [];
    execFileSync(aseflatten, ['-b', ...sprites, '--sheet', path.join(dir, 'sheet.png'), '--data', path.join(dir, 'sheet.json'),
                              '--format', format, '--list-tags', ...naming, ...layout.args, '-q']);
    execFileSync(aseflatten, [...sprites, '-o', path.join(dir, 'frame-{title}-{frame}.png'), '--scale', String(layout.scale), '-q']);
    const data = JSON.parse(fs.readFileSync(path.join(dir, 'sheet.json'), 'utf8'));
    const names = Array.isArray(data.frames) ? data.frames.map((f) => f.filename) : Object.keys(data.frames);
    const references = [];
    for (const t of titles)
        for (let f = 0; fs.existsSync(path.join(dir, `frame-${t}-${f}.png`)); ++f) references.push(path.join(dir, `frame-${t}-${f}.png`));
    if (references.length !== names.length) throw new Error(`${title}: ${names.length} frames in the JSON, ${references.length} flattened`);
    const samples = {}, expected = {};
    names.forEach((name, i) => {
        const png = PNG.sync.read(fs.readFileSync(references[i]));
        const points = samplePoints(png);
        samples[name] = points.map(([x, y]) => [x + layout.inner, y + layout.inner]);
        expected[name] = points.map(([x, y]) => pixel(png, x, y));
    });
    const rel = path.relative(work, dir);
    const label = format + (filenameFormat ? ` ${filenameFormat}` : '') + (layout.name ? ` ${layout.name}` : '');
    // The same JSON as the editor labels its own, to see each loader play it alike.
    if (editorMeta) {
        const labelled = {...data, meta: {...data.meta, app: editorMeta.app, version: editorMeta.version}};
        fs.writeFileSync(path.join(dir, 'editor.json'), JSON.stringify(labelled));
    }
    return {title, format: label, data, names, samples, expected, image: `/work/${rel}/sheet.png`, json: `/work/${rel}/sheet.json`,
            editorJson: editorMeta ? `/work/${rel}/editor.json` : null};
}

// What the page loads besides the work folder.
const routes = {
    '/page.html': path.join(here, 'page.html'),
    '/loaders.js': path.join(here, 'loaders.js'),
    '/phaser.js': path.join(here, 'node_modules/phaser/dist/phaser.min.js'),
    '/phaser4.js': path.join(here, 'node_modules/phaser4/dist/phaser.min.js'),
    '/melonjs.js': path.join(here, 'node_modules/melonjs/build/index.js'),
    '/pixi.js': path.join(here, 'node_modules/pixi.js/dist/pixi.min.js'),
};
const types = {'.html': 'text/html', '.js': 'text/javascript', '.json': 'application/json', '.png': 'image/png'};

function check(framework, c, result, failures) {
    let frames = 0, resolvedFrames = 0, samples = 0, matched = 0;
    for (const tag of c.data.meta.frameTags) {
        const wanted = c.names.slice(tag.from, tag.to + 1);
        const got = result.tags.find((t) => t.name === tag.name);
        frames += wanted.length;
        if (!got) {
            failures.push(`${framework} ${c.title} ${c.format}: tag '${tag.name}' has no animation`);
            continue;
        }
        resolvedFrames += Math.min(got.resolved, wanted.length);
        if (got.resolved !== wanted.length || new Set(got.played).size !== wanted.length ||
            !got.played.every((name) => wanted.includes(name)))
            failures.push(`${framework} ${c.title} ${c.format}: tag '${tag.name}' played ${JSON.stringify(got.played)}, ` +
                          `expected the frames ${JSON.stringify(wanted)}`);
        got.played.forEach((name, i) => {
            (c.expected[name] || []).forEach((colour, k) => {
                ++samples;
                const actual = got.colours[i] && got.colours[i][k];
                if (sameColour(colour, actual)) ++matched;
                else
                    failures.push(`${framework} ${c.title} ${c.format}: tag '${tag.name}' frame '${name}' at ` +
                                  `${c.samples[name][k]}: ${JSON.stringify(actual)}, expected ${JSON.stringify(colour)}`);
            });
        });
    }
    return `${framework.padEnd(8)} ${c.format.padEnd(25)} ${c.title.padEnd(16)} ${c.data.meta.frameTags.length} tags, ` +
           `${resolvedFrames}/${frames} tag frames resolved, ${matched}/${samples} sampled colours match`;
}

const scripts = {Phaser: '/phaser.js', Phaser4: '/phaser4.js', PixiJS: '/pixi.js'};
const entries = {Phaser: 'runPhaser', Phaser4: 'runPhaser', PixiJS: 'runPixi', melonJS: 'runMelon'};

// Phaser plays a reversed tag backwards and a ping-pong tag forth and back (yoyo); melonJS
// plays every tag forward; PixiJS has no tags (the game's own mapping plays them forward).
function checkDirections(c, result, failures) {
    if (!c.framework.startsWith('Phaser')) return;
    for (const tag of c.data.meta.frameTags) {
        const got = result.tags.find((t) => t.name === tag.name);
        if (!got) continue;
        const forward = c.names.slice(tag.from, tag.to + 1);
        const wanted = tag.direction === 'reverse' ? [...forward].reverse() : forward;
        if (JSON.stringify(got.played) !== JSON.stringify(wanted) || got.yoyo !== (tag.direction === 'pingpong'))
            failures.push(`${c.framework} ${c.title} ${c.format}: ${tag.direction} tag '${tag.name}' played ` +
                          `${JSON.stringify(got.played)} (yoyo ${got.yoyo})`);
    }
}

async function main() {
    const o = options(['aseflatten', 'fixture'], '--aseflatten PATH and --fixture PATH');
    const work = o.work || fs.mkdtempSync(path.join(os.tmpdir(), 'korro-browser-'));
    fs.mkdirSync(work, {recursive: true});
    execFileSync(o.fixture, [work]);
    const sprites = [path.join(work, 'walker.aseprite'), path.join(work, 'gem.aseprite'), path.join(work, 'blink.aseprite')];
    const exported = o.exports && path.join(o.exports, 'layers_and_tags.aseprite');
    if (exported && fs.existsSync(exported)) sprites.push(exported);
    // Phaser's loader takes frame i of a tag from frames["i"] (its documentation asks for file
    // names "{frame}", as an array or a hash); PixiJS names textures by the keys of a hash;
    // melonJS takes a tag's frames by their place in the hash.
    // Besides the plain sheet, a packed one as games ship them: trimmed, padded, extruded,
    // duplicates merged, scaled by 2.
    const plain = {name: '', args: [], inner: 0, scale: 1};
    const packed = {name: 'packed', inner: 2, scale: 2,
                    args: ['--sheet-pack', '--trim', '--merge-duplicates', '--border-padding', '3', '--shape-padding', '2',
                           '--inner-padding', '2', '--extrude', '--scale', '2']};
    const editorJson = o.exports && path.join(o.exports, '..', 'editor-json', 'countAndColours.json');
    const editorMeta = editorJson && fs.existsSync(editorJson) ? JSON.parse(fs.readFileSync(editorJson, 'utf8')).meta : null;
    const setups = [];
    for (const phaser of ['Phaser', 'Phaser4'])
        setups.push([phaser, 'json-array', '{frame}', plain], [phaser, 'json-hash', '{frame}', plain], [phaser, 'json-hash', '{frame}', packed]);
    setups.push(['PixiJS', 'json-hash', '', plain], ['PixiJS', 'json-hash', '{frame}', plain], ['PixiJS', 'json-hash', '', packed],
                ['melonJS', 'json-hash', '', plain], ['melonJS', 'json-hash', '', packed]);
    const cases = [];
    for (const sprite of sprites)
        for (const [framework, format, naming, layout] of setups)
            cases.push({framework, ...prepare(o.aseflatten, [sprite], format, naming, work, layout, editorMeta)});
    // One atlas of several sprites: PixiJS and melonJS take any frame names (Phaser's loader
    // counts frames from 0 per sheet, so it reads one sprite per sheet); plain and packed.
    for (const framework of ['PixiJS', 'melonJS'])
        for (const layout of [plain, packed])
            cases.push({framework, ...prepare(o.aseflatten, sprites, 'json-hash', '', work, layout, editorMeta)});

    await inBrowser({work, keepWork: !!o.work, routes, types, executablePath: findChromium(o.chromium)}, async (browser, base, lines, failures) => {
        for (const c of cases) {
            const run = async (json) => {
                const page = await browser.newPage();
                const errors = [];
                page.on('pageerror', (e) => errors.push(e.message));
                await page.goto(`${base}/page.html`);
                try {
                    if (scripts[c.framework]) await page.addScriptTag({url: scripts[c.framework]});
                    return await page.evaluate(([fn, arg]) => window[fn](arg), [entries[c.framework], {image: c.image, json, samples: c.samples}]);
                } finally {
                    failures.push(...errors.map((e) => `${c.framework} ${c.title} ${c.format}: page error: ${e}`));
                    await page.close();
                }
            };
            try {
                const result = await run(c.json);
                lines.push(check(c.framework, c, result, failures));
                if (c.editorJson) {
                    const editor = await run(c.editorJson);
                    const order = (r) => JSON.stringify(r.tags.map((t) => [t.name, t.played, !!t.yoyo]));
                    if (order(editor) !== order(result))
                        failures.push(`${c.framework} ${c.title} ${c.format}: plays ${order(result)}, the editor's JSON ${order(editor)}`);
                }
                checkDirections(c, result, failures);
            } catch (e) {
                failures.push(`${c.framework} ${c.title} ${c.format}: ${e.message}`);
            }
        }
    });
}

runTest('browser test', main);
