// Browser test of animations: every GIF, APNG and animated WebP aseflatten writes is decoded
// by headless Chromium's own ImageDecoder, and each frame's pixels and duration, and the
// repetition count, are compared with the PNG frames aseflatten writes of the same
// selection. APNG and WebP must match exactly (alpha included); GIF exactly after its
// two-level alpha where the animation's colours fit a palette, and closely where they are
// quantised. Prints the sizes of each animation.
//
// node run-animation-test.mjs --aseflatten PATH --fixture PATH --long-fixture PATH [--exports DIR] [--chromium PATH] [--work DIR]
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {PNG} from 'pngjs';

import {inBrowser, options, runTest} from './browser-harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const types = {gif: 'image/gif', apng: 'image/apng', webp: 'image/webp'};

// A tag's frames in the order they play once (as the tool writes them).
function playOrder(tag) {
    const order = [];
    for (let f = tag.from; f <= tag.to; ++f) order.push(f);
    if (tag.direction === 'reverse' || tag.direction === 'pingpong_reverse') order.reverse();
    if (tag.direction.startsWith('pingpong')) for (let i = order.length - 2; i > 0; --i) order.push(order[i]);
    return order;
}

// GIF delays: each frame ends at its exact end time rounded to hundredths.
function gifDurations(durations) {
    let end = 0, shown = 0;
    return durations.map((d) => {
        end += d;
        const delay = Math.floor((end + 5) / 10) - shown;
        shown += delay;
        return delay * 10;
    });
}

function prepare(aseflatten, sprite, work) {
    const title = path.basename(sprite, path.extname(sprite));
    const dir = path.join(work, title);
    fs.mkdirSync(path.join(dir, 'frames'), {recursive: true});
    execFileSync(aseflatten, [sprite, '-o', path.join(dir, 'frames', '{frame}_{duration}.png'), '-q']);
    execFileSync(aseflatten, [sprite, '--sheet', path.join(dir, 'sheet.png'), '--data', path.join(dir, 'sheet.json'), '--list-tags', '-q']);
    const frames = [];
    for (const name of fs.readdirSync(path.join(dir, 'frames'))) {
        const [frame, duration] = name.replace('.png', '').split('_').map(Number);
        frames[frame] = {png: PNG.sync.read(fs.readFileSync(path.join(dir, 'frames', name))), duration};
    }
    const tags = JSON.parse(fs.readFileSync(path.join(dir, 'sheet.json'), 'utf8')).meta.frameTags;
    const animations = [];
    for (const format of Object.keys(types)) {
        execFileSync(aseflatten, [sprite, '-o', path.join(dir, `all.${format}`), '-q']);
        animations.push({file: `all.${format}`, format, order: frames.map((_, i) => i), plays: 0});
        if (!tags.length) continue;
        execFileSync(aseflatten, [sprite, '--split-tags', '-o', path.join(dir, `tag-{tag}.${format}`), '-q']);
        for (const tag of tags)
            animations.push({file: `tag-${tag.name}.${format}`, format, order: playOrder(tag), plays: Number(tag.repeat || 0)});
    }
    return {title, dir, frames, animations};
}

// What a GIF can show of a pixel: clear below alpha 128, else opaque.
function gifPixel(data, i) {
    return data[i + 3] < 128 ? [0, 0, 0, 0] : [data[i], data[i + 1], data[i + 2], 255];
}

function visibleColours(frames) {
    const seen = new Set();
    for (const {png} of frames)
        for (let i = 0; i < png.data.length; i += 4) {
            const p = gifPixel(png.data, i);
            if (p[3]) seen.add((p[0] << 16) | (p[1] << 8) | p[2]);
        }
    return seen.size;
}

// Compares one decoded frame with one reference; returns the failures and, for a quantised
// GIF, the summed channel error.
function compareFrame(format, exactGif, ref, got, where) {
    if (got.width !== ref.width || got.height !== ref.height)
        return {problems: [`${where}: ${got.width}x${got.height}, expected ${ref.width}x${ref.height}`], error: 0};
    const pixels = Buffer.from(got.pixels, 'base64');
    let error = 0, wrong = 0, first = '';
    for (let i = 0; i < ref.data.length; i += 4) {
        const want = format === 'gif' ? gifPixel(ref.data, i) : Array.from(ref.data.subarray(i, i + 4));
        const have = Array.from(pixels.subarray(i, i + 4));
        let ok;
        if (want[3] === 0) ok = have[3] === 0;
        else if (format === 'gif' && !exactGif) {
            ok = have[3] === 255;
            for (let c = 0; c < 3; ++c) error += Math.abs(have[c] - want[c]);
        } else ok = want.every((v, c) => v === have[c]);
        if (!ok && !wrong++) first = `pixel ${(i / 4) % ref.width},${Math.floor(i / 4 / ref.width)}: ${have}, expected ${want}`;
    }
    return {problems: wrong ? [`${where}: ${wrong} pixels differ, first ${first}`] : [], error};
}

