// Loads a sheet and its JSON the way games do, plays every tag's animation frame by frame and
// reports per tag the frames that resolved and the colours at the requested points of each.
// `samples` maps a frame name to [[x, y], ...] in frame coordinates.
'use strict';

function readPixels(source, frame, points) {
    const canvas = document.createElement('canvas');
    canvas.width = frame.w;
    canvas.height = frame.h;
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.drawImage(source, frame.x, frame.y, frame.w, frame.h, 0, 0, frame.w, frame.h);
    const data = context.getImageData(0, 0, frame.w, frame.h).data;
    return points.map(([x, y]) => Array.from(data.slice((y * frame.w + x) * 4, (y * frame.w + x) * 4 + 4)));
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
                        const colours = resolved.map((name) => samples[name].map(([x, y]) => {
                            const c = this.textures.getPixel(x, y, 'sheet', name);
                            return c ? [c.red, c.green, c.blue, c.alpha] : null;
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
            const frame = texture.frame;
            colours.push(readPixels(texture.source.resource, {x: frame.x, y: frame.y, w: frame.width, h: frame.height}, samples[name]));
        }
        return {name: tag.name, frames: tag.to - tag.from + 1, resolved: textures.length, played, colours};
    });
    return {tags};
};
