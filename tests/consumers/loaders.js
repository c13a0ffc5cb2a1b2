// Loads a sheet and its JSON the way games do, plays every tag's animation frame by frame and
// reports per tag the frames that resolved and the colours at the requested points of each.
// `samples` maps a frame name to [[x, y], ...] in the frame's source coordinates (its
// untrimmed box); a point that trimming cut away reads as clear, as a game draws it.
'use strict';

const CLEAR = [0, 0, 0, 0];

// `trim`: where the frame's pixels sit in its source box of `orig` (w, h).
function readPixels(source, frame, points, trim, orig) {
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(frame.w, 1);
    canvas.height = Math.max(frame.h, 1);
    const context = canvas.getContext('2d', {willReadFrequently: true});
    if (frame.w > 0 && frame.h > 0) context.drawImage(source, frame.x, frame.y, frame.w, frame.h, 0, 0, frame.w, frame.h);
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    return points.map(([x, y]) => {
        const u = x - trim.x, v = y - trim.y;
        if (u >= 0 && v >= 0 && u < frame.w && v < frame.h) return Array.from(data.slice((v * frame.w + u) * 4, (v * frame.w + u) * 4 + 4));
        return x >= 0 && y >= 0 && x < orig.w && y < orig.h ? CLEAR : null;
    });
}

window.runPhaser = ({image, json, samples}) => new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('Phaser did not finish')), 20000);
    const game = new Phaser.Game({
        type: Phaser.CANVAS, width: 32, height: 32, parent: 'game', banner: false, audio: {noAudio: true},
        scene: {
            preload() {
                this.load.on('loaderror', (file) => reject(new Error('Phaser could not load ' + file.src)));
                this.load.aseprite('sheet', image, json);
            },
            create() {
                try {
                    const texture = this.textures.get('sheet');
                    const animations = this.anims.createFromAseprite('sheet');
                    const tags = animations.map((animation) => {
                        // Play it on a sprite and step through its frames as the game loop would.
                        const sprite = this.add.sprite(0, 0, 'sheet');
                        sprite.play(animation.key);
                        const played = [];
                        for (let i = 0; i < animation.frames.length; ++i) {
                            played.push(sprite.frame.name);
                            sprite.anims.nextFrame();
                        }
                        const resolved = played.filter((name) => name !== '__BASE' && texture.has(name) && name in samples);
                        // getPixel takes source coordinates and answers null outside the kept pixels.
                        const colours = resolved.map((name) => samples[name].map(([x, y]) => {
                            const c = this.textures.getPixel(x, y, 'sheet', name);
                            const f = texture.get(name);
                            if (c) return [c.red, c.green, c.blue, c.alpha];
                            return x >= 0 && y >= 0 && x < f.realWidth && y < f.realHeight ? CLEAR : null;
                        }));
                        return {name: animation.key, frames: animation.frames.length, resolved: resolved.length, played, colours,
                                yoyo: animation.yoyo, durations: animation.frames.map((f) => f.duration)};
                    });
                    clearTimeout(timer);
                    resolve({tags});
                } catch (e) {
                    reject(e);
                } finally {
                    game.destroy(true);
                }
            },
        },
    });
});

// PixiJS reads frames but not tags: a game maps each tag's from..to onto the sheet's frame
// names, in the file's order, and builds an AnimatedSprite from those textures.
window.runPixi = async ({json, samples}) => {
    const sheet = await PIXI.Assets.load(json);
    const names = Object.keys(sheet.data.frames);
    const tags = (sheet.data.meta.frameTags || []).map((tag) => {
        const wanted = names.slice(tag.from, tag.to + 1);
        const textures = wanted.map((name) => sheet.textures[name]).filter(Boolean);
        const sprite = new PIXI.AnimatedSprite(textures, false);
        const played = [];
        const colours = [];
        for (let i = 0; i < sprite.totalFrames; ++i) {
            sprite.gotoAndStop(i);
            const texture = sprite.texture;
            const name = wanted[textures.indexOf(texture)];
            played.push(name);
            // PixiJS takes meta.scale as the sheet's resolution and measures textures in points
            // (pixels / resolution); the samples are in pixels.
            const r = texture.source.resolution, frame = texture.frame, trim = texture.trim || {x: 0, y: 0};
            colours.push(readPixels(texture.source.resource, {x: frame.x * r, y: frame.y * r, w: frame.width * r, h: frame.height * r},
                                    samples[name], {x: trim.x * r, y: trim.y * r}, {w: texture.orig.width * r, h: texture.orig.height * r}));
        }
        return {name: tag.name, frames: tag.to - tag.from + 1, resolved: textures.length, played, colours};
    });
    return {tags};
};

// melonJS picks its parser by the words in meta.app; tags become animations of frame
// indices into the atlas's frames in the JSON's order. It plays every direction forward.
window.runMelon = async ({image, json, samples}) => {
    const me = await import('/melonjs.js');
    await new me.Application(32, 32, {parent: 'game', renderer: me.CANVAS}).init();
    await new Promise((resolve, reject) => {
        me.loader.onError = (asset) => reject(new Error('melonJS could not load ' + asset.src));
        me.loader.preload([{name: 'sheet', type: 'image', src: image}, {name: 'sheet', type: 'json', src: json}], resolve, false);
    });
    const data = me.loader.getJSON('sheet');
    const atlas = new me.TextureAtlas(data, me.loader.getImage('sheet'));
    const sprite = atlas.createAnimationFromName();
    const source = me.loader.getImage('sheet');
    const tags = (data.meta.frameTags || []).map((tag) => {
        sprite.setCurrentAnimation(tag.name);
        const played = [], colours = [];
        let resolved = 0;
        const length = sprite.anim[tag.name].length;
        for (let i = 0; i < length; ++i) {
            sprite.setAnimationFrame(i);
            const index = sprite.getAnimationFrameObjectByIndex(i).name;
            const region = sprite.textureAtlas[index];
            const name = region && region.name;
            played.push(name);
            if (!region || !(name in samples)) continue;
            ++resolved;
            const trim = region.trim || {x: 0, y: 0};
            colours.push(readPixels(source, {x: region.offset.x, y: region.offset.y, w: region.width, h: region.height},
                                    samples[name], trim, region.sourceSize));
        }
        return {name: tag.name, frames: tag.to - tag.from + 1, resolved, played, colours};
    });
    return {tags, format: atlas.getFormat()};
};