function check(sprite, animation, decoded, failures) {
    const where = `${sprite.title} ${animation.file}`;
    const refs = animation.order.map((f) => sprite.frames[f]);
    const durations = animation.format === 'gif' ? gifDurations(refs.map((r) => r.duration)) : refs.map((r) => r.duration);
    const exactGif = visibleColours(refs) <= 255;
    const wantRepetitions = animation.plays === 0 ? Infinity : animation.plays - 1;
    const problems = [];
    // One frame is a still image to the decoder: no duration, no repetitions.
    const still = refs.length === 1 && decoded.frames.length === 1;
    if (still) durations[0] = decoded.frames[0].duration;
    if (decoded.repetitionCount !== wantRepetitions && !still)
        problems.push(`${where}: repetition count ${decoded.repetitionCount}, expected ${wantRepetitions}`);
    // Frames that do not change may be merged into the one before (the WebP encoder does): every
    // decoded frame must start where a reference frame starts and match every one it covers.
    let start = 0, k = 0, error = 0, compared = 0;
    for (let j = 0; j < decoded.frames.length && k < refs.length; ++j) {
        const got = decoded.frames[j];
        let covered = 0;
        do {
            const r = compareFrame(animation.format, exactGif, refs[k].png, got, `${where} frame ${j} (reference ${k})`);
            problems.push(...r.problems);
            error += r.error;
            compared += refs[k].png.width * refs[k].png.height;
            covered += durations[k++];
        } while (k < refs.length && covered < got.duration);
        if (covered !== got.duration) problems.push(`${where}: frame ${j} lasts ${got.duration} ms, expected ${covered} ms`);
        start += got.duration;
    }
    if (k !== refs.length || decoded.frames.length > refs.length)
        problems.push(`${where}: ${decoded.frames.length} frames cover ${k} of ${refs.length} references`);
    if (animation.format !== 'webp' && decoded.frames.length !== refs.length)
        problems.push(`${where}: ${decoded.frames.length} frames, expected ${refs.length}`);
    const meanError = compared ? error / compared / 3 : 0;
    if (animation.format === 'gif' && !exactGif && meanError > 6)
        problems.push(`${where}: quantised colours are ${meanError.toFixed(2)} levels off on average`);
    failures.push(...problems.slice(0, 5));
    const bytes = fs.statSync(path.join(sprite.dir, animation.file)).size;
    return `${where.padEnd(36)} ${String(decoded.frames.length).padStart(4)} frames ${String(bytes).padStart(7)} bytes` +
           (animation.format === 'gif' ? (exactGif ? '  exact colours' : `  quantised, mean error ${meanError.toFixed(2)}`) : '') +
           (problems.length ? '  FAILED' : '');
}

async function main() {
    const o = options(['aseflatten', 'fixture', 'long-fixture'], '--aseflatten, --fixture and --long-fixture');
    const work = o.work || fs.mkdtempSync(path.join(os.tmpdir(), 'korro-animations-'));
    fs.mkdirSync(work, {recursive: true});
    execFileSync(o.fixture, [work]);
    execFileSync(o['long-fixture'], [work]);
    const files = ['walker', 'gem', 'blink', 'long'].map((t) => path.join(work, `${t}.aseprite`));
    for (const shared of ['layers_and_tags.aseprite', 'linked_cels.aseprite', 'indexed.aseprite', 'grayscale.aseprite'])
        if (o.exports && fs.existsSync(path.join(o.exports, shared))) files.push(path.join(o.exports, shared));
    const sprites = files.map((f) => prepare(o.aseflatten, f, work));

    const routes = {'/animations.html': path.join(here, 'animations.html')};
    const executablePath = o.chromium || process.env.KORRO_CHROMIUM || 'chromium';
    await inBrowser({work, keepWork: !!o.work, routes, types: {'.html': 'text/html'}, executablePath}, async (browser, base, lines, failures) => {
        const page = await browser.newPage();
        const errors = [];
        page.on('pageerror', (e) => errors.push(e.message));
        await page.goto(`${base}/animations.html`);
        for (const sprite of sprites)
            for (const animation of sprite.animations) {
                const url = `/work/${path.relative(work, path.join(sprite.dir, animation.file))}`;
                try {
                    const decoded = await page.evaluate(([u, t]) => window.decodeAnimation(u, t), [url, types[animation.format]]);
                    lines.push(check(sprite, animation, decoded, failures));
                } catch (e) {
                    failures.push(`${sprite.title} ${animation.file}: ${e.message}`);
                }
            }
        failures.push(...errors.map((e) => `page error: ${e}`));
    });
}

runTest('animation test', main);
